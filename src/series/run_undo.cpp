// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_undo.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>

#include "imaging/whole_file.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/folder_changes.h"
#include "platform/folder_handle.h"
#include "platform/folder_index.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "series/operations.h"
#include "series/program_state.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/series_engine.h"

namespace {

const QString UndoOperation = QStringLiteral("undo");
const QString RedoOperation = QStringLiteral("redo");
const QString ThumbsOperation = QString::fromLatin1(OperationAt(opThumbs)->journalName);
const QString DeleteOperation = QStringLiteral("delete");
// The param of an undo journal that takes back a run cut short.
const QString RepairParam = QStringLiteral("repair");

// The repairs ask nothing and show nothing: the messages a run would show the user (a refused
// rename, a failed deletion) are kept for the outcome.
class CollectingDesktop : public Desktop {
  public:
    explicit CollectingDesktop(ToldMessages& messages) : messages_(messages) {}
    std::optional<OpenFileResult> openFile(const OpenFileRequest&) override { return {}; }
    bool confirmDeletion(const QString&, const std::vector<DeletionItem>&, DeletionMode) override {
        return false;
    }
    void shellMessage(const QString& text) override { messages_.append(text); }
    void showError(const QString& message) override { messages_.append(message); }

  private:
    ToldMessages& messages_;
};

QString JournalPath(const QString& journalFolder, const QString& fileName) {
    return IncludeTrailingPathDelimiter(journalFolder) + fileName;
}

QString JournalPath(const QString& journalFolder, const JournalRecord& record) {
    return JournalPath(journalFolder, record.fileName);
}

RepairOutcome Refusal(const QString& why) {
    RepairOutcome outcome;
    outcome.refused = true;
    outcome.messages.append(why);
    return outcome;
}

// Where the journal expects its files now, each by its key: the planned renames made at
// their new names, those not tried at their old ones (the first untried one at either, as a
// kill may have fallen between the rename and its line, or at its temporary name), the
// unplanned ones made, and the thumbnails written. Each name with the keys that may stand
// there.
std::vector<std::pair<QString, FileKey>> ExpectedFiles(const JournalRecord& record) {
    std::vector<std::pair<QString, FileKey>> files;
    const int firstUntried = record.firstUntried();
    for (std::size_t k = 0; k < record.planned.size(); ++k) {
        const JournalRename& p = record.planned[k];
        if (!p.key().known()) continue;
        const JournalRecord::Outcome outcome = record.outcomes[k];
        if (outcome == JournalRecord::Outcome::Done || int(k) == firstUntried)
            files.emplace_back(p.target, p.key());
        if (outcome == JournalRecord::Outcome::Pending) files.emplace_back(p.source, p.key());
    }
    for (std::size_t i = 0; i < record.made.size(); ++i)
        if (record.made[i].key().known())
            files.emplace_back(record.made[i].target, record.made[i].key());
    for (std::size_t i = 0; i < record.thumbnailKeys.size(); ++i)
        if (record.thumbnailKeys[i].known())
            files.emplace_back(record.thumbnails[qsizetype(i)], record.thumbnailKeys[i]);
    // A kill inside a rename through a temporary name may have left the file there.
    for (const RenameStep& step : record.openSteps)
        if (step.kind == RenameStep::Kind::throughTemporary)
            for (const JournalRename& p : record.planned)
                if (p.source == step.source && p.key().known())
                    files.emplace_back(step.temporary, p.key());
    return files;
}

// On a disk that numbers its folders afresh: whether any name the journal expects a file at
// holds one of the files it expects (at that name or, moved since, at another of them), or it
// expects none it could be told by. One is enough to know the folder; the checks of each file
// before it is moved then say what else changed.
bool SameFolderByFiles(const JournalRecord& record) {
    const std::vector<std::pair<QString, FileKey>> files = ExpectedFiles(record);
    if (files.empty()) return true;
    QMultiHash<std::int64_t, FileKey> bySize;
    for (const auto& [name, key] : files) bySize.insert(key.size, key);
    QSet<QString> looked;
    for (const auto& [name, key] : files) {
        if (looked.contains(name)) continue;
        looked.insert(name);
        const FileKey now =
            FileKeyOf(PathOfJournalName(record.folder.path, name), FileKeying::content);
        for (auto it = bySize.constFind(now.size); it != bySize.cend() && it.key() == now.size;
             ++it)
            // By content where the journal read it: a kill may have fallen after a rename on
            // a disk that stamps renamed files and before the journal could say so.
            if (SameFile(it.value(), now, it.value().hash == 0 && !record.folder.timesStamped))
                return true;
    }
    return false;
}

// The folder the run worked in, if it is still the same folder. A folder that cannot be
// told apart from another for sure (a disk mounted anew gives it another identity) is
// refused too: a repair never takes one folder, or one file, for another. On a disk that
// numbers its folders afresh the folder is known by its path, the disk's lasting name and
// the files the journal expects there; `record` then takes the folder's identity of now, so
// that what follows opens and journals the folder as it is.
std::optional<RepairOutcome> NotTheSameFolder(JournalRecord& record) {
    const std::optional<FolderId> now = IdentifyFolder(record.folder.path);
    if (now && *now == record.folder && record.folder.byInode()) return std::nullopt;
    if (now && *now == record.folder) {
        if (!SameFolderByFiles(record))
            return Refusal(QCoreApplication::translate(
                               "RunUndo",
                               "Папка \"%1\" — другая, не та, в которой шла операция: в ней нет "
                               "ни одного из файлов, которые там оставила операция. Ничего не "
                               "изменено.")
                               .arg(record.folder.path));
        record.folder.device = now->device;
        record.folder.inode = now->inode;
        record.folder.generation = now->generation;
        if (!now->disk.isEmpty()) record.folder.disk = now->disk;
        return std::nullopt;
    }
    if (now)
        return Refusal(
            QCoreApplication::translate("RunUndo",
                                        "Папка \"%1\" уже не та, в которой шла операция (её "
                                        "заменили или диск подключён заново). Ничего не изменено.")
                .arg(record.folder.path));
    return Refusal(
        QCoreApplication::translate(
            "RunUndo", "Папки \"%1\", в которой шла операция, больше нет. Ничего не изменено.")
            .arg(record.folder.path));
}

// Takes the folder's lock for a repair; the refusal when another run holds it.
std::optional<RepairOutcome> Lock(const JournalRecord& record, std::optional<FolderLock>& lock) {
    try {
        lock.emplace(record.folder.path);
    } catch (const AppError& error) {
        return Refusal(error.message() + QLatin1Char('.'));
    }
    return std::nullopt;
}

// Writes the steps a repair's own renames take into the journal it carries on; the rest
// of what the seam sees is the repair's to record.
class StepsToJournal : public ChangeObserver {
  public:
    explicit StepsToJournal(RunJournal& journal) : journal_(journal) {}
    void planned(const std::vector<RenameRequest>&) override {}
    void renamed(const RenameRequest&, const ChangeResult&) override {}
    void deleted(const DeletionItem&, DeletionMode, const ChangeResult&) override {}
    void aboutTo(const RenameStep& step) override { journal_.step(step); }

