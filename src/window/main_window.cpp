// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QUrl>
#include <optional>
#include <utility>

#include "imaging/service_commands.h"
#include "imaging/thumbnail.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "series/operations.h"
#include "series/run_journal.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/run_repair.h"
#include "series/series_audit.h"
#include "series/thumbnail_inputs.h"
#include "window/accessible_form.h"
#include "window/native_title.h"
#include "window/operation_layout.h"
#include "window/readable_colours.h"
#include "window/report_dialog.h"
#include "window/settings_file.h"
#include "window/window_font.h"

namespace {

constexpr int MinimumOuterWidth = 292;

// The folder list and the two controls under it keep their distances from the bottom edge.
constexpr int FileListTop = 27;
constexpr int FileListBottomGap = MainWindow::DesignedClientHeight - (27 + 374);
constexpr int LabDelBottomGap = MainWindow::DesignedClientHeight - 407;
constexpr int ButDelBottomGap = MainWindow::DesignedClientHeight - 410;

// The folder list's entries are 13 pixels high.
class EntryHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

// A label sizes itself to its text from its designed top-left corner.
void fitToText(QLabel* label) { label->resize(label->sizeHint()); }

// The one local file a drop carries, if it carries exactly one and that is a file.
std::optional<QString> droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile()) return std::nullopt;
    const QFileInfo file(urls.constFirst().toLocalFile());
    if (!file.isFile()) return std::nullopt;
    return file.absoluteFilePath();
}

// Told when the folder box still holds its designed text: no file has been chosen yet.
QString chooseFileFirst() {
    return MainWindow::tr("Сначала выберите файл серии: кнопка «...» на странице «Режимы».");
}

// Counts a handler that works on the chosen folder, for as long as it runs.
class BusyScope {
  public:
    explicit BusyScope(int& busy) : busy_(busy) { ++busy_; }
    ~BusyScope() { --busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    int& busy_;
};

}  // namespace

MainWindow::MainWindow(Desktop& desktop, const QString& exeDir, const QString& configDir,
                       QWidget* parent)
    : QWidget(parent),
      desktop_(desktop),
      runDesktop_(desktop),
      configDir_(configDir.isEmpty() ? SettingsStore::defaultConfigDir() : configDir),
      engine_(state_, list_, runDesktop_),
      progress_(this),
      // A configuration folder given in place of the user's own keeps the journals too.
      journalFolder_(configDir.isEmpty()
                         ? DefaultJournalFolder()
                         : IncludeTrailingPathDelimiter(configDir) + QStringLiteral("journal/")) {
    state_.programFolder = exeDir;
    // The substitute of the designed font is chosen by measuring, so it is set before the
    // form's controls take their own sizes and styles from it.
    setFont(ChosenWindowFont());
    setupUi(this);
    prepareControls();
    connectHandlers();
    list_.setOnReread([this] { showFileList(); });
    showFileList();
    guarded([this] { startUp(); });
    engine_.setJournalFolder(journalFolder_);
}

MainWindow::~MainWindow() { list_.setOnReread({}); }

// What the form cannot say: font sizes in pixels, sizes that follow the chosen font, the memos'
// inner margin, the list's entry height, and the window's behaviour.
void MainWindow::prepareControls() {
    // Designer's fonts have sizes in points only; the form gives pixel sizes as the dynamic
    // property fontPixelSize, applied to the font each control has from the form and the window.
    for (QWidget* control : findChildren<QWidget*>()) {
        const QVariant pixels = control->property("fontPixelSize");
        if (!pixels.isValid()) continue;
        QFont font = control->font();
        font.setPixelSize(pixels.toInt());
        control->setFont(font);
    }
    for (QLabel* text : {reserveCountLabel, prefixLabel, newPrefixLabel, step1Label, step2Label,
                         step3Label, qualityLabel, suffixLabel, listTypeLabel})
        fitToText(text);
    // The count's caption ends just before its box, whatever the font makes of its width.
    reserveCountLabel->move(reserveCountEdit->x() - 4 - reserveCountLabel->width(),
                            reserveCountLabel->y());
    // The memos' texts were set for the narrow inner margin of a native multi-line box.
    for (QPlainTextEdit* memo : {guideText, warningText}) memo->document()->setDocumentMargin(2);
    PairFormTextWithBackgrounds(*this);
    MakeFormAccessible(*this);
    fileListBox->setItemDelegate(new EntryHeightDelegate(fileListBox));
    // The selector offers the table's operations, and shows its prompt with none chosen.
    operationBox->addItems(OperationEntries());
    operationBox->setCurrentIndex(-1);
    operationBox->setEditText(tr("Выбери действие"));

    setAcceptDrops(true);
    outsideChange_.setSingleShot(true);
    outsideChange_.setInterval(OutsideChangeDelayMs);
    connect(&folderWatcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { outsideChange_.start(); });
    connect(&outsideChange_, &QTimer::timeout, this, [this] {
        // A run re-reads the list when it ends; one that is working now owns it.
        if (busy_ > 0)
            outsideChange_.start();
        else
            guarded([this] { list_.reread(); });
    });

    const auto shortcut = [this](QKeySequence keys, void (MainWindow::*handler)()) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &MainWindow::undoLastRun);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &MainWindow::redoLastRun);
    prefixEdit->installEventFilter(this);
}

