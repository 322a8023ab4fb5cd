// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's file dialog as the program opens it: sizes, types and dates in the program's
// language whatever the system's locale, and columns that show their texts whole at the dialog's
// first size.
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QtTest>

#include "window/app_language.h"
#include "window/qt_desktop.h"

namespace {

// Replaces whatever is at `path`. The checks return from this helper only, so a failure marks the
// test as failed while the caller runs on.
void writeFile(const QString& path, qsizetype bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(bytes, 'x')), bytes);
}

// The row of `name` in the list the dialog shows, or -1.
int rowOf(const QAbstractItemModel& model, const QModelIndex& root, const QString& name) {
    // Names are matched against column 0, directly below `root`. The first match wins.
    for (int row = 0; row < model.rowCount(root); ++row)
        if (model.index(row, 0, root).data().toString() == name) return row;
    return -1;
}

}  // namespace

// init() sets the language, then each test looks at one layer: the size formatter, Qt's own type
// text, and finally the whole dialog over a real folder, where both must show up in the list's
// cells.
class FileDialogTest : public QObject {
    Q_OBJECT

    LanguageCatalogues catalogues_;

  private slots:
    // The tests run under the machine's own locale, C.UTF-8 on most, in which Qt's file list
    // would write "KiB" and English dates.
    void init() {
        // Runs before every data row too, so Russian is back in place after a row that installed
        // English.
        QVERIFY2(catalogues_.install(Language::russian), qPrintable(OwnTranslationsFolder()));
    }

    void sizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The small numbers walk through the Russian plural forms: 3, 22 and 1023 end in 2 to 4
        // and take "байта", while 12 and 114 end in 12 to 14 and take "байт".
        QTest::newRow("0") << qint64(0) << "0 байт";
        QTest::newRow("1") << qint64(1) << "1 байт";
        QTest::newRow("3") << qint64(3) << "3 байта";
        QTest::newRow("12") << qint64(12) << "12 байт";
        QTest::newRow("22") << qint64(22) << "22 байта";
        QTest::newRow("114") << qint64(114) << "114 байт";
        QTest::newRow("1023") << qint64(1023) << "1 023 байта";
        QTest::newRow("1 KiB") << qint64(1024) << "1,00 КБ";
        // 12345 / 1024 = 12.0557, shown with two decimals.
        QTest::newRow("12345") << qint64(12345) << "12,06 КБ";
        // The unit is picked before rounding: 1048575 is below 1024 * 1024, so it stays in "КБ"
        // although 1023.999 rounds up to 1 024,00.
        QTest::newRow("just under 1 MiB") << qint64(1024 * 1024 - 1) << "1 024,00 КБ";
        QTest::newRow("5 MiB") << qint64(5) * 1024 * 1024 << "5,00 МБ";
        // The first factor is widened so that the product, 3221225472, does not overflow an int.
        QTest::newRow("3 GiB") << qint64(3) * 1024 * 1024 * 1024 << "3,00 ГБ";
    }
    void sizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // Qt writes a thin non-breaking group separator; the eye reads it as a blank.
        QCOMPARE(FileSizeText(bytes).replace(QChar(0xA0), u' ').replace(QChar(0x202F), u' '), text);
    }

    void folderTypeIsRussian() {
        const QTemporaryDir folder;
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(folder.path())),
                 QStringLiteral("Папка"));
    }

    void listShowsTextsInWholeColumns_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("cells");  // size, a tiny size, folder type, date
        QTest::newRow("Russian") << false
                                 << QStringList{"12,06 КБ", "3 байта", "Папка", "28.12.2026 20:58"};
        QTest::newRow("English") << true
                                 << QStringList{"12.06 KB", "3 bytes", "Folder",
                                                "2026-12-28 20:58"};
    }
    void listShowsTextsInWholeColumns() {
        QFETCH(bool, english);
        QFETCH(QStringList, cells);
        if (english) QVERIFY(catalogues_.install(Language::english));
        const QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("Отпуск"));
        writeFile(folder.filePath("IMG_001.jpg"), 12345);
        writeFile(folder.filePath("notes.txt"), 3);
        // Day 28 cannot pass for a month and hour 20 exists only on a 24-hour clock, so a wrong
        // date format shows.
        const QDateTime stamp(QDate(2026, 12, 28), QTime(20, 58));
        {
            // ReadWrite keeps the 12345 bytes, where WriteOnly alone would empty the file. The
            // block closes the file before the dialog reads the folder.
            QFile picture(folder.filePath("IMG_001.jpg"));
            QVERIFY(picture.open(QIODevice::ReadWrite));
            QVERIFY(picture.setFileTime(stamp, QFileDevice::FileModificationTime));
        }

        QFileDialog dialog;
        PrepareFileDialog(dialog);
        dialog.setDirectory(folder.path());
        // The tree view is a child of the dialog only when Qt draws the dialog with its own
        // widgets.
        auto* list = dialog.findChild<QTreeView*>("treeView");
        QVERIFY(list);
        const QAbstractItemModel& model = *list->model();
        // The model reads the folder in the background. The root is asked for on every try and
        // stored only once the two files and the subfolder are there.
        QTRY_COMPARE(model.rowCount(list->rootIndex()), 3);
        const QModelIndex root = list->rootIndex();
        const int picture = rowOf(model, root, "IMG_001.jpg");
        const int notes = rowOf(model, root, "notes.txt");
        const int subfolder = rowOf(model, root, "Отпуск");
        QVERIFY(picture >= 0 && notes >= 0 && subfolder >= 0);
        const auto cell = [&](int row, int column) {
            return model.index(row, column, root).data().toString();
        };
        // File details can arrive after the names, so the first size is waited for.
        QTRY_COMPARE(cell(picture, 1), cells[0]);
        QCOMPARE(cell(notes, 1), cells[1]);
        QCOMPARE(cell(subfolder, 1), QString());
        QCOMPARE(cell(subfolder, 2), cells[2]);
        QCOMPARE(cell(picture, 3), cells[3]);

        // Section widths are settled by the layout, so they are measured after the dialog is on
        // screen.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QHeaderView* header = list->header();
        const QFontMetrics metrics(list->font());
        for (int column = 1; column < 4; ++column) {
            // The heading counts as well, since it may be wider than every cell below it.
            int widest =
                metrics.horizontalAdvance(model.headerData(column, Qt::Horizontal).toString());
            for (int row = 0; row < model.rowCount(root); ++row)
                widest = std::max(widest, metrics.horizontalAdvance(cell(row, column)));
            // Equal width would not do, because a cell also draws a margin around its text.
            QVERIFY2(header->sectionSize(column) > widest,
                     qPrintable(QStringLiteral("column %1: %2 for a text of %3")
                                    .arg(column)
                                    .arg(header->sectionSize(column))
                                    .arg(widest)));
        }
        // Every column is in view without scrolling sideways.
        QVERIFY2(header->length() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("columns %1, list %2")
                                .arg(header->length())
                                .arg(list->viewport()->width())));
    }
};

QTEST_MAIN(FileDialogTest)
#include "test_file_dialog.moc"
