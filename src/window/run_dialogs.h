// The dialogs of the safety net: a run's report (copyable), the plan before a run, and the
// question about a run that was cut short.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/desktop.h"

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

// The text the copy button puts on the clipboard: the summary, an empty line, the list.
QString ReportClipboardText(const ReportText& report);

class ReportDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Kind { report, plan };
    ReportDialog(const ReportText& report, Kind kind, QWidget* parent = nullptr);

    QLabel* summary;
    QPlainTextEdit* list;                 // read-only, selectable
    QPushButton* copyButton = nullptr;    // report: «Копировать»
    QPushButton* closeButton = nullptr;   // report: «Закрыть»
    QPushButton* runButton = nullptr;     // plan: «Выполнить»
    QPushButton* cancelButton = nullptr;  // plan: «Отмена»

  private:
    ReportText report_;
};

// The start-up question with its three buttons «Завершить», «Отменить сделанное» and
// «Оставить как есть».
std::unique_ptr<QMessageBox> RecoveryBox(const QString& question, QWidget* parent);
// The choice of the button that closed the box.
RecoveryChoice RecoveryChoiceOf(const QMessageBox& box);
