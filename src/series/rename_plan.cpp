#include "series/rename_plan.h"

#include <algorithm>
#include <cstdint>

#include "platform/int_conv.h"
#include "platform/shell_file_op.h"
#include "series/series_names.h"

namespace {

int WalkLength(const ProgramState& state, const QStringList& entries) {
    return static_cast<int>(std::min<qsizetype>(std::max(state.List_count, 0), entries.size()));
}

// The number of a series name, leaving its tail in Name_tail (raises on a bad number field).
int NumberOf(ProgramState& state, const QString& name, const QString& prefix) {
    state.Num_text = What_change(name, prefix);
    Analiz(state, state.Num_text);
    return state.Num_value;
}

// The request giving `entry` the series name prefix + Num_text + its own tail.
RenameRequest Renumbered(const ProgramState& state, const QString& entry, const QString& prefix) {
    return {state.Folder_path + entry,
            state.Folder_path + prefix + state.Num_text + state.Name_tail};
}

}  // namespace

int AddWrapping(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

RenamePlan PlanRename(ProgramState& state, const QStringList& entries, const RunInputs& in) {
    RenamePlan plan;
    const int count = WalkLength(state, entries);
    for (int i = 0; i < count; ++i) {
        state.Num_text = What_change(entries[i], in.Ed_change);
        plan.requests.push_back(
            {state.Folder_path + entries[i], state.Folder_path + in.Ed_new + state.Num_text});
    }
    return plan;
}

RenamePlan PlanReserve(ProgramState& state, const QStringList& entries, const RunInputs& in) {
    RenamePlan plan;
    try {
        const int reference = NumberOf(state, in.Ed_name, in.Ed_change);
        for (int i = WalkLength(state, entries) - 1; i >= 0; --i) {
            const int n = NumberOf(state, entries[i], in.Ed_change);
            state.Num_text = FormatNumber3(AddWrapping(StrToInt(in.Ed_num), n));
            if (n < reference) break;
            if (n > reference || in.CheckBox1)
                plan.requests.push_back(Renumbered(state, entries[i], in.Ed_change));
        }
    } catch (...) {
        plan.stoppedBy = std::current_exception();
    }
    return plan;
}

RenamePlan PlanOrder(ProgramState& state, const QStringList& entries, const RunInputs& in) {
    RenamePlan plan;
    try {
        int counter = 0;
        int previous = 0;
        const int count = WalkLength(state, entries);
        for (int i = 0; i < count; ++i) {
            const int n = NumberOf(state, entries[i], in.Ed_change);
            if (n != previous) {
                ++counter;
                previous = n;
            }
            if (n > counter) {
                state.Num_text = FormatNumber3(counter);
                plan.requests.push_back(Renumbered(state, entries[i], in.Ed_change));
            }
        }
    } catch (...) {
        plan.stoppedBy = std::current_exception();
    }
    return plan;
}

void SendRename(ProgramState& state, Desktop& desktop, const RenameRequest& request) {
    state.Rename_FromTo(request.source, request.target);
    state.File_op.wFunc = FO_RENAME;
    const int result = SHFileOperationW(state.File_op, desktop);
    if (state.recorder) state.recorder->renameAsked(request, result == 0);
}

void CarryOut(ProgramState& state, Desktop& desktop, const RenamePlan& plan) {
    for (const RenameRequest& request : plan.requests) SendRename(state, desktop, request);
    if (plan.stoppedBy) std::rethrow_exception(plan.stoppedBy);
}
