// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/error_reason.h"
#include "platform/folder_index.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/wildcard.h"

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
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

FolderChanges::FolderChanges(const QString& folder, ChangeObserver* observer, FolderCalls* calls,
                             FolderIndex* index)
    : folder_(IncludeTrailingPathDelimiter(folder)),
      folderPath_(NativePath(folder_)),
      calls_(calls ? calls : &FolderCalls::system()),
      index_(index ? *index : ownIndex_),
      observer_(observer) {
    fd_ = open(folderPath_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

bool FolderChanges::stillThere() {
    if (!pathStillThere()) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || st.st_nlink == 0) gone_ = true;
    return !gone_;
}

bool FolderChanges::pathStillThere() {
    if (gone_) return false;
    struct stat st;
    if (stat(folderPath_.constData(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)
        gone_ = true;
    return !gone_;
}

// A folder removed while the run holds it keeps its identity but takes no new entries: each
// rename into it fails as though its file were gone, and only then is it looked at closely.
bool FolderChanges::goneAfter(int error) {
    return (error == ENOENT || error == ESTALE) && !stillThere();
}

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

// One rename as the seam carries it out: the names as asked, their bytes, and the source's
// entry as found just before.
struct FolderChanges::Move {
    QString sourceName, targetName;
    QByteArray source, target;
    struct stat sourceStat {};
    bool sourceLooked = false;  // whether sourceStat holds the source's status yet
};

ChangeResult FolderChanges::rename(const RenameRequest& request) {
    const ChangeResult result = checkedRename(request);
    if (observer_) observer_->renamed(request, result);
    return result;
}

ChangeResult FolderChanges::checkedRename(const RenameRequest& request) {
    Move move{request.source, request.target, NativePath(request.source),
              NativePath(request.target)};
    if (request.source == request.target) return {ChangeOutcome::unchanged, {}};
    if (request.target.isEmpty())
        return {ChangeOutcome::noTargetName,
                QStringLiteral("Невозможно переименовать \"%1\": не указано новое имя.")
                    .arg(DisplayName(request.source))};
    if (!IsPlainName(request.source) || !IsPlainName(request.target))
        return {ChangeOutcome::failed,
                QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файл может "
                               "получить новое имя только в своей папке.")
                    .arg(DisplayName(request.source), DisplayName(request.target))};
    // Renames go through the folder's handle, which follows the folder wherever it went: its
    // path must still lead to it before each one.
    if (!pathStillThere()) return gone();

    // A missing source is told before any other refusal; where nothing is refused, the
    // rename itself says so and the source is looked at only when a way needs its status.
    const QString holder = indexError_ != 0
                               ? QString()
                               : index_.nameTakenIgnoringCase(move.targetName, move.sourceName);
    if (indexError_ != 0 || !holder.isEmpty()) {
        if (const std::optional<ChangeResult> failed = lookAtSource(move)) return *failed;
        if (indexError_ != 0) return fail(move, indexError_);
        return refuseTaken(move, holder);
    }
    return renameWithoutReplacing(move);
}

std::optional<ChangeResult> FolderChanges::lookAtSource(Move& move) {
    if (move.sourceLooked) return std::nullopt;
    const int error = calls_->stat(fd_, move.source.constData(), move.sourceStat);
    if (error == 0) {
        move.sourceLooked = true;
        return std::nullopt;
    }
    return sourceFailed(move, error);
}

ChangeResult FolderChanges::sourceFailed(const Move& move, int error) {
    const ChangeResult failed = fail(move, error);
    if (error == ENOENT && failed.outcome == ChangeOutcome::failed) index_.removed(move.sourceName);
    return failed;
}

ChangeResult FolderChanges::renameWithoutReplacing(Move& move) {
    if (way_ == Way::noReplaceFlag) {
        const int error =
            calls_->renameNoReplace(fd_, move.source.constData(), move.target.constData());
        if (error == 0) return renamedNow(move, Way::noReplaceFlag);
        if (error == EEXIST) return targetExists(move);
        // The source gone: as its own look would have found before the rename.
        if (error == ENOENT) return sourceFailed(move, error);
        if (!IsUnsupportedFeature(error)) return fail(move, error);
    }
    if (const std::optional<ChangeResult> failed = lookAtSource(move)) return *failed;
    // A hard link cannot replace anything either; it takes a file or a symbolic link.
    if (way_ != Way::checkedRename &&
        (S_ISREG(move.sourceStat.st_mode) || S_ISLNK(move.sourceStat.st_mode))) {
        bool unsupported = false;
        ChangeResult linked = linkThenUnlink(move, unsupported);
        if (!unsupported) return linked;
    }
    return renameAfterFreshLook(move);
}

ChangeResult FolderChanges::linkThenUnlink(Move& move, bool& unsupported) {
    const int error = calls_->link(fd_, move.source.constData(), move.target.constData());
    if (error == EEXIST) return targetExists(move);
    // EPERM is how FAT and exFAT say that they keep no links.
    unsupported = error == EPERM || IsUnsupportedFeature(error);
    if (error != 0) return fail(move, error);
    if (const int unlinkError = calls_->unlink(fd_, move.source.constData())) {
        calls_->unlink(fd_, move.target.constData());
        return fail(move, unlinkError);
    }
    return renamedNow(move, Way::link);
}

// Where the disk offers neither, the name is looked at once more right before a plain
// rename: the run's index has already said no entry it knows of bears the name.
ChangeResult FolderChanges::renameAfterFreshLook(Move& move) {
    struct stat targetStat {};
    const int error = calls_->stat(fd_, move.target.constData(), targetStat);
    if (error == 0) {
        // A file system that ignores case finds the source itself under its new spelling.
        if (!isSourceItself(move, targetStat))
            return refuseTaken(move, spellingOnDisk(move.targetName));
    } else if (error != ENOENT) {
        return fail(move, error);
    }
    if (const int renameError =
            calls_->rename(fd_, move.source.constData(), move.target.constData()))
        return fail(move, renameError);
    return renamedNow(move, Way::checkedRename);
}

// The kernel found the new name taken although no entry the run knows of bears it: either
// the source itself under another spelling, or an entry that appeared behind the run's back.
ChangeResult FolderChanges::targetExists(Move& move) {
    if (const std::optional<ChangeResult> failed = lookAtSource(move)) return *failed;
    struct stat targetStat {};
    if (calls_->stat(fd_, move.target.constData(), targetStat) == 0 &&
        isSourceItself(move, targetStat)) {
        if (const int error = calls_->rename(fd_, move.source.constData(), move.target.constData()))
            return fail(move, error);
        return renamedNow(move, way_);
    }
    return refuseTaken(move, spellingOnDisk(move.targetName));
}

ChangeResult FolderChanges::renamedNow(Move& move, Way way) {
    // A later way that worked tells what this disk offers: the next rename starts there.
    way_ = std::max(way_, way);
    index_.renamed(move.sourceName, move.targetName);
    return {ChangeOutcome::done, {}};
}

ChangeResult FolderChanges::refuseTaken(const Move& move, const QString& holder) {
    const QString shownSource = DisplayName(move.sourceName);
    const QString shownTarget = DisplayName(move.targetName);
    if (holder == move.targetName)
        return {ChangeOutcome::targetTaken,
                QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файл с таким "
                               "именем уже существует.")
                    .arg(shownSource, shownTarget)};
    return {ChangeOutcome::targetTaken,
            QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": уже существует файл "
                           "\"%3\".")
                .arg(shownSource, shownTarget, DisplayName(holder))};
}

