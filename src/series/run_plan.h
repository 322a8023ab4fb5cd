// SPDX-License-Identifier: GPL-3.0-or-later
// What a run will do, worked out on a picture of the folder held in memory before anything
// changes: every rename with its outcome foreseen, and the thumbnails to be written. The same
// plan is what the run's journal records first and what the user may look at before the run.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/folder_index.h"
#include "series/rename_plan.h"
#include "series/run_journal.h"

// The run's index of its folder as the planners see it: renames are tried on it as a rename
// that never replaces would make them, the folder itself left as it is. A model made on the
// run's index takes every change back when it ends, so the index is shared, never copied.
class FolderModel {
  public:
    using Entry = FolderEntry;

    // Reads every entry of `folder` (ending in the separator), with its file key.
    explicit FolderModel(const QString& folder);
    // The folder as `index` (of `folder`, ending in the separator) holds it.
    FolderModel(const QString& folder, FolderIndex& index);
    ~FolderModel();
    FolderModel(const FolderModel&) = delete;
    FolderModel& operator=(const FolderModel&) = delete;

    QString folder() const { return folder_; }
    // The entry of exactly this name, or nullptr.
    const Entry* find(const QString& name) const { return index_.find(name); }
    // The one entry equal to `name` ignoring case (the exact one first), or nullptr.
    const Entry* findIgnoringCase(const QString& name) const {
        return index_.findIgnoringCase(name);
    }

    // Renames as the run's folder changes would, never replacing; empty when the rename was made
    // (or names the file as it is), otherwise why it is refused. Full paths.
    QString rename(const QString& source, const QString& target);
    void remove(const QString& name);

    // Plain visible files matching the wildcard pattern, sorted as the folder list sorts.
    QStringList listed(const QString& pattern) const { return index_.listed(pattern); }
    // The model's index, for the listings and companion lookups the run itself makes.
    FolderIndex& index() { return index_; }

  private:
    // One change tried on the index: the entry it took away and the name it added (each
    // empty when none).
    struct Change {
        Entry removed;
        QString added;
    };
    QString folder_;
    std::unique_ptr<FolderIndex> own_;  // when the model read the folder itself
    FolderIndex& index_;
    std::vector<Change> changes_;  // to take back, when the index is not the model's own
};

struct PlannedRename {
    RenameRequest request;
    FileKey file;     // the file the request moves, all zero when there is none
    QString refusal;  // empty when the rename will be made
};

// One picture of a renumbering's plan: its renames follow the previous picture's in the
// plan's renames and end before renames[end].
struct PlannedPicture {
    QString name;  // the picture's name when its turn comes
    std::size_t end = 0;
};

struct RunPlan {
    std::vector<PlannedRename> renames;
    std::vector<PlannedPicture> pictures;  // a renumbering's, in the order it takes them
    QStringList thumbnails;                // names of the thumbnails the run will write
    std::exception_ptr stoppedBy;
};

// Each planner works on `index`, the run's reading of `folder` (ending in the separator)
// with the file keys, as it stands before the run, and leaves it so.

// The plan of a rename, reserve or order run from the requests its planner gave.
RunPlan PlanOfRequests(const QString& folder, FolderIndex& index, const RenamePlan& requests);

// The renaming pass of a make-thumbnails run over `folder`: each picture of the "*.jpg"
// listing, by position, with its companion files, to prefix + its number. The listing is
// read again after each picture's renames, so renamed pictures take their sorted places
// before the next position is read. With `shown` (a folder list of another folder) the
// pictures are its entries in place of the listing; with `count` at least 0, no more than
// that many positions are read.
RunPlan PlanRenumbering(const QString& folder, FolderIndex& index, const RunInputs& in,
                        const QStringList* shown = nullptr, int count = -1);

// The name the thumbnail of number `number` is written under, within the folder.
QString ThumbnailName(const RunInputs& in, int number);
// Whether the thumbnail label can name thumbnails: without one a thumbnail would be the
// picture itself, and a separator in it points at another file.
bool UsableThumbnailLabel(const RunInputs& in);

// Adds to `plan` (of PlanRenumbering) the thumbnails the run's second pass will write.
// A limit that is no integer, or an unusable label, ends the plan as it ends the run.
void PlanThumbnails(RunPlan& plan, const QString& folder, FolderIndex& index, const RunInputs& in);

// Width and height from a JPEG file's frame header; {0, 0} when it cannot be read or the
// picture is of a kind the codec gives no thumbnail of (not 8-bit, neither gray nor colour).
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize ReadPictureSize(const QString& path);