  private:
    RunJournal& journal_;
};

// A kill may fall inside one rename: its file under a temporary name, under both names, or
// beside an empty placeholder of the new one. The folder is first brought back to where it
// stood before that rename began; what the journal says of the run then holds again.
// A file brought back from its temporary name is renamed once more: where the journal does
// not know yet whether the disk stamps renamed files, this rename tells, as the run's first
// would have.
void Settle(JournalRecord& record, RunJournal& journal, QStringList& messages) {
    if (record.openSteps.empty()) return;
    StepsToJournal steps(journal);
    FolderChanges changes(record.folder.path, &steps);
    for (auto it = record.openSteps.rbegin(); it != record.openSteps.rend(); ++it) {
        const ChangeResult result = changes.settle(*it);
        if (!result.message.isEmpty()) messages.append(result.message);
        if (result.stopsRun()) return;
        if (!result.succeeded() || it->kind != RenameStep::Kind::throughTemporary ||
            record.folder.byInode() || record.folder.timesStamped)
            continue;
        const QString back = PathOfJournalName(record.folder.path, it->source);
        for (const JournalRename& p : record.planned)
            if (p.source == it->source && p.key().known() &&
                SameFile(p.key(), FileKeyOf(back, FileKeying::content), false) &&
                StampsRenamedFiles(p.key(), back)) {
                journal.timesStamped();
                record.folder.timesStamped = true;
                break;
            }
    }
}

// Whether the folder lists `name` spelt exactly so: on a disk that ignores case, a look at a
// name finds the file under any spelling.
bool Listed(const QString& folder, const QString& name) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .contains(name);
}

// A kill may fall between a rename and its journal line: the disk says whether the first
// untried rename was made. When it was, its line is written now.
void Reconcile(JournalRecord& record, RunJournal& journal) {
    const int k = record.firstUntried();
    if (k >= int(record.planned.size())) return;
    const JournalRename& p = record.planned[std::size_t(k)];
    if (p.source == p.target || !p.key().known()) return;
    const QString folder = record.folder.path;
    const bool caseOnly = !p.source.contains(PathDelim) && !p.target.contains(PathDelim) &&
                          p.source.compare(p.target, Qt::CaseInsensitive) == 0;
    const FileKey atTarget = FileKeyOf(PathOfJournalName(folder, p.target));
    const FileKey atSource = FileKeyOf(PathOfJournalName(folder, p.source));
    // Where the disk ignores case, both spellings name the one file: the listing tells which
    // spelling it bears now.
    const auto gone = [&](bool timesKept) {
        return caseOnly ? Listed(folder, p.target) && !Listed(folder, p.source)
                        : !SameFile(p.key(), atSource, timesKept);
    };
    // The run looks whether the disk stamps renamed files after its first rename; a kill may
    // have cut that look short too.
    if (!record.folder.byInode() && !record.folder.timesStamped && record.made.empty() &&
        SameFile(p.key(), atTarget, false) && gone(false) &&
        StampsRenamedFiles(p.key(), PathOfJournalName(folder, p.target))) {
        journal.timesStamped();
        record.folder.timesStamped = true;
    }
    const bool made = record.sameFile(p.key(), atTarget) && gone(!record.folder.timesStamped);
    if (!made) return;
    journal.done(k);
    record.outcomes[std::size_t(k)] = JournalRecord::Outcome::Done;
    record.made.push_back(p);
}

