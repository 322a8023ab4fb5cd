// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_undo.h"

#include <fcntl.h>
#include <stdio.h>

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>

#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/folder_index.h"
#include "platform/paths.h"
#include "platform/shell_file_op.h"
#include "series/operation_run.h"
#include "series/program_state.h"
#include "series/run_plan.h"
#include "series/run_record.h"

namespace {

const QString UndoOperation = QStringLiteral("undo");
const QString RedoOperation = QStringLiteral("redo");
const QString ThumbsOperation = QStringLiteral("thumbs");

// The repairs ask nothing and show nothing: what the file service would tell is kept for
// the outcome.
class CollectingDesktop : public Desktop {
  public:
    explicit CollectingDesktop(QStringList& messages) : messages_(messages) {}
    std::optional<OpenFileResult> openFile(const OpenFileRequest&) override { return {}; }
    bool confirmDeletion(const QString&, const std::vector<DeletionItem>&, DeletionMode) override {
        return false;
    }
    void shellMessage(const QString& text) override { messages_.append(text); }
    void showError(const QString& message) override { messages_.append(message); }

  private:
    QStringList& messages_;
};

class QuietView : public RunView {
  public:
    void setNewText(const QString&) override {}
    void showCheckResult() override {}
    void widthMin(int) override {}
    void progress(const QString&, int, int, const QString&) override {}
};

// The one place the repairs rename a file: never replacing, a refusal told in `messages`.
bool RenameNoReplace(FolderChanges& changes, const QString& from, const QString& to,
                     QStringList& messages) {
    const ChangeResult result = changes.rename({from, to});
    if (!result.message.isEmpty()) messages.append(result.message);
    return result.succeeded();
}

QString JournalPath(const QString& journalFolder, const JournalRecord& record) {
    return IncludeTrailingPathDelimiter(journalFolder) + record.fileName;
}

// The folder the run worked in, if it is still the same folder.
bool SameFolderStill(const JournalRecord& record, RepairOutcome& outcome) {
    const std::optional<FolderId> now = IdentifyFolder(record.folder.path);
    if (now && *now == record.folder) return true;
    outcome.refused = true;
    outcome.messages.append(
        QStringLiteral("Папки \"%1\", в которой шла операция, больше нет. Ничего не изменено.")
            .arg(record.folder.path));
    return false;
}

// A kill may fall between a rename and its journal line: the disk says whether the first
// untried rename was made. When it was, its line is written now.
void Reconcile(JournalRecord& record, RunJournal& journal) {
    const int k = record.firstUntried();
    if (k >= int(record.planned.size())) return;
    const JournalRename& p = record.planned[std::size_t(k)];
    if (p.source == p.target || p.inode == 0) return;
    const QString folder = record.folder.path;
    const bool made = FileKeyOf(PathOfJournalName(folder, p.target)) == p.key() &&
                      FileKeyOf(PathOfJournalName(folder, p.source)) != p.key();
    if (!made) return;
    journal.done(k);
    record.outcomes[std::size_t(k)] = JournalRecord::Outcome::Done;
    record.made.push_back(p);
}

// Puts back a file the undo moved to the trash, never over another, and drops its trash
// record. Told in `messages` when it cannot.
bool RestoreFromTrash(const QString& inTrash, const QString& path, QStringList& messages) {
    const QString name = ExtractFileName(path);
    if (inTrash.isEmpty() || !QFile::exists(inTrash)) {
        messages.append(QStringLiteral("Миниатюры \"%1\" больше нет в корзине.").arg(name));
        return false;
    }
    if (!ResolvePathIgnoringCase(ExtractFilePath(path), name).isEmpty()) {
        messages.append(
            QStringLiteral("Миниатюра \"%1\" не возвращена из корзины: файл с таким именем уже "
                           "существует.")
                .arg(name));
        return false;
    }
    const QByteArray from = NativePath(inTrash);
    const QByteArray to = NativePath(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // The trash of the home folder may lie on another disk: copy, then let go of it.
        if (errno != EXDEV || !QFile::copy(inTrash, path) || !QFile::remove(inTrash)) {
            messages.append(
                QStringLiteral("Миниатюру \"%1\" не удалось вернуть из корзины.").arg(name));
            return false;
        }
    }
    // <trash>/files/<entry> has its record in <trash>/info/<entry>.trashinfo.
    const QString files = ExtractFilePath(inTrash);
    const QString trash = ExtractFilePath(files.left(files.size() - 1));
    QFile::remove(trash + QStringLiteral("info/") + ExtractFileName(inTrash) +
                  QStringLiteral(".trashinfo"));
    return true;
}

// Takes back `made` and `thumbnails` as one undo, or refuses as a whole.
RepairOutcome TakeBack(const QString& journalFolder, const JournalRecord& record,
                       const QStringList& thumbnails) {
    RepairOutcome outcome;
    const QString folder = record.folder.path;
    std::vector<JournalRename> reverse;
    for (auto it = record.made.rbegin(); it != record.made.rend(); ++it)
        if (it->source != it->target)
            reverse.push_back({it->inode, it->target, it->source, it->mtime});

    // Tried first on the folder held in memory, so that a refusal changes nothing.
    FolderModel model(folder);
    QStringList present;
    for (const QString& name : thumbnails) {
        if (present.contains(name) || !model.find(name)) continue;
        present.append(name);
        model.remove(name);
    }
    QStringList refusals;
    for (const JournalRename& r : reverse) {
        const QString from = PathOfJournalName(folder, r.source);
        const bool here = ExtractFilePath(from) == folder;
        const FolderModel::Entry* e = here ? model.find(r.source) : nullptr;
        const FileKey key = here ? (e ? e->key() : FileKey{}) : FileKeyOf(from);
        if (key.inode == 0 || (r.inode != 0 && key != r.key())) {
            refusals.append(
                QStringLiteral("Файла \"%1\" нет там, где его оставила операция.").arg(r.source));
            continue;
        }
        const QString why = model.rename(from, PathOfJournalName(folder, r.target));
        if (!why.isEmpty())
            refusals.append(QStringLiteral("Невозможно вернуть \"%1\" имя \"%2\": %3.")
                                .arg(r.source, r.target, why));
    }
    if (!refusals.isEmpty()) {
        outcome.refused = true;
        outcome.messages = refusals;
        outcome.messages.append(QStringLiteral("Отмена не выполнена: ничего не изменено."));
        return outcome;
    }

    const QString operation = record.operation == UndoOperation ? RedoOperation : UndoOperation;
    RunJournal journal(journalFolder, operation, record.folder, reverse, {}, record.fileName);
    FolderChanges changes(folder);
    for (const QString& name : present) {
        QString inTrash;
        if (QFile::moveToTrash(folder + name, &inTrash)) {
            journal.trashed(name, inTrash);
            ++outcome.trashed;
        } else {
            outcome.messages.append(
                QStringLiteral("Миниатюру \"%1\" не удалось переместить в корзину.").arg(name));
        }
    }
    for (std::size_t i = 0; i < reverse.size(); ++i) {
        const JournalRename& r = reverse[i];
        if (RenameNoReplace(changes, PathOfJournalName(folder, r.source),
                            PathOfJournalName(folder, r.target), outcome.messages)) {
            journal.done(int(i));
            ++outcome.renamed;
        } else {
            journal.refused(int(i));
        }
    }
    for (const QString& name : record.replacedThumbnails)
        if (!thumbnails.contains(name))
            outcome.messages.append(
                QStringLiteral("Миниатюра \"%1\" была записана поверх прежнего файла: он не "
                               "восстановлен.")
                    .arg(name));
    // Taking back an undo brings back from the trash what it put there; the record says so,
    // so that undoing again sends them back.
    for (qsizetype i = 0; i < record.trashed.size(); ++i) {
        const QString& name = record.trashed[i];
        if (RestoreFromTrash(record.trashedTo.value(i), folder + name, outcome.messages)) {
            journal.thumbnail(name, false);
            ++outcome.restored;
        }
    }
    journal.end();
    return outcome;
}

const char16_t* OperationTitle(const QString& operation) {
    if (operation == QLatin1String("rename")) return u"переименование";
    if (operation == QLatin1String("reserve")) return u"резервирование номеров";
    if (operation == QLatin1String("order")) return u"упорядочивание номеров";
    if (operation == ThumbsOperation) return u"нумерация с миниатюрами";
    if (operation == UndoOperation) return u"отмена";
    if (operation == RedoOperation) return u"повтор";
    return u"операция";
}

}  // namespace

