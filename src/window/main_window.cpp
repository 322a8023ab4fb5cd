// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <utility>

#include "imaging/service_commands.h"
#include "imaging/thumbnail.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "series/run_journal.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/run_undo.h"
#include "series/series_audit.h"
#include "series/thumbnail_inputs.h"
#include "window/native_title.h"
#include "window/operation_layout.h"
#include "window/report_dialog.h"
#include "window/settings_file.h"
#include "window/window_font.h"

namespace {

const QColor clSilver(0xC0, 0xC0, 0xC0);
const QColor clScrollBar(0xC8, 0xC8, 0xC8);
const QColor clMenuBar(0xF0, 0xF0, 0xF0);
const QColor clPurple(0x80, 0x00, 0x80);
const QColor clRed(0xFF, 0x00, 0x00);

constexpr int MinimumOuterWidth = 292;
constexpr int MaximumOuterWidth = 570;
constexpr int MinimumOuterHeight = 304;

// The folder list and the two controls under it keep their distances from the bottom edge.
constexpr int FileListTop = 27;
constexpr int FileListBottomGap = TForm1::DesignedClientHeight - (27 + 374);
constexpr int LabDelBottomGap = TForm1::DesignedClientHeight - 407;
constexpr int ButDelBottomGap = TForm1::DesignedClientHeight - 410;

QFont sizedFont(const QWidget* widget, int pixels, bool bold = false) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void fillWith(QWidget* widget, const QColor& colour) {
    setColour(widget, QPalette::Window, colour);
    widget->setAutoFillBackground(true);
}

// A label sizes itself to its text from its designed top-left corner.
void fitToText(QLabel* label) { label->resize(label->sizeHint()); }

template <class W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
              int height) {
    return place(new QLabel(text, parent), name, left, top, width, height);
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text, int left, int top,
                int width, int height) {
    return place(new QLineEdit(text, parent), name, left, top, width, height);
}

QFrame* panel(QWidget* parent, const char* name, int left, int top, int width, int height) {
    QFrame* frame = place(new QFrame(parent), name, left, top, width, height);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return frame;
}

// The folder list's entries are 13 pixels high.
class EntryHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

const QString Memo2Text = QStringLiteral(
    "ВНИМАНИЕ - после работы программы в \n"
    "проводнике могут неправильно отображаться \n"
    "изображения графических файлов.\n"
    "Удалите из папки файл Thumbs.db и обновите\n"
    "или откройте папку еще раз.");

}  // namespace

TForm1::TForm1(Desktop& desktop, const QString& exeDir, const QString& configDir, QWidget* parent)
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
    state_.Exe_dir = exeDir;
    createControls();
    createSafetyControls();
    connectHandlers();
    list_.setOnReread([this] { showFileList(); });
    showFileList();
    guarded([this] { FormCreate(); });
    engine_.setJournalFolder(journalFolder_);
}

void TForm1::createSafetyControls() {
    // Below Memo2 on the settings page, and below the commands of the service page.
    deleteToTrashBox = place(new QCheckBox(QStringLiteral("Удалять в корзину"), TabSheet2),
                             "deleteToTrashBox", 11, 244, 250, 21);
    deleteToTrashBox->setChecked(true);
    showPlanBox =
        place(new QCheckBox(QStringLiteral("Показывать план перед выполнением"), TabSheet2),
              "showPlanBox", 11, 268, 250, 21);
    undoButton = place(new QPushButton(QStringLiteral("Отменить последнее действие"), TabSheet3),
                       "undoButton", 24, 150, 230, 22);
    const auto shortcut = [this](QKeySequence keys, void (TForm1::*handler)()) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &TForm1::undoLastRun);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TForm1::redoLastRun);
    connect(undoButton, &QPushButton::clicked, this,
            [this] { guarded([this] { undoLastRun(); }); });
}

TForm1::~TForm1() { list_.setOnReread({}); }