ChangeResult FolderChanges::fail(const Move& move, int error) {
    if (goneAfter(error)) return gone();
    return {ChangeOutcome::failed, QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": %3.")
                                       .arg(DisplayName(move.sourceName),
                                            DisplayName(move.targetName), ErrorReason(error))};
}

// Whether the entry found at the new name is the source under another spelling. FUSE disks
// that ignore case (exFAT, FAT) give each spelling an inode number of its own, so the folder
// decides there: it lists the source's spelling and not the new one.
bool FolderChanges::isSourceItself(const Move& move, const struct stat& targetStat) {
    if (SameEntry(move.sourceStat, targetStat)) return true;
    if (CaseKey(move.sourceName) != CaseKey(move.targetName)) return false;
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(fd_, entries)) return false;
    bool sourceListed = false;
    for (const FolderEntry& entry : entries) {
        if (entry.name == move.targetName) return false;
        sourceListed = sourceListed || entry.name == move.sourceName;
    }
    return sourceListed;
}

// The entry that bears `name` as the folder spells it, found by reading the folder once more
// (an entry that appeared behind the run's back is in no index); the index learns of it.
QString FolderChanges::spellingOnDisk(const QString& name) {
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(fd_, entries)) return name;
    const FolderEntry* found = nullptr;
    const QString key = CaseKey(name);
    for (const FolderEntry& entry : entries) {
        if (entry.name == name) {
            found = &entry;
            break;
        }
        if (!found && CaseKey(entry.name) == key) found = &entry;
    }
    if (!found) return name;
    index_.found(*found);
    return found->name;
}

