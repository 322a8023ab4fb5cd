#include "platform/shell_file_op.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_list.h"
#include "platform/paths.h"

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A fresh reading of the folder behind `fd`, which itself stays open and unmoved.
DirHandle ReadFolder(int fd) {
    const int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return nullptr;
    DIR* dir = fdopendir(copy);
    if (!dir) close(copy);
    return DirHandle(dir);
}

// The shell's messages are Russian through and through, whatever the system's locale; the
// system's own text stands only for errors a user rarely meets.
QString Reason(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("файл или папка не найдены");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет доступа");
        case EEXIST:
            return QStringLiteral("файл с таким именем уже существует");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case ENOSPC:
            return QStringLiteral("на диске нет места");
        case EBUSY:
            return QStringLiteral("файл занят");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case ENOTDIR:
            return QStringLiteral("часть пути не является папкой");
        case EISDIR:
            return QStringLiteral("это папка");
        case ENOTEMPTY:
            return QStringLiteral("папка не пуста");
        case EXDEV:
            return QStringLiteral("нельзя переименовать на другой диск");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool IsAscii(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

bool SameAsciiIgnoringCase(const char* a, const QByteArray& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    qsizetype i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (lower(a[i]) != lower(b.at(i))) return false;
    return a[i] == 0 && i == b.size();
}

bool SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A plain name of one folder: no separator, and not the folder itself or its parent.
bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(PathDelim) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Removes `name` of the folder `fd`: a folder with everything in it, anything else (a link
// included) as the entry itself. 0, or the first error met.
int RemoveTree(int fd, const char* name) {
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return unlinkat(fd, name, 0) == 0 ? 0 : errno;
    const int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return errno;
    DIR* dir = fdopendir(inner);
    if (!dir) {
        const int error = errno;
        close(inner);
        return error;
    }
    DirHandle holder(dir);
    std::vector<QByteArray> names;
    while (const dirent* e = readdir(dir))
        if (!IsDotEntry(e->d_name)) names.emplace_back(e->d_name);
    for (const QByteArray& child : names)
        if (const int error = RemoveTree(inner, child.constData())) return error;
    holder.reset();
    return unlinkat(fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

FolderChanges::FolderChanges(const QString& folder, ChangeObserver* observer)
    : folder_(IncludeTrailingPathDelimiter(folder)), observer_(observer) {
    fd_ = open(NativePath(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    } else {
        gone_ = true;
    }
}

FolderChanges::~FolderChanges() {
    if (fd_ >= 0) close(fd_);
}

bool FolderChanges::stillThere() {
    if (gone_) return false;
    struct stat st;
    if (stat(NativePath(folder_).constData(), &st) != 0 || st.st_dev != device_ ||
        st.st_ino != inode_)
        gone_ = true;
    else if (fstat(fd_, &st) != 0 || st.st_nlink == 0)
        gone_ = true;
    return !gone_;
}

ChangeResult FolderChanges::gone() {
    ChangeResult result{ChangeOutcome::folderGone, {}};
    if (!goneTold_) {
        goneTold_ = true;
        result.message = QStringLiteral(
                             "Папка \"%1\" больше недоступна: её удалили, "
                             "переименовали или подменили. Операция остановлена.")
                             .arg(folder_);
    }
    return result;
}

void FolderChanges::plan(const std::vector<RenameRequest>& requests) {
    if (observer_) observer_->planned(requests);
}

// 1 when another entry of the folder has `targetName` ignoring case, 0 when none has, or
// an error number (negated) when the folder could not be read.
int FolderChanges::taken(const QString& targetName, const QString& sourceName) {
    DirHandle dir = ReadFolder(fd_);
    if (!dir) return -errno;
    const QByteArray nativeName = QFile::encodeName(targetName);
    const bool asciiTarget = IsAscii(nativeName.constData());
    while (const dirent* e = readdir(dir.get())) {
        if (IsDotEntry(e->d_name)) continue;
        // Most names are told apart without decoding them.
        if (asciiTarget && IsAscii(e->d_name) && !SameAsciiIgnoringCase(e->d_name, nativeName))
            continue;
        const QString name = QFile::decodeName(e->d_name);
        if (name.compare(targetName, Qt::CaseInsensitive) != 0) continue;
        // The source itself may take a new spelling of its own name.
        if (name == sourceName) continue;
        return 1;
    }
    return 0;
}

ChangeResult FolderChanges::rename(const RenameRequest& request) {
    const QString sourceName = ExtractFileName(request.source);
    const QString targetName = ExtractFileName(request.target);
    const bool oneFolder = ExtractFilePath(request.source) == ExtractFilePath(request.target);
    // Plain names read best when both live in one folder, which is the usual request.
    const QString shownSource = oneFolder ? sourceName : request.source;
    const QString shownTarget = oneFolder ? targetName : request.target;
    const auto result = [&](ChangeOutcome outcome, const QString& message) {
        const ChangeResult r{outcome, message};
        if (observer_) observer_->renamed(request, r);
        return r;
    };
    const auto fail = [&](int error) {
        return result(ChangeOutcome::failed,
                      QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": %3.")
                          .arg(shownSource, shownTarget, Reason(error)));
    };
    const auto refuseExisting = [&] {
        return result(ChangeOutcome::targetTaken,
                      QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файл с таким "
                                     "именем уже существует.")
                          .arg(shownSource, shownTarget));
    };

    if (request.source == request.target) return result(ChangeOutcome::unchanged, {});
    if (targetName.isEmpty())
        return result(ChangeOutcome::noTargetName,
                      QStringLiteral("Невозможно переименовать \"%1\": не указано новое имя.")
                          .arg(shownSource));
    if (ExtractFilePath(request.source) != folder_ || ExtractFilePath(request.target) != folder_ ||
        !IsPlainName(sourceName) || !IsPlainName(targetName))
        return result(ChangeOutcome::outsideFolder,
                      QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файл может "
                                     "получить новое имя только в своей папке.")
                          .arg(shownSource, shownTarget));
    if (!stillThere()) {
        const ChangeResult r = gone();
        if (observer_) observer_->renamed(request, r);
        return r;
    }

    const QByteArray source = NativePath(sourceName);
    const QByteArray target = NativePath(targetName);
    struct stat sourceStat;
    if (fstatat(fd_, source.constData(), &sourceStat, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);

    const int isTaken = taken(targetName, sourceName);
    if (isTaken < 0) return fail(-isTaken);
    if (isTaken > 0) return refuseExisting();

    // The kernel found the target present although no other entry bears its name: on a
    // file system that ignores case this is the source itself under a new spelling.
    const auto existsAfterAll = [&] {
        struct stat targetStat;
        if (fstatat(fd_, target.constData(), &targetStat, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameEntry(sourceStat, targetStat)) {
            if (renameat(fd_, source.constData(), fd_, target.constData()) == 0)
                return result(ChangeOutcome::done, {});
            return fail(errno);
        }
        return refuseExisting();
    };

    if (renameat2(fd_, source.constData(), fd_, target.constData(), RENAME_NOREPLACE) == 0)
        return result(ChangeOutcome::done, {});
    const int error = errno;
    if (error == EEXIST) return existsAfterAll();
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return fail(error);

    // Without an atomic no-replace rename, a new hard link still cannot replace anything.
    if (!S_ISREG(sourceStat.st_mode))
        return result(ChangeOutcome::unsafe,
                      QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файловая система "
                                     "не позволяет переименовать без риска заменить другой файл.")
                          .arg(shownSource, shownTarget));
    if (linkat(fd_, source.constData(), fd_, target.constData(), 0) != 0) {
        const int linkError = errno;
        if (linkError == EEXIST) return existsAfterAll();
        return fail(linkError);
    }
    if (unlinkat(fd_, source.constData(), 0) != 0) {
        const int unlinkError = errno;
        unlinkat(fd_, target.constData(), 0);
        return fail(unlinkError);
    }
    return result(ChangeOutcome::done, {});
}

bool FolderChanges::listMatching(const QString& namePattern, std::vector<DeletionItem>& items,
                                 QString& message) {
    DirHandle dir = fd_ >= 0 ? ReadFolder(fd_) : nullptr;
    if (!dir) {
        message = QStringLiteral("Невозможно прочитать папку \"%1\": %2.")
                      .arg(folder_, Reason(fd_ >= 0 ? errno : ENOENT));
        return false;
    }
    const int dirFd = dirfd(dir.get());
    std::vector<DeletionItem> found;
    while (const dirent* e = readdir(dir.get())) {
        if (e->d_name[0] == '.') continue;
        const QString name = QFile::decodeName(e->d_name);
        if (!MatchesWildcard(name, namePattern)) continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder =
                fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        found.push_back({folder_ + name, isFolder});
    }
    std::sort(found.begin(), found.end(), [](const DeletionItem& a, const DeletionItem& b) {
        const int c = a.path.compare(b.path, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.path < b.path;
    });
    items.insert(items.end(), found.begin(), found.end());
    return true;
}

ChangeResult FolderChanges::remove(const DeletionItem& item, DeletionMode mode) {
    const QString name = ExtractFileName(item.path);
    const auto result = [&](ChangeOutcome outcome, const QString& message) {
        const ChangeResult r{outcome, message};
        if (observer_) observer_->deleted(item, mode, r);
        return r;
    };
    if (ExtractFilePath(item.path) != folder_ || !IsPlainName(name))
        return result(
            ChangeOutcome::outsideFolder,
            QStringLiteral("Невозможно удалить \"%1\": файл не из этой папки.").arg(item.path));
    if (!stillThere()) {
        const ChangeResult r = gone();
        if (observer_) observer_->deleted(item, mode, r);
        return r;
    }
    if (mode == DeletionMode::toTrash) {
        errno = 0;
        if (QFile::moveToTrash(item.path)) return result(ChangeOutcome::done, {});
        const int error = errno;
        return result(
            ChangeOutcome::failed,
            error != 0 ? QStringLiteral("Невозможно переместить \"%1\" в корзину: %2.")
                             .arg(item.path, Reason(error))
                       : QStringLiteral("Невозможно переместить \"%1\" в корзину.").arg(item.path));
    }
    if (const int error = RemoveTree(fd_, NativePath(name).constData()))
        return result(
            ChangeOutcome::failed,
            QStringLiteral("Невозможно удалить \"%1\": %2.").arg(item.path, Reason(error)));
    return result(ChangeOutcome::done, {});
}

bool TrashAvailableFor(const QString& folder) {
    (void)folder;
    return false;
}

bool DeleteMatching(FolderChanges& changes, const QString& pattern, Desktop& desktop,
                    DeletionMode mode) {
    std::vector<DeletionItem> items;
    QString message;
    if (ExtractFilePath(pattern) != changes.folder()) {
        desktop.shellMessage(
            QStringLiteral("Невозможно удалить \"%1\": шаблон указывает на другую папку.")
                .arg(pattern));
        return false;
    }
    if (!changes.listMatching(ExtractFileName(pattern), items, message)) {
        desktop.shellMessage(message);
        return false;
    }
    if (items.empty()) {
        desktop.shellMessage(
            QStringLiteral("Нет файлов, соответствующих шаблону \"%1\".").arg(pattern));
        return false;
    }
    if (mode == DeletionMode::toTrash && !TrashAvailableFor(changes.folder()))
        mode = DeletionMode::forGood;
    if (!desktop.confirmDeletion(pattern, items, mode)) return false;

    bool all = true;
    for (const DeletionItem& item : items) {
        const ChangeResult result = changes.remove(item, mode);
        if (!result.message.isEmpty()) desktop.shellMessage(result.message);
        if (result.outcome == ChangeOutcome::folderGone) return false;
        all = all && result.succeeded();
    }
    return all;
}
