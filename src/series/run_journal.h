// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of one run: the renames it planned and those it has done, the thumbnails it
// wrote, in a small text file under the user's state folder. It is what undo, redo and the
// repair of a run cut short read back.
//
// Format (one record per line, fields split by one blank; names are the file's bytes with
// every byte outside "!".."~" and "%" itself written as %XX): the line "tolvek_jpg journal 1",
// then lines of the kinds JournalLineKinds lists below, each opening with its keyword.
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/file_key.h"
#include "platform/folder_changes.h"
#include "platform/folder_index.h"

// A folder by path and by the file system's identity of it, so that a journal is never
// applied to another folder that took the path since.
struct FolderId {
    QString path;  // ending in the separator
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t generation = 0;           // tells a new folder from an old one of the same inode
    FileKeying keying = FileKeying::inode;  // how the journal knows the folder's files
    // Where files are not keyed by inode: the disk's lasting name (empty when not known).
    QByteArray disk{};
    // The disk stamps a renamed file with the time of the rename.
    bool timesStamped = false;
    // The disk was seen to keep a renamed file's time (neither: not known yet).
    bool timesKept = false;

    bool byInode() const { return keying == FileKeying::inode; }
    // Whether the identities can be of one folder. By device, inode and generation where the
    // disk keeps its numbers; elsewhere, where the kernel numbers the folder anew whenever it
    // forgets it and every mount has another device, by path and the disk's lasting name (the
    // device for journals that do not know it), to be confirmed by the files the journal
    // expects there (SameFolderByFiles).
    bool operator==(const FolderId& other) const {
        if (byInode() || other.byInode())
            return byInode() == other.byInode() && device == other.device && inode == other.inode &&
                   generation == other.generation;
        if (path != other.path) return false;
        if (!disk.isEmpty() && !other.disk.isEmpty()) return disk == other.disk;
        return device == other.device;
    }
};

// The identity of the folder at `path` as it stands now; nothing when it cannot be read.
std::optional<FolderId> IdentifyFolder(const QString& path);

// The text of a name as the folder holds it in bytes: the twin of NativePath, which gives
// the bytes that the journal keeps.
QString NameOfNativeBytes(const QByteArray& bytes);

// A name's bytes in the journal's escaped form, and back (nothing when the text is malformed).
QByteArray EscapeBytes(const QByteArray& bytes);
std::optional<QByteArray> UnescapeBytes(const QByteArray& text);

// Whether `name` is a plain name of a folder's entry: not empty, no separator, not "." or
// "..". Every name read back from a journal must be one.
bool IsNameInFolder(const QString& name);

struct JournalRename {
    std::uint64_t inode = 0;  // the file the rename moves, as it was when planned
    QString source;           // plain names within the folder
    QString target;
    std::int64_t mtime = 0;
    std::int64_t size = -1;  // in place of the inode where the disk keys files by content
    std::uint64_t hash = 0;  // with it; 0 when not read
    FileKey key() const { return {inode, mtime, size, hash}; }
    bool operator==(const JournalRename&) const = default;
};

// A thumbnail a journal line names, with the key of the file written there where the line
// gives one (unknown otherwise).
struct JournalThumbnail {
    QString name;
    FileKey key{};
    bool operator==(const JournalThumbnail&) const = default;
};

// A file of the run's folder on its way into the trash or out of it: its name in the folder
// and its path among the trash's files.
struct JournalTrashEntry {
    QString name;
    QString entry;
    bool operator==(const JournalTrashEntry&) const = default;
};

