// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/run_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <algorithm>

namespace {

// Neither Escape nor the close button stops a run: only the cancel button, where the phase
// has one, asks for it.
class RunDialog : public QProgressDialog {
  public:
    explicit RunDialog(QWidget* parent) : QProgressDialog(parent) {
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        setCancelButton(nullptr);
        setWindowModality(Qt::ApplicationModal);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
        setWindowTitle(QCoreApplication::applicationName());
    }

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

bool PhaseCanBeCancelled(const QString& phase) { return phase == QLatin1String("thumbnails"); }

QString ProgressText(const QString& phase, int done, int total, const QString& fileName) {
    QString title = phase;
    if (phase == QLatin1String("renumber"))
        title = QCoreApplication::translate("RunProgress", "Перенумерация файлов");
    else if (phase == QLatin1String("thumbnails"))
        title = QCoreApplication::translate("RunProgress", "Создание миниатюр");
    const QString count =
        QCoreApplication::translate("RunProgress", "%1 из %2").arg(done).arg(total);
    QString text = title.isEmpty() ? count : title + QStringLiteral(": ") + count;
    if (!fileName.isEmpty()) text += u'\n' + fileName;
    return text;
}

RunProgress::RunProgress(QWidget* window) : window_(window) {}

RunProgress::~RunProgress() = default;

void RunProgress::update(const QString& phase, int done, int total, const QString& fileName) {
    if (!dialog_) {
        if (!sinceStart_.isValid()) sinceStart_.start();
        if (total <= StepsShownAtOnce && sinceStart_.elapsed() < DelayMs) return;
        dialog_ = std::make_unique<RunDialog>(window_);
        QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] {
            cancelRequested_ = true;
            // Pressed once is enough; the pictures in flight are still being finished.
            dialog_->setCancelButtonText(QString());
        });
    }
    const bool cancellable = PhaseCanBeCancelled(phase) && !cancelRequested_;
    if (cancellable && !cancelButtonShown_)
        dialog_->setCancelButtonText(QCoreApplication::translate("RunProgress", "Отмена"));
    if (!cancellable && cancelButtonShown_) dialog_->setCancelButtonText(QString());
    cancelButtonShown_ = cancellable;
    shownTotal_ = std::max(shownTotal_, total);
    dialog_->setMaximum(std::max(total, 1));
    dialog_->setLabelText(ProgressText(phase, done, total, fileName));
    dialog_->setValue(std::clamp(done, 0, std::max(total, 1)));
    if (!dialog_->isVisible()) dialog_->show();
    keepResponsive();
}

void RunProgress::keepResponsive() {
    // Once the modal dialog is up, it alone takes clicks and keys (its cancel button); before
    // that, a click cannot start a handler in the middle of a run.
    const bool dialogUp = dialog_ && dialog_->isVisible();
    QCoreApplication::processEvents(dialogUp ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
}

void RunProgress::finish() {
    dialog_.reset();
    sinceStart_.invalidate();
    cancelRequested_ = false;
    cancelButtonShown_ = false;
}
