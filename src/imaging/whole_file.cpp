// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imaging/decode_limits.h"
#include "imaging/picture_file.h"
#include "platform/error_reason.h"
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

FileBytes ReadWholeFile(const QString& path) {
    const OpenedPicture file = OpenPictureForReading(path);
    if (!file.ok()) return Failure(file.error());
    if (!PictureFileSizeAdmitted(file.size())) return Failure(EFBIG);

    FileBytes result;
    // The size is a hint only: a file may grow or shrink while it is read. One byte more than
    // the size lets the end show without growing the buffer.
    constexpr qsizetype Limit = MaxReadableFileBytes + 1;
    qsizetype capacity = std::min<qsizetype>(file.size() > 0 ? file.size() + 1 : 4096, Limit);
    try {
        result.bytes.resize(capacity);
    } catch (const std::bad_alloc&) {
        return Failure(ENOMEM);
    }
    qsizetype used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity >= Limit) return Failure(EFBIG);
            capacity = std::min(capacity * 2, Limit);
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

namespace {

enum class NameHolds { Nothing, PlainFile, Folder, Link, SpecialFile };

NameHolds WhatTheNameHolds(int dirFd, const char* name, struct stat& info, int& error) {
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return NameHolds::Nothing;
    }
    error = 0;
    if (S_ISREG(info.st_mode)) return NameHolds::PlainFile;
    if (S_ISDIR(info.st_mode)) return NameHolds::Folder;
    if (S_ISLNK(info.st_mode)) return NameHolds::Link;
    return NameHolds::SpecialFile;
}

[[noreturn]] void RefuseCreate(const QString& path, int error) {
    throw FileError(QCoreApplication::translate("OutputFile", "Невозможно создать файл \"%1\": %2.")
                        .arg(AbsolutePathForMessage(path), ErrorReason(error)));
}

// A symbolic link may lead anywhere, out of the folder too; a FIFO or a device is no picture.
[[noreturn]] void RefuseNonPlainFile(const QString& path, NameHolds holds) {
    const QString what = holds == NameHolds::Link
                             ? QCoreApplication::translate("WholeFile", "символическая ссылка")
                             : QCoreApplication::translate("WholeFile", "особый файл");
    throw FileError(QCoreApplication::translate(
                        "WholeFile",
                        "Миниатюра \"%1\" не записана: на её месте %2, а заменяется только "
                        "обычный файл")
                        .arg(AbsolutePathForMessage(path), what));
}

// Files of no name are made visible through /proc; without it they cannot be given one.
bool CanNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

// How a disk says it keeps no links (FAT and exFAT: EPERM).
bool LinksUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

bool LinkUnnamedFile(int fd, int dirFd, const QByteArray& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes a hidden file of ours at `hidden`, by `make`, replacing one a killed run left there.
template <class Make>
bool MakeHiddenFile(int dirFd, const QByteArray& hidden, Make make) {
    if (make()) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    int error = 0;
    if (WhatTheNameHolds(dirFd, hidden.constData(), info, error) != NameHolds::PlainFile) {
        errno = EEXIST;
        return false;
    }
    if (::unlinkat(dirFd, hidden.constData(), 0) != 0) return false;
    return make();
}

}  // namespace

QByteArray TemporaryNameFor(const QByteArray& name) {
    // Short enough that the hidden name stays within the system's limit of 255 bytes.
    return '.' + name.left(200) + ".part";
}

OutputFile::OutputFile(const QString& path) : path_(path) {
    const QByteArray native = NativePath(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? native.left(slash + 1) : QByteArray("./");
    name_ = slash >= 0 ? native.mid(slash + 1) : native;
    if (name_.isEmpty()) RefuseCreate(path_, EISDIR);

    dirFd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) RefuseCreate(path_, errno);
    ownsDirFd_ = true;
    try {
        open();
    } catch (...) {
        ::close(dirFd_);
        throw;
    }
}

OutputFile::OutputFile(int folderFd, const QString& folder, const QString& name, bool nameFree)
    : path_(folder + name), name_(NativePath(name)), dirFd_(folderFd), nameKnownFree_(nameFree) {
    // A name that leads out of the folder would undo what the handle is for.
    if (name_.isEmpty() || name_.contains('/') || name_ == "." || name_ == "..")
        RefuseCreate(path_, EISDIR);
    open();
}

