// SPDX-License-Identifier: GPL-3.0-or-later
// What one run does, step by step: the counts its report shows, and the journal lines that
// let it be undone or, when it was cut short, finished.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/folder_changes.h"
#include "series/run_journal.h"
#include "series/run_plan.h"

struct RunTally {
    int renamed = 0;
    int refused = 0;
    int thumbnails = 0;
    std::vector<RenameRequest> asked;  // every rename asked for, in order
    std::vector<bool> made;            // whether each was made
    QString journalFile;               // empty when the run kept no journal
};

// A name as the journal keeps it: plain within the run's folder, a full path elsewhere.
QString JournalName(const QString& folder, const QString& path);
QString PathOfJournalName(const QString& folder, const QString& name);

// The plan's renames as a journal records them. With `index`, the run's reading of the folder
// before the plan, a disk keyed by content has the content read only of files whose size
// another entry of the folder shares; without it, of every file.
std::vector<JournalRename> JournalPlan(const QString& folder, const RunPlan& plan,
                                       const FolderIndex* index = nullptr);

// What the time of the file at `renamed`, planned as `planned` (a key by content) and renamed
// since, tells of its disk: another time than it had, the disk stamps renamed files with the
// time of the rename; the same, it keeps their times, unless the file was written too recently
// to tell (a disk that keeps times to two seconds stamps a file renamed within them with the
// time it had), or it is not there to look at.
enum class RenamedTime { stamped, kept, unknown };
RenamedTime TimeAfterRename(const FileKey& planned, const QString& renamed);

// Listens to the run's folder changes (passing each on to `next`, when given) and is told of
// the thumbnails the run writes.
class RunRecord : public ChangeObserver {
  public:
    // `journal` may be null: the run is counted all the same.
    RunRecord(QString folder, const RunPlan& plan, std::unique_ptr<RunJournal> journal,
              ChangeObserver* next = nullptr);
    // Goes on with a run whose journal was reopened: planned renames from `first` on.
    // `timesKnown`: the journal already says whether the disk stamps renamed files.
    RunRecord(QString folder, const std::vector<JournalRename>& planned, std::size_t first,
              std::unique_ptr<RunJournal> journal, bool timesKnown = false);

    void planned(const std::vector<RenameRequest>& requests) override;
    void renamed(const RenameRequest& request, const ChangeResult& result) override;
    void deleted(const DeletionItem& item, DeletionMode mode, const ChangeResult& result) override;
    void aboutTo(const RenameStep& step) override;
    void trashing(const DeletionItem& item, const QByteArray& placedAt) override;
    // The run is a deletion: each entry it moves to the trash is journalled, before and after.
    void journalDeletions() { deletions_ = true; }
    // A rename that was not asked of the folder (refused before it), as the run counts it.
    void renameAsked(const RenameRequest& request, bool made);
    // A thumbnail is about to be written where no file is.
    void thumbnailComing(const QString& path);
    // What the journal was told so far is on the disk.
    void journalOnDisk();
    // The thumbnail at `path`, of status `st`, is on the disk.
    void thumbnailWritten(const QString& path, bool replaced, const struct stat& st);
    // The thumbnail for `path`, open as `fd` and of status `st`, is about to take its name.
    void thumbnailPlacing(const QString& path, int fd, const struct stat& st);
    // The thumbnail pass counts `pictures`; a finishing run goes on with the count its journal
    // gives (-1 when the pass had not begun), since the older files the run moved to the
    // trash were counted among them.
    void passBegins(int pictures);
    int passPictures() const { return passPictures_; }
    // A finishing run goes on with the thumbnails its journal says it wrote or began: those
    // are its own to write again.
    void ownThumbnails(const JournalRecord& record);
    // Before a thumbnail is written at `path`, where a file is: a file of the run's own is
    // written over; any other goes to the trash through `changes`, and the journal says
    // where, so that undo gives it back. False, with `why` for the user, when it cannot.
    bool makeRoomForThumbnail(FolderChanges& changes, const QString& path, QString& why);
    // The run came to its end, normally or through an error that ended it.
    void end();

    const RunTally& tally() const { return tally_; }
    // The tally handed over at the run's end, the record's own left empty.
    RunTally takeTally() { return std::exchange(tally_, RunTally()); }
    RunJournal* journal() const { return journal_.get(); }

  private:
    // After the run's first rename of a file keyed by content: whether the disk gave the file
    // the time of the rename, which the journal must then say before the rename's own line.
    void lookForStamps(const FileKey& planned, const QString& target);

    QString folder_;
    std::vector<RenameRequest> planned_;
    std::vector<FileKey> plannedKeys_;
    std::size_t next_ = 0;
    std::unique_ptr<RunJournal> journal_;
    bool stampsSeen_ = false;  // told by a look already, or known
    std::optional<FileKeying> keying_;
    ChangeObserver* next_observer_ = nullptr;
    RunTally tally_;
    QStringList ownThumbnails_;
    QStringList ownReplaced_;
    int passPictures_ = -1;
    bool deletions_ = false;
};
