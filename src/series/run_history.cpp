// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_history.h"

#include <QHash>

#include "platform/paths.h"

QString JournalPath(const QString& journalFolder, const QString& fileName) {
    return IncludeTrailingPathDelimiter(journalFolder) + fileName;
}

QString JournalPath(const QString& journalFolder, const JournalRecord& record) {
    return JournalPath(journalFolder, record.fileName);
}

std::optional<JournalRecord> Whole(const QString& journalFolder, const JournalRecord& record) {
    if (record.whole) return record;
    return ReadJournal(JournalPath(journalFolder, record));
}

namespace {

// A run that found nothing to do is no step of its own for undo or redo.
bool ChangedNothing(const JournalRecord& record) {
    return record.made.empty() && record.thumbnails.empty() && record.replaced.empty();
}

// Whether an ended run changed nothing, told from its journal without reading it into memory.
bool ChangedNothing(const QString& journalFolder, const JournalRecord& record) {
    if (record.whole) return ChangedNothing(record);
    const std::optional<JournalCounts> counts = CountJournal(JournalPath(journalFolder, record));
    return !counts || !counts->changed;
}

}  // namespace

std::vector<JournalRecord> JournalsOf(const QString& journalFolder, const QString& folderPath) {
    std::vector<JournalRecord> records;
    const std::optional<FolderId> folder = IdentifyFolder(folderPath);
    if (!folder) return records;
    for (JournalRecord& record : ReadJournals(journalFolder, JournalPart::Outline))
        if (record.folder == *folder) records.push_back(std::move(record));
    return records;
}

std::vector<bool> TakenBack(const std::vector<JournalRecord>& all) {
    QHash<QString, std::size_t> at;
    for (std::size_t i = 0; i < all.size(); ++i) at.insert(all[i].fileName, i);
    std::vector<bool> undone(all.size(), false);
    // Newest first: whether a journal is taken back is known once every later one is, and an
    // undo only ever takes back an older journal. One that names itself or a later one (a
    // loop no run writes) takes nothing back.
    for (std::size_t j = all.size(); j-- > 0;) {
        const JournalRecord& undo = all[j];
        if (!undo.ended || undone[j] || undo.undoes.isEmpty()) continue;
        const auto it = at.constFind(undo.undoes);
        if (it != at.constEnd() && *it < j) undone[*it] = true;
    }
    return undone;
}

std::vector<bool> TakenOver(const std::vector<JournalRecord>& all) {
    const std::vector<bool> undone = TakenBack(all);
    QHash<QString, std::size_t> at;
    for (std::size_t i = 0; i < all.size(); ++i) at.insert(all[i].fileName, i);
    std::vector<bool> over(all.size(), false);
    for (std::size_t j = 0; j < all.size(); ++j) {
        const JournalRecord& undo = all[j];
        if (undo.undoes.isEmpty() || !undo.started || undone[j]) continue;
        const auto it = at.constFind(undo.undoes);
        if (it != at.constEnd() && *it < j && all[*it].folder == undo.folder) over[*it] = true;
    }
    return over;
}

std::optional<JournalRecord> NextToUndo(const QString& journalFolder, const QString& folderPath) {
    const std::vector<JournalRecord> all = JournalsOf(journalFolder, folderPath);
    const std::vector<bool> undone = TakenBack(all);
    for (std::size_t i = all.size(); i-- > 0;) {
        const JournalRecord& record = all[i];
        if (!record.ended || record.operation == UndoOperation || undone[i] ||
            ChangedNothing(journalFolder, record))
            continue;
        const std::optional<JournalRecord> whole = Whole(journalFolder, record);
        if (whole && !ChangedNothing(*whole)) return whole;
    }
    return std::nullopt;
}

std::optional<JournalRecord> NextToRedo(const QString& journalFolder, const QString& folderPath) {
    const std::vector<JournalRecord> all = JournalsOf(journalFolder, folderPath);
    const std::vector<bool> undone = TakenBack(all);
    for (std::size_t i = all.size(); i-- > 0;) {
        const JournalRecord& record = all[i];
        if (!record.ended || undone[i] || record.operation == RedoOperation ||
            ChangedNothing(journalFolder, record))
            continue;
        const std::optional<JournalRecord> whole = Whole(journalFolder, record);
        if (!whole || ChangedNothing(*whole)) continue;
        if (record.operation == UndoOperation) return whole;
        return std::nullopt;  // a run of its own came after the undos
    }
    return std::nullopt;
}
