// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/run_dialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/report_dialog.h"

// Turns a report into one plain text, lays out the plan dialog, and builds and reads the recovery
// question. The plan dialog answers by accepting or rejecting. The recovery box answers through
// object names: RecoveryBox names its buttons and RecoveryChoiceOf compares the clicked button's
// name with the same strings, so the two must change together. In both dialogs the default button
// is the one that starts nothing.
QString ReportClipboardText(const ReportText& report) {
    // The summary, an empty line and the list; a part with nothing in it is left out.
    QStringList parts;
    if (!report.summary.isEmpty()) parts << report.summary;
    if (!report.lines.isEmpty()) parts << report.lines.join(u'\n');
    // Joining only the parts present leaves no stray blank line: summary "A" with lines "b" and
    // "c" gives "A", an empty line, "b", "c" and a final newline. With both parts empty, only that
    // newline remains.
    return parts.join(QStringLiteral("\n\n")) + u'\n';
}

PlanDialog::PlanDialog(const ReportText& plan, QWidget* parent) : QDialog(parent) {
    setWindowTitle(plan.title);
    setObjectName(QStringLiteral("PlanDialog"));
    TakeWindowFont(this, parent);
    auto* layout = new QVBoxLayout(this);
    summary = new QLabel(plan.summary, this);
    summary->setObjectName(QStringLiteral("PlanSummary"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary);
    list = new FittedText(plan.lines.join(u'\n'), this);
    list->setObjectName(QStringLiteral("PlanText"));
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    layout->addLayout(buttons);
    runButton = new QPushButton(QCoreApplication::translate("RunDialogs", "Выполнить"), this);
    cancelButton = new QPushButton(QCoreApplication::translate("RunDialogs", "Отмена"), this);
    buttons->addWidget(runButton);
    buttons->addWidget(cancelButton);
    connect(runButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Enter alone does not start the run.
    cancelButton->setDefault(true);
    // Reads the layout's size hint, so it comes after every widget is in place.
    FitToContents(this);
}

std::unique_ptr<QMessageBox> RecoveryBox(const QString& question, QWidget* parent) {
    return RecoveryBox(question, {}, parent);
}

std::unique_ptr<QMessageBox> RecoveryBox(const QString& question, const RecoveryAnswers& answers,
                                         QWidget* parent) {
    // Each answer falls back on its own: an empty one takes the usual word, the others keep
    // theirs.
    const auto word = [](const QString& given, const QString& usual) {
        return given.isEmpty() ? usual : given;
    };
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Question, QCoreApplication::applicationName(),
                                      question, QMessageBox::NoButton, parent);
    TakeWindowFont(box.get(), parent);
    QPushButton* finish =
        box->addButton(word(answers.finish, QCoreApplication::translate("RunDialogs", "Завершить")),
                       QMessageBox::AcceptRole);
    // The name identifies the button later; its caption varies with the language and with
    // `answers`.
    finish->setObjectName(QStringLiteral("finish"));
    box->addButton(
           word(answers.undo, QCoreApplication::translate("RunDialogs", "Отменить сделанное")),
           QMessageBox::DestructiveRole)
        ->setObjectName(QStringLiteral("undo"));
    QPushButton* leave = box->addButton(
        word(answers.leave, QCoreApplication::translate("RunDialogs", "Оставить как есть")),
        QMessageBox::RejectRole);
    leave->setObjectName(QStringLiteral("leave"));
    box->setDefaultButton(leave);
    // Escape and the window's close button count as a click on this button, so dismissing the
    // question changes nothing.
    box->setEscapeButton(leave);
    return box;
}

RecoveryChoice RecoveryChoiceOf(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    // A box closed by code, without a click, also means leave.
    if (!clicked) return RecoveryChoice::leave;
    if (clicked->objectName() == QLatin1String("finish")) return RecoveryChoice::finish;
    if (clicked->objectName() == QLatin1String("undo")) return RecoveryChoice::undo;
    return RecoveryChoice::leave;
}
