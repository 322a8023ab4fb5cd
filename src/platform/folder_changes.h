// SPDX-License-Identifier: GPL-3.0-or-later
// Every change the program makes to a folder goes through here: a rename that never
// replaces anything, the deletion of a list the user confirmed, and an entry brought back
// from the trash. A run opens a handle of its folder once and works relative to it, so it
// never strays into another folder, and each change returns a result the caller reads:
// what came of it, and where it put the entry.
#pragma once

#include <sys/stat.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/folder_calls.h"
#include "platform/folder_index.h"
#include "platform/path_watch.h"
#include "platform/trash.h"

// One rename inside the run's folder: both are plain names of that folder.
struct RenameRequest {
    QString source;
    QString target;
    bool operator==(const RenameRequest&) const = default;
};

enum class ChangeOutcome {
    done,
    unchanged,     // a rename to the very same name: nothing to do
    noTargetName,  // a rename without a new name
    targetTaken,   // another entry bears the new name, ignoring case
    failed,        // refused (the system, or a name that is no plain name); the message says why
    folderGone,    // the run's folder was removed or moved away: nothing more is done
    diskFailed,    // the disk itself failed (full, broken, gone, read-only, or it lost the
                   // file): nothing more is done
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::done;
    QString message;  // for the user; empty when nothing needs saying
    // Where the change put the entry (a full path): a rename, under its new name or, when
    // the disk failed half-way, under the temporary name it was left at; a removal into the
    // trash, in the trash; an entry brought back, in the folder. Empty where nothing moved.
    QString placedAt = {};

    bool succeeded() const {
        return outcome == ChangeOutcome::done || outcome == ChangeOutcome::unchanged;
    }
    // Whether the run must stop here: nothing more it asks of this folder can be done.
    bool stopsRun() const {
        return outcome == ChangeOutcome::folderGone || outcome == ChangeOutcome::diskFailed;
    }
};

// A step of one rename that leaves the folder, for a moment, in a state of its own: told to
// the observer before it is taken, so that a repair after a crash finds it and can bring the
// folder back to the state before the rename.
struct RenameStep {
    enum class Kind {
        throughTemporary,  // source -> temporary -> target, where the disk ignores case
        link,              // target linked to the source, then the source's name removed
        claim,             // target made as an empty placeholder, then the source renamed over it
    };
    Kind kind = Kind::link;
    QString source, target;
    QString temporary;  // throughTemporary only
    bool operator==(const RenameStep&) const = default;
};

// Sees every change a run plans and makes, in order (the run's journal listens here).
class ChangeObserver {
  public:
    virtual ~ChangeObserver() = default;
    virtual void planned(const std::vector<RenameRequest>& requests) = 0;
    virtual void renamed(const RenameRequest& request, const ChangeResult& result) = 0;
    virtual void deleted(const DeletionItem& item, DeletionMode mode,
                         const ChangeResult& result) = 0;
    // A step the rename under way is about to take; the record must be kept before it returns.
    virtual void aboutTo(const RenameStep& step) { (void)step; }
    // The item is about to go to the trash at `placedAt` (before its record is made there),
    // when the caller of the removal did not take that news itself.
    virtual void trashing(const DeletionItem& item, const QByteArray& placedAt) {
        (void)item;
        (void)placedAt;
    }
};

class FolderChanges {
  public:
    // Opens `folder` (a trailing separator is allowed) for one run. `calls` answers in the
    // kernel's place, for tests; it must outlive the run. With `index` (the run's own reading
    // of the folder) the folder is not read again, and the index is kept true.
    explicit FolderChanges(const QString& folder, ChangeObserver* observer = nullptr,
                           FolderCalls* calls = nullptr, FolderIndex* index = nullptr);
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    // The folder as given, ending in the separator.
    const QString& folder() const { return folder_; }
    // The handle of the folder the run opened, for files a run writes there itself; -1 when
    // it could not be opened.
    int handle() const { return fd_; }

    // False once the folder is no longer the one the run opened (removed, renamed or
    // swapped for another); the first request that finds this says so, later ones are
    // refused silently.
    bool stillThere();
    // The same for a check made once a picture: looked at only where the folder's watch
    // heard of a change, or enough requests went by since the last look.
    bool stillThereAsHeard();

    // The folder's names as this run knows them: read when it was opened, kept true by
    // every change made through it since.
    FolderIndex& index() { return index_; }

    // Tells the observer what the caller is about to ask for.
    void plan(const std::vector<RenameRequest>& requests);

