// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt dialogs of the desktop: the file types of the open dialog, the question before a
// deletion, and the application's error box as the user sees it.
#include <QAbstractButton>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "window/app_language.h"
#include "window/qt_desktop.h"
#include "window/run_progress.h"

namespace {

// Runs `inspect` on the message box once it is up, then presses `key` in it (if known).
void whenBoxIsUp(std::function<void(QMessageBox&)> inspect, Qt::Key key) {
    // The zero timer only queues the check, and it fires in the event loop that the box runs while
    // it is open. So this must be called before the call that opens the box, since that call
    // blocks until the box closes. The inspector is moved into the lambda because this function
    // has returned by the time the timer fires.
    QTimer::singleShot(0, [inspect = std::move(inspect), key] {
        // A failed check in here returns from the lambda only, not from the test that armed it.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        inspect(*box);
        // Something has to close the box or the blocked call never returns. With Qt::Key_unknown
        // that is left to the inspector.
        if (key != Qt::Key_unknown) QTest::keyClick(box, key);
    });
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for its
// namesake, which then runs once per row.
class QtDesktopTest : public QObject {
    Q_OBJECT

  private slots:
    // errorBox expects this name as the title of the message box.
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    void nameFilters() {
        // The input alternates caption and pattern, separated by bars. "*.*" comes out as a plain
        // "*".
        QCOMPARE(QtNameFilters("All|*.*|jpg|*.jpg|иконки|*_sm.jpg|txt|*.txt"),
                 QStringList({"All (*)", "jpg (*.jpg)", "иконки (*_sm.jpg)", "txt (*.txt)"}));
        // Several patterns of one caption are split at the semicolon and joined by blanks. The
        // last caption, "odd", has no pattern after it and is dropped.
        QCOMPARE(QtNameFilters("two|*.a;*.b|odd"), QStringList({"two (*.a *.b)"}));
    }

    void objectCount_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        // The rows cover the three Russian forms. 1 and 21 take the singular, 3 and 104 the form
        // for two to four, 5 and 0 the plural. 11, 12 and 111 also take the plural although they
        // end in 1 or 2, so the last two digits have to be looked at.
        QTest::newRow("1") << 1 << "1 объект"
                           << "1 item";
        QTest::newRow("3") << 3 << "3 объекта"
                           << "3 items";
        QTest::newRow("5") << 5 << "5 объектов"
                           << "5 items";
        QTest::newRow("11") << 11 << "11 объектов"
                            << "11 items";
        QTest::newRow("12") << 12 << "12 объектов"
                            << "12 items";
        QTest::newRow("21") << 21 << "21 объект"
                            << "21 items";
        QTest::newRow("104") << 104 << "104 объекта"
                             << "104 items";
        QTest::newRow("111") << 111 << "111 объектов"
                             << "111 items";
        QTest::newRow("0") << 0 << "0 объектов"
                           << "0 items";
    }
    void objectCount() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(QString, english);
        QCOMPARE(ObjectCount(count), text);
        // Each Russian form is translated by the count, not by the form.
        LanguageCatalogues catalogues;
        // The Russian text is compared before this line, while no catalogue is installed. The next
        // row expects Russian again, so the translation must not outlast the local object. For 21
        // the Russian singular has to become the English plural "21 items".
        QVERIFY(catalogues.install(Language::english));
        QCOMPARE(ObjectCount(count), english);
    }

    // The file dialog's sizes and dates in English, numbers written the English way.
    void fileSizesAndDatesInEnglish() {
        LanguageCatalogues catalogues;
        QVERIFY(catalogues.install(Language::english));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(FileSizeText(1), QStringLiteral("1 byte"));
        QCOMPARE(FileSizeText(22), QStringLiteral("22 bytes"));
        // 1023 is the last size below one kilobyte and stays in bytes, with the locale's thousands
        // comma. 12345 / 1024 is 12.056, shown as 12.06 KB.
        QCOMPARE(FileSizeText(1023), QStringLiteral("1,023 bytes"));
        QCOMPARE(FileSizeText(12345), QStringLiteral("12.06 KB"));
        QCOMPARE(FileSizeText(qint64(5) * 1024 * 1024), QStringLiteral("5.00 MB"));
        // The date keeps its year-first order and 24-hour time even under the American locale.
        QCOMPARE(FileDateText(QDateTime(QDate(2026, 12, 28), QTime(20, 58))),
                 QStringLiteral("2026-12-28 20:58"));
    }