// A kill may fall between a line that says what is about to happen in the trash and the line
// that says it happened: the trash and the folder tell which, and the record is made whole.
// A record the trash kept for a move that never came is dropped.
void SettleTrash(JournalRecord& record, RunJournal& journal) {
    const QString folder = record.folder.path;
    // Only make-thumbnails moves an older file aside to take its place; the others take.
    const bool takesBack = record.operation != ThumbsOperation;
    QStringList& done = takesBack ? record.trashed : record.displaced;
    QStringList& doneTo = takesBack ? record.trashedTo : record.displacedTo;
    for (qsizetype i = 0; i < record.trashing.size(); ++i) {
        const QString& name = record.trashing[i];
        const QString& entry = record.trashingTo[i];
        if (doneTo.contains(entry) || !InTrashOf(folder, entry)) continue;
        const QByteArray native = NativePath(entry);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            ::unlink(TrashRecordOf(native).constData());
            continue;
        }
        if (takesBack)
            journal.trashed(name, entry);
        else
            journal.displaced(name, entry);
        done.append(name);
        doneTo.append(entry);
    }
    for (qsizetype i = 0; i < record.restoring.size(); ++i) {
        const QString& name = record.restoring[i];
        const QString& entry = record.restoringFrom[i];
        if (record.thumbnails.contains(name) || !InTrashOf(folder, entry)) continue;
        const QByteArray native = NativePath(entry);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 ||
            ::lstat(NativePath(folder + name).constData(), &st) != 0)
            continue;  // still in the trash: not brought back
        ::unlink(TrashRecordOf(native).constData());
        const FileKey key = FileKeyOf(folder + name);
        journal.thumbnail(name, false, key);
        record.thumbnails.append(name);
        record.thumbnailKeys.push_back(key);
    }
}

// What taking a run back does, in order: its thumbnails to the trash, the older files its
// thumbnails displaced back from the trash, its renames undone newest first, and what it
// (an undo) put in the trash back again.
struct TakeBackSteps {
    struct Thumbnail {
        QString name;
        FileKey key;  // as written; unknown when the journal does not know it
    };
    struct FromTrash {
        QString name;
        QString entry;
    };
    std::vector<Thumbnail> toTrash;
    std::vector<FromTrash> displaced;
    std::vector<JournalRename> reverse;
    std::vector<FromTrash> trashed;
    // The names a run cut short said it was about to write: whatever bears them may be the
    // user's, but their hidden files are the run's own.
    QStringList announced;
};

// The steps that take `record` back; `cutShort` when the run did not come to its end, so
// that the thumbnails it was about to write may be there too.
TakeBackSteps StepsOf(const JournalRecord& record, bool cutShort) {
    TakeBackSteps steps;
    const auto keep = [&steps](const QString& name, FileKey key) {
        for (TakeBackSteps::Thumbnail& t : steps.toTrash)
            if (t.name == name) {
                if (key.known()) t.key = key;  // written again: the last one counts
                return;
            }
        steps.toTrash.push_back({name, key});
    };
    for (qsizetype i = 0; i < record.thumbnails.size(); ++i)
        keep(record.thumbnails[i], record.thumbnailKeys.at(std::size_t(i)));
    // A thumbnail written over an older file goes only when that file can come back.
    for (qsizetype i = 0; i < record.replacedThumbnails.size(); ++i)
        if (record.displaced.contains(record.replacedThumbnails[i]) ||
            record.thumbnails.contains(record.replacedThumbnails[i]))
            keep(record.replacedThumbnails[i], record.replacedKeys.at(std::size_t(i)));
    // Of a run cut short, only a file it is known to have put at a name is its own: not one
    // the user put where the run had only said it would write.
    if (cutShort) {
        for (qsizetype i = 0; i < record.writing.size(); ++i)
            keep(record.writing[i], record.writingKeys.at(std::size_t(i)));
        steps.announced = record.coming;
    }
    for (qsizetype i = 0; i < record.displaced.size(); ++i)
        steps.displaced.push_back({record.displaced[i], record.displacedTo[i]});
    for (auto it = record.made.rbegin(); it != record.made.rend(); ++it)
        if (it->source != it->target)
            steps.reverse.push_back(
                {it->inode, it->target, it->source, it->mtime, it->size, it->hash});
    for (qsizetype i = 0; i < record.trashed.size(); ++i)
        steps.trashed.push_back({record.trashed[i], record.trashedTo[i]});
    return steps;
}

// The folder as an undo checks it: each entry keyed by its status, and on a disk keyed by
// content each file the undo would move keyed by its content too, read at its name now.
FolderIndex IndexForUndo(const QString& folder, const TakeBackSteps& steps) {
    FolderIndex index = FolderIndex::read(folder, EntryKeys::read);
    for (const JournalRename& r : steps.reverse) {
        const FolderEntry* e = index.find(r.source);
        if (!e || e->key.inode != 0 || e->key.hash != 0 || r.hash == 0) continue;
        FolderEntry keyed = *e;
        keyed.key.hash = FileKeyOf(folder + r.source, FileKeying::content).hash;
        index.removed(r.source);
        index.found(keyed);
    }
    return index;
}

// Two files of the undo that nothing tells apart: the same size and the same bytes at both
// ends (and the same time, where the disk keeps it), not hashed whole. Either could stand
// where the other one should, so the undo cannot know which goes where. Empty when none.
QStringList Indistinguishable(const TakeBackSteps& steps, bool timesKept) {
    QHash<QString, QString> seen;
    QStringList refusals;
    for (const JournalRename& r : steps.reverse) {
        const FileKey key = r.key();
        // Files hashed whole are told apart by their bytes: equal, either name is right.
        if (key.inode != 0 || key.hash == 0 || key.wholeHashed()) continue;
        const QString id =
            QStringLiteral("%1 %2 %3").arg(key.size).arg(key.hash).arg(timesKept ? key.mtime : 0);
        const auto it = seen.constFind(id);
        if (it == seen.cend()) {
            seen.insert(id, r.source);
            continue;
        }
        refusals.append(QCoreApplication::translate(
                            "RunUndo",
                            "Файлы \"%1\" и \"%2\" ничем не различить (одинаковы размер, "
                            "начало и конец): какой из них какой, не узнать.")
                            .arg(*it, r.source));
    }
    return refusals;
}

