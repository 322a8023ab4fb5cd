// What one run does, step by step: the counts its report shows, and the journal lines that
// let it be undone or, when it was cut short, finished.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "series/rename_plan.h"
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

// The plan's renames as a journal records them.
std::vector<JournalRename> JournalPlan(const QString& folder, const RunPlan& plan);

class RunRecord : public RunRecorder {
  public:
    // `journal` may be null: the run is counted all the same.
    RunRecord(QString folder, const RunPlan& plan, std::unique_ptr<RunJournal> journal);
    // Goes on with a run whose journal was reopened: planned renames from `next` on.
    RunRecord(QString folder, const std::vector<JournalRename>& planned, std::size_t next,
              std::unique_ptr<RunJournal> journal);

    void renameAsked(const RenameRequest& request, bool made) override;
    void thumbnailComing(const QString& path) override;
    void thumbnailWritten(const QString& path, bool replaced) override;
    // The run came to its end, normally or through an error that ended it.
    void end();

    const RunTally& tally() const { return tally_; }
    RunJournal* journal() const { return journal_.get(); }

  private:
    QString folder_;
    std::vector<RenameRequest> planned_;
    std::size_t next_ = 0;
    std::unique_ptr<RunJournal> journal_;
    RunTally tally_;
};
