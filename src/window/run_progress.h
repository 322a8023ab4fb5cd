// The progress of a long run, shown in a modal dialog that appears only when the run is long
// enough to need it. It has no cancel button: a renumbering stopped halfway leaves the series
// in a worse state than waiting for its end.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

class RunProgress {
  public:
    // More steps than this, or a run lasting longer than the delay, brings up the dialog.
    static constexpr int StepsShownAtOnce = 5;
    static constexpr int DelayMs = 500;

    explicit RunProgress(QWidget* window);
    ~RunProgress();

    void update(const QString& phase, int done, int total);
    // The run is over: the dialog goes.
    void finish();

    // Whether the dialog is up, and the highest total it has shown (for tests).
    bool dialogShown() const { return dialog_ != nullptr; }
    int shownTotal() const { return shownTotal_; }

  private:
    QPointer<QWidget> window_;
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer sinceStart_;
    int shownTotal_ = 0;
};

// Closes the dialog when a run ends, also when an error ends it.
class RunProgressScope {
  public:
    explicit RunProgressScope(RunProgress& progress) : progress_(progress) {}
    ~RunProgressScope() { progress_.finish(); }
    RunProgressScope(const RunProgressScope&) = delete;
    RunProgressScope& operator=(const RunProgressScope&) = delete;

  private:
    RunProgress& progress_;
};

// The text of the dialog for one step.
QString ProgressText(const QString& phase, int done, int total);
