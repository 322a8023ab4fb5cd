// The renames an operation over a fixed listing will ask for, worked out before any file
// changes, and the one executor that carries them out.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

#include "series/operation_run.h"
#include "series/program_state.h"

class Desktop;

struct RenameRequest {
    QString source;  // full path
    QString target;  // full path
};

struct RenamePlan {
    std::vector<RenameRequest> requests;
    // The error that ended the walk, raised again once the requests before it are done.
    std::exception_ptr stoppedBy;
};

// Each planner walks `entries` (the folder list as the run found it) and leaves Num_text,
// Num_value and Name_tail as the walk leaves them.

// Every entry gets Ed_new in place of its first Length(Ed_change) characters.
RenamePlan PlanRename(ProgramState& state, const QStringList& entries, const RunInputs& in);

// From the last entry down, numbers above the reference (and the reference itself when
// CheckBox1 is set) move up by Ed_num; the walk ends at the first number below it.
RenamePlan PlanReserve(ProgramState& state, const QStringList& entries, const RunInputs& in);

// Groups of one number get 1, 2, 3... in list order; a first group 000 keeps 000.
RenamePlan PlanOrder(ProgramState& state, const QStringList& entries, const RunInputs& in);

// A 32-bit sum that wraps like the runtime's integers instead of overflowing.
int AddWrapping(int a, int b);

// Sees every rename a run asks for, with its outcome, and every thumbnail it writes.
class RunRecorder {
  public:
    virtual ~RunRecorder() = default;
    virtual void renameAsked(const RenameRequest& request, bool made) = 0;
    // A thumbnail is about to be written where no file is.
    virtual void thumbnailComing(const QString& path) = 0;
    virtual void thumbnailWritten(const QString& path, bool replaced) = 0;
};

// One rename request through the shell record. A refusal is the shell layer's to tell.
void SendRename(ProgramState& state, Desktop& desktop, const RenameRequest& request);

// Sends every request of the plan in order, whatever each one's outcome, then raises the
// error that ended the planning walk, if any.
void CarryOut(ProgramState& state, Desktop& desktop, const RenamePlan& plan);
