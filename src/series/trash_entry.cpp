// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/trash_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_calls.h"
#include "platform/paths.h"
#include "platform/trash.h"

namespace {

// Returns a trashed file to its folder and opens folders whose identity is known beforehand.
// BringBackFromTrash has InTrashOf work out the trash of the folder afresh and compare the entry's
// path with it; only then does it rename between two folder descriptors and drop the info record.
// FolderHandle keeps a descriptor for as long as it lives, and fd() is -1 when the folder did not
// open or proved to be another one.
QByteArray TrashFolderOf(const QString& folder) {
    QByteArray native = NativePath(folder);
    while (native.size() > 1 && native.endsWith('/')) native.chop(1);
    TrashPlace place;
    QString why;
    return FindTrash(native, place, why) ? place.trash : QByteArray();
}

// What follows files/ has to be a single name: "a.jpg" passes, while an empty rest, ".." and "a/b"
// do not, so a path cannot climb out after a matching prefix.
bool PlainEntryName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

}  // namespace

bool InTrashOf(const QString& folder, const QString& entry) {
    const QByteArray trash = TrashFolderOf(folder);
    const QByteArray path = NativePath(entry);
    // The closing slash keeps a sibling such as "files2" from matching. With no trash found this
    // would be just "/files/", hence the test for an empty trash below.
    const QByteArray files = trash + "/files/";
    return !trash.isEmpty() && path.startsWith(files) && PlainEntryName(path.mid(files.size()));
}

int BringBackFromTrash(int folderFd, const QString& folder, const QString& entry,
                       const QString& name) {
    if (!InTrashOf(folder, entry)) return EPERM;
    const QByteArray path = NativePath(entry);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray filesFolder = path.left(slash);
    const QByteArray entryName = path.mid(slash + 1);
    const QByteArray target = NativePath(name);
    const int filesFd =
        ::open(filesFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (filesFd < 0) return errno;
    int error = 0;
    if (::renameat2(filesFd, entryName.constData(), folderFd, target.constData(),
                    RENAME_NOREPLACE) != 0) {
        // Saved at once, because the fstatat below sets errno anew.
        error = errno;
        // Without the no-replace rename, the name is looked at just before a plain rename.
        struct stat st {};
        if ((error == EINVAL || error == ENOSYS) &&
            ::fstatat(folderFd, target.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT)
            error = ::renameat(filesFd, entryName.constData(), folderFd, target.constData()) == 0
                        ? 0
                        : errno;
    }
    ::close(filesFd);
    // While the file is still in the trash its record stays too.
    if (error != 0) return error;
    // <trash>/files/<entry> has its record in <trash>/info/<entry>.trashinfo.
    const QByteArray trash = filesFolder.left(filesFolder.lastIndexOf('/'));
    ::unlink((trash + "/info/" + entryName + ".trashinfo").constData());
    return 0;
}

FolderHandle::FolderHandle(const QString& folder, std::uint64_t device, std::uint64_t inode) {
    fd_ = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // Identity is read from the open descriptor, not the path, so renaming the folder afterwards
    // does not change what was checked.
    if (fd_ >= 0 && (FolderCalls::current().folderStatus(fd_, st) != 0 ||
                     std::uint64_t(st.st_dev) != device || std::uint64_t(st.st_ino) != inode)) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}
