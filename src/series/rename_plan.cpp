// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/rename_plan.h"

#include <algorithm>
#include <cstdint>

#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/int_conv.h"
#include "series/series_names.h"

namespace {

// Clamps the shared count to 0..entries.size(), so the planners can index `entries` and reserve
// room without further checks: a listCount of 5 over 3 entries gives 3, and -1 gives 0.
int WalkLength(const ProgramState& state, const QStringList& entries) {
    return static_cast<int>(std::min<qsizetype>(std::max(state.listCount, 0), entries.size()));
}

// The number of a series name, leaving its tail in tail (raises on a bad number field).
int NumberOf(ProgramState& state, const QString& name, const QString& prefix) {
    state.numberText = NameAfterPrefix(name, prefix);
    SplitNumberAndTail(state, state.numberText);
    return state.number;
}

// The request giving `entry` the series name prefix + numberText + its own tail.
RenameRequest Renumbered(const ProgramState& state, const QString& entry, const QString& prefix) {
    // Reads the tail that the last NumberOf call left in state, so call it after NumberOf for the
    // same entry, with numberText already replaced by the new number.
    return {entry, prefix + state.numberText + state.tail};
}

}  // namespace

int AddWrapping(int a, int b) {
    // Unsigned addition is modulo 2^32: 2147483647 + 1 gives -2147483648.
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

RenamePlan PlanRename(ProgramState& state, const QStringList& entries, const RunInputs& in) {
    RenamePlan plan;
    const int count = WalkLength(state, entries);
    plan.requests.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The rest of the name is carried over without parsing its number.
        state.numberText = NameAfterPrefix(entries[i], in.prefix);
        plan.requests.push_back({entries[i], in.newPrefix + state.numberText});
    }
    return plan;
}

RenamePlan PlanReserve(ProgramState& state, const QStringList& entries, const RunInputs& in) {
    RenamePlan plan;
    // Each entry asks for one rename at most: room for them all is made at once (pages a
    // shorter walk leaves untouched cost nothing).
    plan.requests.reserve(static_cast<std::size_t>(WalkLength(state, entries)));
    try {
        // Parsed before the walk: a bad reference name leaves the plan without requests.
        const int reference = NumberOf(state, in.referenceName, in.prefix);
        // Going down frees each target first: with 3, 4, 5 and a count of 2, 5 moves to 7 before 3
        // needs 5.
        for (int i = WalkLength(state, entries) - 1; i >= 0; --i) {
            const int n = NumberOf(state, entries[i], in.prefix);
            // Set before the break, so the entry that ends the walk also leaves its shifted number
            // in numberText.
            state.numberText = FormatNumber3(AddWrapping(StrToInt(in.reserveCount), n));
            if (n < reference) break;
            if (n > reference || in.reserveBefore)
                plan.requests.push_back(Renumbered(state, entries[i], in.prefix));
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
        plan.requests.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int n = NumberOf(state, entries[i], in.prefix);
            // Starting both values at 0 keeps a leading group 0 in place: 0, 0, 3, 3, 7 becomes 0,
            // 0, 1, 1, 2.
            if (n != previous) {
                ++counter;
                previous = n;
            }
            // Numbers only move down; a group already at its place, or below it, gets no request.
            if (n > counter) {
                state.numberText = FormatNumber3(counter);
                plan.requests.push_back(Renumbered(state, entries[i], in.prefix));
            }
        }
    } catch (...) {
        plan.stoppedBy = std::current_exception();
    }
    return plan;
}

ChangeResult SendRename(FolderChanges& changes, Desktop& desktop, const RenameRequest& request) {
    ChangeResult result = changes.rename(request);
    // Thrown before the message is shown, so the caller's handling of the error is what reports
    // it.
    if (result.stopsRun()) throw FileError(result.message);
    if (!result.message.isEmpty()) desktop.shellMessage(result.message);
    return result;
}

void CarryOut(FolderChanges& changes, Desktop& desktop, const RenamePlan& plan) {
    changes.plan(plan.requests);
    for (const RenameRequest& request : plan.requests) SendRename(changes, desktop, request);
    // Not reached when SendRename throws: that error then replaces the planning one.
    if (plan.stoppedBy) std::rethrow_exception(plan.stoppedBy);
}
