// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_calls.h"
#include "platform/paths.h"

// Opens the descriptor first and compares device and inode through that descriptor, so the folder
// checked is the very one held.
FolderHandle::FolderHandle(const QString& folder, std::uint64_t device, std::uint64_t inode) {
    fd_ = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && (FolderCalls::current().folderStatus(fd_, st) != 0 ||
                     std::uint64_t(st.st_dev) != device || std::uint64_t(st.st_ino) != inode)) {
        ::close(fd_);
        // Back to -1 so the destructor does not close the same number again.
        fd_ = -1;
    }
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}
