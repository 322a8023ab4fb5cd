// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/paths.h"

OpenedPicture::~OpenedPicture() {
    if (fd_ >= 0) ::close(fd_);
}

OpenedPicture::OpenedPicture(OpenedPicture&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), error_(other.error_) {}

OpenedPicture& OpenedPicture::operator=(OpenedPicture&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        error_ = other.error_;
    }
    return *this;
}

OpenedPicture OpenPictureForReading(const QString& path) {
    const QByteArray native = NativePath(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for good. It
    // changes nothing for a regular file, whose reads never block.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OpenedPicture(errno);
    struct stat info {};
    int refusal = 0;
    if (::fstat(fd, &info) != 0)
        refusal = errno;
    else if (S_ISDIR(info.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(info.st_mode))
        refusal = EINVAL;
    if (refusal != 0) {
        ::close(fd);
        return OpenedPicture(refusal);
    }
    return OpenedPicture(fd, static_cast<long long>(info.st_size));
}