    void deletionQuestionNamesEverything() {
        std::vector<DeletionItem> items;
        items.push_back({"/p/IMG_001_sm.jpg", false});
        items.push_back({"/p/IMG_old_sm", true});
        // Twenty files, IMG_100 to IMG_119, join the file and the folder above to make 22 entries.
        for (int i = 0; i < 20; ++i)
            items.push_back({QString("/p/IMG_1%1_sm.jpg").arg(i, 2, 10, QChar('0')), false});
        const DeletionQuestion question =
            DeletionQuestionFor("/p/IMG_*_sm*", items, DeletionMode::forGood);
        const QStringList lines = question.text.split('\n');
        QCOMPARE(lines.at(0), QString("Удалить безвозвратно 22 объекта?"));
        // The mode changes only the headline; the folder line and the list below it stay the same.
        QCOMPARE(DeletionQuestionFor("/p/IMG_*_sm*", items, DeletionMode::toTrash).text.split('\n'),
                 QStringList{"Переместить в корзину 22 объекта?"} + lines.mid(1));
        QCOMPARE(lines.at(1), QString("Папка: /p/"));
        QVERIFY(lines.contains("IMG_001_sm.jpg"));
        QVERIFY(lines.contains("IMG_old_sm  (папка со всем содержимым)"));
        // The text names the first 15 entries and counts the others: 22 - 15 = 7.
        QCOMPARE(lines.back(), QString("… и ещё 7 объектов"));
        // The details hold every entry with its path.
        const QStringList details = question.details.split('\n');
        // The details have neither headline nor folder line, just one line per entry in the order
        // given, so index 1 is the folder.
        QCOMPARE(details.size(), 22);
        QCOMPARE(details.at(1), QString("/p/IMG_old_sm  (папка со всем содержимым)"));
        QCOMPARE(details.back(), QString("/p/IMG_119_sm.jpg"));
    }

    void errorBox_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A message ending in a letter gains a full stop, while one that already ends in a full
        // stop or a blank is shown unchanged.
        QTest::newRow("conversion") << "''80x'' is not a valid integer value"
                                    << "''80x'' is not a valid integer value.";
        QTest::newRow("ends in a full stop") << "Done."
                                             << "Done.";
        QTest::newRow("ends in a blank") << "Oops "
                                         << "Oops ";
    }
    void errorBox() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QWidget window;
        window.show();
        QtDesktop desktop;
        desktop.setWindow(&window);
        bool seen = false;
        whenBoxIsUp(
            [&](QMessageBox& box) {
                // Set before the comparisons, so that the check after showError tells whether the
                // box came up at all, even if a comparison fails first.
                seen = true;
                QCOMPARE(box.text(), shown);
                QCOMPARE(box.icon(), QMessageBox::Critical);
                QCOMPARE(box.windowTitle(), QString("tolvek_jpg"));
                QCOMPARE(box.buttons().size(), 1);
                QCOMPARE(box.standardButton(box.buttons().front()), QMessageBox::Ok);
            },
            Qt::Key_Enter);
        desktop.showError(message);
        QVERIFY(seen);
    }

    void confirmationDefaultsToCancel() {
        QWidget window;
        window.show();
        QtDesktop desktop;
        desktop.setWindow(&window);
        const std::vector<DeletionItem> items = {{"/p/a.jpg", false}};
        QString text;
        whenBoxIsUp(
            [&](QMessageBox& box) {
                text = box.text();
                // QCOMPARE needs both sides of one type: defaultButton gives a QPushButton, button
                // a QAbstractButton.
                QCOMPARE(static_cast<QAbstractButton*>(box.defaultButton()),
                         box.button(QMessageBox::Cancel));
            },
            Qt::Key_Enter);
        // Enter presses the default button, which is Cancel, so the answer must be no.
        QVERIFY(!desktop.confirmDeletion("/p/*.*", items, DeletionMode::forGood));
        QVERIFY(text.startsWith("Удалить безвозвратно 1 объект?"));

        // The timer serves one box only, so it is armed anew. The click on Yes closes the box
        // itself, hence no key afterwards.
        whenBoxIsUp([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); },
                    Qt::Key_unknown);
        QVERIFY(desktop.confirmDeletion("/p/*.*", items, DeletionMode::forGood));
    }

    void progressText() {
        QCOMPARE(ProgressText("renumber", 3, 8), QString("Перенумерация файлов: 3 из 8"));
        QCOMPARE(ProgressText("thumbnails", 1, 2), QString("Создание миниатюр: 1 из 2"));
        // Without a step name the caption and its colon go, leaving the bare count. A file name,
        // when given, goes on a second line.
        QCOMPARE(ProgressText(QString(), 1, 2), QString("1 из 2"));
        QCOMPARE(ProgressText("thumbnails", 4, 40, "B_004.JPG"),
                 QString("Создание миниатюр: 4 из 40\nB_004.JPG"));
    }
};

// The moc file is included below because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(QtDesktopTest)
#include "test_qt_desktop.moc"
