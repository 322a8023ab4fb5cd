// The desktop's dialogs over Qt Widgets: the open-file dialog, the shell's confirmation and
// messages, and the application's error box.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/desktop.h"

// "label|pattern|..." as the file dialog's name filters: "All (*)", "jpg (*.jpg)"...
// A pattern "*.*" takes every file, also one without a dot, as the folder list does.
QStringList QtNameFilters(const QString& filter);

// "1 объект", "3 объекта", "5 объектов", "21 объект"...
QString RussianObjectCount(int count);

// The question asked once before a deletion: whether the entries go to the trash or for
// good and how many, the folder, then every entry (folders marked); `details` lists every
// entry with its full path.
struct DeletionQuestion {
    QString text;
    QString details;
};
DeletionQuestion DeletionQuestionFor(const QString& pattern, const std::vector<DeletionItem>& items,
                                     DeletionMode mode);

class QtDesktop : public Desktop {
  public:
    // The window that owns the dialogs; they are modal to it.
    void setWindow(QWidget* window) { window_ = window; }

    std::optional<OpenFileResult> openFile(const OpenFileRequest& request) override;
    bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                         DeletionMode mode) override;
    void shellMessage(const QString& text) override;
    void showError(const QString& message) override;

    // The run's report, the plan before a run and the start-up question (run_dialogs).
    void showReport(const ReportText& report) override;
    bool confirmPlan(const ReportText& plan) override;
    RecoveryChoice askRecovery(const QString& question) override;

  private:
    QPointer<QWidget> window_;
};
