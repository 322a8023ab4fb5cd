// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/mul_div.h"

// Checks the memory layout of Bitmap, its bounds, zeroing, format changes and copying, and the
// rounding of MulDiv. Pixels are reached through scanLine alone, so the tests rely on the same
// bottom-up, padded rows that callers see. Each test builds its own bitmaps and shares nothing
// with the others; the layout, bounds and rounding cases come from data tables.
class TestBitmap : public QObject {
    Q_OBJECT

  private slots:
    void rowsArePaddedAndBottomUp_data();
    void rowsArePaddedAndBottomUp();
    void scanLineRefusesRowsOutside_data();
    void scanLineRefusesRowsOutside();
    void setSizeZeroesAndClampsNegativeSides();
    void grayToBgrKeepsEveryLevel();
    void bgrToGrayKeepsGray();
    void assignMakesAnIndependentExactCopy();
    void mulDivRounding_data();
    void mulDivRounding();
};

void TestBitmap::rowsArePaddedAndBottomUp_data() {
    QTest::addColumn<bool>("gray");
    QTest::addColumn<int>("width");
    // Bytes per row rounded up to a multiple of four: three BGR pixels take 9 bytes and get 12,
    // five take 15 and get 16, five gray ones get 8.
    QTest::addColumn<int>("stride");
    QTest::newRow("bgr 1") << false << 1 << 4;
    QTest::newRow("bgr 2") << false << 2 << 8;
    QTest::newRow("bgr 3") << false << 3 << 12;
    QTest::newRow("bgr 4") << false << 4 << 12;
    QTest::newRow("bgr 5") << false << 5 << 16;
    QTest::newRow("gray 1") << true << 1 << 4;
    QTest::newRow("gray 4") << true << 4 << 4;
    QTest::newRow("gray 5") << true << 5 << 8;
    QTest::newRow("bgr 0") << false << 0 << 0;
}

void TestBitmap::rowsArePaddedAndBottomUp() {
    QFETCH(bool, gray);
    QFETCH(int, width);
    QFETCH(int, stride);
    Bitmap bitmap;
    // A new bitmap is already Bgr24, so only the gray rows set a format, and they do it before the
    // size is given.
    if (gray) bitmap.setPixelFormat(PixelFormat::Gray8);
    bitmap.setSize(width, 3);
    QCOMPARE(bitmap.rowStride(), stride);
    // Row 0 (the top) lies highest in memory: each next row sits one stride lower.
    QCOMPARE(bitmap.scanLine(0) - bitmap.scanLine(1), stride);
    QCOMPARE(bitmap.scanLine(1) - bitmap.scanLine(2), stride);
}

void TestBitmap::scanLineRefusesRowsOutside_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("row");
    QTest::newRow("below 0") << 3 << -1;
    QTest::newRow("at height") << 3 << 3;
    QTest::newRow("far out") << 3 << INT_MAX;
    // With no rows at all even row 0 is out of range, so callers have to check the height before
    // asking for the first line.
    QTest::newRow("empty bitmap") << 0 << 0;
}

void TestBitmap::scanLineRefusesRowsOutside() {
    QFETCH(int, height);
    QFETCH(int, row);
    Bitmap bitmap;
    bitmap.setSize(2, height);
    try {
        bitmap.scanLine(row);
        // Reached only if scanLine returned normally.
        QFAIL("no error raised");
    } catch (const GraphicsError& e) {
        QCOMPARE(e.message(), QStringLiteral("Scan line index out of range"));
    }
    // The const reference selects the const overload, which has to check its range as well.
    const Bitmap& constant = bitmap;
    QVERIFY_THROWS_EXCEPTION(GraphicsError, constant.scanLine(row));
}

void TestBitmap::setSizeZeroesAndClampsNegativeSides() {
    Bitmap bitmap;
    bitmap.setSize(3, 2);
    bitmap.scanLine(1)[4] = 99;
    // Setting the size the bitmap already has must still clear the pixels; returning early for
    // equal sizes would leave the 99 in place.
    bitmap.setSize(3, 2);
    QCOMPARE(bitmap.scanLine(1)[4], std::uint8_t{0});
    bitmap.setSize(-4, -1);
    QCOMPARE(bitmap.width(), 0);
    QCOMPARE(bitmap.height(), 0);
    bitmap.setSize(5, 6);
    // Changing one side keeps the other.
    bitmap.setWidth(7);
    QCOMPARE(bitmap.width(), 7);
    QCOMPARE(bitmap.height(), 6);

    // Picture-sized stores too, also when the memory of a released one, filled, is reused.
    for (int round = 0; round < 3; ++round) {
        // Declared inside the loop, so each round frees its 9,000,000 bytes and the next may get
        // the same block back, still full of 0xFF.
        Bitmap large;
        large.setSize(2000, 1500);
        for (int y = 0; y < large.height(); ++y) {
            const std::uint8_t* row = large.scanLine(y);
            QVERIFY(
                std::all_of(row, row + large.rowStride(), [](std::uint8_t b) { return b == 0; }));
        }
        // The last row has the lowest address, so a fill of stride times height bytes has to start
        // there. Starting at row 0 would run past the end of the store.
        std::memset(large.scanLine(large.height() - 1), 0xFF,
                    static_cast<size_t>(large.rowStride()) * large.height());
    }
}