template <class Handler>
void MainWindow::guarded(Handler&& handler) {
    try {
        handler();
    } catch (const AppError& error) {
        desktop_.showError(error.message());
    } catch (const std::exception& error) {
        desktop_.showError(QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::connectHandlers() {
    const auto on = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(operationBox, &QComboBox::currentIndexChanged, &MainWindow::layOutOperation);
    // Typed text names no entry: the selector then has none selected, so that "Выполнить" cannot
    // run an operation the box no longer shows. The typed text stays as the user left it.
    connect(operationBox->lineEdit(), &QLineEdit::textEdited, this, [this] {
        guarded([this] {
            if (operationBox->currentIndex() != -1) {
                QLineEdit* text = operationBox->lineEdit();
                const QString typed = text->text();
                const int cursor = text->cursorPosition();
                const QSignalBlocker quiet(operationBox);
                operationBox->setCurrentIndex(-1);
                text->setText(typed);
                text->setCursorPosition(cursor);
            }
            layOutOperation();
        });
    });
    on(listTypeBox, &QComboBox::editTextChanged, &MainWindow::layOutOperation);
    // A tick changed by the program raises the handler as a click does; an unchanged one does not.
    on(reserveBeforeBox, &QCheckBox::toggled, &MainWindow::reserveBeforeClicked);
    on(reserveAfterBox, &QCheckBox::toggled, &MainWindow::reserveAfterClicked);
    on(thumbnailsBox, &QCheckBox::toggled, &MainWindow::thumbnailsClicked);
    on(newPrefixEdit, &QLineEdit::textChanged, &MainWindow::newPrefixChanged);
    on(runButton, &QPushButton::clicked, &MainWindow::runOperation);
    on(chooseFileButton, &QPushButton::clicked, &MainWindow::chooseReferenceFile);
    on(deleteButton, &QPushButton::clicked, &MainWindow::deleteListedFiles);
    on(resizeButton, &QPushButton::clicked, &MainWindow::resizeReferencePicture);
    on(loadButton, &QPushButton::clicked, &MainWindow::loadReferencePicture);
    on(thumbnailMaskButton, &QPushButton::clicked, &MainWindow::listThumbnailsOnly);
    on(auditButton, &QPushButton::clicked, &MainWindow::auditSeries);
    on(undoButton, &QPushButton::clicked, &MainWindow::undoLastRun);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == prefixEdit && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        guarded([this] { prefixClicked(); });
    return QWidget::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = height();
    fileListBox->setGeometry(289, FileListTop, 266,
                             std::max(0, h - FileListTop - FileListBottomGap));
    deleteLabel->move(284, h - LabDelBottomGap);
    deleteButton->move(486, h - ButDelBottomGap);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) ClearNativeTitle(this);
    // A run cut short is asked about once the window is in view, so the question has a parent.
    if (!recoveryAsked_) {
        recoveryAsked_ = true;
        QTimer::singleShot(0, this, [this] { guarded([this] { recoverUnfinishedRuns(); }); });
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (busy_ == 0 && droppedFile(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<QString> file = busy_ == 0 ? droppedFile(event->mimeData()) : std::nullopt;
    if (!file) return;
    event->acceptProposedAction();
    // As if chosen in the open dialog with the file type "All".
    guarded([this, &file] { takeReferenceFile(*file, 1); });
}

void MainWindow::showFileList() {
    fileListBox->clear();
    for (const QString& entry : list_.entries()) fileListBox->addItem(DisplayName(entry));
    watchListedFolder();
}

void MainWindow::watchListedFolder() {
    // The list follows the folder it shows; a folder name stands for the process's current
    // folder when empty.
    const QString shown = QFileInfo(list_.folder().isEmpty() ? QStringLiteral(".") : list_.folder())
                              .absoluteFilePath();
    const QStringList watched = folderWatcher_.directories();
    if (watched.size() == 1 && watched.constFirst() == shown) return;
    if (!watched.isEmpty()) folderWatcher_.removePaths(watched);
    if (QFileInfo(shown).isDir()) folderWatcher_.addPath(shown);
}

void MainWindow::setWidthLimit(int width) {
    setMaximumWidth(width - FrameWidth);
    resize(width - FrameWidth, height());
}

void MainWindow::startUp() {
    setWidthLimit(MinimumOuterWidth);
    if (state_.programFolder.isEmpty())
        state_.programFolder = QCoreApplication::applicationDirPath();
    state_.programFolder = IncludeTrailingPathDelimiter(state_.programFolder);
    QString refusal;
    const SettingsValues values = SettingsStore(state_.programFolder, configDir_).load(&refusal);
    applySettings(values);
    lastFolder_ = values.lastFolder;
    if (!refusal.isEmpty()) desktop_.showError(refusal);
}

void MainWindow::applySettings(const SettingsValues& values) {
    thumbnailsBox->setChecked(values.thumbnails);
    widthLimitBox->setChecked(values.limitWidth);
    heightLimitBox->setChecked(values.limitHeight);
    heightLimitEdit->setText(values.heightLimit);
    widthLimitEdit->setText(values.widthLimit);
    suffixEdit->setText(values.suffix);
    qualityEdit->setText(values.quality);
    deleteToTrashBox->setChecked(values.deleteToTrash);
    showPlanBox->setChecked(values.showPlan);
}

SettingsValues MainWindow::settingsFromControls() const {
    SettingsValues values;
    values.thumbnails = thumbnailsBox->isChecked();
    values.limitWidth = widthLimitBox->isChecked();
    values.limitHeight = heightLimitBox->isChecked();
    values.widthLimit = widthLimitEdit->text();
    values.heightLimit = heightLimitEdit->text();
    values.suffix = suffixEdit->text();
    values.quality = qualityEdit->text();
    values.deleteToTrash = deleteToTrashBox->isChecked();
    values.showPlan = showPlanBox->isChecked();
    values.lastFolder = lastFolder_;
    return values;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    try {
        SettingsStore(state_.programFolder, configDir_).save(settingsFromControls());
        event->accept();
    } catch (const AppError& error) {
        // Whatever the settings refuse, the user is never kept in: a quality that is no
        // integer keeps the stored one, a file that cannot be written would fail every time.
        desktop_.showError(error.message());
        event->accept();
    } catch (const std::exception& error) {
        desktop_.showError(QString::fromLocal8Bit(error.what()));
        event->accept();
    }
}

RunInputs MainWindow::runInputs() const {
    RunInputs in;
    in.folder = folderEdit->text();
    in.referenceName = referenceNameEdit->text();
    in.prefix = prefixEdit->text();
    in.newPrefix = newPrefixEdit->text();
    in.reserveCount = reserveCountEdit->text();
    in.reserveBefore = reserveBeforeBox->isChecked();
    in.thumbnails.widthLimit = widthLimitEdit->text();
    in.thumbnails.heightLimit = heightLimitEdit->text();
    in.thumbnails.limitWidth = widthLimitBox->isChecked();
    in.thumbnails.limitHeight = heightLimitBox->isChecked();
    in.thumbnails.suffix = suffixEdit->text();
    in.thumbnails.pictureExtension = listTypeBox->currentText();
    in.thumbnails.quality = qualityEdit->text();
    in.deleteToTrash = deleteToTrashBox->isChecked();
    return in;
}

QWidget* MainWindow::operationControl(const QString& name) const {
    return operationPanel->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

void MainWindow::layOutOperation() {
    setWidthLimit(MinimumOuterWidth);
    const std::optional<OperationLayout> layout = LayoutFor(operationBox->currentIndex());
    if (!layout) return;
    if (layout->width != MinimumOuterWidth) setWidthLimit(layout->width);
    hideOperationControls();
    state_.renameArmed = layout->renameArmed;
    for (const QString& name : layout->shown) operationControl(name)->show();
    prefixLabel->setText(layout->caption);
    fitToText(prefixLabel);
    guideText->setPlainText(layout->guide);
}

void MainWindow::hideOperationControls() {
    state_.renameArmed = false;
    for (const QString& name : OperationControlNames()) operationControl(name)->hide();
    runButton->setEnabled(false);
}

void MainWindow::reserveBeforeClicked() {
    reserveAfterBox->setChecked(!reserveBeforeBox->isChecked());
}

void MainWindow::reserveAfterClicked() {
    reserveBeforeBox->setChecked(!reserveAfterBox->isChecked());
}

void MainWindow::thumbnailsClicked() {
    thumbnailPanel->resize(thumbnailPanel->width(), thumbnailsBox->isChecked() ? 100 : 24);
}

void MainWindow::prefixClicked() { runButton->setEnabled(true); }

void MainWindow::newPrefixChanged() {
    if (state_.renameArmed) runButton->setEnabled(true);
}

void MainWindow::runOperation() {
    const BusyScope busy(busy_);
    const RunProgressScope progress(progress_);
    const int index = operationBox->currentIndex();
    const RunInputs in = runInputs();
    const MenuOperation* op = OperationAt(index);
    const bool changesNames = op && op->changesNames();
    if (changesNames && showPlanBox->isChecked() &&
        !desktop_.confirmPlan(PlanReport(engine_.plan(index, in), in.folder)))
        return;
    reportedRun([this, index, &in] { engine_.run(index, in, *this); }, changesNames);
}

void MainWindow::chooseReferenceFile() {
    OpenFileRequest request;
    request.initialFolder =
        dialogFolder_.isEmpty() ? lastFolder_ : std::exchange(dialogFolder_, QString());
    request.filter = OpenDialogFilter();
    lastFilterIndex_ = FilterIndexPreset(operationBox->currentIndex(), lastFilterIndex_);
    request.filterIndex = lastFilterIndex_;
    const std::optional<OpenFileResult> choice = desktop_.openFile(request);
    if (!choice) return;
    takeReferenceFile(choice->path, choice->filterIndex);
}

void MainWindow::chooseReferenceFileIn(const QString& folder) {
    dialogFolder_ = folder;
    guarded([this] { chooseReferenceFile(); });
}

void MainWindow::takeReferenceFile(const QString& path, int filterIndex) {
    lastFilterIndex_ = filterIndex;
    folderEdit->setText(ExtractFilePath(path));
    referenceNameEdit->setText(ExtractFileName(path));
    referenceChosen_ = true;
    lastFolder_ = folderEdit->text();
    prefixEdit->setText(referenceNameEdit->text());
    if (const std::optional<QString> pattern = ListFilterFor(filterIndex))
        state_.dialogFilter = *pattern;
    // Until the next run the delete button and the thumbnail command work in the chosen
    // folder; a bare file name here would make them aim at the process's current folder.
    state_.folder = folderEdit->text();
    // The list of a folder just chosen is read once; the same folder is read afresh.
    if (!list_.setFolder(folderEdit->text())) list_.reread();
    listFilterLabel->setText(state_.dialogFilter);
}

void MainWindow::deleteListedFiles() {
    const BusyScope busy(busy_);
    const RunProgressScope progress(progress_);
    reportedRun([this] { engine_.deleteListed(operationBox->currentIndex(), runInputs(), *this); },
                false);
}

void MainWindow::resizeReferencePicture() {
    ResizeImage(folderEdit->text() + referenceNameEdit->text(),
                ThumbnailInputsFrom(state_, runInputs()));
}

void MainWindow::loadReferencePicture() {
    DecodeJpegFileOnce(folderEdit->text() + referenceNameEdit->text());
}

void MainWindow::listThumbnailsOnly() {
    list_.setMask(QStringLiteral("*") + suffixEdit->text() + QStringLiteral(".*"));
}

void MainWindow::auditSeries() {
    if (!referenceChosen()) {
        desktop_.shellMessage(chooseFileFirst());
        return;
    }
    const RunInputs in = runInputs();
    AuditInputs audit;
    audit.folder = in.folder;
    audit.prefix = in.prefix;
    audit.thumbnails = in.thumbnails;
    const QString report = FormatAuditReport(audit, AuditSeries(audit));
    // Not modal to the program: the user may keep it open beside the window while mending.
    auto* dialog = new ReportDialog(tr("Проверка серии"), report, this);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

void MainWindow::setNewText(const QString& text) { newPrefixEdit->setText(text); }

void MainWindow::showCheckResult() {
    newPrefixEdit->show();
    step3Label->show();
}

void MainWindow::widthMin(int width) { setWidthLimit(width); }

void MainWindow::progress(const QString& phase, int done, int total, const QString& fileName) {
    progress_.update(phase, done, total, fileName);
}

bool MainWindow::cancelRequested() { return progress_.cancelRequested(); }

void MainWindow::idle() { progress_.keepResponsive(); }

void MainWindow::pictureSkipped(const QString& fileName, const QString& reason) {
    skipped_.push_back({fileName, reason});
}

template <class Work>
void MainWindow::reportedRun(Work&& work, bool counted) {
    runDesktop_.startGathering();
    skipped_.clear();
    QElapsedTimer took;
    took.start();
    std::exception_ptr error;
    QString stoppedBy;
    try {
        work();
    } catch (const AppError& e) {
        error = std::current_exception();
        stoppedBy = e.message();
    } catch (const std::exception& e) {
        error = std::current_exception();
        stoppedBy = QString::fromLocal8Bit(e.what());
    }
    const ToldMessages messages = runDesktop_.stopGathering();
    const RunTally* tally = counted ? &engine_.lastRun() : nullptr;
    const std::optional<ReportText> report = RunReport(tally, messages, skipped_, stoppedBy);
    // Asked before the report's box comes up and takes the focus. A box of the window's own in
    // front (the progress of the run) is the window in front.
    bool inFront = false;
    for (const QWidget* w = QApplication::activeWindow(); w && !inFront; w = w->parentWidget())
        inFront = w == this;
    if (took.elapsed() >= longRunMs_ && !inFront)
        desktop_.runEndedUnseen(operationBox->currentText(), RunSummaryLine(tally, report));
    if (report) desktop_.showReport(*report);
    // The error still ends the handler, in its own box, as it would without the report.
    if (error) std::rethrow_exception(error);
}

void MainWindow::undoLastRun() { takeBackLastRun(false); }

void MainWindow::redoLastRun() { takeBackLastRun(true); }

void MainWindow::takeBackLastRun(bool redo) {
    if (!referenceChosen()) {
        desktop_.shellMessage(chooseFileFirst());
        return;
    }
    const BusyScope busy(busy_);
    const QString folder = folderEdit->text();
    const auto next = redo ? NextToRedo : NextToUndo;
    const std::optional<JournalRecord> last =
        DirectoryExists(folder) ? next(journalFolder_, folder) : std::nullopt;
    if (!last) {
        // Journals the program cannot see are not the same as none.
        const QString hidden = JournalFolderProblem(journalFolder_);
        desktop_.shellMessage(
            !hidden.isEmpty() ? hidden + QLatin1Char('.')
            : redo            ? QCoreApplication::translate(
                                    "MainWindow",
                                    "В папке \"%1\" нет отменённых действий, которые можно повторить.")
                         .arg(folder)
                   : QCoreApplication::translate(
                         "MainWindow", "В папке \"%1\" нет действий, которые можно отменить.")
                         .arg(folder));
        return;
    }
    const RepairOutcome outcome = UndoRun(journalFolder_, *last);
    list_.reread();
    desktop_.showReport(RepairReport(
        redo ? tr("Повтор отменённого действия") : tr("Отмена последнего действия"), outcome));
}

void MainWindow::recoverUnfinishedRuns() {
    for (const JournalRecord& run : RunsToAskAbout(journalFolder_)) {
        switch (
            desktop_.askRecovery(RecoveryQuestion(journalFolder_, run), RecoveryAnswersOf(run))) {
            case RecoveryChoice::finish:
                desktop_.showReport(RepairReport(tr("Завершение прерванной операции"),
                                                 FinishRun(journalFolder_, run)));
                break;
            case RecoveryChoice::undo:
                desktop_.showReport(RepairReport(tr("Отмена прерванной операции"),
                                                 UndoUnfinishedRun(journalFolder_, run)));
                break;
            case RecoveryChoice::leave:
                LeaveRun(journalFolder_, run);
                break;
        }
    }
}
