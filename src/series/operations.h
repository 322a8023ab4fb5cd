// SPDX-License-Identifier: GPL-3.0-or-later
// The operations of the operation selector, in one table: each one's place in the selector,
// its words in the menu and in the journal, the names it refuses, what its run lists and how
// it works out its renames. Every dispatch and every list of operation names reads it.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <span>

#include "series/program_state.h"
#include "series/rename_plan.h"
#include "series/run_inputs.h"

// The operations' places in the selector, which the table keeps in this order.
enum OperationIndex {
    opCheck = 0,
    opRename = 1,
    opReserve = 2,
    opOrder = 3,
    opThumbs = 4,
    opDelThumbs = 5,
    opDelGroup = 6,
};

// How many operations the selector offers.
inline constexpr std::size_t OperationCount = 7;

// What a run of the operation does between the common start and end.
enum class OperationWork {
    check,        // counts the series' numbers from the reference file on
    renames,      // the renames its planner asks for over the folder list
    renumbering,  // every picture with its companions to prefix + its position, then thumbnails
    listing,      // lists the files the delete button would remove
};

// What the folder list shows while the run goes.
enum class RunListing {
    series,    // the series' names: prefix + the open dialog's filter
    pictures,  // the folder's "*.jpg" pictures
};

using RequestPlanner = RenamePlan (*)(ProgramState&, const QStringList&, const RunInputs&);

struct MenuOperation {
    OperationIndex id;
    const char* title;        // the menu's words, untranslated, in the "Operations" context
    const char* journalName;  // the journal's word for its runs; nullptr when it keeps none
    OperationWork work;
    RunListing listing;
    // The parts of the file names it works with: a separator in one would carry files out
    // of the folder.
    QStringList (*nameParts)(const RunInputs&);
    RequestPlanner planner = nullptr;  // a renames operation's
    // A listing operation's: the folder list's mask, and the pattern within the folder that
    // the delete button hands to the desktop's file manager.
    QString (*deletionMask)(const RunInputs&) = nullptr;
    QString (*deletionPattern)(const RunInputs&) = nullptr;

    // Whether its runs rename files (and keep a journal, and may show their plan first).
    bool changesNames() const {
        return work == OperationWork::renames || work == OperationWork::renumbering;
    }
    // The menu's words in the program's language.
    QString menuTitle() const;
};

// Every operation, in selector order.
std::span<const MenuOperation> Operations();

// The operation at `index` of the selector, or nullptr.
const MenuOperation* OperationAt(int index);

// The operation whose runs the journal names `journalName`, or nullptr.
const MenuOperation* OperationNamed(QStringView journalName);
