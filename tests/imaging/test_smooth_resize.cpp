// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "imaging/picture_fixtures.h"
#include "imaging/smooth_resize.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/mul_div.h"

using fixtures::MakeBitmap;
using fixtures::NoisyBitmap;
using fixtures::SamePixels;

namespace {

// The resize written out step by step, with a call of MulDiv for every weight and a row
// request for every pixel: slow, but plainly the arithmetic the fast loop must reproduce.
Bitmap PlainResize(const Bitmap& src, int dstW, int dstH) {
    Bitmap dst;
    dst.setSize(dstW, dstH);
    // Source positions are 16.16 fixed point, and the step is (source size - 1) / destination
    // size. Going from 5 columns to 3 gives 4 * 65536 / 3, about 87381, so the samples lie at
    // columns 0, 1.33 and 2.67.
    const int xstep = MulDiv(src.width() - 1, 65536, dstW);
    const int ystep = MulDiv(src.height() - 1, 65536, dstH);
    std::uint32_t sy = 0;
    for (int y = 0; y < dstH; ++y) {
        const int y0 = static_cast<int>(sy >> 16);
        // On the last source row there is no row below, so the row stands in for its own
        // neighbour; x1 does the same for columns. One-pixel sources depend on this.
        const int y1 = y0 < src.height() - 1 ? y0 + 1 : y0;
        const int fy = static_cast<int>(sy & 0xFFFF);
        const int wy0 = 65536 - fy;
        // The extra 1 makes the four weights add up to 65537 instead of 65536. A uniform 255 then
        // sums to 16711935, which shifts down to 255 again: flat areas keep their value and no
        // result exceeds a byte.
        const int wy1 = fy + 1;
        std::uint32_t sx = 0;
        for (int x = 0; x < dstW; ++x) {
            const int x0 = static_cast<int>(sx >> 16);
            const int x1 = x0 < src.width() - 1 ? x0 + 1 : x0;
            const int fx = static_cast<int>(sx & 0xFFFF);
            const int wTR = MulDiv(fx, wy0, 65536);
            // Found by subtraction, so rounding in wTR cannot change the total of the upper row;
            // wBL follows the same rule for the lower row.
            const int wTL = wy0 - wTR;
            const int wBR = MulDiv(fx, wy1, 65536);
            const int wBL = wy1 - wBR;
            for (int c = 0; c < 3; ++c) {
                const int sum =
                    src.scanLine(y0)[3 * x0 + c] * wTL + src.scanLine(y0)[3 * x1 + c] * wTR +
                    src.scanLine(y1)[3 * x0 + c] * wBL + src.scanLine(y1)[3 * x1 + c] * wBR;
                dst.scanLine(y)[3 * x + c] = static_cast<std::uint8_t>(sum >> 16);
            }
            sx += static_cast<std::uint32_t>(xstep);
        }
        sy += static_cast<std::uint32_t>(ystep);
    }
    return dst;
}

// SmoothResize takes the target size from the destination bitmap, so tests must size it before the
// call.
Bitmap Sized(int w, int h) {
    Bitmap b;
    b.setSize(w, h);
    return b;
}

// Copies whole strides, padding included, so that a comparison also notices a write beyond the
// last pixel of a row.
QByteArray AllBytes(const Bitmap& b) {
    QByteArray out;
    for (int y = 0; y < b.height(); ++y)
        out.append(reinterpret_cast<const char*>(b.scanLine(y)), b.rowStride());
    return out;
}

}  // namespace

// Tests SmoothResize in three ways: against values worked out by hand, against PlainResize for
// many size pairs, and at the edges, where sizes are equal, tiny or zero. The edge cases also pin
// down which inputs raise GraphicsError and what state the two bitmaps are left in.
class TestSmoothResize : public QObject {
    Q_OBJECT

  private slots:
    void workedExample();
    void matchesPlainArithmetic_data();
    void matchesPlainArithmetic();
    void uniformAreaStaysUniform_data();
    void uniformAreaStaysUniform();
    void topLeftPixelIsKept();
    void samePlacesOneWideAndOneHighSources();
    void sameWidthStillResamplesColumns();
    void sameSizeCopiesEvenFromGray();
    void tooFewDestinationRowsFailBeforeWriting_data();
    void tooFewDestinationRowsFailBeforeWriting();
    void zeroWidthDestinationEndsNormally();
    void emptySourceIsRefused_data();
    void emptySourceIsRefused();
};

