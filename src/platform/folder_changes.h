// SPDX-License-Identifier: GPL-3.0-or-later
// Every change the program makes to a folder goes through here: a rename that never
// replaces anything, and the deletion of a list the user confirmed. A run opens a handle
// of its folder once and works relative to it, so it never strays into another folder,
// and each change returns a result the caller reads.
#pragma once

#include <sys/stat.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/folder_calls.h"
#include "platform/folder_index.h"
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
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::done;
    QString message;        // for the user; empty when nothing needs saying
    QString placedAt = {};  // where a removal into the trash put the entry

    bool succeeded() const {
        return outcome == ChangeOutcome::done || outcome == ChangeOutcome::unchanged;
    }
};

// Sees every change a run plans and makes, in order (the run's journal listens here).
class ChangeObserver {
  public:
    virtual ~ChangeObserver() = default;
    virtual void planned(const std::vector<RenameRequest>& requests) = 0;
    virtual void renamed(const RenameRequest& request, const ChangeResult& result) = 0;
    virtual void deleted(const DeletionItem& item, DeletionMode mode,
                         const ChangeResult& result) = 0;
    // The item is about to go to the trash at `placedAt` (before its record is made there),
    // when the caller of the removal did not take that news itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    virtual void trashing(const DeletionItem& item, const QByteArray& placedAt) {}
#pragma GCC diagnostic pop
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

    // False once the folder is no longer the one the run opened (removed, renamed or
    // swapped for another); the first request that finds this says so, later ones are
    // refused silently.
    bool stillThere();

    // The folder's names as this run knows them: read when it was opened, kept true by
    // every change made through it since.
    FolderIndex& index() { return index_; }

    // Tells the observer what the caller is about to ask for.
    void plan(const std::vector<RenameRequest>& requests);

    // Renames one entry, refusing when another entry of the folder already bears the new name
    // ignoring case (the source itself may take a new spelling of its name). Tried in order,
    // as far as the file system offers them: the kernel's no-replace rename; a link under the
    // new name, then the old name removed; a fresh look at the new name right before a plain
    // rename. The first two cannot replace anything whatever happens behind the run's back.
    ChangeResult rename(const RenameRequest& request);

    // The entries of the folder that match `namePattern` (files and sub-folders, never
    // hidden ones), sorted ignoring case. False when the folder cannot be read; `message`
    // then says why.
    bool listMatching(const QString& namePattern, std::vector<DeletionItem>& items,
                      QString& message);

    // Removes one entry: a folder with everything in it, a link as a link. Into the trash
    // the item goes whole, or not at all; `intent` hears where before the trash is touched.
    ChangeResult remove(const DeletionItem& item, DeletionMode mode,
                        const TrashIntent& intent = {});

    // What a request gets once the folder is gone: the message says so the first time only.
    ChangeResult gone();

  private:
    struct Move;
    // The ways of renaming without replacing, in the order they are tried.
    enum class Way { noReplaceFlag, link, checkedRename };

    ChangeResult checkedRename(const RenameRequest& request);
    ChangeResult renameWithoutReplacing(Move& move);
    ChangeResult linkThenUnlink(Move& move, bool& unsupported);
    ChangeResult renameAfterFreshLook(Move& move);
    ChangeResult targetExists(Move& move);
    ChangeResult renamedNow(Move& move, Way way);
    ChangeResult refuseTaken(const Move& move, const QString& holder);
    ChangeResult fail(const Move& move, int error);
    QString spellingOnDisk(const QString& name);
    bool isSourceItself(const Move& move, const struct stat& targetStat);
    // The cheap half of stillThere(): the folder's path still leads to the folder opened.
    bool pathStillThere();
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
    unsigned long long device_ = 0, inode_ = 0;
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
