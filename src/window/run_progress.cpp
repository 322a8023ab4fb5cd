#include "window/run_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <algorithm>

namespace {

// Neither Escape nor the close button stops a run.
class UncancellableProgress : public QProgressDialog {
  public:
    explicit UncancellableProgress(QWidget* parent) : QProgressDialog(parent) {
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

QString ProgressText(const QString& phase, int done, int total) {
    QString title = phase;
    if (phase == QLatin1String("renumber"))
        title = QStringLiteral("Перенумерация файлов");
    else if (phase == QLatin1String("thumbnails"))
        title = QStringLiteral("Создание миниатюр");
    const QString count = QStringLiteral("%1 из %2").arg(done).arg(total);
    return title.isEmpty() ? count : title + QStringLiteral(": ") + count;
}

RunProgress::RunProgress(QWidget* window) : window_(window) {}

RunProgress::~RunProgress() = default;

void RunProgress::update(const QString& phase, int done, int total) {
    if (!dialog_) {
        if (!sinceStart_.isValid()) sinceStart_.start();
        if (total <= StepsShownAtOnce && sinceStart_.elapsed() < DelayMs) return;
        dialog_ = std::make_unique<UncancellableProgress>(window_);
    }
    shownTotal_ = std::max(shownTotal_, total);
    dialog_->setMaximum(std::max(total, 1));
    dialog_->setLabelText(ProgressText(phase, done, total));
    dialog_->setValue(std::clamp(done, 0, std::max(total, 1)));
    if (!dialog_->isVisible()) dialog_->show();
    // Only painting and window events: a click cannot start a handler in the middle of a run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RunProgress::finish() {
    dialog_.reset();
    sinceStart_.invalidate();
}