// The names that lines of one kind give, and whether they give `name`.
template <class Line>
QStringList NamesOf(const std::vector<Line>& lines) {
    QStringList names;
    names.reserve(qsizetype(lines.size()));
    for (const Line& line : lines) names.append(line.name);
    return names;
}
template <class Line>
bool Names(const std::vector<Line>& lines, const QString& name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&name](const Line& line) { return line.name == name; });
}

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
    // The lines of the kinds that JournalLineKinds keeps in lists, in the order written.
    QStringList coming;
    std::vector<JournalThumbnail> thumbnails;
    std::vector<JournalThumbnail> replaced;
    std::vector<JournalTrashEntry> displaced;
    std::vector<JournalTrashEntry> trashed;
    std::vector<JournalTrashEntry> trashing;
    std::vector<JournalTrashEntry> restoring;
    std::vector<JournalThumbnail> writing;
    // The steps of the rename under way when the journal ends (those after its last line of
    // an outcome), in order: where a crash may have left a file between two names.
    std::vector<RenameStep> openSteps;
    int passPictures = -1;  // how many pictures the thumbnail pass counted (-1: not begun)
    bool started = false;
    bool ended = false;
    bool left = false;
    // False when only the header and the last lines were read (JournalPart::Outline): the
    // lists above are empty, and a repair or an undo reads the journal again whole.
    bool whole = true;

    // The planned renames not yet tried, counted from 0: those after the last one with an
    // outcome.
    int firstUntried() const;
    // Whether the file keyed `now` is the one the journal keeps as `kept`, as its disk tells.
    bool sameFile(const FileKey& kept, const FileKey& now) const {
        return SameFile(kept, now, !folder.timesStamped);
    }
    bool unfinished() const { return started && !ended && !left; }
};

// The kinds of journal line, in the order of JournalLineKinds.
enum class JournalLine {
    operation,
    folder,
    stamped,
    kept,
    undoes,
    param,
    plan,
    start,
    done,
    refused,
    extra,
    via,
    linking,
    claiming,
    making,
    thumb,
    replaced,
    displaced,
    trashed,
    trashing,
    restoring,
    writing,
    pass,
    end,
    left,
};

// One kind of journal line: its keyword (spelt here alone, for the writer and the reader
// alike), where in the journal it stands, and for a kind the record keeps in a list, which
// list (one of three, by the fields its lines hold).
struct JournalLineKind {
    enum class Place { header, plan, run, either };
    JournalLine line;
    const char* keyword;
    Place place;
    QStringList JournalRecord::*names = nullptr;  // <name>
    // <name> [<inode> <mtime>], the key required where `keyed`
    std::vector<JournalThumbnail> JournalRecord::*thumbnails = nullptr;
    bool keyed = false;
    std::vector<JournalTrashEntry> JournalRecord::*inTrash = nullptr;  // <name> <path in trash>
};

using JournalPlace = JournalLineKind::Place;