// Controls are created parent by parent in their keyboard order, which Qt takes as the
// focus chain; labels and panels take no focus and may stand anywhere in it.
void TForm1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    setFont(ChosenWindowFont());
    fillWith(this, clSilver);
    setMinimumSize(MinimumOuterWidth - FrameWidth, MinimumOuterHeight - FrameHeight);
    setMaximumWidth(MaximumOuterWidth - FrameWidth);
    resize(DesignedClientWidth, DesignedClientHeight);

    PageControl1 = place(new QTabWidget(this), "PageControl1", 3, 8, 278, 425);

    // Page "Режимы".
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Режимы"));
    Panel1 = panel(TabSheet1, "Panel1", 3, 3, 266, 390);
    fillWith(Panel1, QColor(157, 152, 167));

    Ed_name = edit(Panel1, "Ed_name", QStringLiteral("Ed_name"), 24, 68, 209, 21);
    Ed_name->setReadOnly(true);
    setColour(Ed_name, QPalette::Base, clScrollBar);
    But_in =
        place(new QPushButton(QStringLiteral("Выполнить"), Panel1), "But_in", 170, 206, 89, 22);
    But_in->setEnabled(false);
    Ed_change = edit(Panel1, "Ed_change", QStringLiteral("Ed_change"), 24, 132, 209, 21);
    Ed_num = edit(Panel1, "Ed_num", QStringLiteral("1"), 208, 47, 24, 21);
    But_SELECT =
        place(new QPushButton(QStringLiteral("..."), Panel1), "But_SELECT", 239, 68, 22, 22);
    But_SELECT->setFont(sizedFont(But_SELECT, 11, true));
    CheckBox1 =
        place(new QCheckBox(QStringLiteral("резерв до"), Panel1), "CheckBox1", 24, 47, 89, 21);
    CheckBox1->setChecked(true);
    CheckBox2 =
        place(new QCheckBox(QStringLiteral("резерв после"), Panel1), "CheckBox2", 24, 90, 89, 21);
    CB1 = place(new QComboBox(Panel1), "CB1", 24, 11, 209, 21);
    CB1->setEditable(true);
    CB1->setInsertPolicy(QComboBox::NoInsert);
    CB1->addItems(OperationEntries());
    CB1->setCurrentIndex(-1);
    CB1->setEditText(QStringLiteral("Выбери действие"));
    Memo1 = place(new QPlainTextEdit(Panel1), "Memo1", 3, 234, 258, 151);
    setColour(Memo1, QPalette::Base, clMenuBar);
    Ed_new = edit(Panel1, "Ed_new", QStringLiteral("Ed_change"), 24, 174, 209, 21);

    Num_files = label(Panel1, "Num_files", QStringLiteral("Число номеров"), 135, 49, 79, 13);
    Lab_change =
        label(Panel1, "Lab_change", QStringLiteral("Оставь удаляемую часть"), 26, 118, 127, 13);
    Label5 = label(Panel1, "Label5", QStringLiteral("Впиши новую часть имени"), 26, 162, 133, 13);
    Label1 = label(Panel1, "Label1", QStringLiteral("1"), 8, 67, 10, 24);
    Label2 = label(Panel1, "Label2", QStringLiteral("2"), 8, 132, 10, 24);
    Label3 = label(Panel1, "Label3", QStringLiteral("3"), 8, 172, 10, 24);
    for (QLabel* step : {Label1, Label2, Label3}) {
        step->setFont(sizedFont(step, 21));
        setColour(step, QPalette::WindowText, Qt::white);
    }
    Lab_filtr = label(Panel1, "Lab_filtr", QStringLiteral("фильтр"), 49, 202, 115, 24);
    Lab_filtr->setFont(sizedFont(Lab_filtr, 21));
    fillWith(Lab_filtr, QColor(255, 255, 128));
    for (QLabel* text : {Num_files, Lab_change, Label5, Label1, Label2, Label3}) fitToText(text);
    // The count's caption ends just before its box, whatever the font makes of its width.
    Num_files->move(Ed_num->x() - 4 - Num_files->width(), Num_files->y());

    for (QWidget* control : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(Num_files),
                             static_cast<QWidget*>(Ed_num), static_cast<QWidget*>(Label1),
                             static_cast<QWidget*>(Ed_name), static_cast<QWidget*>(But_SELECT),
                             static_cast<QWidget*>(CheckBox2), static_cast<QWidget*>(Lab_change),
                             static_cast<QWidget*>(Label2), static_cast<QWidget*>(Ed_change),
                             static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label3),
                             static_cast<QWidget*>(Ed_new)})
        control->hide();

    // Page "Настройки".
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Настройки"));
    Pan_icon = panel(TabSheet2, "Pan_icon", 3, 57, 264, 100);
    CB_max_H =
        place(new QCheckBox(QStringLiteral("макс. высота"), Pan_icon), "CB_max_H", 11, 48, 105, 21);
    CB_max_W =
        place(new QCheckBox(QStringLiteral("макс. ширина"), Pan_icon), "CB_max_W", 12, 24, 105, 21);
    CB_max_W->setChecked(true);
    CB_icon = place(new QCheckBox(QStringLiteral("Изображения с миниатюрами"), Pan_icon), "CB_icon",
                    8, 0, 248, 21);
    CB_icon->setChecked(true);
    Ed_label = edit(Pan_icon, "Ed_label", QStringLiteral("_sm"), 195, 72, 59, 21);
    setColour(Ed_label, QPalette::Base, clScrollBar);
    Ed_volH = edit(Pan_icon, "Ed_volH", QStringLiteral("227"), 116, 48, 32, 21);
    Ed_volW = edit(Pan_icon, "Ed_volW", QString(), 116, 24, 32, 21);
    Ed_Quality = edit(Pan_icon, "Ed_Quality", QStringLiteral("75"), 208, 24, 46, 21);
    setColour(Ed_Quality, QPalette::Base, clScrollBar);
    Label4 = label(Pan_icon, "Label4", QStringLiteral("Качество"), 155, 27, 47, 13);
    Label6 = label(Pan_icon, "Label6", QStringLiteral("Добавить к имени файла"), 59, 75, 129, 13);
    fitToText(Label4);
    fitToText(Label6);

    Pan_type = panel(TabSheet2, "Pan_type", 3, 3, 264, 48);
    Label7 =
        label(Pan_type, "Label7", QStringLiteral("Типы файлов, образующих список"), 13, 5, 176, 13);
    fitToText(Label7);
    CB_type = place(new QComboBox(Pan_type), "CB_type", 13, 22, 209, 21);
    CB_type->setEditable(true);
    CB_type->setInsertPolicy(QComboBox::NoInsert);
    CB_type->addItems({QStringLiteral(".jpg"), QStringLiteral(".bmp,.jpg")});
    CB_type->setCurrentIndex(0);

    Memo2 = place(new QPlainTextEdit(TabSheet2), "Memo2", 3, 158, 258, 76);
    setColour(Memo2, QPalette::Base, clMenuBar);
    // The memos' texts were set for the narrow inner margin of a native multi-line box.
    // They have no scroll bars, as the native boxes they stand for, and Tab leaves them for
    // the next control of the keyboard order instead of typing into the text.
    for (QPlainTextEdit* memo : {Memo1, Memo2}) {
        memo->document()->setDocumentMargin(2);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setTabChangesFocus(true);
    }
    Memo2->setPlainText(Memo2Text);

    // Page "Служебное".
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Служебное"));
    Button4 =
        place(new QPushButton(QStringLiteral("Resize jpg"), TabSheet3), "Button4", 24, 28, 65, 17);
    Button1 = place(new QPushButton(QStringLiteral("load"), TabSheet3), "Button1", 96, 28, 49, 17);
    Button2 =
        place(new QPushButton(QStringLiteral("convert"), TabSheet3), "Button2", 152, 28, 49, 17);
    Button3 = place(new QPushButton(QStringLiteral("save"), TabSheet3), "Button3", 216, 28, 49, 17);
    // Holds the chosen folder for the runs; the user never sees it.
    Ed_putch = edit(TabSheet3, "Ed_putch", QStringLiteral("Ed_putch"), 8, 5, 253, 21);
    Ed_putch->setReadOnly(true);
    setColour(Ed_putch, QPalette::Base, clScrollBar);
    Ed_putch->hide();
    Button5 =
        place(new QPushButton(QStringLiteral("Button5"), TabSheet3), "Button5", 64, 80, 89, 17);
    But_audit = place(new QPushButton(QStringLiteral("Проверить серию"), TabSheet3), "But_audit",
                      24, 120, 130, 22);

    PageControl1->setCurrentIndex(0);

    // Right of the page control: the folder list and the delete button.
    FileListBox1 = place(new QListWidget(this), "FileListBox1", 289, FileListTop, 266, 374);
    FileListBox1->setItemDelegate(new EntryHeightDelegate(FileListBox1));
    FileListBox1->setUniformItemSizes(true);
    Lab_del = label(this, "Lab_del", QStringLiteral("Все файлы  будут удалены"), 284, 407, 196, 19);
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPixelSize(16);
    serif.setBold(true);
    Lab_del->setFont(serif);
    setColour(Lab_del, QPalette::WindowText, clPurple);
    But_del = place(new QPushButton(QStringLiteral("Удалить"), this), "But_del", 486, 410, 70, 18);
    But_del->setFont(sizedFont(But_del, 13, true));
    setColour(But_del, QPalette::ButtonText, clRed);

    Ed_change->installEventFilter(this);
}

