// SPDX-License-Identifier: GPL-3.0-or-later
// One run of an operation on the working folder, and the delete button's step.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "series/operations.h"
#include "series/program_state.h"
#include "series/run_inputs.h"

class ChangeObserver;
class Desktop;
class FileList;
class FolderChanges;
class FolderIndex;
class RunRecord;
struct RunPlan;
struct RunTally;
struct RenamePlan;

// What a run shows in the window while it goes.
class RunView {
  public:
    virtual ~RunView() = default;
    // The new-prefix box's text (the window raises its change event).
    virtual void setNewText(const QString& text) = 0;
    // The new-prefix box and its label become visible.
    virtual void showCheckResult() = 0;
    virtual void widthMin(int width) = 0;
    // A long run's progress: `done` of `total` steps of the phase named by `phase`, and the
    // file the phase is at (empty when the phase names none).
    virtual void progress(const QString& phase, int done, int total, const QString& fileName) = 0;
    void progress(const QString& phase, int done, int total) {
        progress(phase, done, total, QString());
    }
    // Called now and then while a phase waits for work done off this thread.
    virtual void idle() {}
    // Polled during the thumbnail phase: true stops it once the pictures in flight are done,
    // keeping every thumbnail written.
    virtual bool cancelRequested() { return false; }
    // A picture of the series got no thumbnail because it could not be read, and why.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    virtual void pictureSkipped(const QString& fileName, const QString& reason) {}
#pragma GCC diagnostic pop
};

// A view that shows nothing: for a run with no window, such as a repair's or a benchmark's.
class QuietView : public RunView {
  public:
    void setNewText(const QString&) override {}
    void showCheckResult() override {}
    void widthMin(int) override {}
    void progress(const QString&, int, int, const QString&) override {}
};

// The folder list's mask of the listing step of the delete-thumbnails and delete-group
// operations (empty for any other).
QString DeletionListMask(int index, const RunInputs& in);

// The pattern the delete button hands to the desktop's file manager for the delete-thumbnails
// and delete-group operations (empty for any other).
QString DeletionSource(int index, const QString& folderPath, const RunInputs& in);

// Why the deletion must not be sent, for the user; empty when it may. A pattern is only sent
// when it is aimed at an existing folder named in full and cannot leave it.
QString DeletionRefusal(int index, const QString& folderPath, const RunInputs& in);

// Why operation `index` must not run with these names, for the user; empty when it may.
// A separator in a name part would carry files out of the folder.
QString NameRefusal(int index, const RunInputs& in);

class SeriesEngine {
  public:
    SeriesEngine(ProgramState& state, FileList& list, Desktop& desktop)
        : state_(state), list_(list), desktop_(desktop) {}

    // Sees every change of every later run (none when null).
    void setObserver(ChangeObserver* observer) { observer_ = observer; }

    // Runs the operation at `index` of the selector (-1 or any index the table lacks runs
    // nothing between the common start and end). Errors (ConversionError and the imaging
    // errors) propagate.
    void run(int index, const RunInputs& in, RunView& view);

    // The red delete button, with `index` the operation selected at the click.
    void deleteListed(int index, const RunInputs& in, RunView& view);

    // Where runs keep their journals; empty (the default) keeps none.
    void setJournalFolder(const QString& folder) { journalFolder_ = folder; }
    QString journalFolder() const { return journalFolder_; }

    // What the last rename, reserve, order or make-thumbnails run did.
    const RunTally& lastRun() const;

    // What operation `index` (rename, reserve, order or make-thumbnails) would do if run now,
    // worked out without changing anything; empty for the others.
    RunPlan plan(int index, const RunInputs& in);

    // The thumbnail pass of a make-thumbnails run over folder: a thumbnail for every
    // number of the "*.jpg" listing, each one told to `record` when given. With the run's
    // `changes`, it writes no thumbnail once that folder is gone.
    void thumbnailPass(const RunInputs& in, RunView& view, RunRecord* record,
                       FolderChanges* changes = nullptr);

    // What a repair needs to run a make-thumbnails run's thumbnail pass again.
    static QMap<QString, QString> ThumbnailParams(const RunInputs& in);
    // Raises the conversion error that the quality text of `in` would end the thumbnail pass
    // with at its first thumbnail: a run checks it before it changes anything, since by then
    // the pass may have moved an older file at that thumbnail's name to the trash.
    static void CheckThumbnailQuality(const RunInputs& in);
    static RunInputs InputsFromParams(const QString& folder, const QMap<QString, QString>& params);

  private:
    // Runs `work` with every rename and thumbnail recorded, in the journal too when one is kept.
    // `index` is the run's reading of its folder, which the run's changes keep true; the
    // caller holds the folder's lock from that reading on.
    // The plan is worked out once: for the journal, and for `work`, which carries it out,
    // when the operation's run goes by its plan (a renumbering); `work` gets an empty plan
    // otherwise, when no journal is kept.
    void recorded(const MenuOperation& operation, FolderIndex& index,
                  const std::function<RunPlan()>& plan, const QMap<QString, QString>& params,
                  const std::function<void(FolderChanges&, const RunPlan&)>& work);
    void carryOut(const MenuOperation& operation, FolderIndex& index, const RenamePlan& requests);
    void check(const RunInputs& in, RunView& view, const FolderIndex& runIndex);
    // The renumbering's plan on the run's index, over the pictures the folder list shows.
    RunPlan planRenumbering(FolderIndex& index, const RunInputs& in);
    // Sends the renames of `plan`, picture by picture, then writes the thumbnails.
    void renumberWithThumbnails(const RunInputs& in, RunView& view, FolderChanges& changes,
                                const RunPlan& plan);

    ProgramState& state_;
    FileList& list_;
    Desktop& desktop_;
    ChangeObserver* observer_ = nullptr;
    QString journalFolder_;
    std::shared_ptr<RunTally> lastRun_;
    RunRecord* record_ = nullptr;  // the run being recorded
};
