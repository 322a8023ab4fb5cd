// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of one run: the renames it planned and those it has done, the thumbnails it
// wrote, in a small text file under the user's state folder. It is what undo, redo and the
// repair of a run cut short read back.
//
// Format (one record per line, fields split by one blank; names are the file's bytes with
// every byte outside "!".."~" and "%" itself written as %XX):
//   tolvek_jpg journal 1
//   operation <rename|reserve|order|thumbs|undo|redo|finish>
//   folder <path> device <n> inode <n> generation <n>
//   undoes <journal file name>                 (undo and redo only)
//   param <key> <value>                        (what a repair needs to finish the run)
//   plan <inode> <mtime> <old name> <new name> (one per planned rename, in order; the file
//                                              by inode and modification time in ns)
//   start                                      (the plan is complete and on disk)
//   done <k>                                   (planned rename k, counted from 1, was made)
//   refused <k>                                (planned rename k was refused or failed)
//   extra <inode> <mtime> <old> <new>          (a rename made that the plan did not foresee)
//   making <name>                              (a thumbnail about to be written where none is)
//   thumb <name>                               (a thumbnail the run wrote where none was)
//   replaced <name>                            (a thumbnail the run wrote over an older one)
//   trashed <name> <path in the trash>         (a thumbnail an undo moved to the trash)
//   end                                        (the run came to its end)
//   left                                       (the user chose to leave an unfinished run)
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/folder_index.h"

// A folder by path and by the file system's identity of it, so that a journal is never
// applied to another folder that took the path since.
struct FolderId {
    QString path;  // ending in the separator
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t generation = 0;  // tells a new folder from an old one of the same inode
    bool operator==(const FolderId& other) const {
        return device == other.device && inode == other.inode && generation == other.generation;
    }
};

// The identity of the folder at `path` as it stands now; nothing when it cannot be read.
std::optional<FolderId> IdentifyFolder(const QString& path);

// The key (FileKey, kept with the folder's index) of the entry at `path` as it stands now.
FileKey FileKeyOf(const QString& path);

// The text of a name as the folder holds it in bytes: the twin of NativePath, which gives
// the bytes that the journal keeps.
QString NameOfNativeBytes(const QByteArray& bytes);

// A name's bytes in the journal's escaped form, and back (nothing when the text is malformed).
QByteArray EscapeBytes(const QByteArray& bytes);
std::optional<QByteArray> UnescapeBytes(const QByteArray& text);

struct JournalRename {
    std::uint64_t inode = 0;  // the file the rename moves, as it was when planned
    QString source;           // plain names within the folder
    QString target;
    std::int64_t mtime = 0;
    FileKey key() const { return {inode, mtime}; }
    bool operator==(const JournalRename&) const = default;
};

// What a journal file holds, read back.
struct JournalRecord {
    enum class Outcome { Pending, Done, Refused };

    QString fileName;  // the journal's own name within the journal folder
    QString operation;
    FolderId folder;
    QString undoes;
    QMap<QString, QString> params;
    std::vector<JournalRename> planned;
    std::vector<Outcome> outcomes;    // one per planned rename
    std::vector<JournalRename> made;  // every rename made, in the order made
    QStringList coming;               // about to be written where no file was
    QStringList thumbnails;           // written where none was
    QStringList replacedThumbnails;   // written over an older file
    QStringList trashed;
    QStringList trashedTo;  // where each of `trashed` went in the trash
    bool started = false;
    bool ended = false;
    bool left = false;

    // The planned renames not yet tried, counted from 0: those after the last one with an
    // outcome.
    int firstUntried() const;
    bool unfinished() const { return started && !ended && !left; }
};

// The folder that holds the journals: $XDG_STATE_HOME/tolvek_jpg/, else
// ~/.local/state/tolvek_jpg/ (ending in the separator).
QString DefaultJournalFolder();

// Reads one journal file; nothing when it is not a journal of this format.
std::optional<JournalRecord> ReadJournal(const QString& path);

// Every journal of `journalFolder`, oldest first.
std::vector<JournalRecord> ReadJournals(const QString& journalFolder);

// Writes one run's journal. Creating it writes the header and the whole plan and syncs the
// file to disk before the caller changes anything; lines of progress are written at once (a
// killed process loses none of them) and synced to disk in batches, and at the end.
class RunJournal {
  public:
    // Progress lines are synced when this many are waiting, but no sooner after the last sync
    // than twenty times as long as it took (at least a quarter second): a disk that is slow
    // to sync then costs the run a few per cent, not a wait at every batch.
    static constexpr int SyncEvery = 512;
    // How many journals the folder keeps; older ones go when a new one is made.
    static constexpr int KeptJournals = 20;

    // Raises FileError when the journal cannot be made.
    RunJournal(const QString& journalFolder, const QString& operation, const FolderId& folder,
               const std::vector<JournalRename>& planned, const QMap<QString, QString>& params = {},
               const QString& undoes = {});
    // Goes on writing an existing journal (a repair finishing or ending its run).
    explicit RunJournal(const QString& path);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    QString fileName() const { return fileName_; }
    QString path() const { return folder_ + fileName_; }

    // Planned rename `index` (from 0) was made or refused.
    void done(int index);
    void refused(int index);
    void extra(const JournalRename& rename);
    void thumbnailComing(const QString& name);
    void thumbnail(const QString& name, bool replaced);
    void trashed(const QString& name, const QString& pathInTrash);
    // The run came to its end (also after an error that ended it early).
    void end();

  protected:
    void writeLine(const QByteArray& line, bool sync = false);
    void syncNow();

  private:
    QString folder_;
    QString fileName_;
    int fd_ = -1;
    int unsynced_ = 0;
    QElapsedTimer sinceSync_;
    qint64 syncGapMs_ = 0;
};

// Whether a running program is writing this journal now (its run is in progress, not cut
// short).
bool JournalInUse(const QString& path);

// Appends a line to an existing journal (the user left the run as it is).
void MarkJournalLeft(const QString& path);

// Removes the oldest journals of the folder beyond `keep`.
void PruneJournals(const QString& journalFolder, int keep);
