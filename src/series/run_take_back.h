// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a run back (undo) and an undo back (redo), from the runs' journals. Every rename goes
// through the rename that never replaces; nothing is deleted for good (thumbnails a run wrote
// go to the trash).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/folder_changes.h"
#include "platform/folder_lock.h"
#include "series/run_history.h"
#include "series/run_journal.h"
#include "series/told_messages.h"

struct RepairOutcome {
    bool refused = false;  // nothing was changed: `messages` says why
    int renamed = 0;
    int trashed = 0;
    int restored = 0;  // thumbnails brought back from the trash
    int thumbnails = 0;
    ToldMessages messages;  // refusals and failures, for the user
};

// Takes `record` back: its thumbnails to the trash, then its renames undone newest first.
// When any name is taken since, or any file is no longer where the run left it, nothing is
// changed and the outcome says which. Journalled as "undo" (or "redo" for an undo's record).
RepairOutcome UndoRun(const QString& journalFolder, const JournalRecord& record);

// What follows the repairs of a run cut short share with taking a run back.

// The outcome of a repair or an undo that changed nothing, for `why`.
RepairOutcome Refusal(const QString& why);

// The folder the run worked in, if it is still the same folder; the refusal otherwise. On a
// disk that numbers its folders afresh `record` takes the folder's identity of now.
std::optional<RepairOutcome> NotTheSameFolder(JournalRecord& record);

// Takes the folder's lock for a repair; the refusal when another run holds it.
std::optional<RepairOutcome> Lock(const JournalRecord& record, std::optional<FolderLock>& lock);

// The whole of `record`'s journal into `whole`, its folder checked to be the run's; why not,
// otherwise.
std::optional<RepairOutcome> ReadWholeInItsFolder(const QString& journalFolder,
                                                  const JournalRecord& record,
                                                  std::optional<JournalRecord>& whole);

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

// What taking a run back does, in order: its thumbnails to the trash, the older files its
// thumbnails displaced back from the trash, its renames undone newest first, and what it
// (an undo) put in the trash back again.
struct TakeBackSteps {
    using Thumbnail = JournalThumbnail;  // the key unknown when the journal does not know it
    using FromTrash = JournalTrashEntry;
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
TakeBackSteps StepsOf(const JournalRecord& record, bool cutShort);

// Of the thumbnails `names`, removes the hidden files a run killed while writing them left.
void RemoveTemporaries(int folderFd, const QStringList& names);

// The steps of an undo, with `done` what an undo cut short had done already (none for a
// new one), carried out into `journal` in the folder known as `folder` now.
void CarryOut(const FolderId& folder, const JournalRecord& undone, const TakeBackSteps& steps,
              RunJournal& journal, const JournalRecord* done, RepairOutcome& outcome);

// Takes `record` back as one undo, or refuses as a whole. `params` go into the undo's journal.
RepairOutcome TakeBack(const QString& journalFolder, const JournalRecord& record, bool cutShort,
                       const QMap<QString, QString>& params = {});
