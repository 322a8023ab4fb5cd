// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its start state, the operation layouts, the small handlers around them,
// the reference-file choice, and start-up and close with the settings file.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "platform/desktop.h"
#include "window/operation_layout.h"
#include "window/window_fixture.h"

using window_fixture::Touch;
using window_fixture::Window;

namespace {

// The controls whose visibility depends on the operation. The selector, the run button, the guide
// and the filter label are left out because they stay in view. Each name must be the objectName of
// a widget under operationPanel, since shownOperationControls() uses the widget it finds at once.
const QStringList OperationControls = {"chooseFileButton", "referenceNameEdit", "prefixEdit",
                                       "newPrefixEdit",    "step1Label",        "step2Label",
                                       "step3Label",       "prefixLabel",       "newPrefixLabel",
                                       "reserveCountEdit", "reserveBeforeBox",  "reserveAfterBox",
                                       "reserveCountLabel"};

// Names of the panel's own children that are not hidden, sorted so that the result does not depend
// on the order in which they were created.
QStringList shownOnPanel(const MainWindow& form) {
    QStringList shown;
    // Only direct children are taken, so the inner parts of a combo box or a text box do not
    // appear. isHidden() tells of the widget's own state, where isVisible() would also be false on
    // a page that is not in front.
    for (QWidget* child : form.operationPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) shown << child->objectName();
    shown.sort();
    return shown;
}

// Like shownOnPanel(), but limited to OperationControls. The result is sorted, so a list compared
// with it must be sorted too.
QStringList shownOperationControls(const MainWindow& form) {
    QStringList shown;
    for (const QString& name : OperationControls)
        if (!form.operationPanel->findChild<QWidget*>(name)->isHidden()) shown << name;
    shown.sort();
    return shown;
}

// True when the window stands at `outer` and cannot be dragged to another width. Qt's minimum and
// maximum are client widths, so the frame is added before comparing them with an outer width.
bool widthFixedAt(const MainWindow& form, int outer) {
    return form.outerWidth() == outer && form.minimumWidth() + MainWindow::FrameWidth == outer &&
           form.maximumWidth() + MainWindow::FrameWidth == outer;
}

// The focus chain of the whole window, restricted to `names`.
QStringList focusOrderOf(MainWindow& form, const QStringList& names) {
    // The chain is a ring that leads back to the window, hence a loop that steps first and tests
    // afterwards. Widgets outside `names` are passed over, and a listed name that is not in the
    // ring is simply absent from the result, so the caller's comparison fails.
    QStringList order;
    QWidget* w = &form;
    do {
        w = w->nextInFocusChain();
        if (names.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
    } while (w != &form);
    return order;
}

}  // namespace

// Every test builds its own Window, whose create() gives the form under test. The fixture's
// desktop takes the place of dialogs and message boxes: a test queues answers in openAnswers
// before the form asks, then reads openRequests and errors. Files are made in the fixture's work
// folder and the settings file lies in exeDir.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once, before any window is made.
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    void startState() {
        Window w;
        MainWindow& form = w.create();
        // Narrow and fixed: with no operation selected the user cannot widen the window to reach
        // the list.
        QVERIFY(widthFixedAt(form, 292));
        QCOMPARE(form.height(), MainWindow::DesignedClientHeight);
        QVERIFY(form.windowTitle().isEmpty());
        QCOMPARE(form.pages->currentWidget(), form.operationPage);
        QCOMPARE(form.pages->tabText(0), QString("Режимы"));
        QCOMPARE(form.pages->tabText(1), QString("Настройки"));
        QCOMPARE(form.pages->tabText(2), QString("Служебное"));
        // The selector is editable, so it can show a prompt that is not one of its entries while
        // the index stays at -1.
        QCOMPARE(form.operationBox->currentIndex(), -1);
        QCOMPARE(form.operationBox->currentText(), QString("Выбери действие"));
        // Entries 0 to 6, the same range for which LayoutFor() has a layout.
        QCOMPARE(form.operationBox->count(), 7);
        // Exactly the four widgets that OperationControls leaves out.
        QCOMPARE(shownOnPanel(form),
                 QStringList({"guideText", "listFilterLabel", "operationBox", "runButton"}));
        QVERIFY(!form.runButton->isEnabled());
        QVERIFY(form.guideText->toPlainText().isEmpty());
        QCOMPARE(form.listFilterLabel->text(), QString("фильтр"));
        QVERIFY(form.reserveBeforeBox->isChecked());
        QVERIFY(!form.reserveAfterBox->isChecked());
        QVERIFY(form.folderEdit->isHidden());
        // Boxes that nothing has filled yet hold these fixed texts. Other tests compare with them
        // to show that a refused or cancelled action left the boxes alone.
        QCOMPARE(form.folderEdit->text(), QString("Ed_putch"));
        QCOMPARE(form.newPrefixEdit->text(), QString("Ed_change"));
        QCOMPARE(form.listTypeBox->currentText(), QString(".jpg"));
        // The folder list and the delete button lie beyond the narrow client area.
        QVERIFY(form.fileListBox->x() >= form.width());
        QVERIFY(form.deleteLabel->x() >= form.width());
        // The pages, by contrast, must lie wholly inside the narrow client area.
        QVERIFY(form.pages->geometry().right() < form.width());
        QCOMPARE(form.warningText->toPlainText(),
                 QString("ВНИМАНИЕ - после работы программы\n"
                         "файловый менеджер может показывать\n"
                         "старые миниатюры изображений.\n"
                         "Очистите его кэш ~/.cache/thumbnails\n"
                         "и обновите или откройте папку еще раз."));
        // No settings file: the defaults.
        QCOMPARE(form.widthLimitEdit->text(), QString("192"));
        // An empty box stands for no stored height, unlike the width, which has a default number.
        QCOMPARE(form.heightLimitEdit->text(), QString());
        QCOMPARE(form.suffixEdit->text(), QString("_sm"));
        QCOMPARE(form.qualityEdit->text(), QString("75"));
        // The full height of the panel, which goes with a ticked thumbnailsBox; unticked it is 24.
        QCOMPARE(form.thumbnailPanel->height(), 100);
        // The program folder carries a closing slash, which QDir::path() does not give.
        QCOMPARE(form.state().programFolder, w.exeDir.path() + "/");
    }