// Tried first on the folder held in memory, so that a refusal changes nothing: why the
// renames of `steps` cannot all be undone (empty when they can). The thumbnails that would
// go to the trash are left out of the picture first.
ToldMessages Refusals(const JournalRecord& record, const TakeBackSteps& steps) {
    const QString& folder = record.folder.path;
    ToldMessages refusals = Indistinguishable(steps, !record.folder.timesStamped);
    FolderIndex index = IndexForUndo(folder, steps);
    FolderModel model(folder, index);
    for (const TakeBackSteps::Thumbnail& t : steps.toTrash) model.remove(t.name);
    for (const JournalRename& r : steps.reverse) {
        const FolderModel::Entry* e = model.find(r.source);
        const FileKey key = e ? e->key : FileKey{};
        if (!key.known() || (r.key().known() && !record.sameFile(r.key(), key))) {
            refusals.append(QCoreApplication::translate(
                                "RunUndo", "Файла \"%1\" нет там, где его оставила операция.")
                                .arg(r.source));
            continue;
        }
        const QString why = model.rename(folder + r.source, folder + r.target);
        if (!why.isEmpty())
            refusals.append(
                QCoreApplication::translate("RunUndo", "Невозможно вернуть \"%1\" имя \"%2\": %3.")
                    .arg(r.source, r.target, why));
    }
    return refusals;
}