template <class Handler>
void TForm1::guarded(Handler&& handler) {
    try {
        handler();
    } catch (const AppError& error) {
        desktop_.showError(error.message());
    } catch (const std::exception& error) {
        desktop_.showError(QString::fromLocal8Bit(error.what()));
    }
}

void TForm1::connectHandlers() {
    const auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(CB1, &QComboBox::currentIndexChanged, &TForm1::CB1Change);
    // Typed text names no entry: the selector then has none selected, so that "Выполнить" cannot
    // run an operation the box no longer shows. The typed text stays as the user left it.
    connect(CB1->lineEdit(), &QLineEdit::textEdited, this, [this] {
        guarded([this] {
            if (CB1->currentIndex() != -1) {
                QLineEdit* text = CB1->lineEdit();
                const QString typed = text->text();
                const int cursor = text->cursorPosition();
                const QSignalBlocker quiet(CB1);
                CB1->setCurrentIndex(-1);
                text->setText(typed);
                text->setCursorPosition(cursor);
            }
            CB1Change();
        });
    });
    on(CB_type, &QComboBox::editTextChanged, &TForm1::CB1Change);
    // A tick changed by the program raises the handler as a click does; an unchanged one does not.
    on(CheckBox1, &QCheckBox::toggled, &TForm1::CheckBox1Click);
    on(CheckBox2, &QCheckBox::toggled, &TForm1::CheckBox2Click);
    on(CB_icon, &QCheckBox::toggled, &TForm1::CB_iconClick);
    on(Ed_new, &QLineEdit::textChanged, &TForm1::Ed_newChange);
    on(But_in, &QPushButton::clicked, &TForm1::But_inClick);
    on(But_SELECT, &QPushButton::clicked, &TForm1::But_SELECTClick);
    on(But_del, &QPushButton::clicked, &TForm1::But_delClick);
    on(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(Button5, &QPushButton::clicked, &TForm1::Button5Click);
    on(But_audit, &QPushButton::clicked, &TForm1::But_auditClick);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Ed_change && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        guarded([this] { Ed_changeClick(); });
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = height();
    FileListBox1->setGeometry(289, FileListTop, 266,
                              std::max(0, h - FileListTop - FileListBottomGap));
    Lab_del->move(284, h - LabDelBottomGap);
    But_del->move(486, h - ButDelBottomGap);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) ClearNativeTitle(this);
    // A run cut short is asked about once the window is in view, so the question has a parent.
    if (!recoveryAsked_) {
        recoveryAsked_ = true;
        QTimer::singleShot(0, this, [this] { guarded([this] { recoverUnfinishedRuns(); }); });
    }
}