    // Renames one entry, refusing when another entry of the folder already bears the new name
    // ignoring case (the source itself may take a new spelling of its name). Tried in order,
    // as far as the file system offers them: the kernel's no-replace rename; a link under the
    // new name, then the old name removed; a fresh look at the new name right before a plain
    // rename over a placeholder that claims the new name. Where the disk ignores case, a new
    // spelling of the same name goes through a temporary name of the run's own (such disks
    // take a rename onto the same name in other letters as a rename onto itself, or worse).
    // None of them replaces a file that bore the new name before the rename began.
    ChangeResult rename(const RenameRequest& request);

    // Brings the folder back to where it stood before `step`, a step of a rename cut short by
    // a crash: a file under its temporary name gets its old name back, a second name of one
    // file is removed, a placeholder left empty goes. Nothing is changed where the folder is
    // not as the step would have left it.
    ChangeResult settle(const RenameStep& step);

    // The entries of the folder that match `namePattern` (files and sub-folders, never
    // hidden ones), sorted ignoring case. False when the folder cannot be read; `message`
    // then says why.
    bool listMatching(const QString& namePattern, std::vector<DeletionItem>& items,
                      QString& message);

    // Removes one entry: a folder with everything in it, a link as a link. Into the trash
    // the item goes whole, or not at all; `intent` hears where before the trash is touched.
    ChangeResult remove(const DeletionItem& item, DeletionMode mode,
                        const TrashIntent& intent = {});

    // Brings the trash's entry `entry` (checked with InTrashOf) back into the folder as
    // `name`, a plain name of it, never over another entry, and drops its trash record.
    ChangeResult bringBack(const QString& entry, const QString& name);

    // What a request gets once the folder is gone: the message says so the first time only.
    ChangeResult gone();

  private:
    struct Move;
    // The ways of renaming without replacing, in the order they are tried.
    enum class Way { noReplaceFlag, link, checkedRename };

    ChangeResult checkedRename(const RenameRequest& request);
    ChangeResult renameWithoutReplacing(Move& move);
    ChangeResult renameThroughTemporary(Move& move);
    ChangeResult linkThenUnlink(Move& move, bool& unsupported);
    ChangeResult renameOverClaim(Move& move);
    ChangeResult targetExists(Move& move);
    ChangeResult renamedNow(Move& move, Way way);
    ChangeResult refuseTaken(const Move& move, const QString& holder);
    ChangeResult fail(const Move& move, int error);
    // After a rename that failed: a source the disk lost on the way stops the run.
    ChangeResult failAfterTrying(Move& move, int error);
    ChangeResult diskFailed(int error, const QString& detail);
    // The error showing that the folder's disk itself failed or went away; 0 when it did not.
    int diskError();
    void tell(const RenameStep& step);
    QString spellingOnDisk(const QString& name);
    bool isSourceItself(const Move& move, const struct stat& targetStat);
    // The cheap half of stillThere(): the folder's path still leads to the folder opened.
    bool pathStillThere();
    // Whether the path must be looked up again before the next rename: its watch heard of
    // a change, or enough renames went by since the last look.
    bool pathMayHaveMoved();
    // The source's status, looked at once when a way needs it; the failure when it is gone.
    std::optional<ChangeResult> lookAtSource(Move& move);
    ChangeResult sourceFailed(const Move& move, int error);
    // Whether a call's failure `error` came of the folder itself being gone.
    bool goneAfter(int error);

    QString folder_;
    QByteArray folderPath_;  // the folder's path as the system takes it
    FolderCalls* calls_;
    Way way_ = Way::noReplaceFlag;  // the first way worth trying on this folder's disk
    int fd_ = -1;
    FolderIndex ownIndex_;  // when no index is handed in
    FolderIndex& index_;
    int indexError_ = 0;  // why the folder could not be read, 0 when it was
    bool goneTold_ = false;
    bool gone_ = false;
    int temporaries_ = 0;  // temporary names handed out
    int lastError_ = 0;    // the error of the last failure told
    unsigned long long device_ = 0, inode_ = 0;
    // A change that no watch hears of (one made on a network disk by another machine) is
    // seen by a look at the path every so many renames.
    static constexpr int RenamesBetweenLooks = 64;
    std::unique_ptr<PathWatch> watch_;
    int renamesUnlooked_ = RenamesBetweenLooks - 1;  // the first rename looks
    ChangeObserver* observer_;
};

// Whether entries of `folder` can go to the desktop's trash (a trash of that disk can be
// reached or made); when not, `why` says what stood in the way.
bool TrashAvailableFor(const QString& folder, QString* why = nullptr);

// The deletion of everything in the folder that matches `pattern` (a full path ending in a
// name pattern): shows the whole list and asks once, then removes each entry. Where the
// trash was wanted but the disk offers none, the user is told why and the files are kept
// unless the user chooses deletion for good for this deletion. Every failure is told; the
// rest goes on. True when everything asked for was done.
bool DeleteMatching(FolderChanges& changes, const QString& pattern, Desktop& desktop,
                    DeletionMode mode);
