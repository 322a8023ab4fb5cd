// SPDX-License-Identifier: GPL-3.0-or-later
// The few system calls through which a run changes the entries of its folder, and the one
// through which a folder's entries are listed, behind one interface, so that a test can answer
// in the kernel's place (a file system without the no-replace rename or without links, a name
// taken between two calls) or count the folder's readings.
#pragma once

#include <sys/stat.h>

class FolderCalls {
  public:
    virtual ~FolderCalls() = default;

    // Each returns 0, or the errno value of the failure. Names are relative to `fd`.
    virtual int renameNoReplace(int fd, const char* from, const char* to);
    virtual int rename(int fd, const char* from, const char* to);
    virtual int link(int fd, const char* from, const char* to);
    virtual int unlink(int fd, const char* name);
    // Creates `name` as a new empty file, failing with EEXIST where any entry bears it.
    virtual int createEmpty(int fd, const char* name);
    // The entry itself, a link not followed.
    virtual int stat(int fd, const char* name, struct stat& st);
    // The folder open as `fd` itself: how a journal and a repair know it.
    virtual int folderStatus(int fd, struct stat& st);
    // Opens the folder at `path` to list its entries, into `fd`.
    virtual int openListing(const char* path, int& fd);

    // The kernel's own answers.
    static FolderCalls& system();
    // What a seam opened without calls of its own answers with: the kernel's, unless a test
    // put others in its place for the whole program (see ScopedFolderCalls).
    static FolderCalls& current();

  private:
    friend class ScopedFolderCalls;
    static FolderCalls*& installed();
};

// Puts `calls` in the kernel's place for every seam opened while it lives, as a test that
// cuts a whole run or repair short at one of its calls needs.
class ScopedFolderCalls {
  public:
    explicit ScopedFolderCalls(FolderCalls& calls) : previous_(FolderCalls::installed()) {
        FolderCalls::installed() = &calls;
    }
    ~ScopedFolderCalls() { FolderCalls::installed() = previous_; }
    ScopedFolderCalls(const ScopedFolderCalls&) = delete;
    ScopedFolderCalls& operator=(const ScopedFolderCalls&) = delete;

  private:
    FolderCalls* previous_;
};