// A run killed while a thumbnail waited under its hidden name (on disks that hold no file
// without a name) left that file behind; of the thumbnails `names`, it is the run's own and
// nobody else's to keep.
void RemoveTemporaries(int folderFd, const QStringList& names) {
    if (folderFd < 0) return;
    for (const QString& name : names) {
        if (name.contains(PathDelim)) continue;
        const QByteArray hidden = TemporaryNameFor(NativePath(name));
        struct stat st {};
        if (::fstatat(folderFd, hidden.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(folderFd, hidden.constData(), 0);
    }
}

// Carries out the steps of taking a run back into the undo's journal; `done` is what an
// undo cut short had already done, so that going on does each step once.
class TakingBack {
  public:
    TakingBack(const FolderId& folder, RunJournal& journal, FolderChanges& changes,
               const FolderHandle& handle, RepairOutcome& outcome)
        : folder_(folder.path),
          journal_(journal),
          changes_(changes),
          handle_(handle),
          outcome_(outcome),
          timesKept_(!folder.timesStamped),
          stampsSeen_(folder.byInode() || folder.timesStamped) {}

    void trashThumbnails(const std::vector<TakeBackSteps::Thumbnail>& thumbnails,
                         const QStringList& done) {
        for (const TakeBackSteps::Thumbnail& t : thumbnails) {
            if (done.contains(t.name)) continue;
            struct stat st {};
            if (::lstat(NativePath(folder_ + t.name).constData(), &st) != 0) continue;
            // A file the user put at the thumbnail's name since is the user's.
            if (t.key.known() && !SameFile(t.key, FileKeyOf(folder_ + t.name), timesKept_)) {
                outcome_.messages.append(
                    QCoreApplication::translate(
                        "RunUndo", "Файл \"%1\" изменён после операции и оставлен на месте.")
                        .arg(t.name));
                continue;
            }
            const ChangeResult result = changes_.remove(
                {folder_ + t.name, false}, DeletionMode::toTrash, [&](const QByteArray& entry) {
                    journal_.trashing(t.name, DecodeNativeName(entry));
                });
            if (!result.succeeded()) {
                outcome_.messages.append(
                    QCoreApplication::translate(
                        "RunUndo", "Миниатюру \"%1\" не удалось переместить в корзину.")
                        .arg(t.name) +
                    (result.message.isEmpty() ? QString() : QLatin1Char(' ') + result.message));
                continue;
            }
            journal_.trashed(t.name, result.placedAt);
            ++outcome_.trashed;
        }
    }

    void removeTemporaries(const std::vector<TakeBackSteps::Thumbnail>& thumbnails,
                           const std::vector<TakeBackSteps::FromTrash>& displaced,
                           const QStringList& announced) {
        if (handle_.fd() < 0) return;
        QStringList names = announced;
        for (const TakeBackSteps::Thumbnail& t : thumbnails) names.append(t.name);
        for (const TakeBackSteps::FromTrash& d : displaced) names.append(d.name);
        RemoveTemporaries(handle_.fd(), names);
    }

    // `goingOn`: an entry no longer in the trash whose name the folder holds was brought
    // back by the undo that was cut short, just before its line.
    void bringBack(const std::vector<TakeBackSteps::FromTrash>& entries, const QStringList& done,
                   bool goingOn) {
        for (const TakeBackSteps::FromTrash& e : entries) {
            if (done.contains(e.name)) continue;
            const QString path = folder_ + e.name;
            if (!InTrashOf(folder_, e.entry)) {
                outcome_.messages.append(
                    QCoreApplication::translate(
                        "RunUndo", "Файл \"%1\" не возвращён: журнал указывает не в корзину.")
                        .arg(e.name));
                continue;
            }
            struct stat st {};
            const bool inTrash = ::lstat(NativePath(e.entry).constData(), &st) == 0;
            if (!inTrash && goingOn && ::lstat(NativePath(path).constData(), &st) == 0) {
                journal_.thumbnail(e.name, false, FileKeyOf(path));
                ++outcome_.restored;
                continue;
            }
            if (!inTrash) {
                outcome_.messages.append(
                    QCoreApplication::translate("RunUndo", "Миниатюры \"%1\" больше нет в корзине.")
                        .arg(e.name));
                continue;
            }
            if (!ResolvePathIgnoringCase(folder_, e.name).isEmpty()) {
                outcome_.messages.append(
                    QCoreApplication::translate(
                        "RunUndo",
                        "Миниатюра \"%1\" не возвращена из корзины: файл с таким "
                        "именем уже существует.")
                        .arg(e.name));
                continue;
            }
            journal_.restoring(e.name, e.entry);
            // Only into the folder the journal names, as the handle holds it.
            if (handle_.fd() < 0 || !changes_.bringBack(e.entry, e.name).succeeded()) {
                outcome_.messages.append(
                    QCoreApplication::translate("RunUndo",
                                                "Миниатюру \"%1\" не удалось вернуть из корзины.")
                        .arg(e.name));
                continue;
            }
            // The record says so, so that undoing again sends it back.
            journal_.thumbnail(e.name, false, FileKeyOf(path));
            ++outcome_.restored;
        }
    }

    // The renames of the undo's own plan from `first` on; a file that is no longer the one
    // the undo would move stays where it is.
    void rename(const std::vector<JournalRename>& reverse, std::size_t first) {
        for (std::size_t i = first; i < reverse.size(); ++i) {
            const JournalRename& r = reverse[i];
            if (r.key().known() && !SameFile(r.key(), FileKeyOf(folder_ + r.source), timesKept_)) {
                outcome_.messages.append(
                    QCoreApplication::translate("RunUndo",
                                                "Файла \"%1\" нет там, где его оставила операция.")
                        .arg(r.source));
                journal_.refused(int(i));
                continue;
            }
            const ChangeResult result = changes_.rename({r.source, r.target});
            if (!result.message.isEmpty()) outcome_.messages.append(result.message);
            if (result.succeeded()) {
                // As a run does: one look whether the disk stamps what it renames.
                if (!stampsSeen_ && r.source != r.target) {
                    stampsSeen_ = true;
                    if (StampsRenamedFiles(r.key(), folder_ + r.target)) {
                        journal_.timesStamped();
                        timesKept_ = false;
                    }
                }
                journal_.done(int(i));
                ++outcome_.renamed;
            } else {
                journal_.refused(int(i));
            }
        }
    }

  private:
    QString folder_;
    RunJournal& journal_;
    FolderChanges& changes_;
    const FolderHandle& handle_;
    RepairOutcome& outcome_;
    bool timesKept_;
    bool stampsSeen_;
};

// The older files a run wrote thumbnails over without keeping them: nothing brings them back.
void TellLostReplacements(const JournalRecord& record, RepairOutcome& outcome) {
    for (const QString& name : record.replacedThumbnails)
        if (!record.thumbnails.contains(name) && !record.displaced.contains(name))
            outcome.messages.append(
                QCoreApplication::translate(
                    "RunUndo",
                    "Миниатюра \"%1\" была записана поверх прежнего файла: он не "
                    "восстановлен.")
                    .arg(name));
}

// The steps of an undo, with `done` what an undo cut short had done already (none for a
// new one), carried out into `journal` in the folder known as `folder` now.
void CarryOut(const FolderId& folder, const JournalRecord& undone, const TakeBackSteps& steps,
              RunJournal& journal, const JournalRecord* done, RepairOutcome& outcome) {
    const FolderHandle handle(folder.path, folder.device, folder.inode);
    StepsToJournal stepsToJournal(journal);
    FolderChanges changes(folder.path, &stepsToJournal);
    TakingBack taking(folder, journal, changes, handle, outcome);
    const QStringList none;
    // What an undo cut short brought back from the trash is past its trash step.
    taking.trashThumbnails(steps.toTrash, done ? done->trashed + done->thumbnails : none);
    taking.removeTemporaries(steps.toTrash, steps.displaced, undone.coming);
    taking.bringBack(steps.displaced, done ? done->thumbnails : none, done != nullptr);
    taking.rename(steps.reverse, done ? std::size_t(done->firstUntried()) : 0);
    taking.bringBack(steps.trashed, done ? done->thumbnails : none, done != nullptr);
    TellLostReplacements(undone, outcome);
    journal.end();
}

// Takes `record` back as one undo, or refuses as a whole. `params` go into the undo's journal.
RepairOutcome TakeBack(const QString& journalFolder, const JournalRecord& record, bool cutShort,
                       const QMap<QString, QString>& params = {}) {
    const TakeBackSteps steps = StepsOf(record, cutShort);
    const ToldMessages refusals = Refusals(record, steps);
    if (!refusals.isEmpty()) {
        RepairOutcome outcome;
        outcome.refused = true;
        outcome.messages = refusals;
        outcome.messages.append(
            QCoreApplication::translate("RunUndo", "Отмена не выполнена: ничего не изменено."));
        return outcome;
    }
    const QString operation = record.operation == UndoOperation ? RedoOperation : UndoOperation;
    RunJournal journal(journalFolder, operation, record.folder, steps.reverse, params,
                       record.fileName);
    RepairOutcome outcome;
    CarryOut(record.folder, record, steps, journal, nullptr, outcome);
    return outcome;
}

// Whether the thumbnail params a journal gives are names the user could have typed: a
// journal is read back as strictly as the window's fields.
QString ParamsRefusal(const RunInputs& in) {
    const QString names = NameRefusal(opThumbs, in);
    if (!names.isEmpty()) return names;
    if (in.thumbnails.suffix.contains(PathDelim) ||
        in.thumbnails.pictureExtension.contains(PathDelim) || in.thumbnails.suffix.isEmpty())
        return QCoreApplication::translate(
            "RunUndo",
            "Журнал операции повреждён: метка или тип миниатюр не годятся для "
            "имени файла. Ничего не изменено.");
    return {};
}

// The run an undo cut short was taking back, read whole; nothing when it is gone.
std::optional<JournalRecord> UndoneBy(const QString& journalFolder, const JournalRecord& undo) {
    if (undo.undoes.isEmpty()) return std::nullopt;
    std::optional<JournalRecord> undone = ReadJournal(JournalPath(journalFolder, undo.undoes));
    if (undone && !(undone->folder == undo.folder)) return std::nullopt;
    return undone;
}

// Goes on with an undo or redo that was cut short, to the end it would have reached.
RepairOutcome CarryOnTakingBack(const QString& journalFolder, JournalRecord undo) {
    RepairOutcome outcome;
    RunJournal journal(JournalPath(journalFolder, undo));
    Settle(undo, journal, outcome.messages);
    Reconcile(undo, journal);
    SettleTrash(undo, journal);
    const std::optional<JournalRecord> undone = UndoneBy(journalFolder, undo);
    if (!undone) {
        // The plan of renames stands alone; what the run wrote is no longer known.
        JournalRecord bare = undo;
        bare.thumbnails.clear();
        TakeBackSteps steps;
        steps.reverse = undo.planned;
        CarryOut(undo.folder, bare, steps, journal, &undo, outcome);
        outcome.messages.append(QCoreApplication::translate("RunUndo",
                                                            "Журнал отменяемой операции не найден: "
                                                            "возвращены только имена файлов."));
        return outcome;
    }
    TakeBackSteps steps = StepsOf(*undone, !undone->ended);
    steps.reverse = undo.planned;
    CarryOut(undo.folder, *undone, steps, journal, &undo, outcome);
    // The run cut short that this undo took back is closed with it.
    if (undone->unfinished()) RunJournal(JournalPath(journalFolder, *undone)).end();
    return outcome;
}

// The operation as the window names it: the menu's words, or the command's.
QString OperationTitle(const JournalRecord& record) {
    const QString& operation = record.operation;
    if (const MenuOperation* op = OperationNamed(operation)) return op->menuTitle();
    const char* title = QT_TRANSLATE_NOOP("RunUndo", "операция");
    if (operation == UndoOperation && record.params.contains(RepairParam))
        title = QT_TRANSLATE_NOOP("RunUndo", "отменить сделанное");
    else if (operation == UndoOperation)
        title = QT_TRANSLATE_NOOP("RunUndo", "отменить последнее действие");
    else if (operation == RedoOperation)
        title = QT_TRANSLATE_NOOP("RunUndo", "повторить отменённое действие");
    return QCoreApplication::translate("RunUndo", title);
}

}  // namespace

std::vector<JournalRecord> JournalsOf(const QString& journalFolder, const QString& folderPath) {
    std::vector<JournalRecord> records;
    const std::optional<FolderId> folder = IdentifyFolder(folderPath);
    if (!folder) return records;
    for (JournalRecord& record : ReadJournals(journalFolder, JournalPart::Outline))
        if (record.folder == *folder) records.push_back(std::move(record));
    return records;
}

std::vector<bool> TakenBack(const std::vector<JournalRecord>& all) {
    QHash<QString, std::size_t> at;
    for (std::size_t i = 0; i < all.size(); ++i) at.insert(all[i].fileName, i);
    std::vector<bool> undone(all.size(), false);
    // Newest first: whether a journal is taken back is known once every later one is, and an
    // undo only ever takes back an older journal. One that names itself or a later one (a
    // loop no run writes) takes nothing back.
    for (std::size_t j = all.size(); j-- > 0;) {
        const JournalRecord& undo = all[j];
        if (!undo.ended || undone[j] || undo.undoes.isEmpty()) continue;
        const auto it = at.constFind(undo.undoes);
        if (it != at.constEnd() && *it < j) undone[*it] = true;
    }
    return undone;
}

namespace {

// A run that found nothing to do is no step of its own for undo or redo.
bool ChangedNothing(const JournalRecord& record) {
    return record.made.empty() && record.thumbnails.empty() && record.replacedThumbnails.empty();
}

// `record` read whole, when only its header was.
std::optional<JournalRecord> Whole(const QString& journalFolder, const JournalRecord& record) {
    if (record.whole) return record;
    return ReadJournal(JournalPath(journalFolder, record));
}

// The whole of `record`'s journal into `whole`, its folder checked to be the run's (and its
// identity brought up to date where the disk numbers folders afresh); why not, otherwise.
std::optional<RepairOutcome> ReadWholeInItsFolder(const QString& journalFolder,
                                                  const JournalRecord& record,
                                                  std::optional<JournalRecord>& whole) {
    whole = Whole(journalFolder, record);
    if (!whole) {
        JournalRecord header = record;
        if (auto refused = NotTheSameFolder(header)) return refused;
        return Refusal(QCoreApplication::translate(
            "RunUndo", "Журнал операции не читается. Ничего не изменено."));
    }
    return NotTheSameFolder(*whole);
}

// For each journal, whether an undo that is not itself taken back has taken it over: an
// unfinished run whose undo was cut short is asked about through that undo alone.
std::vector<bool> TakenOver(const std::vector<JournalRecord>& all) {
    const std::vector<bool> undone = TakenBack(all);
    QHash<QString, std::size_t> at;
    for (std::size_t i = 0; i < all.size(); ++i) at.insert(all[i].fileName, i);
    std::vector<bool> over(all.size(), false);
    for (std::size_t j = 0; j < all.size(); ++j) {
        const JournalRecord& undo = all[j];
        if (undo.undoes.isEmpty() || !undo.started || undone[j]) continue;
        const auto it = at.constFind(undo.undoes);
        if (it != at.constEnd() && *it < j && all[*it].folder == undo.folder) over[*it] = true;
    }
    return over;
}

// Whether an ended run changed nothing, told from its journal without reading it into memory.
bool ChangedNothing(const QString& journalFolder, const JournalRecord& record) {
    if (record.whole) return ChangedNothing(record);
    const std::optional<JournalCounts> counts = CountJournal(JournalPath(journalFolder, record));
    return !counts || !counts->changed;
}

}  // namespace

std::optional<JournalRecord> NextToUndo(const QString& journalFolder, const QString& folderPath) {
    const std::vector<JournalRecord> all = JournalsOf(journalFolder, folderPath);
    const std::vector<bool> undone = TakenBack(all);
    for (std::size_t i = all.size(); i-- > 0;) {
        const JournalRecord& record = all[i];
        if (!record.ended || record.operation == UndoOperation || undone[i] ||
            ChangedNothing(journalFolder, record))
            continue;
        const std::optional<JournalRecord> whole = Whole(journalFolder, record);
        if (whole && !ChangedNothing(*whole)) return whole;
    }
    return std::nullopt;
}

std::optional<JournalRecord> NextToRedo(const QString& journalFolder, const QString& folderPath) {
    const std::vector<JournalRecord> all = JournalsOf(journalFolder, folderPath);
    const std::vector<bool> undone = TakenBack(all);
    for (std::size_t i = all.size(); i-- > 0;) {
        const JournalRecord& record = all[i];
        if (!record.ended || undone[i] || record.operation == RedoOperation ||
            ChangedNothing(journalFolder, record))
            continue;
        const std::optional<JournalRecord> whole = Whole(journalFolder, record);
        if (!whole || ChangedNothing(*whole)) continue;
        if (record.operation == UndoOperation) return whole;
        return std::nullopt;  // a run of its own came after the undos
    }
    return std::nullopt;
}

RepairOutcome UndoRun(const QString& journalFolder, const JournalRecord& record) {
    std::optional<FolderLock> lock;
    if (auto refused = Lock(record, lock)) return *refused;
    std::optional<JournalRecord> whole;
    if (auto refused = ReadWholeInItsFolder(journalFolder, record, whole)) return *refused;
    return TakeBack(journalFolder, *whole, false);
}

std::vector<JournalRecord> UnfinishedRuns(const QString& journalFolder) {
    // The header and the last lines of each: the start-up reads no journal whole.
    std::vector<JournalRecord> all = ReadJournals(journalFolder, JournalPart::Outline);
    const std::vector<bool> over = TakenOver(all);
    std::vector<JournalRecord> runs;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].unfinished() && all[i].operation != DeleteOperation && !over[i] &&
            !JournalInUse(JournalPath(journalFolder, all[i])))
            runs.push_back(std::move(all[i]));
    return runs;
}

