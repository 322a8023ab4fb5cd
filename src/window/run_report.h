// SPDX-License-Identifier: GPL-3.0-or-later
// One report after a run instead of one box per message, and the plan shown before a run:
// what the engine tells the desktop during a run is gathered here and shown once at its end.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "series/told_messages.h"

struct RunPlan;
struct RunTally;
struct RepairOutcome;

// A picture that got no thumbnail, and why.
struct SkippedPicture {
    QString fileName;
    QString reason;
};

// Stands between the engine and the desktop: questions and the error box go through at once;
// while a run is gathering, the messages of the folder's changes are kept for the run's report.
class GatheringDesktop : public Desktop {
  public:
    explicit GatheringDesktop(Desktop& shown) : shown_(shown) {}

    void startGathering() {
        gathering_ = true;
        messages_.clear();
    }
    // The messages gathered since the start; gathering ends.
    ToldMessages stopGathering() {
        gathering_ = false;
        return std::exchange(messages_, {});
    }

    std::optional<OpenFileResult> openFile(const OpenFileRequest& request) override {
        return shown_.openFile(request);
    }
    bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                         DeletionMode mode) override {
        return shown_.confirmDeletion(pattern, items, mode);
    }
    void shellMessage(const QString& text) override {
        if (gathering_)
            messages_.append(text);
        else
            shown_.shellMessage(text);
    }
    void showError(const QString& message) override { shown_.showError(message); }
    void showReport(const ReportText& report) override { shown_.showReport(report); }
    bool confirmPlan(const ReportText& plan) override { return shown_.confirmPlan(plan); }
    RecoveryChoice askRecovery(const QString& question, const RecoveryAnswers& answers) override {
        return shown_.askRecovery(question, answers);
    }

  private:
    Desktop& shown_;
    bool gathering_ = false;
    ToldMessages messages_;
};

// The report of a run; nothing when there is nothing to report (no message, no skipped
// picture). `tally` is the run's own count when it made renames or thumbnails; `stoppedBy`
// the message of the error that ended it early.
std::optional<ReportText> RunReport(const RunTally* tally, const ToldMessages& messages,
                                    const std::vector<SkippedPicture>& skipped,
                                    const QString& stoppedBy);

// A run's report in one line, for a notification: its summary, else the counts of the run,
// else a plain "done".
QString RunSummaryLine(const RunTally* tally, const std::optional<ReportText>& report);

// Every planned rename as old → new (refusals marked with their reason), then the
// thumbnails to be written.
ReportText PlanReport(const RunPlan& plan, const QString& folder);

// What an undo, a redo or a repair did.
ReportText RepairReport(const QString& title, const RepairOutcome& outcome);
