// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <cerrno>
#include <vector>

#include "platform/error_reason.h"
#include "platform/paths.h"

namespace {

QByteArray WithoutTrailingSlash(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

QByteArray Parent(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QString Shown(const QByteArray& path) { return DisplayName(DecodeNativeName(path)); }

QByteArray HomeTrash() {
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty()) return {};
        data = WithoutTrailingSlash(home) + "/.local/share";
    }
    return WithoutTrailingSlash(data) + "/Trash";
}

// The nearest of `path` and its parents that exists, with what stat says of it.
QByteArray NearestExisting(QByteArray path, struct stat& st) {
    for (;;) {
        if (::stat(path.constData(), &st) == 0) return path;
        if (path == "/") return {};
        path = Parent(path);
    }
}

// The top folder of the disk that holds `folder`.
QByteArray TopDir(const QByteArray& folder, dev_t device) {
    QByteArray current = WithoutTrailingSlash(folder);
    while (current != "/") {
        const QByteArray parent = Parent(current);
        struct stat st;
        if (::stat(parent.constData(), &st) != 0 || st.st_dev != device) return current;
        current = parent;
    }
    return current;
}

QString NoAccess(const QByteArray& path, int error) {
    if (error == EROFS)
        return QCoreApplication::translate("Trash",
                                           "диск с папкой \"%1\" доступен только для чтения")
            .arg(Shown(path));
    return QCoreApplication::translate("Trash", "нет доступа к папке \"%1\"").arg(Shown(path));
}

int WriteAccess(const QByteArray& path) {
    return ::access(path.constData(), W_OK | X_OK) == 0 ? 0 : errno;
}

// Checks an existing entry that must be a folder of this user we may write into: `st` is what
// lstat (or, for a path that may be a link, stat) said of it.
bool OwnWritableFolder(const QByteArray& path, const struct stat& st, QString& why) {
    if (S_ISLNK(st.st_mode)) {
        why = QCoreApplication::translate("Trash", "\"%1\" — символическая ссылка, а не папка")
                  .arg(Shown(path));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = QCoreApplication::translate("Trash", "\"%1\" — не папка").arg(Shown(path));
        return false;
    }
    if (st.st_uid != ::getuid()) {
        why = QCoreApplication::translate("Trash", "папка \"%1\" принадлежит другому пользователю")
                  .arg(Shown(path));
        return false;
    }
    if (const int error = WriteAccess(path)) {
        why = NoAccess(path, error);
        return false;
    }
    return true;
}

// A folder that is, or can be made as, a folder of ours: `followLink` for the home trash,
// which may be a link to a folder of the same disk.
bool UsableFolder(const QByteArray& path, bool followLink, dev_t device, QString& why) {
    struct stat st;
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode) && followLink) {
            if (::stat(path.constData(), &st) != 0) {
                why = QCoreApplication::translate("Trash", "\"%1\" — ссылка в никуда")
                          .arg(Shown(path));
                return false;
            }
            if (st.st_dev != device) {
                why = QCoreApplication::translate("Trash", "\"%1\" ведёт на другой диск")
                          .arg(Shown(path));
                return false;
            }
        }
        return OwnWritableFolder(path, st, why);
    }
    if (errno != ENOENT) {
        why = NoAccess(path, errno);
        return false;
    }
    const QByteArray existing = NearestExisting(Parent(path), st);
    if (existing.isEmpty() || !S_ISDIR(st.st_mode)) {
        why = QCoreApplication::translate("Trash", "папку \"%1\" негде создать").arg(Shown(path));
        return false;
    }
    if (const int error = WriteAccess(existing)) {
        why = NoAccess(existing, error);
        return false;
    }
    return true;
}

// The files/ and info/ of a trash that exists: folders of ours, or missing.
bool UsableInside(const QByteArray& trash, QString& why) {
    for (const char* part : {"/files", "/info"}) {
        const QByteArray path = trash + part;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0) {
            if (!OwnWritableFolder(path, st, why)) return false;
        } else if (errno != ENOENT) {
            why = NoAccess(path, errno);
            return false;
        }
    }
    return true;
}

struct Candidate {
    TrashPlace place;
    bool home = false;
};