void TForm1::showFileList() {
    FileListBox1->clear();
    for (const QString& entry : list_.entries()) FileListBox1->addItem(DisplayName(entry));
}

void TForm1::Width_min(int width) {
    setMaximumWidth(width - FrameWidth);
    resize(width - FrameWidth, height());
}

void TForm1::FormCreate() {
    Width_min(MinimumOuterWidth);
    if (state_.Exe_dir.isEmpty()) state_.Exe_dir = QCoreApplication::applicationDirPath();
    state_.Exe_dir = IncludeTrailingPathDelimiter(state_.Exe_dir);
    QString refusal;
    applySettings(SettingsStore(state_.Exe_dir, configDir_).load(&refusal));
    if (!refusal.isEmpty()) desktop_.showError(refusal);
}

void TForm1::applySettings(const SettingsValues& values) {
    CB_icon->setChecked(values.CB_icon);
    CB_max_W->setChecked(values.CB_max_W);
    CB_max_H->setChecked(values.CB_max_H);
    Ed_volH->setText(values.vol_H);
    Ed_volW->setText(values.vol_W);
    Ed_label->setText(values.metka);
    Ed_Quality->setText(values.Quality);
    deleteToTrashBox->setChecked(values.deleteToTrash);
    showPlanBox->setChecked(values.showPlan);
}

