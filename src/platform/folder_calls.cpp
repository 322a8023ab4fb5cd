// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
// errno is read only after a failure, since success can leave an older value in it.
int Result(int rc) { return rc == 0 ? 0 : errno; }
}  // namespace

int FolderCalls::renameNoReplace(int fd, const char* from, const char* to) {
    return Result(::renameat2(fd, from, fd, to, RENAME_NOREPLACE));
}

// Replaces an existing `to` silently, so the caller must look at that name first.
int FolderCalls::rename(int fd, const char* from, const char* to) {
    return Result(::renameat(fd, from, fd, to));
}

// Flag 0 links a symbolic link itself, not its target.
int FolderCalls::link(int fd, const char* from, const char* to) {
    return Result(::linkat(fd, from, fd, to, 0));
}

int FolderCalls::unlink(int fd, const char* name) { return Result(::unlinkat(fd, name, 0)); }

int FolderCalls::createEmpty(int fd, const char* name) {
    // One call where the disk makes a file so: on a FUSE disk an open file costs an open, a
    // flush and a release besides. Where it does not, the file is opened and closed.
    if (::mknodat(fd, name, S_IFREG | 0666, 0) == 0) return 0;
    if (errno == EEXIST) return errno;
    const int file =
        ::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (file < 0) return errno;
    if (::close(file) == 0) return 0;
    // Ours alone a moment ago: not left behind half made.
    const int error = errno;
    ::unlinkat(fd, name, 0);
    return error;
}

int FolderCalls::stat(int fd, const char* name, struct stat& st) {
    return Result(::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW));
}

int FolderCalls::folderStatus(int fd, struct stat& st) { return Result(::fstat(fd, &st)); }

int FolderCalls::openListing(const char* path, int& fd) {
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? 0 : errno;
}

// Built on first use and shared; it holds no state.
FolderCalls& FolderCalls::system() {
    static FolderCalls calls;
    return calls;
}

FolderCalls*& FolderCalls::installed() {
    static FolderCalls* calls = nullptr;
    return calls;
}

FolderCalls& FolderCalls::current() { return installed() ? *installed() : system(); }