// The places the layout allows for entries of a folder on `device`, in the order tried. A
// place that does not qualify at all adds its reason to `why`.
std::vector<Candidate> Candidates(const QByteArray& folder, dev_t device, QStringList& why) {
    std::vector<Candidate> candidates;
    const QByteArray home = HomeTrash();
    struct stat st;
    // Entries of the home trash's own disk go there or nowhere.
    if (!home.isEmpty() && !NearestExisting(home, st).isEmpty() && st.st_dev == device) {
        candidates.push_back({{home, {}}, true});
        return candidates;
    }

    const QByteArray top = TopDir(folder, device);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0) {
        // An administrator's shared trash counts only when it is a real folder with the
        // sticky bit, never a link.
        if (S_ISLNK(st.st_mode))
            why << QCoreApplication::translate("Trash", "\"%1\" — символическая ссылка")
                       .arg(Shown(shared));
        else if (!S_ISDIR(st.st_mode))
            why << QCoreApplication::translate("Trash", "\"%1\" — не папка").arg(Shown(shared));
        else if (!(st.st_mode & S_ISVTX))
            why << QCoreApplication::translate("Trash", "у папки \"%1\" нет липкого бита")
                       .arg(Shown(shared));
        else
            candidates.push_back({{shared + '/' + uid, top}, false});
    }
    candidates.push_back({{shared + '-' + uid, top}, false});
    return candidates;
}

bool Qualifies(const Candidate& c, dev_t device, QString& why) {
    return UsableFolder(c.place.trash, c.home, device, why) && UsableInside(c.place.trash, why);
}

