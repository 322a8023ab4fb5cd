// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_repair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>

#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/folder_index.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "series/program_state.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/series_engine.h"

namespace {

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
            record.folder.byInode() || record.folder.timesStamped || record.folder.timesKept)
            continue;
        const QString back = PathOfJournalName(record.folder.path, it->source);
        for (const JournalRename& p : record.planned)
            if (p.source == it->source && p.key().known() &&
                SameFile(p.key(), FileKeyOf(back, FileKeying::content), false) &&
                TimeAfterRename(p.key(), back) == RenamedTime::stamped) {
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

// Where the disk keys files by inode, the journal's lines of renames made wait to be written
// in batches, and a kill loses the last of them: each of the planned renames after the last
// outcome (no more than a batch and the rename under way) is looked for on the disk. A file's
// renames form a chain of names; the name the folder lists it at now says which of them were
// made. Renames are tried in order, and every other line is written at once, so those made
// are the first ones, up to the first that the disk shows was not: their lines are written now.
// The planned renames from the first untried one up to the returned index are those the disk
// shows made (none when it returns the first untried one).
std::size_t MadeUpTo(const JournalRecord& record) {
    const std::size_t first = std::size_t(record.firstUntried());
    const std::size_t end =
        std::min(record.planned.size(), first + std::size_t(RunJournal::DoneBatch) + 1);
    if (first >= end) return first;
    const QString& folder = record.folder.path;
    // Exact spellings: on a disk that ignores case a look at a name finds any spelling.
    const FolderIndex listing = FolderIndex::read(folder, EntryKeys::left);
    const auto holds = [&](const QString& name, const FileKey& key) {
        return listing.find(name) &&
               record.sameFile(key, FileKeyOf(PathOfJournalName(folder, name)));
    };
    // The renames of each file in order: each one's source is the name the one before gave.
    std::vector<std::vector<std::size_t>> chains;
    QHash<QString, std::size_t> endingAt;  // the name a chain has left its file at
    for (std::size_t k = first; k < end; ++k) {
        const JournalRename& p = record.planned[k];
        if (p.source == p.target || !p.key().known()) continue;
        const auto it = endingAt.constFind(p.source);
        std::size_t chain = chains.size();
        if (it != endingAt.cend() && record.planned[chains[*it].back()].key() == p.key()) {
            chain = *it;
            endingAt.erase(it);
        } else {
            chains.emplace_back();
        }
        chains[chain].push_back(k);
        endingAt.insert(p.target, chain);
    }
    std::vector<bool> made(end - first, false);
    for (const std::vector<std::size_t>& chain : chains) {
        // The first of its names the file is found at: a file at two names is taken to have
        // moved the least. Found at a rename's new name, that rename and those before were made.
        const FileKey key = record.planned[chain.front()].key();
        for (std::size_t at = 0; at < chain.size(); ++at) {
            const JournalRename& p = record.planned[chain[at]];
            const bool before = holds(p.source, key);
            if (!before && !holds(p.target, key)) continue;
            for (std::size_t i = 0; i < at + (before ? 0 : 1); ++i) made[chain[i] - first] = true;
            break;
        }
    }
    // A rename that moves nothing, or no file the journal knew, tells nothing: it was made
    // when a later one was.
    std::size_t last = first;
    for (std::size_t k = first; k < end; ++k) {
        const JournalRename& p = record.planned[k];
        if (made[k - first]) {
            last = k + 1;
        } else if (p.source != p.target && p.key().known()) {
            break;
        }
    }
    return last;
}

void ReconcileByInode(JournalRecord& record, RunJournal& journal) {
    const std::size_t first = std::size_t(record.firstUntried());
    const std::size_t last = MadeUpTo(record);
    for (std::size_t k = first; k < last; ++k) {
        journal.done(int(k));
        record.outcomes[k] = JournalRecord::Outcome::Done;
        record.made.push_back(record.planned[k]);
    }
}

// A kill may fall between a rename and its journal line: the disk says whether the first
// untried rename was made. When it was, its line is written now.
void Reconcile(JournalRecord& record, RunJournal& journal) {
    if (record.folder.byInode()) return ReconcileByInode(record, journal);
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
    // The run looks whether the disk stamps renamed files after each rename until a look
    // tells; a kill may have cut that look short too.
    if (!record.folder.byInode() && !record.folder.timesStamped && !record.folder.timesKept &&
        SameFile(p.key(), atTarget, false) && gone(false) &&
        TimeAfterRename(p.key(), PathOfJournalName(folder, p.target)) == RenamedTime::stamped) {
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
    std::vector<JournalTrashEntry>& done = takesBack ? record.trashed : record.displaced;
    for (const JournalTrashEntry& going : record.trashing) {
        const QString& entry = going.entry;
        if (std::find_if(done.begin(), done.end(),
                         [&entry](const JournalTrashEntry& d) { return d.entry == entry; }) !=
                done.end() ||
            !InTrashOf(folder, entry))
            continue;
        const QByteArray native = NativePath(entry);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            ::unlink(TrashRecordOf(native).constData());
            continue;
        }
        journal.write(takesBack ? JournalLine::trashed : JournalLine::displaced, going);
        done.push_back(going);
    }
    for (const JournalTrashEntry& coming : record.restoring) {
        const QString& name = coming.name;
        const QString& entry = coming.entry;
        if (Names(record.thumbnails, name) || !InTrashOf(folder, entry)) continue;
        const QByteArray native = NativePath(entry);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 ||
            ::lstat(NativePath(folder + name).constData(), &st) != 0)
            continue;  // still in the trash: not brought back
        ::unlink(TrashRecordOf(native).constData());
        const FileKey key = FileKeyOf(folder + name);
        journal.write(JournalLine::thumb, {name, key});
        record.thumbnails.push_back({name, key});
    }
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
    RunJournal journal(JournalPath(journalFolder, undo), undo.folder.byInode());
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

// Goes on with a run cut short from its first untried rename, then for a make-thumbnails
// run its thumbnail pass, into its own journal.
RepairOutcome CarryOnRun(const QString& journalFolder, JournalRecord record) {
    const QString folder = record.folder.path;
    const RunInputs inputs = SeriesEngine::InputsFromParams(folder, record.params);
    if (record.operation == ThumbsOperation)
        if (const QString why = ParamsRefusal(inputs); !why.isEmpty()) return Refusal(why);
    RepairOutcome outcome;
    auto journal =
        std::make_unique<RunJournal>(JournalPath(journalFolder, record), record.folder.byInode());
    Settle(record, *journal, outcome.messages);
    Reconcile(record, *journal);
    SettleTrash(record, *journal);
    const std::size_t first = std::size_t(record.firstUntried());

    CollectingDesktop desktop(outcome.messages);
    ProgramState state;
    state.folder = folder;
    FileList list;
    list.setFolder(folder);
    RunRecord run(folder, record.planned, first, std::move(journal),
                  record.folder.timesStamped || record.folder.timesKept);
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
        RemoveTemporaries(changes.handle(), record.coming + NamesOf(record.thumbnails) +
                                                NamesOf(record.replaced) +
                                                NamesOf(record.displaced));
    }
    outcome.renamed = run.tally().renamed;
    outcome.thumbnails = run.tally().thumbnails;
    run.end();
    return outcome;
}

}  // namespace

