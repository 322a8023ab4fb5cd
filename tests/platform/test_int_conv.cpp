// SPDX-License-Identifier: GPL-3.0-or-later
// The integer syntax of number texts and the three-digit number format.
#include <QtTest>

#include "platform/errors.h"
#include "platform/int_conv.h"

// Each _data function fills a table, and Qt Test runs the function of the same name once per row,
// so a new case needs only a new row.
class IntConvTest : public QObject {
    Q_OBJECT
  private slots:
    void accepted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "005" << 5;
        QTest::newRow("negative") << "-01" << -1;
        QTest::newRow("plus") << "+7" << 7;
        // A blank in front is accepted, while "7 " with the blank behind is among the refused
        // texts.
        QTest::newRow("leading blank") << " 07" << 7;
        QTest::newRow("dollar hex") << "$1F" << 31;
        QTest::newRow("x hex") << "x1f" << 31;
        QTest::newRow("X hex") << "X4B" << 75;
        QTest::newRow("0x hex") << "0x50" << 80;
        QTest::newRow("0X hex") << "0X50" << 80;
        // The sign stands before the dollar; hex 10 is 16, so the value is -16.
        QTest::newRow("signed hex") << "-$10" << -16;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("max") << "2147483647" << 2147483647;
        // The literal 2147483648 does not fit an int, so the lowest value is built as -2147483647
        // - 1.
        QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("hex max") << "$7FFFFFFF" << 2147483647;
        QTest::newRow("long leading zeros") << "0000000000000042" << 42;
    }
    void accepted() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(TryStrToInt(text), std::optional<int>(value));
        QCOMPARE(StrToInt(text), value);
    }

    void refused_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("sign alone") << "-";
        QTest::newRow("trailing blank") << "7 ";
        QTest::newRow("inner blank") << "7 5";
        QTest::newRow("letter after digits") << "12a";
        QTest::newRow("underscore") << "_05";
        QTest::newRow("number field of a short prefix") << "0_s";
        QTest::newRow("dollar alone") << "$";
        QTest::newRow("0x alone") << "0x";
        QTest::newRow("hex digit in decimal") << "1F";
        QTest::newRow("two signs") << "+-1";
        QTest::newRow("overflow") << "2147483648";
        QTest::newRow("underflow") << "-2147483649";
        // Hex keeps to the signed range as well: this is 2147483648, one past the largest int, and
        // must not wrap round to a negative number.
        QTest::newRow("hex overflow") << "$80000000";
        QTest::newRow("huge") << "99999999999999999999";
        // The middle letter is Cyrillic, so the parser has to refuse a character outside ASCII.
        QTest::newRow("cyrillic") << "0о5";
    }
    void refused() {
        QFETCH(QString, text);
        QVERIFY(!TryStrToInt(text).has_value());
        QCOMPARE(StrToIntDef(text, 75), 75);
        try {
            StrToInt(text);
            // QFAIL records the failure and returns, so a StrToInt that does not throw cannot pass
            // unnoticed.
            QFAIL("no error raised");
        } catch (const ConversionError& e) {
            // The doubled apostrophes belong to the message itself.
            QCOMPARE(e.message(), QStringLiteral("''%1'' is not a valid integer value").arg(text));
        }
    }

    void format_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "000";
        QTest::newRow("one digit") << 5 << "005";
        QTest::newRow("two digits") << 42 << "042";
        QTest::newRow("three digits") << 999 << "999";
        QTest::newRow("past 999 in full") << 1000 << "1000";
        // The sign is not counted among the three digits: -5 becomes -005, not -05.
        QTest::newRow("negative") << -5 << "-005";
        // The positive counterpart of this value does not fit an int, so padding must not depend
        // on negating it.
        QTest::newRow("most negative") << int(-2147483647 - 1) << "-2147483648";
    }
    void format() {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(FormatNumber3(value), text);
    }
};

QTEST_APPLESS_MAIN(IntConvTest)
#include "test_int_conv.moc"
