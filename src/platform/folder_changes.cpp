// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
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

// Two names of one file: the same entry, or on a disk that numbers each name apart (sshfs)
// two files that both have more than one name, alike in size and time.
bool SameFile(const struct stat& a, const struct stat& b) {
    if (SameEntry(a, b)) return true;
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_nlink > 1 && b.st_nlink > 1 &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether a file system of the device `device` is still mounted anywhere; true when the
// system does not say.
bool DeviceMounted(dev_t device) {
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly)) return true;
    const QByteArray wanted =
        QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 2 && fields[2] == wanted) return true;
    }
    return false;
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
      calls_(calls ? calls : &FolderCalls::current()),
      index_(index ? *index : ownIndex_),
      observer_(observer) {
    // Watched before it is opened, so that a change in between is heard.
    watch_ = std::make_unique<PathWatch>(folderPath_);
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

bool FolderChanges::stillThereAsHeard() { return !pathMayHaveMoved() || stillThere(); }

bool FolderChanges::pathStillThere() {
    if (gone_) return false;
    struct stat st;
    if (stat(folderPath_.constData(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)
        gone_ = true;
    return !gone_;
}

bool FolderChanges::pathMayHaveMoved() {
    if (!gone_ && ++renamesUnlooked_ < RenamesBetweenLooks && !watch_->heard()) return false;
    renamesUnlooked_ = 0;
    return true;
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
        // A disk pulled out or a FUSE program that ended takes the folder with it: that is
        // what the user is told, not that someone moved the folder.
        if (const int error = diskError()) {
            result.outcome = ChangeOutcome::diskFailed;
            result.message =
                QCoreApplication::translate("FolderChanges",
                                            "Операция остановлена: диск с папкой \"%1\" "
                                            "недоступен (%2).")
                    .arg(DisplayName(folder_), ErrorReason(error));
            return result;
        }
        result.message =
            QCoreApplication::translate("FolderChanges",
                                        "Папка \"%1\" больше недоступна: её удалили, "
                                        "переименовали или подменили. Операция остановлена.")
                .arg(DisplayName(folder_));
    }
    return result;
}

int FolderChanges::diskError() {
    if (fd_ < 0) return 0;
    struct stat st;
    if (fstat(fd_, &st) != 0) return IsDiskFailure(errno) ? errno : 0;
    if (st.st_nlink == 0) return 0;  // removed, on a disk that is still there
    if (stat(folderPath_.constData(), &st) != 0 && IsDiskFailure(errno)) return errno;
    // The path leads elsewhere now, or nowhere: once the disk is unmounted, into the folder
    // it was mounted on.
    if (!DeviceMounted(dev_t(device_))) return ENODEV;
    return 0;
}

void FolderChanges::tell(const RenameStep& step) {
    if (observer_) observer_->aboutTo(step);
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
    ChangeResult result = checkedRename(request);
    if (result.outcome == ChangeOutcome::done) result.placedAt = folder_ + request.target;
    if (observer_) observer_->renamed(request, result);
    return result;
}

ChangeResult FolderChanges::checkedRename(const RenameRequest& request) {
    Move move{request.source, request.target, NativePath(request.source),
              NativePath(request.target)};
    if (request.source == request.target) return {ChangeOutcome::unchanged, {}};
    if (request.target.isEmpty())
        return {ChangeOutcome::noTargetName,
                QCoreApplication::translate(
                    "FolderChanges", "Невозможно переименовать \"%1\": не указано новое имя.")
                    .arg(DisplayName(request.source))};
    if (!IsPlainName(request.source) || !IsPlainName(request.target))
        return {ChangeOutcome::failed,
                QCoreApplication::translate("FolderChanges",
                                            "Невозможно переименовать \"%1\" в \"%2\": файл может "
                                            "получить новое имя только в своей папке.")
                    .arg(DisplayName(request.source), DisplayName(request.target))};
    // Renames go through the folder's handle, which follows the folder wherever it went: its
    // path must still lead to it before each one. It is looked up again whenever its watch
    // heard of anything that could have changed where it leads.
    if (pathMayHaveMoved() && !pathStillThere()) return gone();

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
        if (!IsUnsupportedFeature(error)) return failAfterTrying(move, error);
    }
    if (way_ == Way::checkedRename) return renameOverClaim(move);
    // A hard link cannot replace anything either; it takes a file or a symbolic link. The
    // index knows a plain file (or a link to one) without a look at the source.
    const FolderEntry* known = index_.find(move.sourceName);
    if (!known || !known->plainFile)
        if (const std::optional<ChangeResult> failed = lookAtSource(move)) return *failed;
    if ((known && known->plainFile) || S_ISREG(move.sourceStat.st_mode) ||
        S_ISLNK(move.sourceStat.st_mode)) {
        bool unsupported = false;
        ChangeResult linked = linkThenUnlink(move, unsupported);
        if (!unsupported) return linked;
    }
    return renameOverClaim(move);
}

ChangeResult FolderChanges::linkThenUnlink(Move& move, bool& unsupported) {
    // Between the two calls the file bears both names: the journal must know whose the second is.
    const RenameStep step{RenameStep::Kind::link, move.sourceName, move.targetName, {}};
    tell(step);
    const int error = calls_->link(fd_, move.source.constData(), move.target.constData());
    if (error == EEXIST) return targetExists(move);
    if (error == ENOENT) return sourceFailed(move, error);
    // EPERM is how FAT and exFAT say that they keep no links.
    unsupported = error == EPERM || IsUnsupportedFeature(error);
    if (unsupported) return {ChangeOutcome::failed, {}};
    if (error != 0) return failAfterTrying(move, error);
    if (const int unlinkError = calls_->unlink(fd_, move.source.constData())) {
        // The new name goes only while the old one still leads to the same file.
        settle(step);
        return failAfterTrying(move, unlinkError);
    }
    return renamedNow(move, Way::link);
}

// Where the disk offers neither, the new name is claimed first: made as an empty file, which
// fails where any entry bears it, and only then is the source renamed over it. A file that
// another program makes at the name in between is refused by the claim instead of replaced.
ChangeResult FolderChanges::renameOverClaim(Move& move) {
    // The source is looked at before anything is claimed: a placeholder that stays behind is
    // known by its size.
    if (const std::optional<ChangeResult> failed = lookAtSource(move)) return *failed;
    tell({RenameStep::Kind::claim, move.sourceName, move.targetName, {}});
    const int error = calls_->createEmpty(fd_, move.target.constData());
    if (error == EEXIST) {
        struct stat targetStat {};
        // A file system that ignores case finds the source itself under its new spelling.
        if (calls_->stat(fd_, move.target.constData(), targetStat) == 0 &&
            CaseKey(move.sourceName) == CaseKey(move.targetName) &&
            isSourceItself(move, targetStat))
            return renameThroughTemporary(move);
        return refuseTaken(move, spellingOnDisk(move.targetName));
    }
    if (error != 0) return fail(move, error);
    if (const int renameError =
            calls_->rename(fd_, move.source.constData(), move.target.constData())) {
        // The placeholder goes, unless the disk moved the file onto it all the same.
        struct stat targetStat {};
        if (calls_->stat(fd_, move.target.constData(), targetStat) == 0 &&
            S_ISREG(targetStat.st_mode) && targetStat.st_size == 0 && move.sourceStat.st_size != 0)
            calls_->unlink(fd_, move.target.constData());
        return failAfterTrying(move, renameError);
    }
    return renamedNow(move, Way::checkedRename);
}

// The disk ignores case: a rename onto the same name in other letters is, to the kernel's
// FAT and exFAT, a rename onto itself that changes nothing, and to some FUSE programs one
// that frees the file's clusters. Two renames through a name of the run's own do it on every
// such disk; told first, so that a crash between them is repaired.
ChangeResult FolderChanges::renameThroughTemporary(Move& move) {
    const QString temporary =
        QStringLiteral(".tolvek_jpg-%1-%2.tmp").arg(::getpid()).arg(++temporaries_);
    tell({RenameStep::Kind::throughTemporary, move.sourceName, move.targetName, temporary});
    Move away{move.sourceName, temporary, move.source, NativePath(temporary)};
    away.sourceStat = move.sourceStat;
    away.sourceLooked = move.sourceLooked;
    lastError_ = 0;
    const ChangeResult first = renameWithoutReplacing(away);
    if (!first.succeeded()) {
        if (first.outcome == ChangeOutcome::failed && lastError_ != 0)
            return fail(move, lastError_);
        return first.stopsRun() ? first : ChangeResult{ChangeOutcome::failed, first.message};
    }
    Move back{temporary, move.targetName, away.target, move.target};
    lastError_ = 0;
    const ChangeResult second = renameWithoutReplacing(back);
    if (second.succeeded()) return {ChangeOutcome::done, {}};
    const int secondError = lastError_;
    Move undo{temporary, move.sourceName, away.target, move.source};
    if (!renameWithoutReplacing(undo).succeeded())
        return {
            ChangeOutcome::diskFailed,
            QCoreApplication::translate("FolderChanges",
                                        "Операция остановлена: файл \"%1\" остался под "
                                        "временным именем \"%2\" (%3).")
                .arg(DisplayName(move.sourceName), DisplayName(temporary), ErrorReason(lastError_)),
            folder_ + temporary};
    if (second.outcome == ChangeOutcome::targetTaken)
        return refuseTaken(move, spellingOnDisk(move.targetName));
    if (second.stopsRun()) return second;
    return fail(move, secondError);
}

ChangeResult FolderChanges::settle(const RenameStep& step) {
    const bool through = step.kind == RenameStep::Kind::throughTemporary;
    if (!IsPlainName(step.source) || !IsPlainName(step.target) ||
        (through && !IsPlainName(step.temporary)))
        return {ChangeOutcome::failed, {}};
    if (!pathStillThere()) return gone();
    const QByteArray source = NativePath(step.source), target = NativePath(step.target);
    struct stat sourceStat {
    }, targetStat{};
    if (through) {
        if (calls_->stat(fd_, NativePath(step.temporary).constData(), sourceStat) != 0)
            return {ChangeOutcome::unchanged, {}};
        return checkedRename({step.temporary, step.source});
    }
    // One name alone: the step was not taken, or it was carried through.
    if (calls_->stat(fd_, source.constData(), sourceStat) != 0 ||
        calls_->stat(fd_, target.constData(), targetStat) != 0)
        return {ChangeOutcome::unchanged, {}};
    // Where the disk ignores case both spellings find the one file: two names they are only
    // when the folder lists both.
    if (CaseKey(step.source) == CaseKey(step.target)) {
        std::vector<FolderEntry> entries;
        if (!ReadFolderEntries(fd_, entries)) return {ChangeOutcome::unchanged, {}};
        int listed = 0;
        for (const FolderEntry& entry : entries)
            listed += entry.name == step.source || entry.name == step.target;
        if (listed < 2) return {ChangeOutcome::unchanged, {}};
    }
    const bool leftOver = step.kind == RenameStep::Kind::link
                              ? SameFile(sourceStat, targetStat)
                              // A placeholder something wrote into since is no longer the run's.
                              : S_ISREG(targetStat.st_mode) && targetStat.st_size == 0 &&
                                    !SameEntry(sourceStat, targetStat);
    if (!leftOver) return {ChangeOutcome::unchanged, {}};
    if (const int error = calls_->unlink(fd_, target.constData())) {
        const Move move{step.source, step.target, source, target};
        return fail(move, error);
    }
    index_.removed(step.target);
    return {ChangeOutcome::done, {}};
}

// The kernel found the new name taken although no entry the run knows of bears it: either
// the source itself under another spelling, or an entry that appeared behind the run's back.
ChangeResult FolderChanges::targetExists(Move& move) {
    if (const std::optional<ChangeResult> failed = lookAtSource(move)) return *failed;
    struct stat targetStat {};
    if (calls_->stat(fd_, move.target.constData(), targetStat) == 0 &&
        isSourceItself(move, targetStat)) {
        if (CaseKey(move.sourceName) == CaseKey(move.targetName))
            return renameThroughTemporary(move);
        if (const int error = calls_->rename(fd_, move.source.constData(), move.target.constData()))
            return failAfterTrying(move, error);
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
        return {
            ChangeOutcome::targetTaken,
            QCoreApplication::translate("FolderChanges",
                                        "Невозможно переименовать \"%1\" в \"%2\": файл с таким "
                                        "именем уже существует.")
                .arg(shownSource, shownTarget)};
    return {
        ChangeOutcome::targetTaken,
        QCoreApplication::translate("FolderChanges",
                                    "Невозможно переименовать \"%1\" в \"%2\": уже существует файл "
                                    "\"%3\".")
            .arg(shownSource, shownTarget, DisplayName(holder))};
}

ChangeResult FolderChanges::failAfterTrying(Move& move, int error) {
    lastError_ = error;
    if (error == ENOENT || goneAfter(error)) return fail(move, error);
    struct stat st {};
    if (calls_->stat(fd_, move.source.constData(), st) != ENOENT) return fail(move, error);
    // Some disks drop the old name when they cannot write the new one.
    if (calls_->stat(fd_, move.target.constData(), st) == 0 &&
        (!move.sourceLooked || st.st_size == move.sourceStat.st_size))
        return renamedNow(move, way_);
    index_.removed(move.sourceName);
    return {ChangeOutcome::diskFailed,
            QCoreApplication::translate("FolderChanges",
                                        "Операция остановлена: диск потерял файл \"%1\" (%2): "
                                        "его нет ни под прежним, ни под новым именем.")
                .arg(DisplayName(move.sourceName), ErrorReason(error))};
}

ChangeResult FolderChanges::diskFailed(int error, const QString& detail) {
    return {ChangeOutcome::diskFailed,
            QCoreApplication::translate("FolderChanges",
                                        "Операция остановлена: диск папки \"%1\" отказал (%2) "
                                        "на файле \"%3\".")
                .arg(DisplayName(folder_), ErrorReason(error), detail)};
}

ChangeResult FolderChanges::fail(const Move& move, int error) {
    lastError_ = error;
    if (goneAfter(error)) return gone();
    if (IsDiskFailure(error)) {
        if (const int disk = diskError()) {
            gone_ = true;
            goneTold_ = true;
            return diskFailed(disk, DisplayName(move.sourceName));
        }
        return diskFailed(error, DisplayName(move.sourceName));
    }
    return {
        ChangeOutcome::failed,
        QCoreApplication::translate("FolderChanges",
                                    "Невозможно переименовать \"%1\" в \"%2\": %3.")
            .arg(DisplayName(move.sourceName), DisplayName(move.targetName), ErrorReason(error))};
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
        message =
            QCoreApplication::translate("FolderChanges", "Невозможно прочитать папку \"%1\": %2.")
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
        return result(ChangeOutcome::failed,
                      QCoreApplication::translate(
                          "FolderChanges", "Невозможно удалить \"%1\": файл не из этой папки.")
                          .arg(item.path));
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
        if (trashed.error != 0 && trashed.refusal.isEmpty() && IsDiskFailure(trashed.error))
            return result(
                ChangeOutcome::diskFailed,
                diskFailed(diskError() ? diskError() : trashed.error, DisplayName(name)).message);
        if (trashed.error != 0)
            return result(
                ChangeOutcome::failed,
                QCoreApplication::translate("FolderChanges",
                                            "Невозможно переместить \"%1\" в корзину: %2.")
                    .arg(DisplayName(item.path),
                         trashed.refusal.isEmpty() ? ErrorReason(trashed.error) : trashed.refusal));
        index_.removed(name);
        ChangeResult r{ChangeOutcome::done, {}, DecodeNativeName(trashed.placedAt)};
        if (observer_) observer_->deleted(item, mode, r);
        return r;
    }
    if (const int error = RemoveTree(fd_, NativePath(name).constData()); IsDiskFailure(error))
        return result(ChangeOutcome::diskFailed,
                      diskFailed(diskError() ? diskError() : error, DisplayName(name)).message);
    else if (error != 0)
        return result(ChangeOutcome::failed,
                      QCoreApplication::translate("FolderChanges", "Невозможно удалить \"%1\": %2.")
                          .arg(item.path, ErrorReason(error)));
    index_.removed(name);
    return result(ChangeOutcome::done, {});
}

ChangeResult FolderChanges::bringBack(const QString& entry, const QString& name) {
    if (fd_ < 0 || !IsPlainName(name) || !InTrashOf(folder_, entry))
        return {ChangeOutcome::failed, {}};
    const QByteArray target = NativePath(name);
    if (MoveFromTrash(NativePath(entry), fd_, target) != 0) return {ChangeOutcome::failed, {}};
    struct stat st {};
    if (calls_->stat(fd_, target.constData(), st) == 0)
        index_.found({name, S_ISREG(st.st_mode), S_ISDIR(st.st_mode), {}});
    return {ChangeOutcome::done, {}, folder_ + name};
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
            QCoreApplication::translate(
                "FolderChanges", "Невозможно удалить \"%1\": шаблон указывает на другую папку.")
                .arg(DisplayName(pattern)));
        return false;
    }
    if (!changes.listMatching(ExtractFileName(pattern), items, message)) {
        desktop.shellMessage(message);
        return false;
    }
    if (items.empty()) {
        desktop.shellMessage(QCoreApplication::translate(
                                 "FolderChanges", "Нет файлов, соответствующих шаблону \"%1\".")
                                 .arg(DisplayName(pattern)));
        return false;
    }
    QString why;
    if (mode == DeletionMode::toTrash && !TrashAvailableFor(changes.folder(), &why)) {
        // Deletion for good only when the user chooses it for this deletion.
        const QString question = QCoreApplication::translate(
                                     "FolderChanges",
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
        if (result.stopsRun()) return false;
        all = all && result.succeeded();
    }
    return all;
}