namespace {

// Of the journals' outlines `all`, the runs to ask about.
std::vector<JournalRecord> UnfinishedOf(const QString& journalFolder,
                                        std::vector<JournalRecord> all) {
    const std::vector<bool> over = TakenOver(all);
    std::vector<JournalRecord> runs;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].unfinished() && all[i].operation != DeleteOperation && !over[i] &&
            !JournalInUse(JournalPath(journalFolder, all[i])))
            runs.push_back(std::move(all[i]));
    return runs;
}

// Settles the deletions among the journals' outlines `all`.
void SettleDeletionsOf(const QString& journalFolder, std::vector<JournalRecord>& all) {
    for (JournalRecord& record : all) {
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

}  // namespace

std::vector<JournalRecord> UnfinishedRuns(const QString& journalFolder) {
    // The header and the last lines of each: the start-up reads no journal whole.
    return UnfinishedOf(journalFolder, ReadJournals(journalFolder, JournalPart::Outline));
}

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
    std::vector<JournalRecord> all = ReadJournals(journalFolder, JournalPart::Outline);
    SettleDeletionsOf(journalFolder, all);
}

std::vector<JournalRecord> RunsToAskAbout(const QString& journalFolder) {
    // A deletion is never asked about: what settles it leaves the other outlines as they are.
    std::vector<JournalRecord> all = ReadJournals(journalFolder, JournalPart::Outline);
    SettleDeletionsOf(journalFolder, all);
    return UnfinishedOf(journalFolder, std::move(all));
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
    // Where the lines of renames made wait in batches, a kill lost the last of them: the disk
    // tells how many more were made, as the repair will find.
    // Only the renames a batch may have lost are read: a journal is not read whole here.
    qsizetype renamed = counts.renamed;
    if (record.folder.byInode()) {
        const std::optional<JournalRecord> window =
            ReadPlanWindow(JournalPath(journalFolder, record), std::size_t(counts.untried),
                           std::size_t(RunJournal::DoneBatch) + 1);
        if (window && window->folder == record.folder) renamed += qsizetype(MadeUpTo(*window));
    }
    QString text = QCoreApplication::translate("RunUndo", "сделано переименований %1 из %2")
                       .arg(renamed)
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
