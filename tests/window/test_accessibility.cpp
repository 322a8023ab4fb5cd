// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a screen reader sees it: every control of every page has a name that says
// what it is (the tree is printed), captions name their boxes, and the numbered boxes are
// reached from the keyboard.
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "window_fixture.h"

using window_fixture::Window;

namespace {

const QList<QAccessible::Role> Controls = {QAccessible::EditableText, QAccessible::PushButton,
                                           QAccessible::CheckBox,     QAccessible::ComboBox,
                                           QAccessible::List,         QAccessible::StaticText,
                                           QAccessible::PageTab};

// Walks the tree below `node`, printing it; the object names of controls without a name.
void walk(QAccessibleInterface* node, int depth, QStringList& unnamed) {
    const QString name = node->text(QAccessible::Name);
    const QObject* object = node->object();
    const QString id = object ? object->objectName() : QString();
    qInfo("%s%s [%s] \"%s\"", qPrintable(QString(depth * 2, u' ')),
          qPrintable(QString::number(node->role(), 16)), qPrintable(id), qPrintable(name));
    // The scroll bars and the tab bar's own buttons belong to the style, not to the form.
    const bool control = Controls.contains(node->role()) && !id.isEmpty() &&
                         !id.startsWith(QLatin1String("qt_")) &&
                         !id.startsWith(QLatin1String("Scroll"));
    if (control && (name.trimmed().isEmpty() || name == QLatin1String("..."))) unnamed << id;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i)) walk(child, depth + 1, unnamed);
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    void everyControlHasAName_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("Режимы") << 0;
        QTest::newRow("Настройки") << 1;
        QTest::newRow("Служебное") << 2;
    }
    void everyControlHasAName() {
        QFETCH(int, page);
        Window w;
        MainWindow& form = w.create();
        // The rename layout shows the most boxes of the first page.
        form.operationBox->setCurrentIndex(1);
        form.pages->setCurrentIndex(page);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
        QVERIFY(window);
        QCOMPARE(window->text(QAccessible::Name), QString("Порядок фотографий"));
        QStringList unnamed;
        walk(window, 0, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }

    // A box with a caption beside it is named by the caption, also after the operation
    // changed the caption's text.
    void captionsNameTheirBoxes() {
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(1);
        const auto nameOf = [](QWidget* box) {
            return QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
        };
        QCOMPARE(nameOf(form.prefixEdit), form.prefixLabel->text());
        QCOMPARE(nameOf(form.newPrefixEdit), form.newPrefixLabel->text());
        QCOMPARE(nameOf(form.qualityEdit), form.qualityLabel->text());
        form.operationBox->setCurrentIndex(2);
        QCOMPARE(nameOf(form.prefixEdit), form.prefixLabel->text());
        QCOMPARE(nameOf(form.reserveCountEdit), form.reserveCountLabel->text());
        QVERIFY(nameOf(form.chooseFileButton) != "...");
        QVERIFY(!form.undoButton->toolTip().isEmpty());
    }

    void numberKeysReachTheNumberedBoxes() {
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(1);
        form.pages->setCurrentIndex(2);
        QTest::keyClick(&form, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(form.pages->currentIndex(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.prefixEdit));
        QTest::keyClick(&form, Qt::Key_3, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.newPrefixEdit));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