// Every kind of line a journal holds, after its first.
inline constexpr JournalLineKind JournalLineKinds[] = {
    // operation <rename|reserve|order|thumbs|undo|redo|finish|delete>
    {JournalLine::operation, "operation", JournalPlace::header},
    // folder <path> device <n> inode <n> generation <n> [keys content <disk>]
    // ("keys content": the folder's disk hands out inode numbers afresh, so every <inode>
    // field below holds <size>:<hash> instead, the file's size in bytes and the 16 hex digits
    // of its content hash, or <size> alone where it could not be read; <disk> the disk's
    // lasting name, "-" when unknown. Older journals say "keys size", with <size> alone)
    {JournalLine::folder, "folder", JournalPlace::header},
    // The disk stamps a renamed file with the time of the rename: times tell nothing.
    {JournalLine::stamped, "stamped", JournalPlace::either},
    // The disk keeps a renamed file's time (a run without either line had no look that told).
    {JournalLine::kept, "kept", JournalPlace::either},
    // undoes <journal file name> (undo and redo only)
    {JournalLine::undoes, "undoes", JournalPlace::header},
    // param <key> <value>: what a repair needs to finish the run
    {JournalLine::param, "param", JournalPlace::header},
    // plan <inode> <mtime> <old name> <new name>: one per planned rename, in order; the file
    // by inode and modification time in ns
    {JournalLine::plan, "plan", JournalPlace::plan},
    // The plan is complete and on disk.
    {JournalLine::start, "start", JournalPlace::run},
    // done <k>: planned rename k, counted from 1, was made
    {JournalLine::done, "done", JournalPlace::run},
    // refused <k>: planned rename k was refused or failed
    {JournalLine::refused, "refused", JournalPlace::run},
    // extra <inode> <mtime> <old> <new>: a rename made that the plan did not foresee
    {JournalLine::extra, "extra", JournalPlace::run},
    // via <old> <temporary> <new>: a rename about to go through a temporary name
    {JournalLine::via, "via", JournalPlace::run},
    // linking <old> <new>: a rename about to link the new name, then remove the old one
    {JournalLine::linking, "linking", JournalPlace::run},
    // claiming <old> <new>: a rename about to make the new name as an empty placeholder,
    // then rename over it
    {JournalLine::claiming, "claiming", JournalPlace::run},
    // making <name>: a thumbnail about to be written where none is
    {JournalLine::making, "making", JournalPlace::run, &JournalRecord::coming},
    // thumb <name> [<inode> <mtime>]: a thumbnail the run wrote where none was
    {JournalLine::thumb, "thumb", JournalPlace::run, nullptr, &JournalRecord::thumbnails},
    // replaced <name> [<inode> <mtime>]: a thumbnail the run wrote over an older one
    {JournalLine::replaced, "replaced", JournalPlace::run, nullptr, &JournalRecord::replaced},
    // displaced <name> <path in the trash>: an older file the run moved to the trash before
    // writing a thumbnail at its name
    {JournalLine::displaced, "displaced", JournalPlace::run, nullptr, nullptr, false,
     &JournalRecord::displaced},
    // trashed <name> <path in the trash>: a thumbnail an undo moved to the trash
    {JournalLine::trashed, "trashed", JournalPlace::run, nullptr, nullptr, false,
     &JournalRecord::trashed},
    // trashing <name> <path in the trash>: a file about to go to the trash there: the record
    // there is made after this line, the move follows, then "displaced" or "trashed"
    {JournalLine::trashing, "trashing", JournalPlace::run, nullptr, nullptr, false,
     &JournalRecord::trashing},
    // restoring <name> <path in the trash>: a file about to come back from the trash;
    // "thumb" follows once it is back
    {JournalLine::restoring, "restoring", JournalPlace::run, nullptr, nullptr, false,
     &JournalRecord::restoring},
    // writing <name> <inode> <mtime>: a thumbnail on the disk about to take <name>: the file
    // there with this key is the run's
    {JournalLine::writing, "writing", JournalPlace::run, nullptr, &JournalRecord::writing, true},
    // pass <n>: the thumbnail pass counts n pictures
    {JournalLine::pass, "pass", JournalPlace::run},
    // The run came to its end.
    {JournalLine::end, "end", JournalPlace::run},
    // The user chose to leave an unfinished run.
    {JournalLine::left, "left", JournalPlace::run},
};

constexpr const JournalLineKind& KindOf(JournalLine line) { return JournalLineKinds[int(line)]; }

// The folder that holds the journals: $XDG_STATE_HOME/tolvek_jpg/, else
// ~/.local/state/tolvek_jpg/ (ending in the separator).
QString DefaultJournalFolder();

// The largest journal read back. A real one takes about 60 bytes for each planned rename
// and as much again for each thumbnail; this leaves room for runs of several hundred
// thousand files, or 100,000 files with names several times the usual length, while a
// damaged or hostile file cannot cost more than this much memory at a start.
inline constexpr qint64 MaxJournalBytes = qint64(64) << 20;

// How much of a journal is read: all of it, or only its header and its last lines, which say
// whether its run began, ended or was left (what the start-up and the search for the run to
// undo need of every journal).
enum class JournalPart { Whole, Outline };

// Reads one journal file; nothing when it is not a journal of this format, not a plain file
// (a link, a pipe, a device), larger than MaxJournalBytes, or holds a name that is not a
// plain name of the run's folder.
std::optional<JournalRecord> ReadJournal(const QString& path,
                                         JournalPart part = JournalPart::Whole);

// What a journal says its run did, counted in one pass through the file without keeping its
// lines: what the question about a run cut short tells, and whether an ended run changed
// anything at all.
struct JournalCounts {
    qsizetype planned = 0;
    qsizetype renamed = 0;     // planned renames made
    qsizetype thumbnails = 0;  // names thumbnails were written at
    bool changed = false;      // any rename made or thumbnail written
    qsizetype untried = 0;     // the first planned rename after the last with an outcome
};
std::optional<JournalCounts> CountJournal(const QString& path);

// The journal's header and `count` of its planned renames from the `first` on (counted from
// 0), without the rest: the record's plan holds just those, and no outcome. For a look at the
// renames after the last outcome, in a journal too large to read whole at start-up.
std::optional<JournalRecord> ReadPlanWindow(const QString& path, std::size_t first,
                                            std::size_t count);

