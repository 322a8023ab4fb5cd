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

const QStringList OperationControls = {"But_SELECT", "Ed_name",   "Ed_change",  "Ed_new", "Label1",
                                       "Label2",     "Label3",    "Lab_change", "Label5", "Ed_num",
                                       "CheckBox1",  "CheckBox2", "Num_files"};

QStringList shownOnPanel(const TForm1& form) {
    QStringList shown;
    for (QWidget* child : form.Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) shown << child->objectName();
    shown.sort();
    return shown;
}

QStringList shownOperationControls(const TForm1& form) {
    QStringList shown;
    for (const QString& name : OperationControls)
        if (!form.Panel1->findChild<QWidget*>(name)->isHidden()) shown << name;
    shown.sort();
    return shown;
}

bool widthFixedAt(const TForm1& form, int outer) {
    return form.outerWidth() == outer && form.minimumWidth() + TForm1::FrameWidth == outer &&
           form.maximumWidth() + TForm1::FrameWidth == outer;
}

// The focus chain of the whole window, restricted to `names`.
QStringList focusOrderOf(TForm1& form, const QStringList& names) {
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

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    void startState() {
        Window w;
        TForm1& form = w.create();
        QVERIFY(widthFixedAt(form, 292));
        QCOMPARE(form.height(), TForm1::DesignedClientHeight);
        QVERIFY(form.windowTitle().isEmpty());
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
        QCOMPARE(form.PageControl1->tabText(0), QString("Режимы"));
        QCOMPARE(form.PageControl1->tabText(1), QString("Настройки"));
        QCOMPARE(form.PageControl1->tabText(2), QString("Служебное"));
        QCOMPARE(form.CB1->currentIndex(), -1);
        QCOMPARE(form.CB1->currentText(), QString("Выбери действие"));
        QCOMPARE(form.CB1->count(), 7);
        QCOMPARE(shownOnPanel(form), QStringList({"But_in", "CB1", "Lab_filtr", "Memo1"}));
        QVERIFY(!form.But_in->isEnabled());
        QVERIFY(form.Memo1->toPlainText().isEmpty());
        QCOMPARE(form.Lab_filtr->text(), QString("фильтр"));
        QVERIFY(form.CheckBox1->isChecked());
        QVERIFY(!form.CheckBox2->isChecked());
        QVERIFY(form.Ed_putch->isHidden());
        QCOMPARE(form.Ed_putch->text(), QString("Ed_putch"));
        QCOMPARE(form.Ed_new->text(), QString("Ed_change"));
        QCOMPARE(form.CB_type->currentText(), QString(".jpg"));
        // The folder list and the delete button lie beyond the narrow client area.
        QVERIFY(form.FileListBox1->x() >= form.width());
        QVERIFY(form.Lab_del->x() >= form.width());
        QVERIFY(form.PageControl1->geometry().right() < form.width());
        QCOMPARE(form.Memo2->toPlainText(), QString("ВНИМАНИЕ - после работы программы в \n"
                                                    "проводнике могут неправильно отображаться \n"
                                                    "изображения графических файлов.\n"
                                                    "Удалите из папки файл Thumbs.db и обновите\n"
                                                    "или откройте папку еще раз."));
        // No settings file: the defaults.
        QCOMPARE(form.Ed_volW->text(), QString("192"));
        QCOMPARE(form.Ed_volH->text(), QString());
        QCOMPARE(form.Ed_label->text(), QString("_sm"));
        QCOMPARE(form.Ed_Quality->text(), QString("75"));
        QCOMPARE(form.Pan_icon->height(), 100);
        QCOMPARE(form.state().Exe_dir, w.exeDir.path() + "/");
    }

    void designedPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");
        QTest::newRow("PageControl1") << "PageControl1"
                                      << "Form1" << QRect(3, 8, 278, 425);
        QTest::newRow("Panel1") << "Panel1"
                                << "TabSheet1" << QRect(3, 3, 266, 390);
        QTest::newRow("CB1") << "CB1"
                             << "Panel1" << QRect(24, 11, 209, 21);
        QTest::newRow("CheckBox1") << "CheckBox1"
                                   << "Panel1" << QRect(24, 47, 89, 21);
        QTest::newRow("Ed_num") << "Ed_num"
                                << "Panel1" << QRect(208, 47, 24, 21);
        QTest::newRow("Ed_name") << "Ed_name"
                                 << "Panel1" << QRect(24, 68, 209, 21);
        QTest::newRow("But_SELECT") << "But_SELECT"
                                    << "Panel1" << QRect(239, 68, 22, 22);
        QTest::newRow("CheckBox2") << "CheckBox2"
                                   << "Panel1" << QRect(24, 90, 89, 21);
        QTest::newRow("Ed_change") << "Ed_change"
                                   << "Panel1" << QRect(24, 132, 209, 21);
        QTest::newRow("Ed_new") << "Ed_new"
                                << "Panel1" << QRect(24, 174, 209, 21);
        QTest::newRow("Lab_filtr") << "Lab_filtr"
                                   << "Panel1" << QRect(49, 202, 115, 24);
        QTest::newRow("But_in") << "But_in"
                                << "Panel1" << QRect(170, 206, 89, 22);
        QTest::newRow("Memo1") << "Memo1"
                               << "Panel1" << QRect(3, 234, 258, 151);
        QTest::newRow("Pan_type") << "Pan_type"
                                  << "TabSheet2" << QRect(3, 3, 264, 48);
        QTest::newRow("CB_type") << "CB_type"
                                 << "Pan_type" << QRect(13, 22, 209, 21);
        QTest::newRow("Pan_icon") << "Pan_icon"
                                  << "TabSheet2" << QRect(3, 57, 264, 100);
        QTest::newRow("CB_icon") << "CB_icon"
                                 << "Pan_icon" << QRect(8, 0, 248, 21);
        QTest::newRow("CB_max_W") << "CB_max_W"
                                  << "Pan_icon" << QRect(12, 24, 105, 21);
        QTest::newRow("Ed_volW") << "Ed_volW"
                                 << "Pan_icon" << QRect(116, 24, 32, 21);
        QTest::newRow("Ed_Quality") << "Ed_Quality"
                                    << "Pan_icon" << QRect(208, 24, 46, 21);
        QTest::newRow("CB_max_H") << "CB_max_H"
                                  << "Pan_icon" << QRect(11, 48, 105, 21);
        QTest::newRow("Ed_volH") << "Ed_volH"
                                 << "Pan_icon" << QRect(116, 48, 32, 21);
        QTest::newRow("Ed_label") << "Ed_label"
                                  << "Pan_icon" << QRect(195, 72, 59, 21);
        QTest::newRow("Memo2") << "Memo2"
                               << "TabSheet2" << QRect(3, 158, 258, 76);
        QTest::newRow("Ed_putch") << "Ed_putch"
                                  << "TabSheet3" << QRect(8, 5, 253, 21);
        QTest::newRow("Button4") << "Button4"
                                 << "TabSheet3" << QRect(24, 28, 65, 17);
        QTest::newRow("Button1") << "Button1"
                                 << "TabSheet3" << QRect(96, 28, 49, 17);
        QTest::newRow("Button2") << "Button2"
                                 << "TabSheet3" << QRect(152, 28, 49, 17);
        QTest::newRow("Button3") << "Button3"
                                 << "TabSheet3" << QRect(216, 28, 49, 17);
        QTest::newRow("Button5") << "Button5"
                                 << "TabSheet3" << QRect(64, 80, 89, 17);
        QTest::newRow("FileListBox1") << "FileListBox1"
                                      << "Form1" << QRect(289, 27, 266, 374);
        QTest::newRow("Lab_del") << "Lab_del"
                                 << "Form1" << QRect(284, 407, 196, 19);
        QTest::newRow("But_del") << "But_del"
                                 << "Form1" << QRect(486, 410, 70, 18);
    }
    void designedPlaces() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        Window w;
        TForm1& form = w.create();
        auto* widget = form.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), place);
    }

    void keyboardOrder_data() {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("window") << QStringList{"PageControl1", "FileListBox1", "But_del"};
        QTest::newRow("Panel1") << QStringList{"Ed_name",    "But_in",    "Ed_change", "Ed_num",
                                               "But_SELECT", "CheckBox1", "CheckBox2", "CB1",
                                               "Memo1",      "Ed_new"};
        QTest::newRow("TabSheet2") << QStringList{"Pan_icon", "Pan_type", "Memo2"};
        QTest::newRow("Pan_icon") << QStringList{"CB_max_H", "CB_max_W", "CB_icon",   "Ed_label",
                                                 "Ed_volH",  "Ed_volW",  "Ed_Quality"};
        QTest::newRow("TabSheet3")
            << QStringList{"Button4", "Button1", "Button2", "Button3", "Ed_putch", "Button5"};
    }
    void keyboardOrder() {
        QFETCH(QStringList, order);
        Window w;
        TForm1& form = w.create();
        QCOMPARE(focusOrderOf(form, order), order);
    }

    // Tab in a memo moves on along the keyboard order; the guide and the warning stay as they are.
    void tabLeavesTheMemos() {
        Window w;
        TForm1& form = w.create();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.CB1->setCurrentIndex(1);
        const QString guide = form.Memo1->toPlainText();
        form.Memo1->setFocus();
        QTest::keyClick(form.Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Ed_new);
        QCOMPARE(form.Memo1->toPlainText(), guide);

        form.PageControl1->setCurrentIndex(1);
        const QString warning = form.Memo2->toPlainText();
        form.Memo2->setFocus();
        QTest::keyClick(form.Memo2, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != form.Memo2);
        QCOMPARE(form.Memo2->toPlainText(), warning);
    }

    void fontsAndColours() {
        Window w;
        TForm1& form = w.create();
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(form.Panel1->palette().color(QPalette::Window), QColor(157, 152, 167));
        QCOMPARE(form.Lab_filtr->palette().color(QPalette::Window), QColor(255, 255, 128));
        QCOMPARE(form.Label2->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(form.Label2->font().pixelSize(), 21);
        QCOMPARE(form.Lab_del->font().family(), QString("Liberation Serif"));
        QVERIFY(form.Lab_del->font().bold());
        QCOMPARE(form.Lab_del->font().pixelSize(), 16);
        QCOMPARE(form.But_del->palette().color(QPalette::ButtonText), QColor(Qt::red));
        QCOMPARE(form.Ed_name->palette().color(QPalette::Base), QColor(0xC8, 0xC8, 0xC8));
        QCOMPARE(form.Memo1->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0));
        // Every caption fits its place, so nothing is cut off.
        for (QLabel* label : form.findChildren<QLabel*>())
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    }

    void operationLayout_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QString>("guide");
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
        QTest::newRow("rename")
            << 1 << QStringList{"Ed_new", "Label3", "Label5"} << "Оставь удаляемую часть имени"
            << 292 << true
            << QString(
                   " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                   " 2 - Оставь удаляемую часть имени\n"
                   " 3 - Впиши новую часть имени\n"
                   " 4 - Нажми \"Выполнить\"\n"
                   "\n"
                   "Все файлы с выбранным именем будут переименованы, независимо от "
                   "расширения.");
        QTest::newRow("reserve") << 2
                                 << QStringList{"Ed_num", "CheckBox1", "CheckBox2", "Num_files"}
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
    void operationLayout() {
        QFETCH(int, index);
        QFETCH(QStringList, extra);
        QFETCH(QString, caption);
        QFETCH(int, width);
        QFETCH(bool, armed);
        QFETCH(QString, guide);
        Window w;
        TForm1& form = w.create();
        // Start from another layout, wide or with further controls in view.
        form.CB1->setCurrentIndex(index == 4 ? 1 : 4);
        QTest::mouseClick(form.Ed_change, Qt::LeftButton);
        QVERIFY(form.But_in->isEnabled());

        form.CB1->setCurrentIndex(index);
        QStringList expected =
            QStringList{"But_SELECT", "Ed_name", "Ed_change", "Label1", "Label2", "Lab_change"} +
            extra;
        expected.sort();
        QCOMPARE(shownOperationControls(form), expected);
        QCOMPARE(form.Lab_change->text(), caption);
        QCOMPARE(form.Memo1->toPlainText(), guide);
        QCOMPARE(form.state().Rename_armed, armed);
        QVERIFY(!form.But_in->isEnabled());
        QCOMPARE(form.outerWidth(), width);
        QCOMPARE(form.maximumWidth() + TForm1::FrameWidth, width);
        QCOMPARE(form.minimumWidth() + TForm1::FrameWidth, 292);
        QVERIFY(form.Lab_change->sizeHint().width() <= form.Lab_change->width());
        QVERIFY(form.Lab_change->geometry().right() < form.Panel1->width());
        // The texts of the boxes are not the layout's business.
        QCOMPARE(form.Ed_new->text(), QString("Ed_change"));
        QCOMPARE(form.Ed_name->text(), QString("Ed_name"));
    }

    void wideWindowCanBeDraggedBetweenLimits() {
        Window w;
        TForm1& form = w.create();
        form.CB1->setCurrentIndex(4);
        form.resize(400 - TForm1::FrameWidth, form.height());
        QCOMPARE(form.outerWidth(), 400);
        form.resize(700, form.height());
        QCOMPARE(form.outerWidth(), 570);
        form.resize(100, form.height());
        QCOMPARE(form.outerWidth(), 292);
        form.CB1->setCurrentIndex(3);
        QVERIFY(widthFixedAt(form, 292));
    }

    void noOperationOnlyNarrows() {
        Window w;
        TForm1& form = w.create();
        form.CB1->setCurrentIndex(4);
        QTest::mouseClick(form.Ed_change, Qt::LeftButton);
        const QString guide = form.Memo1->toPlainText();
        form.CB1->setCurrentIndex(-1);
        QVERIFY(widthFixedAt(form, 292));
        QVERIFY(form.But_in->isEnabled());
        QCOMPARE(form.Memo1->toPlainText(), guide);
        QVERIFY(!form.Ed_change->isHidden());
        QCOMPARE(form.Lab_change->text(), QString("Задай имя до нумерации файла"));
    }

    // Text typed into the selector names no operation: the window narrows, and "Выполнить"
    // runs nothing until an entry is picked again.
    void typingIntoTheSelectorLeavesNoOperation() {
        Window w;
        TForm1& form = w.create();
        Touch(w.file("DSC_0412.jpg"));
        form.CB1->setCurrentIndex(4);
        w.choose("DSC_0412.jpg");
        Window::type(form.Ed_change, "A_");
        QTest::mouseClick(form.Ed_change, Qt::LeftButton);
        const QString guide = form.Memo1->toPlainText();

        form.CB1->lineEdit()->setFocus();
        QTest::keyClick(form.CB1->lineEdit(), Qt::Key_End);
        QTest::keyClicks(form.CB1->lineEdit(), "zz");
        QCOMPARE(form.CB1->currentIndex(), -1);
        QCOMPARE(form.CB1->currentText(), QString("создать миниатюрыzz"));
        QVERIFY(widthFixedAt(form, 292));
        QVERIFY(form.But_in->isEnabled());
        QCOMPARE(form.Memo1->toPlainText(), guide);

        // Still narrow after the next keystroke, with no entry selected.
        form.Width_min(570);
        QTest::keyClick(form.CB1->lineEdit(), Qt::Key_Backspace);
        QVERIFY(widthFixedAt(form, 292));
        QCOMPARE(form.CB1->currentText(), QString("создать миниатюрыz"));

        QTest::mouseClick(form.But_in, Qt::LeftButton);
        QCOMPARE(window_fixture::Names(w.folder()), QStringList({"DSC_0412.jpg"}));
        QVERIFY(w.desktop.errors.isEmpty());

        // Picking the entry again lays it out.
        form.CB1->setCurrentIndex(4);
        QCOMPARE(form.outerWidth(), 570);
        QVERIFY(!form.But_in->isEnabled());
    }

    void typeChangeLaysOutAnew() {
        Window w;
        TForm1& form = w.create();
        form.CB1->setCurrentIndex(0);
        QTest::mouseClick(form.Ed_change, Qt::LeftButton);
        form.Ed_new->show();
        form.Label3->show();
        form.Width_min(570);
        form.PageControl1->setCurrentIndex(1);
        Window::type(form.CB_type->lineEdit(), ".bmp,.jpg");
        QVERIFY(widthFixedAt(form, 292));
        QVERIFY(!form.But_in->isEnabled());
        QVERIFY(form.Ed_new->isHidden());
        QVERIFY(form.Label3->isHidden());
        QVERIFY(!form.Ed_change->isHidden());

        // The thumbnail layout stays wide.
        form.CB1->setCurrentIndex(4);
        form.CB_type->setCurrentIndex(0);
        QCOMPARE(form.outerWidth(), 570);
    }

    void reservePairStaysExclusive() {
        Window w;
        TForm1& form = w.create();
        form.CB1->setCurrentIndex(2);
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
        QVERIFY(form.CheckBox2->isChecked());
        QVERIFY(!form.CheckBox1->isChecked());
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
        QVERIFY(form.CheckBox1->isChecked());
        QVERIFY(!form.CheckBox2->isChecked());
        // A click on the ticked box moves the tick to the other one.
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        QVERIFY(!form.CheckBox1->isChecked());
        QVERIFY(form.CheckBox2->isChecked());
        // The program's own tick change raises the handler like a click.
        form.CheckBox1->setChecked(true);
        QVERIFY(!form.CheckBox2->isChecked());
        // The layout keeps the ticks.
        form.CB1->setCurrentIndex(0);
        form.CB1->setCurrentIndex(2);
        QVERIFY(form.CheckBox1->isChecked());
    }

    void thumbnailPanelCollapses() {
        Window w;
        TForm1& form = w.create();
        form.PageControl1->setCurrentIndex(1);
        const QRect memo = form.Memo2->geometry();
        QTest::mouseClick(form.CB_icon, Qt::LeftButton);
        QCOMPARE(form.Pan_icon->height(), 24);
        QCOMPARE(form.Memo2->geometry(), memo);
        QTest::mouseClick(form.CB_icon, Qt::LeftButton);
        QCOMPARE(form.Pan_icon->height(), 100);
    }

    void executeButtonEnabling() {
        Window w;
        TForm1& form = w.create();
        // Rename: typing a new name part enables the button.
        form.CB1->setCurrentIndex(1);
        QVERIFY(!form.But_in->isEnabled());
        QTest::keyClicks(form.Ed_new, "T");
        QVERIFY(form.But_in->isEnabled());

        // Another operation: a change of Ed_new does nothing, a click into Ed_change does.
        form.CB1->setCurrentIndex(0);
        form.Ed_new->setText("IMG_009");
        QVERIFY(!form.But_in->isEnabled());
        QTest::keyClick(form.Ed_change, Qt::Key_End);
        QVERIFY(!form.But_in->isEnabled());
        QTest::mouseClick(form.Ed_change, Qt::LeftButton);
        QVERIFY(form.But_in->isEnabled());
        QVERIFY(!form.state().Rename_armed);

        // Choosing a reference file does not enable it.
        Touch(w.file("IMG_001.jpg"));
        form.CB1->setCurrentIndex(3);
        w.choose("IMG_001.jpg");
        QVERIFY(!form.But_in->isEnabled());
    }

    void folderListGrowsWithHeight() {
        Window w;
        TForm1& form = w.create();
        form.CB1->setCurrentIndex(4);
        const QRect list = form.FileListBox1->geometry();
        const int labGap = form.height() - form.Lab_del->y();
        const int butGap = form.height() - form.But_del->y();
        const QRect pages = form.PageControl1->geometry();
        form.resize(form.width(), form.height() + 120);
        QCOMPARE(form.FileListBox1->geometry(), list.adjusted(0, 0, 0, 120));
        QCOMPARE(form.height() - form.Lab_del->y(), labGap);
        QCOMPARE(form.height() - form.But_del->y(), butGap);
        QCOMPARE(form.But_del->x(), 486);
        QCOMPARE(form.PageControl1->geometry(), pages);
        // Down to the minimum height; no lower.
        form.resize(form.width(), 10);
        QCOMPARE(form.height() + TForm1::FrameHeight, 304);
        QCOMPARE(form.height() - form.But_del->y(), butGap);
    }

    void dialogPresets_data() {
        QTest::addColumn<QList<int>>("operations");  // the operation of each opening, in order
        QTest::addColumn<QList<int>>("closedWith");  // the type each opening closes with, 0 cancels
        QTest::addColumn<QList<int>>("openedWith");
        QTest::newRow("check rename reserve order open on All")
            << QList<int>{0, 1, 2, 3} << QList<int>{3, 2, 4, 0} << QList<int>{1, 1, 1, 1};
        QTest::newRow("thumbnails open on jpg")
            << QList<int>{4, 4} << QList<int>{1, 0} << QList<int>{2, 2};
        QTest::newRow("first use is All")
            << QList<int>{-1, 5} << QList<int>{0, 0} << QList<int>{1, 1};
        QTest::newRow("deletions keep the last type")
            << QList<int>{0, 5, 6, 4, 6} << QList<int>{3, 4, 0, 0, 0} << QList<int>{1, 3, 4, 2, 2};
    }
    void dialogPresets() {
        QFETCH(QList<int>, operations);
        QFETCH(QList<int>, closedWith);
        QFETCH(QList<int>, openedWith);
        Window w;
        TForm1& form = w.create();
        Touch(w.file("a.txt"));
        for (qsizetype i = 0; i < operations.size(); ++i) {
            form.CB1->setCurrentIndex(operations[i]);
            if (closedWith[i] != 0)
                w.desktop.openAnswers.push_back(OpenFileResult{w.file("a.txt"), closedWith[i]});
            else
                w.desktop.openAnswers.push_back(std::nullopt);
            form.But_SELECT->click();
        }
        QList<int> opened;
        for (const OpenFileRequest& request : w.desktop.openRequests) opened << request.filterIndex;
        QCOMPARE(opened, openedWith);
    }

    void cancelChangesNothing() {
        Window w;
        TForm1& form = w.create();
        form.CB1->setCurrentIndex(0);
        const QString listFolder = form.fileList().folder();
        const QStringList entries = form.fileList().entries();
        w.desktop.openAnswers.push_back(std::nullopt);
        QTest::mouseClick(form.But_SELECT, Qt::LeftButton);
        QCOMPARE(w.desktop.openRequests.size(), std::size_t(1));
        const OpenFileRequest& request = w.desktop.openRequests.front();
        QCOMPARE(request.initialFolder, QString("Ed_putch"));
        QCOMPARE(request.filter, QString("All|*.*|jpg|*.jpg|иконки|*_sm.jpg|txt|*.txt"));
        QVERIFY(request.defaultExt.isEmpty());
        QVERIFY(request.fileName.isEmpty());
        QCOMPARE(form.Ed_putch->text(), QString("Ed_putch"));
        QCOMPARE(form.Ed_name->text(), QString("Ed_name"));
        QCOMPARE(form.Ed_change->text(), QString("Ed_change"));
        QCOMPARE(form.state().List_filter, QString());
        QCOMPARE(form.state().Folder_path, QString());
        QCOMPARE(form.Lab_filtr->text(), QString("фильтр"));
        QCOMPARE(form.fileList().folder(), listFolder);
        QCOMPARE(form.fileList().entries(), entries);
    }

    void choiceFillsTheBoxes() {
        Window w;
        TForm1& form = w.create();
        Touch(w.file("IMG_005.jpg"));
        Touch(w.file("IMG_005_sm.jpg"));
        Touch(w.file("notes"));
        form.CB1->setCurrentIndex(2);
        w.choose("IMG_005_sm.jpg", 3);
        QCOMPARE(form.Ed_putch->text(), w.folder());
        QCOMPARE(form.Ed_name->text(), QString("IMG_005_sm.jpg"));
        QCOMPARE(form.Ed_change->text(), QString("IMG_005_sm.jpg"));
        QCOMPARE(form.state().List_filter, QString("*_sm.jpg"));
        QCOMPARE(form.Lab_filtr->text(), QString("*_sm.jpg"));
        // The list moves to the folder and keeps its mask.
        QCOMPARE(form.fileList().mask(), QString("*.*"));
        QStringList shown;
        for (int i = 0; i < form.FileListBox1->count(); ++i)
            shown << form.FileListBox1->item(i)->text();
        QCOMPARE(shown, QStringList({"IMG_005.jpg", "IMG_005_sm.jpg", "notes"}));
        // Between the choice and the next run the working folder is the chosen one.
        QCOMPARE(form.state().Folder_path, w.folder());
        QVERIFY(!form.Ed_putch->isVisible());

        // A second choice in the same folder re-reads the list; the dialog starts there.
        Touch(w.file("IMG_006.jpg"));
        w.choose("IMG_006.jpg", 1);
        QCOMPARE(w.desktop.openRequests.back().initialFolder, w.folder());
        QVERIFY(w.desktop.openRequests.back().fileName.isEmpty());
        QCOMPARE(form.FileListBox1->count(), 4);
        QCOMPARE(form.state().List_filter, QString("*.*"));
    }

    void settingsAppliedAtStart() {
        Window w;
        w.writeSettings(
            "[Setup]\nCB_icon=0\nCB_max_W=0\nCB_max_H=2\nvol_W=\nvol_H=300\nmetka=_t\n"
            "Quality=0x50\n");
        TForm1& form = w.create();
        QVERIFY(!form.CB_icon->isChecked());
        QCOMPARE(form.Pan_icon->height(), 24);
        QVERIFY(!form.CB_max_W->isChecked());
        QVERIFY(form.CB_max_H->isChecked());
        QCOMPARE(form.Ed_volW->text(), QString());
        QCOMPARE(form.Ed_volH->text(), QString("300"));
        QCOMPARE(form.Ed_label->text(), QString("_t"));
        QCOMPARE(form.Ed_Quality->text(), QString("80"));
    }

    void closeWritesTheSettings() {
        Window w;
        TForm1& form = w.create();
        form.Ed_volH->setText("227");
        QVERIFY(form.close());
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        QCOMPARE(
            text.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts),
            QStringList({"[Setup]", "CB_icon=1", "CB_max_W=1", "CB_max_H=0", "vol_W=192",
                         "vol_H=227", "metka=_sm", "Quality=75", "DeleteToTrash=1", "ShowPlan=0"}));
        QVERIFY(w.desktop.errors.isEmpty());
    }

    void badQualityKeepsTheWindowOpen() {
        Window w;
        TForm1& form = w.create();
        form.Ed_Quality->setText("80x");
        form.Ed_label->setText("_m");
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(w.desktop.errors, QStringList({"''80x'' is not a valid integer value"}));
        QCOMPARE(ErrorBoxText(w.desktop.errors.front()),
                 QString("''80x'' is not a valid integer value."));
        // The keys before the quality are on disk already.
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("metka=_m"));
        ini.close();

        form.Ed_Quality->setText("80");
        QVERIFY(form.close());
        QCOMPARE(w.desktop.errors.size(), 1);
    }

    void unwritableSettingsDoNotTrapTheUser() {
        Window w;
        // Both folders run through a plain file, so nothing can be written under them.
        Touch(w.work.filePath("plain"));
        auto form = std::make_unique<TForm1>(w.desktop, w.work.filePath("plain/exe"),
                                             w.work.filePath("plain/config"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->close());
        QCOMPARE(w.desktop.errors.size(), 1);
        QVERIFY(w.desktop.errors.front().startsWith("Unable to write to "));
    }

    void settingsFileTooLargeShowsOneMessageAndDefaults() {
        Window w;
        w.writeSettings("[Setup]\r\nvol_W=5\r\nCB_icon=0\r\n");
        QVERIFY(QFile::resize(w.exeDir.filePath("tolvek_jpg.ini"), qint64{1536} << 20));
        TForm1& form = w.create();
        QCOMPARE(w.desktop.errors.size(), 1);
        QVERIFY(w.desktop.errors.front().startsWith("Файл настроек "));
        QCOMPARE(form.Ed_volW->text(), QString("192"));
        QCOMPARE(form.Pan_icon->height(), 100);
        QVERIFY(form.close());
        QCOMPARE(w.desktop.errors.size(), 1);
        QVERIFY(QFileInfo(w.exeDir.filePath("tolvek_jpg.ini")).size() < 200);
    }

    void layoutFunctions() {
        QVERIFY(!LayoutFor(-1));
        QVERIFY(!LayoutFor(7));
        QCOMPARE(ListFilterFor(2), std::optional<QString>("*.jpg"));
        QCOMPARE(ListFilterFor(4), std::optional<QString>("*.txt"));
        QVERIFY(!ListFilterFor(0));
        QVERIFY(!ListFilterFor(5));
        QCOMPARE(OperationEntries(),
                 QStringList({"проверить последовательность", "переименовать файлы",
                              "резервировать номера файлов", "упорядочить", "создать миниатюры",
                              "удалить миниатюры", "удалить группу файлов"}));
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