bool FolderChanges::listMatching(const QString& namePattern, std::vector<DeletionItem>& items,
                                 QString& message) {
    std::vector<FolderEntry> entries;
    if (fd_ < 0 || !ReadFolderEntries(fd_, entries)) {
        message = QStringLiteral("Невозможно прочитать папку \"%1\": %2.")
                      .arg(DisplayName(folder_), ErrorReason(fd_ >= 0 ? errno : ENOENT));
        return false;
    }
    std::vector<DeletionItem> found;
    for (const FolderEntry& entry : entries)
        if (!entry.name.startsWith(u'.') && MatchesWildcard(entry.name, namePattern))
            found.push_back({folder_ + entry.name, entry.folder});
    std::sort(found.begin(), found.end(), [](const DeletionItem& a, const DeletionItem& b) {
        return ListedBefore(a.path, b.path);
    });
    items.insert(items.end(), found.begin(), found.end());
    return true;
}

ChangeResult FolderChanges::remove(const DeletionItem& item, DeletionMode mode,
                                   const TrashIntent& intent) {
    const QString name = ExtractFileName(item.path);
    const auto result = [&](ChangeOutcome outcome, const QString& message) {
        const ChangeResult r{outcome, message};
        if (observer_) observer_->deleted(item, mode, r);
        return r;
    };
    if (ExtractFilePath(item.path) != folder_ || !IsPlainName(name))
        return result(
            ChangeOutcome::failed,
            QStringLiteral("Невозможно удалить \"%1\": файл не из этой папки.").arg(item.path));
    if (!stillThere()) {
        const ChangeResult r = gone();
        if (observer_) observer_->deleted(item, mode, r);
        return r;
    }
    if (mode == DeletionMode::toTrash) {
        const TrashIntent told =
            intent || !observer_ ? intent : TrashIntent([&](const QByteArray& placedAt) {
                observer_->trashing(item, placedAt);
            });
        const TrashResult trashed = MoveToTrash(fd_, NativePath(folder_), NativePath(name), told);
        if (trashed.error != 0)
            return result(
                ChangeOutcome::failed,
                QStringLiteral("Невозможно переместить \"%1\" в корзину: %2.")
                    .arg(DisplayName(item.path),
                         trashed.refusal.isEmpty() ? ErrorReason(trashed.error) : trashed.refusal));
        index_.removed(name);
        ChangeResult r{ChangeOutcome::done, {}, DecodeNativeName(trashed.placedAt)};
        if (observer_) observer_->deleted(item, mode, r);
        return r;
    }
    if (const int error = RemoveTree(fd_, NativePath(name).constData()))
        return result(
            ChangeOutcome::failed,
            QStringLiteral("Невозможно удалить \"%1\": %2.").arg(item.path, ErrorReason(error)));
    index_.removed(name);
    return result(ChangeOutcome::done, {});
}

bool TrashAvailableFor(const QString& folder, QString* why) {
    TrashPlace place;
    QString reason;
    const bool found = FindTrash(NativePath(IncludeTrailingPathDelimiter(folder)), place, reason);
    if (why) *why = reason;
    return found;
}

bool DeleteMatching(FolderChanges& changes, const QString& pattern, Desktop& desktop,
                    DeletionMode mode) {
    std::vector<DeletionItem> items;
    QString message;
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
    QString why;
    if (mode == DeletionMode::toTrash && !TrashAvailableFor(changes.folder(), &why)) {
        // Deletion for good only when the user chooses it for this deletion.
        const QString question = QStringLiteral(
                                     "Корзина для папки \"%1\" недоступна: %2.\nФайлы можно только "
                                     "удалить безвозвратно или оставить на месте.")
                                     .arg(DisplayName(changes.folder()), why);
        if (!desktop.confirmDeletionWithoutTrash(question)) return false;
        mode = DeletionMode::forGood;
    }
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