std::vector<JournalRecord> JournalsOf(const QString& journalFolder, const QString& folderPath) {
    std::vector<JournalRecord> records;
    const std::optional<FolderId> folder = IdentifyFolder(folderPath);
    if (!folder) return records;
    for (JournalRecord& record : ReadJournals(journalFolder))
        if (record.folder == *folder) records.push_back(std::move(record));
    return records;
}

bool IsUndone(const JournalRecord& record, const std::vector<JournalRecord>& all) {
    for (const JournalRecord& other : all)
        if (other.undoes == record.fileName && other.ended && !IsUndone(other, all)) return true;
    return false;
}

namespace {

// A run that found nothing to do is no step of its own for undo or redo.
bool ChangedNothing(const JournalRecord& record) {
    return record.made.empty() && record.thumbnails.empty();
}

}  // namespace

std::optional<JournalRecord> NextToUndo(const QString& journalFolder, const QString& folderPath) {
    const std::vector<JournalRecord> all = JournalsOf(journalFolder, folderPath);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->ended && !ChangedNothing(*it) && it->operation != UndoOperation &&
            !IsUndone(*it, all))
            return *it;
    return std::nullopt;
}

std::optional<JournalRecord> NextToRedo(const QString& journalFolder, const QString& folderPath) {
    const std::vector<JournalRecord> all = JournalsOf(journalFolder, folderPath);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!it->ended || ChangedNothing(*it) || IsUndone(*it, all) ||
            it->operation == RedoOperation)
            continue;
        if (it->operation == UndoOperation) return *it;
        return std::nullopt;  // a run of its own came after the undos
    }
    return std::nullopt;
}

