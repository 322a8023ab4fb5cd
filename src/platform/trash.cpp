// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>

namespace {

QByteArray WithoutTrailingSlash(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

QByteArray Parent(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray HomeTrash() {
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty()) return {};
        data = WithoutTrailingSlash(home) + "/.local/share";
    }
    return WithoutTrailingSlash(data) + "/Trash";
}

// The device of `path`, or of its nearest parent that exists.
bool DeviceOf(QByteArray path, dev_t& device) {
    struct stat st;
    for (;;) {
        if (stat(path.constData(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (path == "/") return false;
        path = Parent(path);
    }
}

// The top folder of the disk that holds `folder`.
QByteArray TopDir(const QByteArray& folder, dev_t device) {
    QByteArray current = WithoutTrailingSlash(folder);
    while (current != "/") {
        const QByteArray parent = Parent(current);
        struct stat st;
        if (stat(parent.constData(), &st) != 0 || st.st_dev != device) return current;
        current = parent;
    }
    return current;
}

// A folder of ours (not a link), made when missing.
bool MakeOwnFolder(const QByteArray& path) {
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

bool MakeFolderWithParents(const QByteArray& path) {
    struct stat st;
    if (stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    if (path == "/" || !MakeFolderWithParents(Parent(path))) return false;
    return mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Whether `path` is, or could be made as, a folder we may write into.
bool Reachable(const QByteArray& path) {
    struct stat st;
    QByteArray existing = path;
    while (stat(existing.constData(), &st) != 0) {
        if (errno != ENOENT || existing == "/") return false;
        existing = Parent(existing);
    }
    return S_ISDIR(st.st_mode) && access(existing.constData(), W_OK | X_OK) == 0;
}

QByteArray TrashPath(const QByteArray& path, const QByteArray& topdir) {
    QByteArray stored = path;
    if (!topdir.isEmpty()) {
        stored = path.mid(topdir == "/" ? 1 : topdir.size() + 1);
    }
    return stored.toPercentEncoding("/");
}

}  // namespace

TrashPlace TrashFor(const QByteArray& folder) {
    TrashPlace place;
    dev_t folderDevice, homeDevice;
    if (!DeviceOf(folder, folderDevice)) return place;
    const QByteArray home = HomeTrash();
    if (!home.isEmpty() && DeviceOf(home, homeDevice) && homeDevice == folderDevice) {
        place.trash = home;
        return place;
    }
    const QByteArray top = TopDir(folder, folderDevice);
    const QByteArray uid = QByteArray::number(getuid());
    const QByteArray shared = (top == "/" ? QByteArray() : top) + "/.Trash";
    struct stat st;
    // An administrator's shared trash counts only when it is a real folder with the sticky
    // bit, never a link.
    if (lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        place.trash = shared + '/' + uid;
    else
        place.trash = shared + '-' + uid;
    place.topdir = top;
    return place;
}

bool TrashAvailable(const QByteArray& folder) {
    const TrashPlace place = TrashFor(folder);
    if (place.trash.isEmpty()) return false;
    struct stat st;
    if (lstat(place.trash.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) && access(place.trash.constData(), W_OK | X_OK) == 0;
    // A disk's own trash is made in its top folder; the home trash with its parents.
    return place.topdir.isEmpty() ? Reachable(place.trash)
                                  : access(Parent(place.trash).constData(), W_OK | X_OK) == 0;
}

int MoveToTrash(int folderFd, const QByteArray& folder, const QByteArray& name) {
    const TrashPlace place = TrashFor(folder);
    if (place.trash.isEmpty()) return ENOENT;
    if (place.topdir.isEmpty() ? !MakeFolderWithParents(place.trash) : !MakeOwnFolder(place.trash))
        return errno ? errno : EACCES;
    const QByteArray files = place.trash + "/files";
    const QByteArray info = place.trash + "/info";
    if (!MakeOwnFolder(files) || !MakeOwnFolder(info)) return errno ? errno : EACCES;

    // The record comes first and is made exclusively, so that its name, and the entry's
    // under files/, is this deletion's alone.
    QByteArray trashed = name;
    int recordFd = -1;
    for (int counter = 1; recordFd < 0; ++counter) {
        recordFd = open((info + '/' + trashed + ".trashinfo").constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (recordFd >= 0) break;
        if (errno != EEXIST || counter > 100000) return errno;
        trashed = name + '.' + QByteArray::number(counter);
    }
    const QByteArray recordPath = info + '/' + trashed + ".trashinfo";
    const QByteArray path = WithoutTrailingSlash(folder) + '/' + name;
    const QByteArray record =
        "[Trash Info]\nPath=" + TrashPath(path, place.topdir) +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() +
        "\n";
    const bool written =
        write(recordFd, record.constData(), size_t(record.size())) == ssize_t(record.size());
    const int writeError = errno;
    close(recordFd);
    if (!written) {
        unlink(recordPath.constData());
        return writeError ? writeError : EIO;
    }

    const int filesFd = open(files.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = filesFd < 0 ? errno : 0;
    if (filesFd >= 0) {
        if (renameat2(folderFd, name.constData(), filesFd, trashed.constData(), RENAME_NOREPLACE) !=
            0) {
            error = errno;
            // Without the no-replace rename, the exclusive record already keeps the name ours.
            if ((error == EINVAL || error == ENOSYS) &&
                renameat(folderFd, name.constData(), filesFd, trashed.constData()) == 0)
                error = 0;
            else if (error == EINVAL || error == ENOSYS)
                error = errno;
        }
        close(filesFd);
    }
    if (error != 0) unlink(recordPath.constData());
    return error;
}
