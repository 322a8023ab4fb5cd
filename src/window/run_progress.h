// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a long run, shown in a modal dialog that appears only when the run is long
// enough to need it. The thumbnail phase can be stopped with its «Отмена» button; the
// renumbering cannot, since a series renumbered halfway is worse off than one left alone or
// finished.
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

    // `fileName` is shown under the count when not empty.
    void update(const QString& phase, int done, int total, const QString& fileName = QString());
    // Lets the window repaint (and the dialog's button answer) while the run waits.
    void keepResponsive();
    // Whether the user pressed «Отмена» during this run.
    bool cancelRequested() const { return cancelRequested_; }
    // The run is over: the dialog goes.
    void finish();

    // Whether the dialog is up, and the highest total it has shown (for tests).
    bool dialogShown() const { return dialog_ != nullptr; }
    int shownTotal() const { return shownTotal_; }
    QProgressDialog* dialog() const { return dialog_.get(); }

  private:
    QPointer<QWidget> window_;
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer sinceStart_;
    int shownTotal_ = 0;
    bool cancelRequested_ = false;
    bool cancelButtonShown_ = false;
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

// Whether the phase may be stopped by the user.
bool PhaseCanBeCancelled(const QString& phase);

// The text of the dialog for one step: the phase and the count, then the file on a line of
// its own when there is one.
QString ProgressText(const QString& phase, int done, int total,
                     const QString& fileName = QString());