namespace {

// Goes on with a run cut short from its first untried rename, then for a make-thumbnails
// run its thumbnail pass, into its own journal.
RepairOutcome CarryOnRun(const QString& journalFolder, JournalRecord record) {
    const QString folder = record.folder.path;
    const RunInputs inputs = SeriesEngine::InputsFromParams(folder, record.params);
    if (record.operation == ThumbsOperation)
        if (const QString why = ParamsRefusal(inputs); !why.isEmpty()) return Refusal(why);
    RepairOutcome outcome;
    auto journal = std::make_unique<RunJournal>(JournalPath(journalFolder, record));
    Settle(record, *journal, outcome.messages);
    Reconcile(record, *journal);
    SettleTrash(record, *journal);
    const std::size_t first = std::size_t(record.firstUntried());

    CollectingDesktop desktop(outcome.messages);
    ProgramState state;
    state.folder = folder;
    FileList list;
    list.setFolder(folder);
    RunRecord run(folder, record.planned, first, std::move(journal), record.folder.timesStamped);
    run.ownThumbnails(record);
    FolderChanges changes(folder, &run);
    for (std::size_t i = first; i < record.planned.size(); ++i) {
        const JournalRename& p = record.planned[i];
        const RenameRequest request{p.source, p.target};
        // The run would have moved this very file; another one under its name stays.
        if (p.key().known() &&
            !record.sameFile(p.key(), FileKeyOf(PathOfJournalName(folder, p.source))) &&
            request.source != request.target) {
            outcome.messages.append(
                QCoreApplication::translate("RunUndo",
                                            "Файл \"%1\" изменился после сбоя и не переименован.")
                    .arg(p.source));
            run.renameAsked(request, false);
            continue;
        }
        try {
            SendRename(changes, desktop, request);
        } catch (const AppError& error) {
            // The folder went away: nothing more can be done in it.
            outcome.messages.append(error.message());
            break;
        }
    }
    if (record.operation == ThumbsOperation) {
        SeriesEngine engine(state, list, desktop);
        QuietView view;
        try {
            engine.thumbnailPass(inputs, view, &run, &changes);
        } catch (const AppError& error) {
            outcome.messages.append(error.message());
        }
        // What the pass wrote again took its place; a thumbnail it did not write leaves none.
        RemoveTemporaries(changes.handle(), record.coming + record.thumbnails +
                                                record.replacedThumbnails + record.displaced);
    }
    outcome.renamed = run.tally().renamed;
    outcome.thumbnails = run.tally().thumbnails;
    run.end();
    return outcome;
}

}  // namespace