RepairOutcome UndoRun(const QString& journalFolder, const JournalRecord& record) {
    RepairOutcome outcome;
    if (!SameFolderStill(record, outcome)) return outcome;
    return TakeBack(journalFolder, record, record.thumbnails);
}

std::vector<JournalRecord> UnfinishedRuns(const QString& journalFolder) {
    std::vector<JournalRecord> runs;
    for (JournalRecord& record : ReadJournals(journalFolder))
        if (record.unfinished() &&
            !JournalInUse(IncludeTrailingPathDelimiter(journalFolder) + record.fileName))
            runs.push_back(std::move(record));
    return runs;
}

RepairOutcome FinishRun(const QString& journalFolder, const JournalRecord& original) {
    RepairOutcome outcome;
    if (!SameFolderStill(original, outcome)) return outcome;
    JournalRecord record = original;
    auto journal = std::make_unique<RunJournal>(JournalPath(journalFolder, record));
    Reconcile(record, *journal);
    const QString folder = record.folder.path;
    const std::size_t first = std::size_t(record.firstUntried());

    CollectingDesktop desktop(outcome.messages);
    ProgramState state;
    state.Folder_path = folder;
    FileList list;
    list.setFolder(folder);
    RunRecord run(folder, record.planned, first, std::move(journal));
    FolderChanges changes(folder, &run);
    for (std::size_t i = first; i < record.planned.size(); ++i) {
        const JournalRename& p = record.planned[i];
        const RenameRequest request{PathOfJournalName(folder, p.source),
                                    PathOfJournalName(folder, p.target)};
        // The run would have moved this very file; another one under its name stays.
        if (p.inode != 0 && FileKeyOf(request.source) != p.key() &&
            request.source != request.target) {
            outcome.messages.append(
                QStringLiteral("Файл \"%1\" изменился после сбоя и не переименован.")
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
            engine.thumbnailPass(SeriesEngine::InputsFromParams(folder, record.params), view, &run);
        } catch (const AppError& error) {
            outcome.messages.append(error.message());
        }
    }
    outcome.renamed = run.tally().renamed;
    outcome.thumbnails = run.tally().thumbnails;
    run.end();
    return outcome;
}

RepairOutcome UndoUnfinishedRun(const QString& journalFolder, const JournalRecord& original) {
    RepairOutcome outcome;
    if (!SameFolderStill(original, outcome)) return outcome;
    JournalRecord record = original;
    RunJournal journal(JournalPath(journalFolder, record));
    Reconcile(record, journal);
    QStringList thumbnails = record.thumbnails;
    for (const QString& name : record.coming)
        if (!thumbnails.contains(name)) thumbnails.append(name);
    outcome = TakeBack(journalFolder, record, thumbnails);
    // Closed, the run is one that its undo took back; refused, it stays to be asked about.
    if (!outcome.refused) journal.end();
    return outcome;
}

void LeaveRun(const QString& journalFolder, const JournalRecord& record) {
    MarkJournalLeft(JournalPath(journalFolder, record));
}

QString RecoveryQuestion(const JournalRecord& record) {
    int made = 0;
    for (const JournalRecord::Outcome o : record.outcomes)
        if (o == JournalRecord::Outcome::Done) ++made;
    return QStringLiteral(
               "Операция «%1» в папке \"%2\" не была завершена: сделано переименований %3 из "
               "%4.\n\nЗавершить её, отменить сделанное или оставить папку как есть?")
        .arg(QString::fromUtf16(OperationTitle(record.operation)), record.folder.path)
        .arg(made)
        .arg(record.planned.size());
}
