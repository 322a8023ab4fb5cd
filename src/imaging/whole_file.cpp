#include "imaging/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imaging/decode_limits.h"
#include "imaging/picture_file.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace {

static_assert(MaxReadableFileBytes == MaxPictureFileBytes);

FileBytes Failure(int error) {
    FileBytes result;
    result.error = error;
    return result;
}

}  // namespace

QString AbsolutePathForMessage(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

FileBytes ReadWholeFile(const QString& path) {
    const OpenedPicture file = OpenPictureForReading(path);
    if (!file.ok()) return Failure(file.error());
    if (!PictureFileSizeAdmitted(file.size())) return Failure(EFBIG);

    FileBytes result;
    // The size is a hint only: a file may grow or shrink while it is read.
    qsizetype capacity = file.size() > 0 ? static_cast<qsizetype>(file.size()) : 4096;
    try {
        result.bytes.resize(capacity);
    } catch (const std::bad_alloc&) {
        return Failure(ENOMEM);
    }
    qsizetype used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity >= MaxReadableFileBytes) return Failure(EFBIG);
            capacity = std::min(capacity * 2, MaxReadableFileBytes);
            try {
                result.bytes.resize(capacity);
            } catch (const std::bad_alloc&) {
                return Failure(ENOMEM);
            }
        }
        const ssize_t got =
            ::read(file.fd(), result.bytes.data() + used, static_cast<size_t>(capacity - used));
        if (got < 0) {
            if (errno == EINTR) continue;
            return Failure(errno);
        }
        if (got == 0) break;
        used += got;
    }
    result.bytes.truncate(used);
    result.ok = true;
    return result;
}

OutputFile::OutputFile(const QString& path) : path_(path) {
    const QByteArray native = NativePath(path);
    fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(AbsolutePathForMessage(path), SystemReason(error)));
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::failWrite(int error) {
    if (fd_ >= 0) {
        if (::ftruncate(fd_, 0) != 0) {
            // Nothing more can be done for the file; the write error is what the user needs.
        }
        ::close(fd_);
        fd_ = -1;
    }
    throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                        .arg(AbsolutePathForMessage(path_), SystemReason(error)));
}

void OutputFile::writeAll(const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failWrite(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void OutputFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(AbsolutePathForMessage(path_), SystemReason(error)));
    }
}