RepairOutcome FinishRun(const QString& journalFolder, const JournalRecord& original) {
    std::optional<FolderLock> lock;
    if (auto refused = Lock(original, lock)) return *refused;
    std::optional<JournalRecord> whole;
    if (auto refused = ReadWholeInItsFolder(journalFolder, original, whole)) return *refused;
    const JournalRecord& record = *whole;
    if (record.operation == UndoOperation || record.operation == RedoOperation)
        return CarryOnTakingBack(journalFolder, std::move(*whole));
    return CarryOnRun(journalFolder, std::move(*whole));
}

RepairOutcome UndoUnfinishedRun(const QString& journalFolder, const JournalRecord& original) {
    std::optional<FolderLock> lock;
    if (auto refused = Lock(original, lock)) return *refused;
    std::optional<JournalRecord> whole;
    if (auto refused = ReadWholeInItsFolder(journalFolder, original, whole)) return *refused;
    JournalRecord& record = *whole;
    RunJournal journal(JournalPath(journalFolder, record));
    QStringList settling;
    Settle(record, journal, settling);
    Reconcile(record, journal);
    SettleTrash(record, journal);
    // From the moment its journal is on disk, the undo stands for the run: a kill from here
    // on is carried on by finishing the undo.
    RepairOutcome outcome = TakeBack(journalFolder, record, true, {{RepairParam, UndoOperation}});
    outcome.messages = settling + outcome.messages;
    // Closed, the run is one that its undo took back; refused, it stays to be asked about.
    if (!outcome.refused) journal.end();
    return outcome;
}

