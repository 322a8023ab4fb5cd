// SPDX-License-Identifier: GPL-3.0-or-later
// What a run will do, worked out on a picture of the folder held in memory before anything
// changes: every rename with its outcome foreseen, and the thumbnails to be written. The same
// plan is what the run's journal records first and what the user may look at before the run.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/folder_index.h"
#include "series/rename_plan.h"
#include "series/run_journal.h"

// The entries of one folder by name, as a rename that never replaces sees them.
class FolderModel {
  public:
    struct Entry {
        QString name;
        std::uint64_t inode = 0;  // 0 where the disk keys files by size
        std::int64_t mtime = 0;
        std::int64_t size = -1;  // where the disk keys files by size
        FileKey key() const { return {inode, mtime, size}; }
        bool listed = false;  // a plain, visible file: what the folder list shows
    };

    // Reads every entry of `folder` (ending in the separator).
    explicit FolderModel(const QString& folder);

    QString folder() const { return folder_; }
    // The entry of exactly this name, or nullptr.
    const Entry* find(const QString& name) const;
    // The one entry equal to `name` ignoring case (the exact one first), or nullptr.
    const Entry* findIgnoringCase(const QString& name) const;

    // Renames as the file service would, never replacing; empty when the rename was made
    // (or names the file as it is), otherwise why it is refused. Full paths.
    QString rename(const QString& source, const QString& target);
    void remove(const QString& name);

    // Plain visible files matching the wildcard pattern, sorted as the folder list sorts.
    QStringList listed(const QString& pattern) const;

  private:
    QString folder_;
    QHash<QString, Entry> byName_;
    QMultiHash<QString, QString> byFolded_;
};

struct PlannedRename {
    RenameRequest request;
    FileKey file;     // the file the request moves, all zero when there is none
    QString refusal;  // empty when the rename will be made
};

struct RunPlan {
    std::vector<PlannedRename> renames;
    QStringList thumbnails;  // names of the thumbnails the run will write
    std::exception_ptr stoppedBy;
};

// The plan of a rename, reserve or order run from the requests its planner gave.
RunPlan PlanOfRequests(const QString& folder, const RenamePlan& requests);

// The renaming pass of a make-thumbnails run over `folder`: each picture of the "*.jpg"
// listing, by position, with its companion files, to Ed_change + its number.
RunPlan PlanRenumbering(const QString& folder, const RunInputs& in);

// Adds to `plan` (of PlanRenumbering) the thumbnails the run's second pass will write.
// A limit that is no integer, or an unusable label, ends the plan as it ends the run.
void PlanThumbnails(RunPlan& plan, const QString& folder, const RunInputs& in);

// Width and height from a JPEG file's frame header; {0, 0} when it cannot be read or the
// picture is of a kind the codec gives no thumbnail of (not 8-bit, neither gray nor colour).
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize ReadPictureSize(const QString& path);