void TestSmoothResize::workedExample() {
    Bitmap src = MakeBitmap(5, 4, [](int x, int y) {
        const auto v = static_cast<std::uint8_t>(20 * x + 50 * y);
        return fixtures::Bgr{v, v, v};
    });
    Bitmap dst = Sized(3, 2);
    SmoothResize(src, dst);
    // Destination pixel (1, 0) samples column 1.33 of row 0, between 20 and 40: 26.67, cut to 26.
    // Row 1 samples source row 1.5, which adds 75, so its middle value is 101.67, cut to 101.
    // Results are truncated, not rounded.
    const int want[2][3] = {{0, 26, 53}, {75, 101, 128}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) QCOMPARE(int(dst.scanLine(y)[3 * x + c]), want[y][x]);
}

// No row keeps both sizes: SmoothResize is expected to copy there, while PlainResize would still
// resample.
void TestSmoothResize::matchesPlainArithmetic_data() {
    QTest::addColumn<int>("srcW");
    QTest::addColumn<int>("srcH");
    QTest::addColumn<int>("dstW");
    QTest::addColumn<int>("dstH");
    QTest::newRow("thumbnail ratio") << 400 << 300 << 192 << 144;
    QTest::newRow("odd reduction") << 97 << 61 << 13 << 7;
    QTest::newRow("one wide source") << 1 << 40 << 3 << 9;
    QTest::newRow("one high source") << 40 << 1 << 9 << 3;
    QTest::newRow("same width") << 4 << 9 << 4 << 5;
    QTest::newRow("same height") << 9 << 4 << 5 << 4;
    QTest::newRow("enlargement") << 3 << 3 << 17 << 11;
    // Rows of 3003 and 999 bytes, neither a multiple of 4, so stepping by pixel bytes instead of
    // by stride would show up wherever rows are padded.
    QTest::newRow("wide row padding") << 1001 << 5 << 333 << 2;
}

void TestSmoothResize::matchesPlainArithmetic() {
    QFETCH(int, srcW);
    QFETCH(int, srcH);
    QFETCH(int, dstW);
    QFETCH(int, dstH);
    Bitmap src = NoisyBitmap(srcW, srcH);
    Bitmap dst = Sized(dstW, dstH);
    SmoothResize(src, dst);
    QVERIFY(SamePixels(dst, PlainResize(src, dstW, dstH)));
}

void TestSmoothResize::uniformAreaStaysUniform_data() {
    QTest::addColumn<int>("value");
    // Covers both ends of the byte range, where a wrong weight total would darken or wrap, and the
    // middle.
    for (int v : {0, 1, 127, 128, 254, 255}) QTest::newRow(qPrintable(QString::number(v))) << v;
}

void TestSmoothResize::uniformAreaStaysUniform() {
    QFETCH(int, value);
    const auto v = static_cast<std::uint8_t>(value);
    Bitmap src = MakeBitmap(37, 23, [v](int, int) {
        // The middle channel differs from its neighbours, so mixed-up channels are noticed as
        // well.
        return fixtures::Bgr{v, static_cast<std::uint8_t>(255 - v), v};
    });
    Bitmap dst = Sized(11, 7);
    SmoothResize(src, dst);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 11; ++x) {
            const std::uint8_t* p = dst.scanLine(y) + 3 * x;
            QVERIFY(p[0] == v && p[1] == 255 - v && p[2] == v);
        }
    }
}

void TestSmoothResize::topLeftPixelIsKept() {
    // Below it, a bright pixel gets weight 1 and must still vanish in the final shift.
    Bitmap src = MakeBitmap(6, 6, [](int x, int y) {
        return x == 0 && y == 0 ? fixtures::Bgr{3, 2, 1} : fixtures::Bgr{255, 255, 255};
    });
    Bitmap dst = Sized(4, 3);
    SmoothResize(src, dst);
    const std::uint8_t* p = dst.scanLine(0);
    // The pixel itself has weight 65536 and the white one below it 1: 3 * 65536 + 255 = 196863,
    // which shifts down to 3. The right neighbour has weight 0.
    QCOMPARE(int(p[0]), 3);
    QCOMPARE(int(p[1]), 2);
    QCOMPARE(int(p[2]), 1);
}

void TestSmoothResize::samePlacesOneWideAndOneHighSources() {
    // One column: every pixel of a destination row takes the same value.
    Bitmap column = NoisyBitmap(1, 20);
    // A source width of 1 makes the column step (1 - 1) / 5 = 0, so every destination column
    // samples column 0.
    Bitmap wide = Sized(5, 6);
    SmoothResize(column, wide);
    for (int y = 0; y < 6; ++y)
        for (int x = 1; x < 5; ++x)
            QVERIFY(std::memcmp(wide.scanLine(y), wide.scanLine(y) + 3 * x, 3) == 0);

    // One row: every destination row is the same interpolation along it.
    Bitmap row = NoisyBitmap(20, 1);
    Bitmap tall = Sized(6, 5);
    SmoothResize(row, tall);
    // 18 bytes are the 6 pixels of 3 bytes; stride padding is left out of the comparison.
    for (int y = 1; y < 5; ++y) QVERIFY(std::memcmp(tall.scanLine(0), tall.scanLine(y), 18) == 0);
}