void SettleCutShortDeletions(const QString& journalFolder) {
    for (JournalRecord& record : ReadJournals(journalFolder, JournalPart::Outline)) {
        const QString path = JournalPath(journalFolder, record);
        if (record.operation != DeleteOperation || JournalInUse(path)) continue;
        // One that came to its end was cut short only before it was removed.
        if (!record.unfinished()) {
            QFile::remove(path);
            continue;
        }
        std::optional<FolderLock> lock;
        if (Lock(record, lock) || NotTheSameFolder(record)) continue;
        std::optional<JournalRecord> whole = Whole(journalFolder, record);
        if (!whole) continue;
        RunJournal journal(path);
        SettleTrash(*whole, journal);
        journal.end();
        QFile::remove(path);
    }
}

void LeaveRun(const QString& journalFolder, const JournalRecord& record) {
    // A rename the crash cut in two is no state of the folder to leave: its file would stay
    // under a name of the program's own, or under two names. It gets its old name back alone.
    std::optional<FolderLock> lock;
    std::optional<JournalRecord> whole;
    if (!Lock(record, lock) && !ReadWholeInItsFolder(journalFolder, record, whole) &&
        !whole->openSteps.empty()) {
        try {
            RunJournal journal(JournalPath(journalFolder, *whole));
            QStringList messages;
            Settle(*whole, journal, messages);
        } catch (const AppError&) {
            // Left as it is, as asked: the next start does not ask again.
        }
    }
    MarkJournalLeft(JournalPath(journalFolder, record));
}

QString RecoveryQuestion(const QString& journalFolder, const JournalRecord& record) {
    // Counted through the file: the start-up holds no journal in memory to ask about it.
    const JournalCounts counts =
        CountJournal(JournalPath(journalFolder, record)).value_or(JournalCounts{});
    QString text = QCoreApplication::translate("RunUndo", "сделано переименований %1 из %2")
                       .arg(counts.renamed)
                       .arg(counts.planned);
    if (record.operation == ThumbsOperation)
        text +=
            QCoreApplication::translate("RunUndo", ", создано миниатюр %1").arg(counts.thumbnails);
    const bool takingBack = record.operation == UndoOperation || record.operation == RedoOperation;
    return QCoreApplication::translate("RunUndo",
                                       "Операция «%1» в папке \"%2\" не была завершена: %3.\n\n")
               .arg(OperationTitle(record), record.folder.path, text) +
           (takingBack ? QCoreApplication::translate("RunUndo", "Что сделать с папкой?")
                       : QCoreApplication::translate(
                             "RunUndo",
                             "Завершить её, отменить сделанное или оставить папку как "
                             "есть?"));
}

RecoveryAnswers RecoveryAnswersOf(const JournalRecord& record) {
    // An undo cut short is itself undone by taking it back, which gives the run back: each
    // button then says where the folder ends, so that no one takes that for the undo.
    RecoveryAnswers answers;
    if (record.operation == RedoOperation) {
        answers.finish = QCoreApplication::translate(
            "RunUndo", "Завершить повтор (папка станет как после операции)");
        answers.undo = QCoreApplication::translate(
            "RunUndo", "Отменить повтор (папка станет как до операции)");
    } else if (record.operation == UndoOperation) {
        answers.finish = QCoreApplication::translate(
            "RunUndo", "Завершить отмену (папка станет как до операции)");
        answers.undo = record.params.contains(RepairParam)
                           ? QCoreApplication::translate(
                                 "RunUndo", "Вернуть отменённое (папка станет как в момент сбоя)")
                           : QCoreApplication::translate(
                                 "RunUndo", "Вернуть отменённое (папка станет как после операции)");
    }
    return answers;
}
