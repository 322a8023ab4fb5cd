// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs of the safety net: the plan before a run and the question about a run that
// was cut short. A run's report goes to the report dialog as ReportClipboardText.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/desktop.h"
#include "window/report_dialog.h"

class QLabel;
class QMessageBox;

class QPushButton;

// A report as one text: the summary, an empty line, the list.
QString ReportClipboardText(const ReportText& report);

// The plan: its summary, every planned request as read-only selectable text, and
// «Выполнить» with «Отмена».
class PlanDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PlanDialog(const ReportText& plan, QWidget* parent = nullptr);

    QLabel* summary;
    FittedText* list;
    QPushButton* runButton;
    QPushButton* cancelButton;
};

// The start-up question with its three buttons «Завершить», «Отменить сделанное» and
// «Оставить как есть», or the words `answers` gives in their place.
std::unique_ptr<QMessageBox> RecoveryBox(const QString& question, const RecoveryAnswers& answers,
                                         QWidget* parent);
std::unique_ptr<QMessageBox> RecoveryBox(const QString& question, QWidget* parent);
// The choice of the button that closed the box.
RecoveryChoice RecoveryChoiceOf(const QMessageBox& box);
