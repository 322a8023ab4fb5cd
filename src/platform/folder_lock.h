// SPDX-License-Identifier: GPL-3.0-or-later
// The hold a run, an undo or a repair keeps on its folder, so that two of them, in this
// program or another copy of it, never work on one folder at once.
#pragma once

#include <QString>

class FolderLock {
  public:
    // How long a second run waits for the first to end before it says the folder is busy.
    static constexpr int DefaultWaitMs = 3000;

    // Takes the folder's lock, waiting up to `waitMs` for another holder to let go; raises
    // FileError when it does not. A file system that keeps no locks is worked on without.
    explicit FolderLock(const QString& folder, int waitMs = DefaultWaitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};
