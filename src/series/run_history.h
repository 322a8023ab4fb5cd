// SPDX-License-Identifier: GPL-3.0-or-later
// The history of a folder's runs as their journals keep it: which run an undo takes back, and
// which undo a redo takes back in turn.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "series/operations.h"
#include "series/run_journal.h"

// The operations of the journals that undo, redo and the repairs tell apart.
inline const QString UndoOperation = QStringLiteral("undo");
inline const QString RedoOperation = QStringLiteral("redo");
inline const QString ThumbsOperation = QString::fromLatin1(OperationAt(opThumbs)->journalName);
inline const QString DeleteOperation = QStringLiteral("delete");

// The journals kept for the folder at `folderPath` (the same folder, not only the same path),
// oldest first.
std::vector<JournalRecord> JournalsOf(const QString& journalFolder, const QString& folderPath);

// For each of `all` (oldest first), whether a later undo took it back and was not itself
// taken back.
std::vector<bool> TakenBack(const std::vector<JournalRecord>& all);

// For each journal, whether an undo that is not itself taken back has taken it over: an
// unfinished run whose undo was cut short is asked about through that undo alone.
std::vector<bool> TakenOver(const std::vector<JournalRecord>& all);

// What «Отменить последнее действие» takes back now: the newest finished run on the folder
// that is neither undone nor itself an undo. Nothing when there is none.
std::optional<JournalRecord> NextToUndo(const QString& journalFolder, const QString& folderPath);

// The undo that a redo takes back: the newest undo on the folder that is not undone, when no
// run of its own came after it.
std::optional<JournalRecord> NextToRedo(const QString& journalFolder, const QString& folderPath);

// The path of a journal of `journalFolder`.
QString JournalPath(const QString& journalFolder, const QString& fileName);
QString JournalPath(const QString& journalFolder, const JournalRecord& record);

// `record` read whole, when only its header was.
std::optional<JournalRecord> Whole(const QString& journalFolder, const JournalRecord& record);
