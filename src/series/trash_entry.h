// SPDX-License-Identifier: GPL-3.0-or-later
// Checking and bringing back what a run, an undo or a repair moved to the desktop's trash
// (the journal says where each file went), without reaching anywhere else.
#pragma once

#include <QString>
#include <cstdint>

// Whether `entry` is a plain entry of the files/ folder of the trash that takes the files of
// `folder`: the only place a journal's trash record may send us.
bool InTrashOf(const QString& folder, const QString& entry);

// Moves `entry` (checked with InTrashOf) back into the folder behind `folderFd` as `name`,
// never over another entry, and drops its trash record. 0, or the error that stopped it.
int BringBackFromTrash(int folderFd, const QString& folder, const QString& entry,
                       const QString& name);

// A folder opened for a repair, kept only when it is still the folder of the given identity
// (device and inode), never through a link.
class FolderHandle {
  public:
    FolderHandle(const QString& folder, std::uint64_t device, std::uint64_t inode);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};