void OutputFile::open() {
    struct stat info {};
    int error = ENOENT;
    // A name known free is not looked at: taking it later refuses to replace what took it.
    const NameHolds holds = nameKnownFree_
                                ? NameHolds::Nothing
                                : WhatTheNameHolds(dirFd_, name_.constData(), info, error);
    if (holds == NameHolds::Nothing && error != ENOENT) RefuseCreate(path_, error);
    if (holds == NameHolds::Folder) RefuseCreate(path_, EISDIR);
    if (holds == NameHolds::Link || holds == NameHolds::SpecialFile)
        RefuseNonPlainFile(path_, holds);
    if (holds == NameHolds::PlainFile) {
        // The old file would be replaced by a rename, which its own mode does not stop; a file
        // this program may not write stays refused as before.
        if (::faccessat(dirFd_, name_.constData(), W_OK, AT_EACCESS) != 0)
            RefuseCreate(path_, errno);
        keepMode_ = info.st_mode & 07777;
    }
    nameFreeAtOpen_ = holds == NameHolds::Nothing;

    // Read and write, so that the bytes can still be copied to a named file where the disk
    // holds files of no name but cannot link them.
    if (CanNameUnnamedFiles()) fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        if (CanNameUnnamedFiles() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOSYS)
            RefuseCreate(path_, errno);
        hiddenName_ = TemporaryNameFor(name_);
        const bool made = MakeHiddenFile(dirFd_, hiddenName_, [&] {
            fd_ = ::openat(dirFd_, hiddenName_.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            return fd_ >= 0;
        });
        if (!made) {
            const int failure = errno;
            hiddenName_.clear();
            RefuseCreate(path_, failure);
        }
    }
    if (keepMode_ != 0 && ::fchmod(fd_, keepMode_) != 0) {
        // The thumbnail then has the default mode; not worth failing over.
    }
}

OutputFile::~OutputFile() {
    discard();
    if (ownsDirFd_) ::close(dirFd_);
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!hiddenName_.isEmpty()) {
        ::unlinkat(dirFd_, hiddenName_.constData(), 0);
        hiddenName_.clear();
    }
}

void OutputFile::refuseTakenName() {
    discard();
    throw NameTaken(QCoreApplication::translate("OutputFile", "Невозможно создать файл \"%1\": %2.")
                        .arg(AbsolutePathForMessage(path_), ErrorReason(EEXIST)));
}

void OutputFile::failWrite(int error) {
    discard();
    throw FileError(
        QCoreApplication::translate("OutputFile", "Невозможно записать файл \"%1\": %2.")
            .arg(AbsolutePathForMessage(path_), ErrorReason(error)));
}

