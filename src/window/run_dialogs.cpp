#include "window/run_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString ReportClipboardText(const ReportText& report) {
    return report.summary + QStringLiteral("\n\n") + report.lines.join(u'\n') + u'\n';
}

ReportDialog::ReportDialog(const ReportText& report, Kind kind, QWidget* parent)
    : QDialog(parent), report_(report) {
    setWindowTitle(report.title);
    setObjectName(kind == Kind::plan ? QStringLiteral("PlanDialog")
                                     : QStringLiteral("ReportDialog"));
    auto* layout = new QVBoxLayout(this);
    summary = new QLabel(report.summary, this);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary);
    list = new QPlainTextEdit(this);
    list->setObjectName(QStringLiteral("list"));
    list->setReadOnly(true);
    list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(report.lines.join(u'\n'));
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    layout->addLayout(buttons);
    if (kind == Kind::plan) {
        runButton = new QPushButton(QStringLiteral("Выполнить"), this);
        cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
        buttons->addWidget(runButton);
        buttons->addWidget(cancelButton);
        connect(runButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
        cancelButton->setDefault(true);
    } else {
        copyButton = new QPushButton(QStringLiteral("Копировать"), this);
        closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
        buttons->addWidget(copyButton);
        buttons->addWidget(closeButton);
        connect(copyButton, &QPushButton::clicked, this,
                [this] { QApplication::clipboard()->setText(ReportClipboardText(report_)); });
        connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
        closeButton->setDefault(true);
    }
    resize(560, 380);
}

std::unique_ptr<QMessageBox> RecoveryBox(const QString& question, QWidget* parent) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Question, QCoreApplication::applicationName(),
                                      question, QMessageBox::NoButton, parent);
    QPushButton* finish = box->addButton(QStringLiteral("Завершить"), QMessageBox::AcceptRole);
    finish->setObjectName(QStringLiteral("finish"));
    box->addButton(QStringLiteral("Отменить сделанное"), QMessageBox::DestructiveRole)
        ->setObjectName(QStringLiteral("undo"));
    QPushButton* leave =
        box->addButton(QStringLiteral("Оставить как есть"), QMessageBox::RejectRole);
    leave->setObjectName(QStringLiteral("leave"));
    box->setDefaultButton(leave);
    box->setEscapeButton(leave);
    return box;
}

RecoveryChoice RecoveryChoiceOf(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return RecoveryChoice::leave;
    if (clicked->objectName() == QLatin1String("finish")) return RecoveryChoice::finish;
    if (clicked->objectName() == QLatin1String("undo")) return RecoveryChoice::undo;
    return RecoveryChoice::leave;
}