    // Pins the geometry of each control at the window's first size. Places are x, y, width and
    // height within the named parent, so moving a panel changes the row of the panel and not the
    // rows of its children.
    void designedPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");
        QTest::newRow("pages") << "pages"
                               << "MainWindow" << QRect(3, 8, 278, 425);
        QTest::newRow("operationPanel") << "operationPanel"
                                        << "operationPage" << QRect(3, 3, 266, 390);
        QTest::newRow("operationBox") << "operationBox"
                                      << "operationPanel" << QRect(24, 11, 209, 21);
        // The two reserve boxes stand around the reference name: this one at y 47, the name at 68
        // and reserveAfterBox at 90, so the picture matches "before" and "after".
        QTest::newRow("reserveBeforeBox") << "reserveBeforeBox"
                                          << "operationPanel" << QRect(24, 47, 89, 21);
        QTest::newRow("reserveCountEdit") << "reserveCountEdit"
                                          << "operationPanel" << QRect(208, 47, 24, 21);
        QTest::newRow("referenceNameEdit") << "referenceNameEdit"
                                           << "operationPanel" << QRect(24, 68, 209, 21);
        QTest::newRow("chooseFileButton") << "chooseFileButton"
                                          << "operationPanel" << QRect(239, 68, 22, 22);
        QTest::newRow("reserveAfterBox") << "reserveAfterBox"
                                         << "operationPanel" << QRect(24, 90, 89, 21);
        QTest::newRow("prefixEdit") << "prefixEdit"
                                    << "operationPanel" << QRect(24, 132, 209, 21);
        QTest::newRow("newPrefixEdit") << "newPrefixEdit"
                                       << "operationPanel" << QRect(24, 174, 209, 21);
        QTest::newRow("listFilterLabel") << "listFilterLabel"
                                         << "operationPanel" << QRect(49, 202, 115, 24);
        QTest::newRow("runButton") << "runButton"
                                   << "operationPanel" << QRect(170, 206, 89, 22);
        QTest::newRow("guideText") << "guideText"
                                   << "operationPanel" << QRect(3, 234, 258, 151);
        QTest::newRow("listTypePanel") << "listTypePanel"
                                       << "settingsPage" << QRect(3, 3, 264, 48);
        QTest::newRow("listTypeBox") << "listTypeBox"
                                     << "listTypePanel" << QRect(13, 22, 209, 21);
        QTest::newRow("thumbnailPanel") << "thumbnailPanel"
                                        << "settingsPage" << QRect(3, 57, 264, 100);
        QTest::newRow("thumbnailsBox") << "thumbnailsBox"
                                       << "thumbnailPanel" << QRect(8, 0, 248, 21);
        QTest::newRow("widthLimitBox") << "widthLimitBox"
                                       << "thumbnailPanel" << QRect(12, 24, 105, 21);
        QTest::newRow("widthLimitEdit") << "widthLimitEdit"
                                        << "thumbnailPanel" << QRect(116, 24, 32, 21);
        QTest::newRow("qualityEdit") << "qualityEdit"
                                     << "thumbnailPanel" << QRect(208, 24, 46, 21);
        QTest::newRow("heightLimitBox") << "heightLimitBox"
                                        << "thumbnailPanel" << QRect(11, 48, 105, 21);
        QTest::newRow("heightLimitEdit") << "heightLimitEdit"
                                         << "thumbnailPanel" << QRect(116, 48, 32, 21);
        QTest::newRow("suffixEdit") << "suffixEdit"
                                    << "thumbnailPanel" << QRect(195, 72, 59, 21);
        // The panel above ends at 57 + 100 = 157, one pixel short of this memo. A taller panel
        // would need the memo moved down.
        QTest::newRow("warningText") << "warningText"
                                     << "settingsPage" << QRect(3, 158, 258, 76);
        QTest::newRow("folderEdit") << "folderEdit"
                                    << "servicePage" << QRect(8, 5, 253, 21);
        QTest::newRow("resizeButton") << "resizeButton"
                                      << "servicePage" << QRect(24, 28, 65, 17);
        QTest::newRow("loadButton") << "loadButton"
                                    << "servicePage" << QRect(96, 28, 49, 17);
        QTest::newRow("convertButton") << "convertButton"
                                       << "servicePage" << QRect(152, 28, 49, 17);
        QTest::newRow("saveButton") << "saveButton"
                                    << "servicePage" << QRect(216, 28, 49, 17);
        QTest::newRow("thumbnailMaskButton") << "thumbnailMaskButton"
                                             << "servicePage" << QRect(64, 80, 89, 17);
        // The list spans x 289 to 289 + 266 = 555. It is therefore out of view at the outer width
        // 292 and in view at 570.
        QTest::newRow("fileListBox") << "fileListBox"
                                     << "MainWindow" << QRect(289, 27, 266, 374);
        QTest::newRow("deleteLabel") << "deleteLabel"
                                     << "MainWindow" << QRect(284, 407, 196, 19);
        QTest::newRow("deleteButton") << "deleteButton"
                                      << "MainWindow" << QRect(486, 410, 70, 18);
    }
    void designedPlaces() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        Window w;
        MainWindow& form = w.create();
        // The lookup goes by objectName and searches all levels, so a renamed widget fails here
        // before its place is compared.
        auto* widget = form.findChild<QWidget*>(name);
        QVERIFY(widget);
        // Checked before the geometry, because the same rectangle means another place under
        // another parent.
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), place);
    }

    // Each row holds one group of controls and fixes only their order relative to each other.
    // Widgets that are not named in the row may stand between them.
    void keyboardOrder_data() {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("window") << QStringList{"pages", "fileListBox", "deleteButton"};
        // This is not the order on screen: the run button, near the bottom, comes second, and the
        // selector at the top comes eighth.
        QTest::newRow("operationPanel") << QStringList{
            "referenceNameEdit", "runButton",        "prefixEdit",      "reserveCountEdit",
            "chooseFileButton",  "reserveBeforeBox", "reserveAfterBox", "operationBox",
            "guideText",         "newPrefixEdit"};
        QTest::newRow("settingsPage")
            << QStringList{"thumbnailPanel", "listTypePanel", "warningText"};
        // The height box comes before the width box although it lies below it, at y 48 against 24.
        QTest::newRow("thumbnailPanel")
            << QStringList{"heightLimitBox",  "widthLimitBox",  "thumbnailsBox", "suffixEdit",
                           "heightLimitEdit", "widthLimitEdit", "qualityEdit"};
        QTest::newRow("servicePage")
            << QStringList{"resizeButton", "loadButton", "convertButton",
                           "saveButton",   "folderEdit", "thumbnailMaskButton"};
    }
    void keyboardOrder() {
        QFETCH(QStringList, order);
        Window w;
        MainWindow& form = w.create();
        // The row serves both as filter and as expected result, so a swapped pair and a missing
        // control both fail.
        QCOMPARE(focusOrderOf(form, order), order);
    }

    // Tab in a memo moves on along the keyboard order; the guide and the warning stay as they are.
    void tabLeavesTheMemos() {
        Window w;
        MainWindow& form = w.create();
        // Keyboard focus is only given in an active window; without the wait focusWidget() could
        // still be null.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Rename is the layout that shows newPrefixEdit, the stop after the guide. Tab skips
        // hidden widgets, so another operation would send the focus elsewhere.
        form.operationBox->setCurrentIndex(1);
        const QString guide = form.guideText->toPlainText();
        form.guideText->setFocus();
        QTest::keyClick(form.guideText, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.newPrefixEdit);
        // A memo that kept the key for itself would have a tab character in its text now.
        QCOMPARE(form.guideText->toPlainText(), guide);

        // The settings page has to be in front first, since a widget on a hidden page cannot take
        // the focus.
        form.pages->setCurrentIndex(1);
        const QString warning = form.warningText->toPlainText();
        form.warningText->setFocus();
        QTest::keyClick(form.warningText, Qt::Key_Tab);
        // Only leaving the memo is asked for here, not which control comes next.
        QVERIFY(QApplication::focusWidget() != form.warningText);
        QCOMPARE(form.warningText->toPlainText(), warning);
    }

    void fontsAndColours() {
        Window w;
        MainWindow& form = w.create();
        // Sizes are given in pixels, so the fixed places above hold whatever the screen's
        // resolution in dots per inch.
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(form.operationPanel->palette().color(QPalette::Window), QColor(157, 152, 167));
        QCOMPARE(form.listFilterLabel->palette().color(QPalette::Window), QColor(255, 255, 128));
        QCOMPARE(form.step2Label->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(form.step2Label->font().pixelSize(), 21);
        QCOMPARE(form.deleteLabel->font().family(), QString("Liberation Serif"));
        QVERIFY(form.deleteLabel->font().bold());
        QCOMPARE(form.deleteLabel->font().pixelSize(), 16);
        // Red, in the shade of it that reads on the palette's button.
        const QColor danger = form.deleteButton->palette().color(QPalette::ButtonText);
        // Hue 0 with full saturation is a pure red of any brightness: QColor(192, 0, 0) passes and
        // QColor(192, 40, 40) does not. The shade is left free.
        QCOMPARE(danger.hue(), 0);
        QCOMPARE(danger.saturation(), 255);
        QCOMPARE(form.referenceNameEdit->palette().color(QPalette::Base), QColor(0xC8, 0xC8, 0xC8));
        QCOMPARE(form.guideText->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0));
        // Every caption fits its place, so nothing is cut off.
        for (QLabel* label : form.findChildren<QLabel*>())
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    }

    // One row for each operation. `extra` names the controls shown beyond the six that all layouts
    // share, `width` is the outer width, and `armed` tells whether typing a new name part will
    // enable the run button.
    void operationLayout_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QString>("guide");
        // Shared by the five operations that use the plain caption. Rename and the thumbnail
        // operation have their own.
        const QString prefix = "Оставь часть имени до нумерации файла";
        QTest::newRow("check") << 0 << QStringList{} << prefix << 292 << false
                               << QString(
                                      " 1 - Выбери имя файла в нужной папке: нажми \"...\"\n"
                                      " 2 - Нажми \"Выполнить\".\n"
                                      "\n"
                                      "Программа проверит нумерацию файлов и\n"
                                      "в окошке с номером 3 будет имя\n"
                                      "последнего файла в непрерывной\n"
                                      "последовательности");
        // The only armed row, and the only one with a second name box.
        QTest::newRow("rename")
            << 1 << QStringList{"newPrefixEdit", "step3Label", "newPrefixLabel"}
            << "Оставь удаляемую часть имени" << 292 << true
            << QString(
                   " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                   " 2 - Оставь удаляемую часть имени\n"
                   " 3 - Впиши новую часть имени\n"
                   " 4 - Нажми \"Выполнить\"\n"
                   "\n"
                   "Все файлы с выбранным именем будут переименованы, независимо от "
                   "расширения.");
        QTest::newRow("reserve") << 2
                                 << QStringList{"reserveCountEdit", "reserveBeforeBox",
                                                "reserveAfterBox", "reserveCountLabel"}
                                 << prefix << 292 << false
                                 << QString(
                                        " 1 - Выбери опорный файл: нажми \"...\"\n"
                                        "   - Укажи где резервировать до или после опорного "
                                        "файла\n"
                                        "   - Укажи сколько номеров надо зарезервировать\n"
                                        " 2 - Оставь часть имени до нумерации файла\n"
                                        " 3 - Нажми \"Выполнить\"\n"
                                        "\n"
                                        "Нумерация файлов будет изменена");
        QTest::newRow("order") << 3 << QStringList{} << prefix << 292 << false
                               << QString(
                                      " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                                      " 2 - Оставь часть имени до нумерации файла\n"
                                      " 3 - Нажми \"Выполнить\"\n"
                                      "\n"
                                      "Все файлы с выбранным именем будут упорядочены, "
                                      "независимо от расширения.");
        // The only wide layout: at 570 the folder list and the delete button come into view.
        QTest::newRow("thumbs") << 4 << QStringList{} << "Задай имя до нумерации файла" << 570
                                << false
                                << QString(
                                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                                       " 2 - Задай новое имя до нумерации файла\n"
                                       " имя должно начинаться так, чтобы оно было первым "
                                       "в списке\n"
                                       " потом можно будет переименовать\n"
                                       " 3 - Нажми \"Выполнить\"\n"
                                       "\n"
                                       "Все!!! файлы *.jpg будут перенумерованы и для них "
                                       "будут созданы миниатюры");
        QTest::newRow("del thumbs") << 5 << QStringList{} << prefix << 292 << false
                                    << QString(
                                           " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                                           " 2 - Оставь часть имени до нумерации файла\n"
                                           " 3 - Нажми \"Выполнить\"");
        QTest::newRow("del group") << 6 << QStringList{} << prefix << 292 << false
                                   << QString(
                                          " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                                          " 2 - Оставь общую часть имени для удаляемых "
                                          "файлов\n"
                                          " 3 - Нажми \"Выполнить\"");
    }
    // Selects the row's operation from a different starting layout and checks everything the
    // switch sets, along with the box texts that it must leave alone.
    void operationLayout() {
        QFETCH(int, index);
        QFETCH(QStringList, extra);
        QFETCH(QString, caption);
        QFETCH(int, width);
        QFETCH(bool, armed);
        QFETCH(QString, guide);
        Window w;
        MainWindow& form = w.create();
        // Start from another layout, wide or with further controls in view.
        form.operationBox->setCurrentIndex(index == 4 ? 1 : 4);
        // The click enables the run button on purpose. Without it the later check that the button
        // is disabled would pass even if the switch did nothing to it.
        QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
        QVERIFY(form.runButton->isEnabled());

        form.operationBox->setCurrentIndex(index);
        // The six common controls, then the row's own. Sorting follows, because
        // shownOperationControls() returns a sorted list.
        QStringList expected = QStringList{"chooseFileButton", "referenceNameEdit", "prefixEdit",
                                           "step1Label",       "step2Label",        "prefixLabel"} +
                               extra;
        expected.sort();
        QCOMPARE(shownOperationControls(form), expected);
        QCOMPARE(form.prefixLabel->text(), caption);
        QCOMPARE(form.guideText->toPlainText(), guide);
        QCOMPARE(form.state().renameArmed, armed);
        QVERIFY(!form.runButton->isEnabled());
        QCOMPARE(form.outerWidth(), width);
        // The upper limit follows the layout while the lower one stays at 292. A layout of 292 is
        // thus fixed, and one of 570 can still be dragged narrower.
        QCOMPARE(form.maximumWidth() + MainWindow::FrameWidth, width);
        QCOMPARE(form.minimumWidth() + MainWindow::FrameWidth, 292);
        // Captions differ in length and are replaced at run time, so the fit is checked anew for
        // each operation, including the edge of the panel.
        QVERIFY(form.prefixLabel->sizeHint().width() <= form.prefixLabel->width());
        QVERIFY(form.prefixLabel->geometry().right() < form.operationPanel->width());
        // The texts of the boxes are not the layout's business.
        QCOMPARE(form.newPrefixEdit->text(), QString("Ed_change"));
        QCOMPARE(form.referenceNameEdit->text(), QString("Ed_name"));
    }

    // The thumbnail layout is a range and not a fixed width: 400 is kept, 700 is cut to 570 and
    // 100 is raised to 292.
    void wideWindowCanBeDraggedBetweenLimits() {
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(4);
        // resize() takes a client width, so the frame is taken off to land on an outer width of
        // 400.
        form.resize(400 - MainWindow::FrameWidth, form.height());
        QCOMPARE(form.outerWidth(), 400);
        form.resize(700, form.height());
        QCOMPARE(form.outerWidth(), 570);
        form.resize(100, form.height());
        QCOMPARE(form.outerWidth(), 292);
        // The window already stands at 292 here, so what this shows is that the upper limit comes
        // down from 570 as well.
        form.operationBox->setCurrentIndex(3);
        QVERIFY(widthFixedAt(form, 292));
    }

    // An index of -1 sets the width and nothing else: the button, the guide, the controls and the
    // caption stay as the last operation left them.
    void noOperationOnlyNarrows() {
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(4);
        QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
        const QString guide = form.guideText->toPlainText();
        form.operationBox->setCurrentIndex(-1);
        QVERIFY(widthFixedAt(form, 292));
        QVERIFY(form.runButton->isEnabled());
        QCOMPARE(form.guideText->toPlainText(), guide);
        QVERIFY(!form.prefixEdit->isHidden());
        // Still the caption of operation 4, which no other layout uses, so any new layout would
        // have replaced it.
        QCOMPARE(form.prefixLabel->text(), QString("Задай имя до нумерации файла"));
    }

    // Text typed into the selector names no operation: the window narrows, and "Выполнить"
    // runs nothing until an entry is picked again.
    void typingIntoTheSelectorLeavesNoOperation() {
        Window w;
        MainWindow& form = w.create();
        // A file that the thumbnail operation would renumber. Its unchanged name at the end shows
        // that nothing ran.
        Touch(w.file("DSC_0412.jpg"));
        form.operationBox->setCurrentIndex(4);
        w.choose("DSC_0412.jpg");
        Window::type(form.prefixEdit, "A_");
        // Enables the run button, so that the later click on it is really delivered to the form.
        QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
        const QString guide = form.guideText->toPlainText();

        form.operationBox->lineEdit()->setFocus();
        // Moves the cursor behind the entry's text, so the letters are appended to it.
        QTest::keyClick(form.operationBox->lineEdit(), Qt::Key_End);
        QTest::keyClicks(form.operationBox->lineEdit(), "zz");
        // Editing the text drops the selection although the text still begins with a valid entry.
        QCOMPARE(form.operationBox->currentIndex(), -1);
        QCOMPARE(form.operationBox->currentText(), QString("создать миниатюрыzz"));
        QVERIFY(widthFixedAt(form, 292));
        // The button stays enabled, so it is the missing operation, not a disabled button, that
        // keeps the run from starting.
        QVERIFY(form.runButton->isEnabled());
        QCOMPARE(form.guideText->toPlainText(), guide);

        // Still narrow after the next keystroke, with no entry selected.
        form.setWidthLimit(570);
        // The index is -1 before and after this key, so no change of index can do the narrowing.
        // It has to follow from the edit itself, which is why the limit was widened by hand just
        // before.
        QTest::keyClick(form.operationBox->lineEdit(), Qt::Key_Backspace);
        QVERIFY(widthFixedAt(form, 292));
        QCOMPARE(form.operationBox->currentText(), QString("создать миниатюрыz"));

        // The run ends quietly: no file is touched and no error is shown.
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        QCOMPARE(window_fixture::Names(w.folder()), QStringList({"DSC_0412.jpg"}));
        QVERIFY(w.desktop.errors.isEmpty());

        // Picking the entry again lays it out.
        form.operationBox->setCurrentIndex(4);
        // The return from -1 to 4 counts as a new choice, so the width is set again and the button
        // is disabled until the next edit.
        QCOMPARE(form.outerWidth(), 570);
        QVERIFY(!form.runButton->isEnabled());
    }

    // A new list type lays out the current operation again, as if it had just been selected.
    void typeChangeLaysOutAnew() {
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(0);
        QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
        // The layout is disturbed by hand: operation 0 hides both of these controls and is narrow.
        // When they are hidden again, the layout must have been applied anew, since the operation
        // itself did not change.
        form.newPrefixEdit->show();
        form.step3Label->show();
        form.setWidthLimit(570);
        form.pages->setCurrentIndex(1);
        // Typed text counts as a change of type just as a picked entry does; the second half of
        // the test picks one.
        Window::type(form.listTypeBox->lineEdit(), ".bmp,.jpg");
        QVERIFY(widthFixedAt(form, 292));
        QVERIFY(!form.runButton->isEnabled());
        QVERIFY(form.newPrefixEdit->isHidden());
        QVERIFY(form.step3Label->isHidden());
        QVERIFY(!form.prefixEdit->isHidden());

        // The thumbnail layout stays wide.
        form.operationBox->setCurrentIndex(4);
        // With operation 4 selected, the new layout must not fall back to the narrow width.
        form.listTypeBox->setCurrentIndex(0);
        QCOMPARE(form.outerWidth(), 570);
    }

    // Exactly one of the two boxes is ticked after every step. They differ from radio buttons in
    // that a click on the ticked one hands the tick to the other.
    void reservePairStaysExclusive() {
        Window w;
        MainWindow& form = w.create();
        // The reserve operation is the only layout that shows the two boxes, and a mouse click
        // needs them in view.
        form.operationBox->setCurrentIndex(2);
        QTest::mouseClick(form.reserveAfterBox, Qt::LeftButton);
        QVERIFY(form.reserveAfterBox->isChecked());
        QVERIFY(!form.reserveBeforeBox->isChecked());
        // Unticking this box would leave none ticked, so the other one takes over.
        QTest::mouseClick(form.reserveAfterBox, Qt::LeftButton);
        QVERIFY(form.reserveBeforeBox->isChecked());
        QVERIFY(!form.reserveAfterBox->isChecked());
        // A click on the ticked box moves the tick to the other one.
        QTest::mouseClick(form.reserveBeforeBox, Qt::LeftButton);
        QVERIFY(!form.reserveBeforeBox->isChecked());
        QVERIFY(form.reserveAfterBox->isChecked());
        // The program's own tick change raises the handler like a click.
        form.reserveBeforeBox->setChecked(true);
        QVERIFY(!form.reserveAfterBox->isChecked());
        // The layout keeps the ticks.
        form.operationBox->setCurrentIndex(0);
        // Operation 0 has hidden the boxes in between; hiding and showing them must not reset
        // them.
        form.operationBox->setCurrentIndex(2);
        QVERIFY(form.reserveBeforeBox->isChecked());
    }

    // The box at the top of the panel folds it. It occupies y 0 to 21, so it remains within the
    // folded height of 24 and can be clicked again.
    void thumbnailPanelCollapses() {
        Window w;
        MainWindow& form = w.create();
        form.pages->setCurrentIndex(1);
        const QRect memo = form.warningText->geometry();
        QTest::mouseClick(form.thumbnailsBox, Qt::LeftButton);
        QCOMPARE(form.thumbnailPanel->height(), 24);
        // The memo below keeps its place and does not move up into the freed space.
        QCOMPARE(form.warningText->geometry(), memo);
        QTest::mouseClick(form.thumbnailsBox, Qt::LeftButton);
        QCOMPARE(form.thumbnailPanel->height(), 100);
    }

    // Follows the run button through its rules: a layout disables it, an edit of the new name part
    // enables it for rename only, and a mouse click into prefixEdit enables it for the others.
    void executeButtonEnabling() {
        Window w;
        MainWindow& form = w.create();
        // Rename: typing a new name part enables the button.
        form.operationBox->setCurrentIndex(1);
        QVERIFY(!form.runButton->isEnabled());
        QTest::keyClicks(form.newPrefixEdit, "T");
        QVERIFY(form.runButton->isEnabled());

        // Another operation: a change of newPrefixEdit does nothing, a click into prefixEdit does.
        form.operationBox->setCurrentIndex(0);
        // The text is changed from code, and since operation 0 is not armed the change must be
        // ignored.
        form.newPrefixEdit->setText("IMG_009");
        QVERIFY(!form.runButton->isEnabled());
        // A key in the same box is not enough. End changes no text, so this separates keyboard use
        // from the mouse click that follows.
        QTest::keyClick(form.prefixEdit, Qt::Key_End);
        QVERIFY(!form.runButton->isEnabled());
        QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
        QVERIFY(form.runButton->isEnabled());
        // Enabling the button by a click does not arm rename.
        QVERIFY(!form.state().renameArmed);

        // Choosing a reference file does not enable it.
        Touch(w.file("IMG_001.jpg"));
        // Selecting the operation disables the button again. The choice then fills prefixEdit from
        // code, which must not count as the user's click.
        form.operationBox->setCurrentIndex(3);
        w.choose("IMG_001.jpg");
        QVERIFY(!form.runButton->isEnabled());
    }

    // Extra height goes to the folder list alone. The delete label and button keep their distance
    // from the bottom edge, and the pages keep their size.
    void folderListGrowsWithHeight() {
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(4);
        const QRect list = form.fileListBox->geometry();
        // Gaps are measured from the bottom, so they can be compared at any height.
        const int labGap = form.height() - form.deleteLabel->y();
        const int butGap = form.height() - form.deleteButton->y();
        const QRect pages = form.pages->geometry();
        form.resize(form.width(), form.height() + 120);
        // All of the 120 pixels go to the lower edge: a height of 374 becomes 494, with the top
        // left corner unmoved.
        QCOMPARE(form.fileListBox->geometry(), list.adjusted(0, 0, 0, 120));
        QCOMPARE(form.height() - form.deleteLabel->y(), labGap);
        QCOMPARE(form.height() - form.deleteButton->y(), butGap);
        QCOMPARE(form.deleteButton->x(), 486);
        QCOMPARE(form.pages->geometry(), pages);
        // Down to the minimum height; no lower.
        form.resize(form.width(), 10);
        // A request for 10 is raised to the minimum, which is 304 with the frame included.
        QCOMPARE(form.height() + MainWindow::FrameHeight, 304);
        QCOMPARE(form.height() - form.deleteButton->y(), butGap);
    }

    // Which file type the dialog opens on. Types count from 1 in the order of the filter text: 1
    // is All, 2 is jpg, 3 is *_sm.jpg and 4 is txt. The three lists of a row run in parallel, one
    // position for each opening.
    void dialogPresets_data() {
        QTest::addColumn<QList<int>>("operations");  // the operation of each opening, in order
        QTest::addColumn<QList<int>>("closedWith");  // the type each opening closes with, 0 cancels
        QTest::addColumn<QList<int>>("openedWith");
        // Closing with 3, 2 and 4 leaves no trace, because each of these operations sets type 1
        // for itself.
        QTest::newRow("check rename reserve order open on All")
            << QList<int>{0, 1, 2, 3} << QList<int>{3, 2, 4, 0} << QList<int>{1, 1, 1, 1};
        // The operation stays the same between the two openings, yet the second is back on 2 after
        // a close with 1. The preset is therefore applied at each opening, not when the operation
        // is selected.
        QTest::newRow("thumbnails open on jpg")
            << QList<int>{4, 4} << QList<int>{1, 0} << QList<int>{2, 2};
        // Neither -1 nor 5 has a type of its own, and nothing was kept before, so both fall back
        // to 1.
        QTest::newRow("first use is All")
            << QList<int>{-1, 5} << QList<int>{0, 0} << QList<int>{1, 1};
        // Operation 0 opens on 1 and closes with 3; 5 opens on that 3 and closes with 4; 6 opens
        // on 4 and is cancelled; 4 sets 2 and is cancelled; the last 6 opens on 2. A cancelled
        // dialog thus still leaves its preset behind.
        QTest::newRow("deletions keep the last type")
            << QList<int>{0, 5, 6, 4, 6} << QList<int>{3, 4, 0, 0, 0} << QList<int>{1, 3, 4, 2, 2};
    }
    void dialogPresets() {
        QFETCH(QList<int>, operations);
        QFETCH(QList<int>, closedWith);
        QFETCH(QList<int>, openedWith);
        Window w;
        MainWindow& form = w.create();
        Touch(w.file("a.txt"));
        for (qsizetype i = 0; i < operations.size(); ++i) {
            form.operationBox->setCurrentIndex(operations[i]);
            // One answer is queued for each opening, before the click that uses it. An empty
            // answer is a cancelled dialog.
            if (closedWith[i] != 0)
                w.desktop.openAnswers.push_back(OpenFileResult{w.file("a.txt"), closedWith[i]});
            else
                w.desktop.openAnswers.push_back(std::nullopt);
            // click() works on a hidden button too. With operation -1 the button is not in view,
            // so a simulated mouse click would not reach it.
            form.chooseFileButton->click();
        }
        QList<int> opened;
        for (const OpenFileRequest& request : w.desktop.openRequests) opened << request.filterIndex;
        // Comparing whole lists also checks that each click opened exactly one dialog.
        QCOMPARE(opened, openedWith);
    }

    void cancelChangesNothing() {
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(0);
        // Taken before the dialog opens, since the list already shows some folder at the start.
        const QString listFolder = form.fileList().folder();
        const QStringList entries = form.fileList().entries();
        w.desktop.openAnswers.push_back(std::nullopt);
        QTest::mouseClick(form.chooseFileButton, Qt::LeftButton);
        // Checked before front(), which must not be called on an empty container.
        QCOMPARE(w.desktop.openRequests.size(), std::size_t(1));
        const OpenFileRequest& request = w.desktop.openRequests.front();
        // No folder chosen yet, in this session or a former one: where the system places it.
        QVERIFY(request.initialFolder.isEmpty());
        // Pairs of a name and its mask, parted by bars. A type number n picks the nth pair, so 3
        // gives *_sm.jpg.
        QCOMPARE(request.filter, QString("All|*.*|jpg|*.jpg|иконки|*_sm.jpg|txt|*.txt"));
        QVERIFY(request.defaultExt.isEmpty());
        QVERIFY(request.fileName.isEmpty());
        QCOMPARE(form.folderEdit->text(), QString("Ed_putch"));
        QCOMPARE(form.referenceNameEdit->text(), QString("Ed_name"));
        QCOMPARE(form.prefixEdit->text(), QString("Ed_change"));
        // The filter of the state stays empty because it is set by a completed choice, not by
        // opening the dialog.
        QCOMPARE(form.state().dialogFilter, QString());
        QCOMPARE(form.state().folder, QString());
        QCOMPARE(form.listFilterLabel->text(), QString("фильтр"));
        QCOMPARE(form.fileList().folder(), listFolder);
        QCOMPARE(form.fileList().entries(), entries);
    }

    // A choice fills the boxes, the filter label and the state, and moves the folder list. The
    // type picked in the dialog is kept as the filter but does not narrow the list.
    void choiceFillsTheBoxes() {
        Window w;
        MainWindow& form = w.create();
        Touch(w.file("IMG_005.jpg"));
        Touch(w.file("IMG_005_sm.jpg"));
        // A name without a dot: the list must show it under the mask *.* all the same.
        Touch(w.file("notes"));
        form.operationBox->setCurrentIndex(2);
        w.choose("IMG_005_sm.jpg", 3);
        QCOMPARE(form.folderEdit->text(), w.folder());
        QCOMPARE(form.referenceNameEdit->text(), QString("IMG_005_sm.jpg"));
        QCOMPARE(form.prefixEdit->text(), QString("IMG_005_sm.jpg"));
        QCOMPARE(form.state().dialogFilter, QString("*_sm.jpg"));
        QCOMPARE(form.listFilterLabel->text(), QString("*_sm.jpg"));
        // The list moves to the folder and keeps its mask.
        QCOMPARE(form.fileList().mask(), QString("*.*"));
        QStringList shown;
        for (int i = 0; i < form.fileListBox->count(); ++i)
            shown << form.fileListBox->item(i)->text();
        // All three files appear although the chosen type was *_sm.jpg.
        QCOMPARE(shown, QStringList({"IMG_005.jpg", "IMG_005_sm.jpg", "notes"}));
        // Between the choice and the next run the working folder is the chosen one.
        QCOMPARE(form.state().folder, w.folder());
        QVERIFY(!form.folderEdit->isVisible());

        // A second choice in the same folder re-reads the list; the dialog starts there.
        Touch(w.file("IMG_006.jpg"));
        w.choose("IMG_006.jpg", 1);
        QCOMPARE(w.desktop.openRequests.back().initialFolder, w.folder());
        QVERIFY(w.desktop.openRequests.back().fileName.isEmpty());
        // The three files from before and the new one. The folder is the same as before, so the
        // list must be read again even without a change of folder.
        QCOMPARE(form.fileListBox->count(), 4);
        QCOMPARE(form.state().dialogFilter, QString("*.*"));
    }

    // Every value differs from its default, so a setting that was not read cannot go unnoticed.
    void settingsAppliedAtStart() {
        Window w;
        // Written before create(), because the settings are read while the window starts.
        w.writeSettings(
            "[Setup]\nCB_icon=0\nCB_max_W=0\nCB_max_H=2\nvol_W=\nvol_H=300\nmetka=_t\n"
            "Quality=0x50\n");
        MainWindow& form = w.create();
        QVERIFY(!form.thumbnailsBox->isChecked());
        // The unticked box must also fold the panel at the start, not just on a click.
        QCOMPARE(form.thumbnailPanel->height(), 24);
        QVERIFY(!form.widthLimitBox->isChecked());
        // The file says 2: any number other than 0 ticks the box.
        QVERIFY(form.heightLimitBox->isChecked());
        // A key that is present but empty gives an empty box, not the default 192.
        QCOMPARE(form.widthLimitEdit->text(), QString());
        QCOMPARE(form.heightLimitEdit->text(), QString("300"));
        QCOMPARE(form.suffixEdit->text(), QString("_t"));
        // Hexadecimal is accepted: 0x50 is 5 * 16 = 80, shown in decimal.
        QCOMPARE(form.qualityEdit->text(), QString("80"));
    }

    // Compares the whole file, so a new setting or a changed order of keys has to be entered here
    // too.
    void closeWritesTheSettings() {
        Window w;
        MainWindow& form = w.create();
        form.heightLimitEdit->setText("227");
        QVERIFY(form.close());
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        // Either line ending is accepted. CB_max_H stays 0 beside vol_H=227, since the tick and
        // the number are kept apart, and LastFolder is empty because no file was chosen.
        QCOMPARE(text.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts),
                 QStringList({"[Setup]", "CB_icon=1", "CB_max_W=1", "CB_max_H=0", "vol_W=192",
                              "vol_H=227", "metka=_sm", "Quality=75", "DeleteToTrash=1",
                              "ShowPlan=0", "LastFolder="}));
        QVERIFY(w.desktop.errors.isEmpty());
    }

    // The error is said once and the window closes: the stored quality stays, every other
    // setting is saved.
    void badQualityClosesTheWindowKeepingTheStoredQuality() {
        // The stored 60 differs from the default 75, so the final check can tell a kept value from
        // a reset one.
        Window w;
        w.writeSettings("[Setup]\r\nQuality=60\r\n");
        MainWindow& form = w.create();
        form.qualityEdit->setText("80x");
        form.suffixEdit->setText("_m");
        form.showPlanBox->setChecked(true);
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        // A single entry: the bad number is reported once, not again while the other settings are
        // written. The full stop is added by ErrorBoxText() and is not part of the recorded
        // message.
        QCOMPARE(w.desktop.errors, QStringList({"''80x'' is not a valid integer value"}));
        QCOMPARE(ErrorBoxText(w.desktop.errors.front()),
                 QString("''80x'' is not a valid integer value."));
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        for (const char* line : {"metka=_m", "Quality=60", "ShowPlan=1"})
            QVERIFY2(text.contains(line), line);
    }

    void unwritableSettingsDoNotTrapTheUser() {
        Window w;
        // Both folders run through a plain file, so nothing can be written under them.
        Touch(w.work.filePath("plain"));
        // Built directly and not with create(), as it needs folders of its own. It is declared
        // after `w` and so destroyed first, while the desktop it refers to still exists.
        auto form = std::make_unique<MainWindow>(w.desktop, w.work.filePath("plain/exe"),
                                                 w.work.filePath("plain/config"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->close());
        // Both folders fail, yet the user sees one message, and the window closes regardless.
        QCOMPARE(w.desktop.errors.size(), 1);
        QVERIFY(w.desktop.errors.front().startsWith("Unable to write to "));
    }

    void settingsFileTooLargeShowsOneMessageAndDefaults() {
        Window w;
        // Valid values that differ from the defaults. Finding 192 and a height of 100 later shows
        // that nothing of the file was used.
        w.writeSettings("[Setup]\r\nvol_W=5\r\nCB_icon=0\r\n");
        // Grows the file to 1536 * 1048576 = 1610612736 bytes while its readable start stays in
        // place.
        QVERIFY(QFile::resize(w.exeDir.filePath("tolvek_jpg.ini"), qint64{1536} << 20));
        MainWindow& form = w.create();
        // The message is already there after create(), so it comes from reading at the start and
        // not from closing.
        QCOMPARE(w.desktop.errors.size(), 1);
        QVERIFY(w.desktop.errors.front().startsWith("Файл настроек "));
        QCOMPARE(form.widthLimitEdit->text(), QString("192"));
        QCOMPARE(form.thumbnailPanel->height(), 100);
        QVERIFY(form.close());
        // Still the one message from the start: saving adds none.
        QCOMPARE(w.desktop.errors.size(), 1);
        // Closing writes a complete small file in place of the huge one, so the next start can
        // read its settings again.
        QVERIFY(QFileInfo(w.exeDir.filePath("tolvek_jpg.ini")).size() < 200);
    }

    // Both functions return an empty value outside their range: operations run from 0 to 6, while
    // dialog types run from 1 to 4.
    void layoutFunctions() {
        QVERIFY(!LayoutFor(-1));
        QVERIFY(!LayoutFor(7));
        QCOMPARE(ListFilterFor(2), std::optional<QString>("*.jpg"));
        QCOMPARE(ListFilterFor(4), std::optional<QString>("*.txt"));
        QVERIFY(!ListFilterFor(0));
        QVERIFY(!ListFilterFor(5));
        // The order matters as much as the words: the position in this list is the operation
        // number used for layouts and dialog presets.
        QCOMPARE(OperationEntries(),
                 QStringList({"проверить последовательность", "переименовать файлы",
                              "резервировать номера файлов", "упорядочить", "создать миниатюры",
                              "удалить миниатюры", "удалить группу файлов"}));
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
