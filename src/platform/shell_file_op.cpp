// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell_file_op.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_list.h"
#include "platform/paths.h"
#include "platform/trash.h"

namespace {

// Renames and deletes entries of one folder and words its messages in Russian. FolderChanges opens
// the folder once and works through that descriptor; before touching an entry, rename and remove
// ask stillThere whether the path still leads to the same folder. rename consults the name index
// first and leaves the last word on an existing target to the kernel. DeleteMatching lists the
// matches, has them confirmed and hands them one by one to remove. Outcomes of both kinds of
// change also go to the observer, if there is one.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The shell's messages are Russian through and through, whatever the system's locale; the
// system's own text stands only for errors a user rarely meets.
QString Reason(int error) {
    // The texts are phrases without a capital or a full stop, because the callers put them after a
    // colon and add the stop themselves.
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
            // strerror answers in the locale's encoding, hence the local 8-bit conversion.
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Compares character by character so that ".hidden" and "..x" do not count. RemoveTree relies on
// it: following ".." would lead it up into the parent folder.
bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool SameEntry(const struct stat& a, const struct stat& b) {
    // An inode number is unique only within its device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A plain name of one folder: no separator, and not the folder itself or its parent.
bool IsPlainName(const QString& name) {
    // Names are handed to the *at calls relative to the open folder; a separator or ".." would let
    // them reach outside it.
    return !name.isEmpty() && !name.contains(PathDelim) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Removes `name` of the folder `fd`: a folder with everything in it, anything else (a link
// included) as the entry itself. 0, or the first error met.
int RemoveTree(int fd, const char* name) {
    struct stat st;
    // A link is examined as itself, so a link to a folder takes the unlink branch below and the
    // contents of its target stay untouched.
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return unlinkat(fd, name, 0) == 0 ? 0 : errno;
    // O_NOFOLLOW repeats the link check at the moment of opening: if a link has replaced the
    // folder since fstatat, the open fails instead of following it.
    const int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return errno;
    DIR* dir = fdopendir(inner);
    if (!dir) {
        // When fdopendir fails it has not taken the descriptor over, so it is closed by hand;
        // errno is saved first because close may change it.
        const int error = errno;
        close(inner);
        return error;
    }
    DirHandle holder(dir);
    // The names are copied out before anything is deleted, since d_name is overwritten by later
    // reads and removing entries during the walk can affect what readdir still returns.
    std::vector<QByteArray> names;
    while (const dirent* e = readdir(dir))
        if (!IsDotEntry(e->d_name)) names.emplace_back(e->d_name);
    // The stream owns inner, so it must stay open during the recursion. The first failure ends the
    // work: what was deleted before it stays deleted, and this folder is kept.
    for (const QByteArray& child : names)
        if (const int error = RemoveTree(inner, child.constData())) return error;
    // Closes inner together with the stream; it must not be used after this.
    holder.reset();
    return unlinkat(fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

// Opens the folder and remembers its device and inode as its identity. With an index from the
// caller the folder is not read again and the index's own read error is taken over. A folder that
// cannot be opened counts as gone from the start; one that opens but cannot be listed sets
// indexError_, which makes rename refuse.
FolderChanges::FolderChanges(const QString& folder, ChangeObserver* observer, FolderIndex* index)
    : folder_(IncludeTrailingPathDelimiter(folder)),
      index_(index ? *index : ownIndex_),
      observer_(observer) {
    fd_ = open(NativePath(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
        std::vector<FolderEntry> entries;
        if (index)
            indexError_ = index->readError();
        else if (ReadFolderEntries(fd_, entries))
            index_ = FolderIndex(entries);
        else
            indexError_ = errno;
    } else {
        gone_ = true;
    }
}

FolderChanges::~FolderChanges() {
    if (fd_ >= 0) close(fd_);
}

// Takes two looks. The path must lead to the inode opened at the start, which notices a renamed or
// replaced folder, and the open folder must still have a link, which notices a deleted one. A
// negative answer is final: gone_ stays set even if the folder comes back.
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

// Only the first call carries the message, so a run over many files tells the user once; later
// results have the same outcome and an empty text.
ChangeResult FolderChanges::gone() {
    ChangeResult result{ChangeOutcome::folderGone, {}};
    if (!goneTold_) {
        goneTold_ = true;
        result.message = QStringLiteral(
                             "Папка \"%1\" больше недоступна: её удалили, "
                             "переименовали или подменили. Операция остановлена.")
                             .arg(DisplayName(folder_));
    }
    return result;
}

void FolderChanges::plan(const std::vector<RenameRequest>& requests) {
    if (observer_) observer_->planned(requests);
}

// The checks go from the request's text to the folder, the source, the index and finally the
// kernel. Each way out reports to the observer once, through result or, for a vanished folder,
// directly. Expected failures come back as outcomes with a message ready to show.
ChangeResult FolderChanges::rename(const RenameRequest& request) {
    const QString sourceName = ExtractFileName(request.source);
    const QString targetName = ExtractFileName(request.target);
    const bool oneFolder = ExtractFilePath(request.source) == ExtractFilePath(request.target);
    // Plain names read best when both live in one folder, which is the usual request.
    const QString shownSource = DisplayName(oneFolder ? sourceName : request.source);
    const QString shownTarget = DisplayName(oneFolder ? targetName : request.target);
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
    // folder_ ends with a separator and ExtractFilePath keeps its own, so the two compare as text:
    // with "/a/" as the folder, "/a/b/c.jpg" gives "/a/b/" and is refused.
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
    // Kept for two later decisions: whether a target that exists is the source itself, and whether
    // the hard-link way is open to this entry.
    struct stat sourceStat;
    if (fstatat(fd_, source.constData(), &sourceStat, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        // A source that has vanished is also reported to the index, which would otherwise go on
        // listing it.
        if (error == ENOENT) index_.removed(sourceName);
        return fail(error);
    }
    // Without a complete list of names, a clash in another letter case could go unnoticed, so no
    // rename is attempted.
    if (indexError_ != 0) return fail(indexError_);
    // Needed beside the kernel's own check: on a disk that tells case apart, "Photo.JPG" would not
    // stop a rename to "photo.jpg".
    if (index_.takenIgnoringCase(targetName, sourceName)) return refuseExisting();

    const auto renamedNow = [&] {
        index_.renamed(sourceName, targetName);
        return result(ChangeOutcome::done, {});
    };
    // An entry the run did not know of took the name behind its back: it counts from now.
    const auto appeared = [&] {
        struct stat st;
        // Looks at the entry itself, because even a link that leads nowhere occupies the name.
        if (fstatat(fd_, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            struct stat followed;
            // A link counts as plain when it leads to a regular file; the second fstatat, without
            // the no-follow flag, finds that out.
            const bool plain =
                S_ISREG(st.st_mode) ||
                (S_ISLNK(st.st_mode) && fstatat(fd_, target.constData(), &followed, 0) == 0 &&
                 S_ISREG(followed.st_mode));
            index_.found({targetName, plain, S_ISDIR(st.st_mode)});
        }
        return refuseExisting();
    };

    // The kernel found the target present although no other entry bears its name: on a
    // file system that ignores case this is the source itself under a new spelling.
    const auto existsAfterAll = [&] {
        struct stat targetStat;
        if (fstatat(fd_, target.constData(), &targetStat, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameEntry(sourceStat, targetStat)) {
            // Renaming "a.JPG" to "a.jpg" on such a disk: the no-replace call reports EEXIST, both
            // names give the same inode, and the ordinary rename then changes only the spelling.
            if (renameat(fd_, source.constData(), fd_, target.constData()) == 0)
                return renamedNow();
            return fail(errno);
        }
        return appeared();
    };

    // The kernel checks and renames in one step, so a file that appears after the index was
    // consulted is not overwritten.
    if (renameat2(fd_, source.constData(), fd_, target.constData(), RENAME_NOREPLACE) == 0)
        return renamedNow();
    const int error = errno;
    if (error == EEXIST) return existsAfterAll();
    // These three are taken to mean that the kernel or the file system does not offer the
    // no-replace flag; other errors concern the rename itself and are reported.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return fail(error);

    // Without an atomic no-replace rename, a new hard link still cannot replace anything.
    if (!S_ISREG(sourceStat.st_mode))
        return result(ChangeOutcome::unsafe,
                      QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файловая система "
                                     "не позволяет переименовать без риска заменить другой файл.")
                          .arg(shownSource, shownTarget));
    // Until the unlink below succeeds the file bears both names, so an interruption in between
    // loses no data.
    if (linkat(fd_, source.constData(), fd_, target.constData(), 0) != 0) {
        const int linkError = errno;
        if (linkError == EEXIST) return existsAfterAll();
        return fail(linkError);
    }
    if (unlinkat(fd_, source.constData(), 0) != 0) {
        // The old name could not be dropped, so the new one is taken back. The error is saved
        // first, because the second unlinkat may overwrite errno.
        const int unlinkError = errno;
        unlinkat(fd_, target.constData(), 0);
        return fail(unlinkError);
    }
    return renamedNow();
}

bool FolderChanges::listMatching(const QString& namePattern, std::vector<DeletionItem>& items,
                                 QString& message) {
    std::vector<FolderEntry> entries;
    if (fd_ < 0 || !ReadFolderEntries(fd_, entries)) {
        message = QStringLiteral("Невозможно прочитать папку \"%1\": %2.")
                      .arg(DisplayName(folder_), Reason(fd_ >= 0 ? errno : ENOENT));
        return false;
    }
    // Matches are gathered and sorted apart and then appended, so what items already holds stays
    // in front, in its own order.
    std::vector<DeletionItem> found;
    // Names that begin with a dot are passed over whatever the pattern says; sub-folders that
    // match are included.
    for (const FolderEntry& entry : entries)
        if (!entry.name.startsWith(u'.') && MatchesWildcard(entry.name, namePattern))
            found.push_back({folder_ + entry.name, entry.folder});
    std::sort(found.begin(), found.end(), [](const DeletionItem& a, const DeletionItem& b) {
        return ListedBefore(a.path, b.path);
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
    // Further down only the bare name is used, relative to fd_. Without this check "/b/x.jpg"
    // would delete the x.jpg of this folder.
    if (ExtractFilePath(item.path) != folder_ || !IsPlainName(name))
        return result(
            ChangeOutcome::outsideFolder,
            QStringLiteral("Невозможно удалить \"%1\": файл не из этой папки.").arg(item.path));
    // Asked again for each item, since the folder may vanish in the middle of a long run.
    if (!stillThere()) {
        const ChangeResult r = gone();
        if (observer_) observer_->deleted(item, mode, r);
        return r;
    }
    if (mode == DeletionMode::toTrash) {
        if (const int error = MoveToTrash(fd_, NativePath(folder_), NativePath(name)))
            return result(ChangeOutcome::failed,
                          QStringLiteral("Невозможно переместить \"%1\" в корзину: %2.")
                              .arg(DisplayName(item.path), Reason(error)));
        index_.removed(name);
        return result(ChangeOutcome::done, {});
    }
    if (const int error = RemoveTree(fd_, NativePath(name).constData()))
        return result(
            ChangeOutcome::failed,
            QStringLiteral("Невозможно удалить \"%1\": %2.").arg(item.path, Reason(error)));
    return result(ChangeOutcome::done, {});
}

bool TrashAvailableFor(const QString& folder) { return TrashAvailable(NativePath(folder)); }

bool DeleteMatching(FolderChanges& changes, const QString& pattern, Desktop& desktop,
                    DeletionMode mode) {
    std::vector<DeletionItem> items;
    QString message;
    // listMatching receives only the name part, so a pattern meant for another folder would
    // otherwise be applied to this one.
    if (ExtractFilePath(pattern) != changes.folder()) {
        desktop.shellMessage(
            QStringLiteral("Невозможно удалить \"%1\": шаблон указывает на другую папку.")
                .arg(DisplayName(pattern)));
        return false;
    }
    if (!changes.listMatching(ExtractFileName(pattern), items, message)) {
        desktop.shellMessage(message);
        return false;
    }
    if (items.empty()) {
        desktop.shellMessage(QStringLiteral("Нет файлов, соответствующих шаблону \"%1\".")
                                 .arg(DisplayName(pattern)));
        return false;
    }
    // Settled before the question is put, so that confirmDeletion is given the mode that will
    // really be used.
    if (mode == DeletionMode::toTrash && !TrashAvailableFor(changes.folder()))
        mode = DeletionMode::forGood;
    // Nothing has been deleted up to this point; declining returns false, just as a failure does.
    if (!desktop.confirmDeletion(pattern, items, mode)) return false;

    bool all = true;
    for (const DeletionItem& item : items) {
        const ChangeResult result = changes.remove(item, mode);
        if (!result.message.isEmpty()) desktop.shellMessage(result.message);
        // The remaining items would meet the same answer, so the run stops. Any other failure only
        // clears all, and the next item is still tried.
        if (result.outcome == ChangeOutcome::folderGone) return false;
        all = all && result.succeeded();
    }
    return all;
}
