// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_take_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include "imaging/whole_file.h"
#include "platform/errors.h"
#include "platform/folder_handle.h"
#include "platform/folder_index.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "series/run_record.h"

namespace {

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
    for (const JournalThumbnail& t : record.thumbnails)
        if (t.key.known()) files.emplace_back(t.name, t.key);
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
          stampsSeen_(folder.byInode() || folder.timesStamped || folder.timesKept) {}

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
                    journal_.write(JournalLine::trashing, {t.name, DecodeNativeName(entry)});
                });
            if (!result.succeeded()) {
                outcome_.messages.append(
                    QCoreApplication::translate(
                        "RunUndo", "Миниатюру \"%1\" не удалось переместить в корзину.")
                        .arg(t.name) +
                    (result.message.isEmpty() ? QString() : QLatin1Char(' ') + result.message));
                continue;
            }
            journal_.write(JournalLine::trashed, {t.name, result.placedAt});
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
                journal_.write(JournalLine::thumb, {e.name, FileKeyOf(path)});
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
            journal_.write(JournalLine::restoring, e);
            // Only into the folder the journal names, as the handle holds it.
            if (handle_.fd() < 0 || !changes_.bringBack(e.entry, e.name).succeeded()) {
                outcome_.messages.append(
                    QCoreApplication::translate("RunUndo",
                                                "Миниатюру \"%1\" не удалось вернуть из корзины.")
                        .arg(e.name));
                continue;
            }
            // The record says so, so that undoing again sends it back.
            journal_.write(JournalLine::thumb, {e.name, FileKeyOf(path)});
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
                // As a run does: a look whether the disk stamps what it renames, until one tells.
                if (!stampsSeen_ && r.source != r.target) noteTimes(r.key(), folder_ + r.target);
                journal_.done(int(i));
                ++outcome_.renamed;
            } else {
                journal_.refused(int(i));
            }
        }
    }

  private:
    void noteTimes(const FileKey& key, const QString& renamed) {
        const RenamedTime told = TimeAfterRename(key, renamed);
        if (told == RenamedTime::unknown) return;
        stampsSeen_ = true;
        if (told == RenamedTime::kept) {
            journal_.timesKept();
            return;
        }
        journal_.timesStamped();
        timesKept_ = false;
    }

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
    for (const QString& name : NamesOf(record.replaced))
        if (!Names(record.thumbnails, name) && !Names(record.displaced, name))
            outcome.messages.append(
                QCoreApplication::translate(
                    "RunUndo",
                    "Миниатюра \"%1\" была записана поверх прежнего файла: он не "
                    "восстановлен.")
                    .arg(name));
}

}  // namespace

RepairOutcome Refusal(const QString& why) {
    RepairOutcome outcome;
    outcome.refused = true;
    outcome.messages.append(why);
    return outcome;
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
    for (const JournalThumbnail& t : record.thumbnails) keep(t.name, t.key);
    // A thumbnail written over an older file goes only when that file can come back.
    for (const JournalThumbnail& t : record.replaced)
        if (Names(record.displaced, t.name) || Names(record.thumbnails, t.name))
            keep(t.name, t.key);
    // Of a run cut short, only a file it is known to have put at a name is its own: not one
    // the user put where the run had only said it would write.
    if (cutShort) {
        for (const JournalThumbnail& t : record.writing) keep(t.name, t.key);
        steps.announced = record.coming;
    }
    steps.displaced = record.displaced;
    for (auto it = record.made.rbegin(); it != record.made.rend(); ++it)
        if (it->source != it->target)
            steps.reverse.push_back(
                {it->inode, it->target, it->source, it->mtime, it->size, it->hash});
    steps.trashed = record.trashed;
    return steps;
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
    taking.trashThumbnails(steps.toTrash,
                           done ? NamesOf(done->trashed) + NamesOf(done->thumbnails) : none);
    taking.removeTemporaries(steps.toTrash, steps.displaced, undone.coming);
    taking.bringBack(steps.displaced, done ? NamesOf(done->thumbnails) : none, done != nullptr);
    taking.rename(steps.reverse, done ? std::size_t(done->firstUntried()) : 0);
    taking.bringBack(steps.trashed, done ? NamesOf(done->thumbnails) : none, done != nullptr);
    TellLostReplacements(undone, outcome);
    journal.end();
}

// Takes `record` back as one undo, or refuses as a whole. `params` go into the undo's journal.
RepairOutcome TakeBack(const QString& journalFolder, const JournalRecord& record, bool cutShort,
                       const QMap<QString, QString>& params) {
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

RepairOutcome UndoRun(const QString& journalFolder, const JournalRecord& record) {
    std::optional<FolderLock> lock;
    if (auto refused = Lock(record, lock)) return *refused;
    std::optional<JournalRecord> whole;
    if (auto refused = ReadWholeInItsFolder(journalFolder, record, whole)) return *refused;
    return TakeBack(journalFolder, *whole, false);
}