void TestBitmap::grayToBgrKeepsEveryLevel() {
    Bitmap bitmap;
    bitmap.setPixelFormat(PixelFormat::Gray8);
    bitmap.setSize(256, 2);
    for (int x = 0; x < 256; ++x) {
        bitmap.scanLine(0)[x] = static_cast<std::uint8_t>(x);
        // The second row runs the other way, so swapped or repeated rows would show after the
        // conversion.
        bitmap.scanLine(1)[x] = static_cast<std::uint8_t>(255 - x);
    }
    bitmap.setPixelFormat(PixelFormat::Bgr24);
    QCOMPARE(bitmap.pixelFormat(), PixelFormat::Bgr24);
    QCOMPARE(bitmap.width(), 256);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int want = y == 0 ? x : 255 - x;
            const std::uint8_t* p = bitmap.scanLine(y) + 3 * x;
            QVERIFY2(p[0] == want && p[1] == want && p[2] == want, qPrintable(QString::number(x)));
        }
    }
}

void TestBitmap::bgrToGrayKeepsGray() {
    Bitmap bitmap;
    bitmap.setSize(256, 1);
    // Equal blue, green and red must give exactly that level. Weights that do not add up to one,
    // or a truncated sum, would turn some levels into the one below.
    for (int x = 0; x < 256; ++x) std::memset(bitmap.scanLine(0) + 3 * x, x, 3);
    bitmap.setPixelFormat(PixelFormat::Gray8);
    for (int x = 0; x < 256; ++x) QCOMPARE(int(bitmap.scanLine(0)[x]), x);
}

void TestBitmap::assignMakesAnIndependentExactCopy() {
    Bitmap source;
    source.setPixelFormat(PixelFormat::Gray8);
    source.setSize(5, 3);
    source.scanLine(2)[4] = 7;
    Bitmap copy;
    // The copy starts out larger and in another format, so assign has to replace size, format and
    // pixels together.
    copy.setSize(100, 100);
    copy.assign(source);
    QCOMPARE(copy.width(), 5);
    QCOMPARE(copy.height(), 3);
    QCOMPARE(copy.pixelFormat(), PixelFormat::Gray8);
    QCOMPARE(copy.scanLine(2)[4], std::uint8_t{7});
    source.scanLine(2)[4] = 8;
    QCOMPARE(copy.scanLine(2)[4], std::uint8_t{7});
    // Assigning a bitmap to itself must not release or clear the pixels before they are read.
    copy.assign(copy);
    QCOMPARE(copy.scanLine(2)[4], std::uint8_t{7});
}

void TestBitmap::mulDivRounding_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("result");
    // 4 * 65536 / 3 is 87381.33, which rounds down.
    QTest::newRow("four thirds step") << 4 << 65536 << 3 << 87381;
    QTest::newRow("exact step") << 3 << 65536 << 2 << 98304;
    QTest::newRow("25.5 goes up") << 100 << 51 << 200 << 26;
    QTest::newRow("170.25 goes down") << 227 << 3000 << 4000 << 170;
    QTest::newRow("302.67 goes up") << 227 << 4000 << 3000 << 303;
    QTest::newRow("0.96") << 192 << 5 << 1000 << 1;
    QTest::newRow("0.384") << 192 << 2 << 1000 << 0;
    QTest::newRow("half up") << 7 << 1 << 2 << 4;
    // -3.5 becomes -4: halves move away from zero, so a result only changes sign with its input.
    QTest::newRow("negative half away from zero") << -7 << 1 << 2 << -4;
    QTest::newRow("negative divisor") << 7 << 1 << -2 << -4;
    QTest::newRow("both negative") << -7 << 1 << -2 << 4;
    QTest::newRow("below half") << 10 << 1 << 3 << 3;
    // -1 marks both a zero divisor and a result that does not fit an int.
    QTest::newRow("divisor 0") << 5 << 7 << 0 << -1;
    QTest::newRow("divisor 0 of a zero product") << 0 << 0 << 0 << -1;
    QTest::newRow("64-bit product") << INT_MAX << INT_MAX << INT_MAX << INT_MAX;
    QTest::newRow("product beyond 32 bits") << 65536 << 65536 << 4 << (1 << 30);
    // 2^32 / 2 is 2^31, one more than INT_MAX.
    QTest::newRow("just beyond the range") << 65536 << 65536 << 2 << -1;
    QTest::newRow("result too large") << INT_MAX << 4 << 2 << -1;
    // INT_MIN has no positive counterpart in 32 bits, so working with absolute values needs a
    // wider type.
    QTest::newRow("smallest int") << INT_MIN << 1 << 1 << INT_MIN;
}

void TestBitmap::mulDivRounding() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, result);
    QCOMPARE(MulDiv(a, b, c), result);
}

QTEST_APPLESS_MAIN(TestBitmap)
#include "test_bitmap.moc"