// Why the journals of `journalFolder` cannot be read or written (a link in its place, a
// folder that cannot be listed); empty when they can, or when there is no folder yet.
QString JournalFolderProblem(const QString& journalFolder);

// Every journal of `journalFolder`, oldest first; none when the folder is a link.
std::vector<JournalRecord> ReadJournals(const QString& journalFolder,
                                        JournalPart part = JournalPart::Whole);

// Writes one run's journal. Creating it writes the header and the whole plan and syncs the
// file to disk before the caller changes anything; lines of progress are written at once (a
// killed process loses none of them) and synced to disk in batches, and at the end. Where
// files are keyed by inode, the lines of planned renames made are the exception: they wait
// in memory, up to DoneBatch of them, until any other line comes, since the disk tells which
// of them a killed run made (a repair looks: see DoneBatch); and the line of a rename made by
// a link or over a claim goes with the next line, in one write.
class RunJournal {
  public:
    // Progress lines are synced when this many are waiting, but no sooner after the last sync
    // than twenty times as long as it took (at least a quarter second): a disk that is slow
    // to sync then costs the run a few per cent, not a wait at every batch.
    static constexpr int SyncEvery = 512;
    // How many journals the folder keeps; older ones go when a new one is made.
    static constexpr int KeptJournals = 20;
    // The most lines of planned renames made that wait to be written together. A kill loses
    // at most those, all of renames made one after the other without steps: a repair finds
    // them made among the first DoneBatch planned renames after the journal's last outcome.
    static constexpr int DoneBatch = 256;

    // Raises FileError when the journal cannot be made.
    RunJournal(const QString& journalFolder, const QString& operation, const FolderId& folder,
               const std::vector<JournalRename>& planned, const QMap<QString, QString>& params = {},
               const QString& undoes = {});
    // Goes on writing an existing journal (a repair finishing or ending its run); `batched`:
    // its lines of renames made may wait, as the folder's files are keyed by inode.
    explicit RunJournal(const QString& path, bool batched = false);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    QString fileName() const { return fileName_; }
    QString path() const { return folder_ + fileName_; }

    // Planned rename `index` (from 0) was made or refused.
    void done(int index);
    void refused(int index);
    void extra(const JournalRename& rename);
    // A step of the rename under way, before it is taken.
    void step(const RenameStep& step);
    // A line of a kind the record keeps in a list, with what it holds. A name is taken only
    // as a string itself: a brace list with a name in it is a thumbnail or a trash entry, and
    // one that could be either does not compile.
    template <typename Name>
    requires std::same_as<Name, QString>
    void write(JournalLine line, const Name& name) { writeName(line, name); }
    void write(JournalLine line, const JournalThumbnail& thumbnail);
    void write(JournalLine line, const JournalTrashEntry& entry);
    // The disk was seen to stamp a renamed file with the time of the rename, or to keep it.
    void timesStamped();
    void timesKept();
    void pass(int pictures);
    // The run came to its end (also after an error that ended it early).
    void end();
    // Every line so far on the disk now, not at the next of the journal's own syncs.
    void sync() { syncNow(); }

  protected:
    void writeLine(const QByteArray& line, bool sync = false);
    void writeName(JournalLine line, const QString& name);
    void syncNow();
    // The lines waiting, written now (raises FileError when they cannot be).
    void flush();
    bool syncDue() const;
    FileError WriteError(int error) const;

  private:
    QString folder_;
    QString fileName_;
    int fd_ = -1;
    int unsynced_ = 0;
    QElapsedTimer sinceSync_;
    qint64 syncGapMs_ = 0;
    bool headerWritten_ = false;  // from here on a failed write leaves the folder part done
    bool batched_ = false;        // lines of renames made may wait in `waiting_`
    bool stepsOpen_ = false;      // the rename under way said its steps
    bool linkOrClaim_ = false;  // its last step was a link or a claim: its line goes with the next
    QByteArray waiting_;
    int waitingLines_ = 0;
};

// Whether a running program is writing this journal now (its run is in progress, not cut
// short).
bool JournalInUse(const QString& path);

// Appends a line to an existing journal (the user left the run as it is).
void MarkJournalLeft(const QString& path);

// Removes the oldest journals of the folder beyond `keep`, but none that a run is writing.
void PruneJournals(const QString& journalFolder, int keep);