void TestSmoothResize::sameWidthStillResamplesColumns() {
    // Width 4 kept: columns sample 0, 0.75, 1.5 and 2.25, so a ramp 0, 40, 80, 120 becomes
    // 0, 30, 60, 90.
    Bitmap src = MakeBitmap(4, 3, [](int x, int) {
        const auto v = static_cast<std::uint8_t>(40 * x);
        return fixtures::Bgr{v, v, v};
    });
    // The height has to change, here from 3 to 2, because a destination equal in both sizes gets a
    // plain copy.
    Bitmap dst = Sized(4, 2);
    SmoothResize(src, dst);
    const int want[4] = {0, 30, 60, 90};
    for (int x = 0; x < 4; ++x) QCOMPARE(int(dst.scanLine(0)[3 * x]), want[x]);
}

void TestSmoothResize::sameSizeCopiesEvenFromGray() {
    Bitmap src = fixtures::GrayBitmap(7, 5);
    Bitmap gray;
    // Taken before the call, since SmoothResize converts src itself to Bgr24. The copy keeps one
    // byte per pixel, which the loop below relies on.
    gray.assign(src);
    Bitmap dst = Sized(7, 5);
    SmoothResize(src, dst);
    QCOMPARE(src.pixelFormat(), PixelFormat::Bgr24);
    QCOMPARE(dst.pixelFormat(), PixelFormat::Bgr24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c) QCOMPARE(dst.scanLine(y)[3 * x + c], gray.scanLine(y)[x]);
    QVERIFY(SamePixels(src, dst));
}

void TestSmoothResize::tooFewDestinationRowsFailBeforeWriting_data() {
    QTest::addColumn<int>("dstW");
    QTest::addColumn<int>("dstH");
    QTest::newRow("one row") << 3 << 1;
    QTest::newRow("no row") << 3 << 0;
    // The matching width must not lead to the copying path: the heights, 6 and 1, still differ.
    QTest::newRow("one row, source width") << 8 << 1;
}

void TestSmoothResize::tooFewDestinationRowsFailBeforeWriting() {
    QFETCH(int, dstW);
    QFETCH(int, dstH);
    Bitmap src = fixtures::GrayBitmap(8, 6);
    Bitmap dst = Sized(dstW, dstH);
    // A recognisable pattern shows any write made before the error. With a height of 0 there is no
    // row to fill.
    if (dstH > 0) std::memset(dst.scanLine(0), 0xAB, static_cast<size_t>(dst.rowStride()));
    const QByteArray before = AllBytes(dst);
    try {
        SmoothResize(src, dst);
        QFAIL("no error raised");
    } catch (const GraphicsError& e) {
        QCOMPARE(e.message(), QStringLiteral("Scan line index out of range"));
    }
    QCOMPARE(AllBytes(dst), before);
    // The source has already been converted from gray when the error is raised, so a failed call
    // still changes src.
    QCOMPARE(src.pixelFormat(), PixelFormat::Bgr24);
}

// Zero columns are no error, unlike zero rows: the call returns and the destination keeps its
// size.
void TestSmoothResize::zeroWidthDestinationEndsNormally() {
    Bitmap src = NoisyBitmap(9, 9);
    Bitmap dst = Sized(0, 4);
    SmoothResize(src, dst);
    QCOMPARE(dst.width(), 0);
    QCOMPARE(dst.height(), 4);
}

void TestSmoothResize::emptySourceIsRefused_data() {
    QTest::addColumn<int>("srcW");
    QTest::addColumn<int>("srcH");
    QTest::newRow("no columns") << 0 << 5;
    QTest::newRow("no rows") << 5 << 0;
    QTest::newRow("nothing") << 0 << 0;
}

void TestSmoothResize::emptySourceIsRefused() {
    // No source pixel exists to sample; reading one would reach outside the picture.
    QFETCH(int, srcW);
    QFETCH(int, srcH);
    Bitmap src = Sized(srcW, srcH);
    // A destination that is valid by itself, so the exception can only be due to the source.
    Bitmap dst = Sized(3, 3);
    QVERIFY_THROWS_EXCEPTION(GraphicsError, SmoothResize(src, dst));
}

QTEST_APPLESS_MAIN(TestSmoothResize)
#include "test_smooth_resize.moc"