SettingsValues TForm1::settingsFromControls() const {
    SettingsValues values;
    values.CB_icon = CB_icon->isChecked();
    values.CB_max_W = CB_max_W->isChecked();
    values.CB_max_H = CB_max_H->isChecked();
    values.vol_W = Ed_volW->text();
    values.vol_H = Ed_volH->text();
    values.metka = Ed_label->text();
    values.Quality = Ed_Quality->text();
    values.deleteToTrash = deleteToTrashBox->isChecked();
    values.showPlan = showPlanBox->isChecked();
    return values;
}

void TForm1::closeEvent(QCloseEvent* event) {
    try {
        SettingsStore(state_.Exe_dir, configDir_).save(settingsFromControls());
        event->accept();
    } catch (const ConversionError& error) {
        // The user can mend the quality box and close again.
        desktop_.showError(error.message());
        event->ignore();
    } catch (const AppError& error) {
        // A settings file that cannot be written would fail every time: never keep the user in.
        desktop_.showError(error.message());
        event->accept();
    } catch (const std::exception& error) {
        desktop_.showError(QString::fromLocal8Bit(error.what()));
        event->accept();
    }
}

RunInputs TForm1::runInputs() const {
    RunInputs in;
    in.Ed_putch = Ed_putch->text();
    in.Ed_name = Ed_name->text();
    in.Ed_change = Ed_change->text();
    in.Ed_new = Ed_new->text();
    in.Ed_num = Ed_num->text();
    in.CheckBox1 = CheckBox1->isChecked();
    in.Ed_volW = Ed_volW->text();
    in.Ed_volH = Ed_volH->text();
    in.CB_type = CB_type->currentText();
    in.Ed_label = Ed_label->text();
    in.Ed_Quality = Ed_Quality->text();
    in.CB_max_W = CB_max_W->isChecked();
    in.CB_max_H = CB_max_H->isChecked();
    in.deleteToTrash = deleteToTrashBox->isChecked();
    return in;
}

