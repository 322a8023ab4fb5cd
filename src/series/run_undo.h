// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a run back, doing it again, and repairing a run that was cut short, all from the
// runs' journals. Every rename goes through the rename that never replaces; nothing is
// deleted for good (thumbnails a run wrote go to the trash).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/desktop.h"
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

// The journals kept for the folder at `folderPath` (the same folder, not only the same path),
// oldest first.
std::vector<JournalRecord> JournalsOf(const QString& journalFolder, const QString& folderPath);

// For each of `all` (oldest first), whether a later undo took it back and was not itself
// taken back.
std::vector<bool> TakenBack(const std::vector<JournalRecord>& all);

// What «Отменить последнее действие» takes back now: the newest finished run on the folder
// that is neither undone nor itself an undo. Nothing when there is none.
std::optional<JournalRecord> NextToUndo(const QString& journalFolder, const QString& folderPath);

// The undo that a redo takes back: the newest undo on the folder that is not undone, when no
// run of its own came after it.
std::optional<JournalRecord> NextToRedo(const QString& journalFolder, const QString& folderPath);

// Takes `record` back: its thumbnails to the trash, then its renames undone newest first.
// When any name is taken since, or any file is no longer where the run left it, nothing is
// changed and the outcome says which. Journalled as "undo" (or "redo" for an undo's record).
RepairOutcome UndoRun(const QString& journalFolder, const JournalRecord& record);

// Runs that did not come to their end (a crash, a kill), on any folder, oldest first; a run
// that another start of the program is carrying out now is none of them.
std::vector<JournalRecord> UnfinishedRuns(const QString& journalFolder);

// Repairs an unfinished run by finishing it: the planned renames not yet made, then for a
// make-thumbnails run its thumbnail pass. The folder ends as the whole run would have left it.
RepairOutcome FinishRun(const QString& journalFolder, const JournalRecord& record);

// Repairs an unfinished run by taking back what it did: the folder ends as before the run.
RepairOutcome UndoUnfinishedRun(const QString& journalFolder, const JournalRecord& record);

// Deletions into the trash that were cut short: a file on its way there ends either in the
// folder or in the trash with its record, never as a record alone. Nothing is asked.
void SettleCutShortDeletions(const QString& journalFolder);

// The user leaves the unfinished run as it is; it is not asked about again.
void LeaveRun(const QString& journalFolder, const JournalRecord& record);

// The question asked at start-up about an unfinished run, and what its buttons say where the
// usual «Завершить» and «Отменить сделанное» would mislead (empty where they do not).
QString RecoveryQuestion(const QString& journalFolder, const JournalRecord& record);
RecoveryAnswers RecoveryAnswersOf(const JournalRecord& record);
