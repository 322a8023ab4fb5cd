// SPDX-License-Identifier: GPL-3.0-or-later
// The repair of a run that was cut short (a crash, a kill), from its journal: finishing it, or
// taking back what it did, and the question asked about it at start-up.
#pragma once

#include <QString>
#include <vector>

#include "platform/desktop.h"
#include "series/run_journal.h"
#include "series/run_take_back.h"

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

// What the start-up does before it asks: SettleCutShortDeletions, then UnfinishedRuns, from
// one reading of the journals.
std::vector<JournalRecord> RunsToAskAbout(const QString& journalFolder);

// The user leaves the unfinished run as it is; it is not asked about again.
void LeaveRun(const QString& journalFolder, const JournalRecord& record);

// The question asked at start-up about an unfinished run, and what its buttons say where the
// usual «Завершить» and «Отменить сделанное» would mislead (empty where they do not).
QString RecoveryQuestion(const QString& journalFolder, const JournalRecord& record);
RecoveryAnswers RecoveryAnswersOf(const JournalRecord& record);