QWidget* TForm1::operationControl(const QString& name) const {
    return Panel1->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

void TForm1::CB1Change() {
    Width_min(MinimumOuterWidth);
    const std::optional<OperationLayout> layout = LayoutFor(CB1->currentIndex());
    if (!layout) return;
    if (layout->width != MinimumOuterWidth) Width_min(layout->width);
    Clear_regim();
    state_.Rename_armed = layout->renameArmed;
    for (const QString& name : layout->shown) operationControl(name)->show();
    Lab_change->setText(layout->caption);
    fitToText(Lab_change);
    Memo1->setPlainText(layout->guide);
}

void TForm1::Clear_regim() {
    state_.Rename_armed = false;
    for (const QString& name : OperationControlNames()) operationControl(name)->hide();
    But_in->setEnabled(false);
}

void TForm1::CheckBox1Click() { CheckBox2->setChecked(!CheckBox1->isChecked()); }

void TForm1::CheckBox2Click() { CheckBox1->setChecked(!CheckBox2->isChecked()); }

void TForm1::CB_iconClick() {
    Pan_icon->resize(Pan_icon->width(), CB_icon->isChecked() ? 100 : 24);
}

void TForm1::Ed_changeClick() { But_in->setEnabled(true); }

void TForm1::Ed_newChange() {
    if (state_.Rename_armed) But_in->setEnabled(true);
}

void TForm1::But_inClick() {
    const RunProgressScope progress(progress_);
    const int index = CB1->currentIndex();
    const RunInputs in = runInputs();
    const bool changesNames = index >= opRename && index <= opThumbs;
    if (changesNames && showPlanBox->isChecked() &&
        !desktop_.confirmPlan(PlanReport(engine_.plan(index, in), in.Ed_putch)))
        return;
    reportedRun([this, index, &in] { engine_.New_list(index, in, *this); }, changesNames);
}

void TForm1::But_SELECTClick() { In_kadr(); }

void TForm1::In_kadr() {
    OpenFileRequest request;
    request.initialFolder =
        dialogFolder_.isEmpty() ? Ed_putch->text() : std::exchange(dialogFolder_, QString());
    request.filter = QString::fromUtf16(OpenDialogFilter);
    lastFilterIndex_ = FilterIndexPreset(CB1->currentIndex(), lastFilterIndex_);
    request.filterIndex = lastFilterIndex_;
    const std::optional<OpenFileResult> choice = desktop_.openFile(request);
    if (!choice) return;
    takeReferenceFile(choice->path, choice->filterIndex);
}

void TForm1::chooseReferenceFileIn(const QString& folder) {
    dialogFolder_ = folder;
    guarded([this] { In_kadr(); });
}

void TForm1::takeReferenceFile(const QString& path, int filterIndex) {
    lastFilterIndex_ = filterIndex;
    Ed_putch->setText(ExtractFilePath(path));
    Ed_name->setText(ExtractFileName(path));
    Ed_change->setText(Ed_name->text());
    if (const std::optional<QString> pattern = ListFilterFor(filterIndex))
        state_.List_filter = *pattern;
    // Until the next run the delete button and the thumbnail command work in the chosen
    // folder; a bare file name here would make them aim at the process's current folder.
    state_.Folder_path = Ed_putch->text();
    list_.setFolder(Ed_putch->text());
    list_.reread();
    Lab_filtr->setText(state_.List_filter);
}

void TForm1::But_delClick() {
    const RunProgressScope progress(progress_);
    reportedRun([this] { engine_.But_delClick(CB1->currentIndex(), runInputs(), *this); }, false);
}

void TForm1::Button4Click() {
    ResizeImage(Ed_putch->text() + Ed_name->text(), ThumbnailInputsFrom(state_, runInputs()));
}

void TForm1::Button1Click() { Sm_pic(); }

void TForm1::Sm_pic() { Create_jpg(); }

void TForm1::Create_jpg() { ::Create_jpg(Ed_putch->text() + Ed_name->text()); }

void TForm1::Button2Click() {}

void TForm1::Button3Click() {}

void TForm1::Button5Click() {
    list_.setMask(QStringLiteral("*") + Ed_label->text() + QStringLiteral(".*"));
}

void TForm1::But_auditClick() {
    const RunInputs in = runInputs();
    AuditInputs audit;
    audit.folder = in.Ed_putch;
    audit.prefix = in.Ed_change;
    audit.label = in.Ed_label;
    audit.type = in.CB_type;
    audit.limitW = in.Ed_volW;
    audit.limitH = in.Ed_volH;
    audit.maxW = in.CB_max_W;
    audit.maxH = in.CB_max_H;
    const QString report = FormatAuditReport(audit, AuditSeries(audit));
    // Not modal to the program: the user may keep it open beside the window while mending.
    auto* dialog = new ReportDialog(QStringLiteral("Проверка серии"), report, this);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

void TForm1::setNewText(const QString& text) { Ed_new->setText(text); }

void TForm1::showCheckResult() {
    Ed_new->show();
    Label3->show();
}

void TForm1::widthMin(int width) { Width_min(width); }

void TForm1::progress(const QString& phase, int done, int total, const QString& fileName) {
    progress_.update(phase, done, total, fileName);
}

bool TForm1::cancelRequested() { return progress_.cancelRequested(); }

void TForm1::idle() { progress_.keepResponsive(); }

void TForm1::pictureSkipped(const QString& fileName, const QString& reason) {
    skipped_.push_back({fileName, reason});
}

template <class Work>
void TForm1::reportedRun(Work&& work, bool counted) {
    runDesktop_.startGathering();
    skipped_.clear();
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
    const QStringList messages = runDesktop_.stopGathering();
    if (const std::optional<ReportText> report =
            RunReport(counted ? &engine_.lastRun() : nullptr, messages, skipped_, stoppedBy))
        desktop_.showReport(*report);
    // The error still ends the handler, in its own box, as it would without the report.
    if (error) std::rethrow_exception(error);
}

void TForm1::undoLastRun() {
    const QString folder = Ed_putch->text();
    const std::optional<JournalRecord> last =
        DirectoryExists(folder) ? NextToUndo(journalFolder_, folder) : std::nullopt;
    if (!last) {
        desktop_.shellMessage(
            QStringLiteral("В папке \"%1\" нет действий, которые можно отменить.").arg(folder));
        return;
    }
    const RepairOutcome outcome = UndoRun(journalFolder_, *last);
    list_.reread();
    desktop_.showReport(RepairReport(QStringLiteral("Отмена последнего действия"), outcome));
}

void TForm1::redoLastRun() {
    const QString folder = Ed_putch->text();
    const std::optional<JournalRecord> last =
        DirectoryExists(folder) ? NextToRedo(journalFolder_, folder) : std::nullopt;
    if (!last) {
        desktop_.shellMessage(
            QStringLiteral("В папке \"%1\" нет отменённых действий, которые можно повторить.")
                .arg(folder));
        return;
    }
    const RepairOutcome outcome = UndoRun(journalFolder_, *last);
    list_.reread();
    desktop_.showReport(RepairReport(QStringLiteral("Повтор отменённого действия"), outcome));
}

void TForm1::recoverUnfinishedRuns() {
    for (const JournalRecord& run : UnfinishedRuns(journalFolder_)) {
        switch (desktop_.askRecovery(RecoveryQuestion(run))) {
            case RecoveryChoice::finish:
                desktop_.showReport(RepairReport(QStringLiteral("Завершение прерванной операции"),
                                                 FinishRun(journalFolder_, run)));
                break;
            case RecoveryChoice::undo:
                desktop_.showReport(RepairReport(QStringLiteral("Отмена прерванной операции"),
                                                 UndoUnfinishedRun(journalFolder_, run)));
                break;
            case RecoveryChoice::leave:
                LeaveRun(journalFolder_, run);
                break;
        }
    }
}