bool MakeFolderWithParents(const QByteArray& path) {
    struct stat st;
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    if (path == "/" || !MakeFolderWithParents(Parent(path))) return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Makes what is missing of a trash that qualified, and checks once more what it made or
// found (a link put there meanwhile is refused).
bool MakeTrash(const Candidate& c, dev_t device, QString& why) {
    const QByteArray& trash = c.place.trash;
    const bool made = c.home ? MakeFolderWithParents(trash)
                             : (::mkdir(trash.constData(), 0700) == 0 || errno == EEXIST);
    if (!made) {
        why = NoAccess(Parent(trash), errno);
        return false;
    }
    for (const char* part : {"/files", "/info"})
        if (::mkdir((trash + part).constData(), 0700) != 0 && errno != EEXIST) {
            why = NoAccess(trash, errno);
            return false;
        }
    return Qualifies(c, device, why);
}

QByteArray TrashPath(const QByteArray& path, const QByteArray& topdir) {
    QByteArray stored = path;
    if (!topdir.isEmpty()) stored = path.mid(topdir == "/" ? 1 : topdir.size() + 1);
    return stored.toPercentEncoding("/");
}

// An entry into files/ or back out of it: never over another entry, also where the disk has
// no no-replace rename (into files/ the exclusive record keeps the name ours; the name is
// looked at right before the plain rename).
int MoveWithoutReplacing(int fromFd, const QByteArray& from, int toFd, const QByteArray& to) {
    if (::renameat2(fromFd, from.constData(), toFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!IsUnsupportedFeature(errno)) return errno;
    struct stat st;
    if (::fstatat(toFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(fromFd, from.constData(), toFd, to.constData()) == 0 ? 0 : errno;
}

// Puts the entry into the trash `place`, made beforehand.
TrashResult MoveInto(const TrashPlace& place, int folderFd, const QByteArray& folder,
                     const QByteArray& name, const TrashIntent& intent) {
    TrashResult result;
    const QByteArray files = place.trash + "/files";
    const QByteArray info = place.trash + "/info";
    // The record comes first and is made exclusively, so that its name, and the entry's
    // under files/, is this deletion's alone. A name whose record or entry is there is passed
    // over before the intent is told, so that what the intent names is free.
    QByteArray trashed = name;
    int recordFd = -1;
    for (int counter = 1;; ++counter) {
        struct stat st;
        const QByteArray recordName = info + '/' + trashed + ".trashinfo";
        const bool taken = ::lstat(recordName.constData(), &st) == 0 ||
                           ::lstat((files + '/' + trashed).constData(), &st) == 0;
        if (!taken) {
            if (intent) intent(files + '/' + trashed);
            recordFd = ::open(recordName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (recordFd >= 0) break;
        }
        if ((!taken && errno != EEXIST) || counter > 100000) {
            result.error = taken ? EEXIST : errno;
            return result;
        }
        trashed = name + '.' + QByteArray::number(counter);
    }
    const QByteArray recordPath = info + '/' + trashed + ".trashinfo";
    const QByteArray path = WithoutTrailingSlash(folder) + '/' + name;
    const QByteArray record =
        "[Trash Info]\nPath=" + TrashPath(path, place.topdir) +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() +
        "\n";
    const bool written =
        ::write(recordFd, record.constData(), size_t(record.size())) == ssize_t(record.size());
    const int writeError = errno;
    const bool closed = ::close(recordFd) == 0;
    if (!written || !closed) {
        ::unlink(recordPath.constData());
        result.error = !written ? (writeError ? writeError : ENOSPC) : errno;
        return result;
    }
    const int filesFd = ::open(files.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    result.error = filesFd < 0 ? errno : MoveWithoutReplacing(folderFd, name, filesFd, trashed);
    if (filesFd >= 0) ::close(filesFd);
    if (result.error != 0)
        ::unlink(recordPath.constData());
    else
        result.placedAt = files + '/' + trashed;
    return result;
}

}  // namespace

bool FindTrash(const QByteArray& folder, TrashPlace& place, QString& why) {
    struct stat st;
    if (::stat(folder.constData(), &st) != 0) {
        why = ErrorReason(errno);
        return false;
    }
    QStringList reasons;
    for (const Candidate& c : Candidates(folder, st.st_dev, reasons)) {
        QString reason;
        if (Qualifies(c, st.st_dev, reason)) {
            place = c.place;
            return true;
        }
        reasons << reason;
    }
    why = reasons.join(QStringLiteral("; "));
    return false;
}

QByteArray TrashRecordOf(const QByteArray& placedAt) {
    const qsizetype slash = placedAt.lastIndexOf('/');
    const QByteArray filesFolder = placedAt.left(slash);
    return filesFolder.left(filesFolder.lastIndexOf('/')) + "/info/" + placedAt.mid(slash + 1) +
           ".trashinfo";
}

bool InTrashOf(const QString& folder, const QString& entry) {
    TrashPlace place;
    QString why;
    if (!FindTrash(WithoutTrailingSlash(NativePath(folder)), place, why)) return false;
    const QByteArray path = NativePath(entry);
    const QByteArray files = place.trash + "/files/";
    const QByteArray name = path.mid(files.size());
    return path.startsWith(files) && !name.isEmpty() && name != "." && name != ".." &&
           !name.contains('/');
}

int MoveFromTrash(const QByteArray& placedAt, int folderFd, const QByteArray& name) {
    const qsizetype slash = placedAt.lastIndexOf('/');
    const int filesFd =
        ::open(placedAt.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (filesFd < 0) return errno;
    const int error = MoveWithoutReplacing(filesFd, placedAt.mid(slash + 1), folderFd, name);
    ::close(filesFd);
    if (error == 0) ::unlink(TrashRecordOf(placedAt).constData());
    return error;
}

TrashResult MoveToTrash(int folderFd, const QByteArray& folder, const QByteArray& name,
                        const TrashIntent& intent) {
    TrashResult result;
    struct stat st;
    if (::fstat(folderFd, &st) != 0) {
        result.error = errno;
        return result;
    }
    QStringList reasons;
    for (const Candidate& c : Candidates(folder, st.st_dev, reasons)) {
        QString reason;
        if (!Qualifies(c, st.st_dev, reason) || !MakeTrash(c, st.st_dev, reason)) {
            reasons << reason;
            continue;
        }
        result = MoveInto(c.place, folderFd, folder, name, intent);
        // A trash that turns out to lie on another disk (a bind mount) leaves the next one.
        if (result.error != EXDEV) return result;
        reasons << QCoreApplication::translate("Trash", "корзина \"%1\" на другом диске")
                       .arg(Shown(c.place.trash));
    }
    result.error = ENOENT;
    result.refusal = reasons.join(QStringLiteral("; "));
    return result;
}
