// SPDX-License-Identifier: GPL-3.0-or-later
// A folder opened for a repair only while it is the folder a journal names.
#pragma once

#include <QString>
#include <cstdint>

// A folder opened for a repair, kept only when it is still the folder of the given identity
// (device and inode), never through a link.
class FolderHandle {
  public:
    FolderHandle(const QString& folder, std::uint64_t device, std::uint64_t inode);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    // -1 when the folder could not be opened or is another one now.
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};