void OutputFile::writeAll(const unsigned char* data, std::size_t size) {
    if (fd_ < 0) failWrite(EBADF);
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

void OutputFile::close(PendingSyncs* syncs, const std::function<void(int fd)>& beforePlaced) {
    if (fd_ < 0) return;
    // On the disk before it takes the name: a crash after the rename must not leave a
    // thumbnail of zeros where the old one was.
    if (!syncs && ::fsync(fd_) != 0) failWrite(errno);
    if (beforePlaced) beforePlaced(fd_);

    // What ends up under the name is the file fd_ holds, or, where it had to be copied, the
    // copy (flushed already).
    const auto finish = [&](bool atTheName) {
        if (syncs && atTheName)
            syncs->add(fd_, path_, name_);
        else
            ::close(fd_);
        fd_ = -1;
    };
    // Whatever took the name meanwhile is left alone unless it is a plain file. A name free
    // when the file was opened is not looked at again: taking it never replaces anything, and
    // only when something has taken it since is that looked at.
    bool nameWasFree = nameFreeAtOpen_ || nameIsFree();
    bool copied = false;
    if (hiddenName_.isEmpty()) {
        // A new name is taken in one step, with nothing left over if the run is killed.
        if (nameWasFree && LinkUnnamedFile(fd_, dirFd_, name_)) {
            finish(true);
            if (!syncs) ::fsync(dirFd_);
            return;
        }
        if (nameWasFree && !LinksUnsupported(errno)) {
            if (errno != EEXIST) failWrite(errno);
            if (nameKnownFree_) refuseTakenName();
            nameWasFree = false;
            // Something took the name meanwhile: replaced only if it is a plain file.
            nameIsFree();
        }
        const QByteArray hidden = TemporaryNameFor(name_);
        if (!MakeHiddenFile(dirFd_, hidden, [&] { return LinkUnnamedFile(fd_, dirFd_, hidden); })) {
            if (!LinksUnsupported(errno)) failWrite(errno);
            copyToHiddenFile(hidden);
            copied = true;
        }
        hiddenName_ = hidden;
    }
    putInPlace(nameWasFree);
    hiddenName_.clear();
    finish(!copied);
    if (!syncs)
        ::fsync(dirFd_);
    else if (copied)
        syncs->folderChanged();  // the copy is flushed, its name not yet
}

PendingSyncs::~PendingSyncs() {
    for (const Pending& file : files_) ::close(file.fd);
}

void PendingSyncs::add(int fd, const QString& path, const QByteArray& name) {
    try {
        files_.push_back({fd, path, name, tag_});
    } catch (...) {
        ::close(fd);
        throw;
    }
}

PendingSyncs::Outcome PendingSyncs::syncAll() {
    Outcome outcome;
    if (files_.empty() && !folderChanged_) return outcome;
    folderChanged_ = false;
    for (const Pending& file : files_) {
        if (outcome.failedTag < 0 && ::fsync(file.fd) != 0) {
            outcome.failedTag = file.tag;
            outcome.message =
                QCoreApplication::translate("OutputFile", "Невозможно записать файл \"%1\": %2.")
                    .arg(AbsolutePathForMessage(file.path), ErrorReason(errno));
        }
        if (outcome.failedTag >= 0) {
            // Only the very file written is taken away, not one that took its name since.
            struct stat mine {};
            struct stat named {};
            if (::fstat(file.fd, &mine) == 0 &&
                ::fstatat(folderFd_, file.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
                ::unlinkat(folderFd_, file.name.constData(), 0);
        }
        ::close(file.fd);
    }
    files_.clear();
    ::fsync(folderFd_);
    return outcome;
}

// Where the disk holds files of no name but cannot link them, their bytes go to the hidden
// file instead.
void OutputFile::copyToHiddenFile(const QByteArray& hidden) {
    int copy = -1;
    if (!MakeHiddenFile(dirFd_, hidden, [&] {
            copy = ::openat(dirFd_, hidden.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            return copy >= 0;
        }))
        failWrite(errno);
    hiddenName_ = hidden;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : (::fsync(copy) == 0 ? 0 : errno);
            ::close(copy);
            if (error != 0) failWrite(error);
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(copy, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                const int error = errno;
                ::close(copy);
                failWrite(error);
            }
            done += put;
        }
        at += got;
    }
    // The mode is kept where it can be; a copy with the default mode still holds the picture.
    if (keepMode_ != 0) {
        [[maybe_unused]] const int kept = ::fchmodat(dirFd_, hidden.constData(), keepMode_, 0);
    }
}

// The hidden file takes the final name: over the old thumbnail of that name, or, where there
// was none, never over a file that took the name meanwhile.
bool OutputFile::nameIsFree() {
    struct stat info {};
    int error = 0;
    const NameHolds holds = WhatTheNameHolds(dirFd_, name_.constData(), info, error);
    if (holds == NameHolds::Link || holds == NameHolds::SpecialFile) {
        discard();
        RefuseNonPlainFile(path_, holds);
    }
    if (holds == NameHolds::Folder) failWrite(EISDIR);
    return holds == NameHolds::Nothing;
}

void OutputFile::putInPlace(bool nameWasFree) {
    if (nameWasFree) {
        if (::renameat2(dirFd_, hiddenName_.constData(), dirFd_, name_.constData(),
                        RENAME_NOREPLACE) == 0)
            return;
        if (errno == EEXIST && nameFreeAtOpen_) {
            if (nameKnownFree_) refuseTakenName();
            // Taken since the file was opened: replaced only if it is a plain file.
            nameIsFree();
        } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            failWrite(errno);
        }
        // No such rename on this disk: one more look at the name right before a plain one.
        if (!nameIsFree() && nameKnownFree_) refuseTakenName();
    }
    if (::renameat(dirFd_, hiddenName_.constData(), dirFd_, name_.constData()) != 0)
        failWrite(errno);
}
