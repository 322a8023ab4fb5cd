// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "platform/errors.h"
#include "series/program_state.h"
#include "series/series_names.h"

// Table-driven checks of three helpers that take picture names apart: dropping a prefix, reading a
// number field, and cutting off the extension. Each `_data` slot fills the rows that the slot of
// the same name then runs once per row. NameAfterPrefix only returns a value, while the other two
// also write into a ProgramState, so their tests first plant stale values there to show what gets
// overwritten.
class SeriesNamesTest : public QObject {
    Q_OBJECT

  private slots:
    void whatChange_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("rest");
        QTest::newRow("prefix removed") << "IMG_005.jpg"
                                        << "IMG_"
                                        << "005.jpg";
        // The prefix serves only as a length: four characters go, whatever they are, so "img_"
        // falls to "IMG_".
        QTest::newRow("prefix not compared") << "img_005.jpg"
                                             << "IMG_"
                                             << "005.jpg";
        QTest::newRow("empty prefix") << "IMG_005.jpg"
                                      << ""
                                      << "IMG_005.jpg";
        QTest::newRow("prefix as long as name") << "IMG_"
                                                << "ABCD"
                                                << "";
        // Cutting seven characters from a name of three has to give an empty string, not an error.
        QTest::newRow("prefix longer than name") << "IMG"
                                                 << "IMG_005"
                                                 << "";
        // "Фото_" counts as five UTF-16 characters, although it takes nine bytes in UTF-8.
        QTest::newRow("cyrillic prefix") << "Фото_012_sm.jpg"
                                         << "Фото_"
                                         << "012_sm.jpg";
        // A character outside the basic plane is two UTF-16 characters long.
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x93\xB7_007.jpg") << "ab_"
                                        << "007.jpg";
    }
    void whatChange() {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(QString, rest);
        QCOMPARE(NameAfterPrefix(name, prefix), rest);
    }

    void analiz_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("value");  // kept at -77 when the reading fails
        QTest::addColumn<QString>("error");
        QTest::newRow("picture") << "005.jpg"
                                 << ".jpg" << 5 << "";
        QTest::newRow("thumbnail") << "005_sm.jpg"
                                   << "_sm.jpg" << 5 << "";
        // The number field is the first three characters, not all leading digits: "1000.jpg"
        // splits into "100" and "0.jpg".
        QTest::newRow("four digits") << "1000.jpg"
                                     << "0.jpg" << 100 << "";
        QTest::newRow("exactly three") << "042"
                                       << "" << 42 << "";
        QTest::newRow("shorter than three") << "7"
                                            << "" << 7 << "";
        QTest::newRow("sign") << "-01.jpg"
                              << ".jpg" << -1 << "";
        QTest::newRow("leading blank") << " 07.jpg"
                                       << ".jpg" << 7 << "";
        // A leading "$" marks hexadecimal, so "$1F" reads as 1 * 16 + 15 = 31.
        QTest::newRow("hex") << "$1F.jpg"
                             << ".jpg" << 31 << "";
        // The field is "_00", which is no number. The tail "5.jpg" is expected all the same, so
        // the tail has to be stored before the conversion can throw.
        QTest::newRow("underscore in field")
            << "_005.jpg"
            << "5.jpg" << -77 << "''_00'' is not a valid integer value";
        QTest::newRow("tail in field") << "0_s.jpg"
                                       << ".jpg" << -77 << "''0_s'' is not a valid integer value";
        // Empty text has an empty field, and that counts as a failed conversion, not as zero.
        QTest::newRow("empty") << ""
                               << "" << -77 << "'''' is not a valid integer value";
    }
    void analiz() {
        QFETCH(QString, text);
        QFETCH(QString, tail);
        QFETCH(int, value);
        QFETCH(QString, error);
        ProgramState state;
        // No row reads as -77, so finding it afterwards proves that a failed conversion left the
        // number alone.
        state.number = -77;
        state.tail = QStringLiteral("old");
        QString raised;
        try {
            SplitNumberAndTail(state, text);
        } catch (const ConversionError& e) {
            raised = e.message();
        }
        // The error is compared first, so an unexpected exception shows its text before the tail
        // or number mismatch it causes.
        QCOMPARE(raised, error);
        QCOMPARE(state.tail, tail);
        QCOMPARE(state.number, value);
    }

    void returnNameFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ext");
        QTest::newRow("thumbnail") << "IMG_005_sm.jpg"
                                   << "IMG_005_sm"
                                   << ".jpg";
        // Only the last dot starts the extension, and the dot belongs to it.
        QTest::newRow("two dots") << "archive.tar.gz"
                                  << "archive.tar"
                                  << ".gz";
        QTest::newRow("only extension") << ".jpg"
                                        << ""
                                        << ".jpg";
        QTest::newRow("no dot") << "IMG_005"
                                << "IMG_005"
                                << "";
        QTest::newRow("trailing dot") << "IMG_005."
                                      << "IMG_005"
                                      << ".";
        QTest::newRow("upper case kept") << "DSC_0412.JPG"
                                         << "DSC_0412"
                                         << ".JPG";
        QTest::newRow("full path") << "/photos/a.b/IMG_1.jpg"
                                   << "/photos/a.b/IMG_1"
                                   << ".jpg";
        // A dot before the last slash is part of a folder name and must not be taken for the start
        // of an extension.
        QTest::newRow("dot only in folder") << "/photos/a.b/IMG_1"
                                            << "/photos/a.b/IMG_1"
                                            << "";
        QTest::newRow("colon is a plain character") << "a.b:c"
                                                    << "a"
                                                    << ".b:c";
    }
    void returnNameFile() {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(QString, ext);
        ProgramState state;
        // Rows without an extension expect "", so the stale ".old" shows that the call clears the
        // field and doesn't just skip it.
        state.extension = QStringLiteral(".old");
        QCOMPARE(NameWithoutExtension(state, name), base);
        QCOMPARE(state.extension, ext);
    }
};

QTEST_GUILESS_MAIN(SeriesNamesTest)
#include "test_series_names.moc"
