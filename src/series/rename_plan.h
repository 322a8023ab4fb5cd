// SPDX-License-Identifier: GPL-3.0-or-later
// The renames an operation over a fixed listing will ask for, worked out before any file
// changes, and the one executor that carries them out.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

#include "platform/folder_changes.h"
#include "series/program_state.h"
#include "series/run_inputs.h"

class Desktop;

struct RenamePlan {
    std::vector<RenameRequest> requests;
    // The error that ended the walk, raised again once the requests before it are done.
    std::exception_ptr stoppedBy;
};

// Each planner walks `entries` (the folder list as the run found it) and leaves numberText,
// number and tail as the walk leaves them.

// Every entry gets newPrefix in place of its first Length(prefix) characters.
RenamePlan PlanRename(ProgramState& state, const QStringList& entries, const RunInputs& in);

// From the last entry down, numbers above the reference (and the reference itself when
// reserveBefore is set) move up by reserveCount; the walk ends at the first number below it.
RenamePlan PlanReserve(ProgramState& state, const QStringList& entries, const RunInputs& in);

// Groups of one number get 1, 2, 3... in list order; a first group 000 keeps 000.
RenamePlan PlanOrder(ProgramState& state, const QStringList& entries, const RunInputs& in);

// A 32-bit sum that wraps around instead of overflowing: a number pushed past the largest int
// comes out negative, never undefined.
int AddWrapping(int a, int b);

// One rename of a run, the only way a run renames anything. A refusal or failure is told
// and the run goes on; a folder that is gone ends the run with a FileError, told once.
ChangeResult SendRename(FolderChanges& changes, Desktop& desktop, const RenameRequest& request);

// Sends every request of the plan in order, whatever each one's outcome, then raises the
// error that ended the planning walk, if any.
void CarryOut(FolderChanges& changes, Desktop& desktop, const RenamePlan& plan);
