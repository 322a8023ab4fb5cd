// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's own inverse DCT against the library's float transform: on every block of
// pictures of each layout and of tables from the gentlest to the most extreme, each row alone
// and in the groupings the decoder asks for, with rows of several blocks sharing the second
// pass; and the trial that decides whether it is used refuses transforms that differ only on
// rare blocks.

#include <QtTest>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <vector>

#include "imaging/codec_errors.h"
#include "imaging/inverse_dct_hook.h"
#include "imaging/picture_fixtures.h"
#include "imaging/sampled_idct.h"

using namespace fixtures;

namespace {

// Blocks that wait together for the second pass before they are compared.
constexpr int Together = 3;

// The rows asked for, block after block: each row alone, all of them, and the groupings of
// two and three rows a thumbnail's sampling gives.
constexpr unsigned Masks[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80,
                              0xFF, 0x03, 0x18, 0xC0, 0x07, 0x1C, 0xE0, 0x5A};

struct Comparison {
    InverseDctFunction own[MAX_COMPONENTS] = {};
    SampledIdct sampled;
    JSAMPLE expected[Together][DCTSIZE][DCTSIZE] = {};
    JSAMPLE ours[Together][DCTSIZE][DCTSIZE] = {};
    JSAMPROW ourRows[Together][DCTSIZE] = {};
    unsigned masks[Together] = {};
    int waiting = 0;
    long long blocks = 0;
    long long wrongRows = 0;

    Comparison() {
        for (int t = 0; t < Together; ++t)
            for (int r = 0; r < DCTSIZE; ++r) ourRows[t][r] = ours[t][r];
    }
    void check() {
        sampled.flush();
        for (int t = 0; t < waiting; ++t)
            for (int r = 0; r < DCTSIZE; ++r)
                if (((masks[t] >> r) & 1u) && std::memcmp(ours[t][r], expected[t][r], DCTSIZE) != 0)
                    ++wrongRows;
        waiting = 0;
    }
};

// The library's transform for the picture, and ours beside it on the same block and table.
extern "C" void CompareBlock(j_decompress_ptr cinfo, jpeg_component_info* info, JCOEFPTR coef,
                             JSAMPARRAY out, JDIMENSION column) {
    Comparison* c = static_cast<Comparison*>(cinfo->client_data);
    c->own[info->component_index](cinfo, info, coef, out, column);
    const int t = c->waiting;
    for (int r = 0; r < DCTSIZE; ++r) std::memcpy(c->expected[t][r], out[r] + column, DCTSIZE);
    std::memset(c->ours[t], 0, sizeof c->ours[t]);
    c->masks[t] = Masks[c->blocks % static_cast<long long>(std::size(Masks))];
    c->sampled.add(static_cast<const float*>(info->dct_table), coef, c->ourRows[t], 0, c->masks[t]);
    ++c->blocks;
    if (++c->waiting == Together) c->check();
}

// Decodes `jpeg` with the float method, every block through CompareBlock.
bool DecodeComparing(const QByteArray& jpeg, Comparison& c, std::vector<JSAMPLE>& row) {
    jpeg_decompress_struct d{};
    CodecErrors errors{};
    InstallErrors(errors);
    d.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_FLOAT;
    d.client_data = &c;
    jpeg_start_decompress(&d);
    for (int ci = 0; ci < d.num_components; ++ci) {
        c.own[ci] = ReplaceInverseDct(&d, ci, CompareBlock);
        if (!c.own[ci]) {
            jpeg_destroy_decompress(&d);
            return false;
        }
    }
    row.resize(static_cast<std::size_t>(d.output_width) * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
    }
    c.check();
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// A started decompression with the float method, for the trial; the library's own transform
// of its first component in `own`.
struct Started {
    jpeg_decompress_struct d{};
    CodecErrors errors{};
    QByteArray jpeg;
    InverseDctFunction own = nullptr;

    explicit Started(const QByteArray& bytes) : jpeg(bytes) {
        InstallErrors(errors);
        d.err = &errors.pub;
        jpeg_create_decompress(&d);
        if (setjmp(errors.jump)) return;
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                     static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&d, TRUE);
        d.dct_method = JDCT_FLOAT;
        jpeg_start_decompress(&d);
        own = ReplaceInverseDct(&d, 0, CompareBlock);
    }
    ~Started() { jpeg_destroy_decompress(&d); }
};

InverseDctFunction g_own = nullptr;

// The library's transform, one sample off where a coefficient is beyond anything a camera
// writes: only the trial's extreme blocks meet it.
extern "C" void DiffersOnExtremes(j_decompress_ptr cinfo, jpeg_component_info* info, JCOEFPTR coef,
                                  JSAMPARRAY out, JDIMENSION column) {
    g_own(cinfo, info, coef, out, column);
    for (int i = 0; i < DCTSIZE2; ++i)
        if (coef[i] > 20000 || coef[i] < -20000) {
            out[5][column + 3] ^= 1;
            return;
        }
}

// One sample off in the last row of blocks whose coefficients lie in the first row only.
extern "C" void DiffersOnFlatColumns(j_decompress_ptr cinfo, jpeg_component_info* info,
                                     JCOEFPTR coef, JSAMPARRAY out, JDIMENSION column) {
    g_own(cinfo, info, coef, out, column);
    for (int i = DCTSIZE; i < DCTSIZE2; ++i)
        if (coef[i] != 0) return;
    out[7][column + 7] ^= 1;
}

}  // namespace

class TestSampledIdct : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (!SampledIdct::usable()) QSKIP("no AVX2 here: the codec's own transform is used");
        if (!InverseDctHookAvailable()) QSKIP("built without the inverse DCT hook");
        if (!HaveTool("cjpeg")) QSKIP("cjpeg not found");
    }

    void sameRowsAsTheLibrary_data() {
        QTest::addColumn<int>("quality");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("4:2:0, quality 90") << 90 << QStringList{"-sample", "2x2"};
        QTest::newRow("4:4:4, quality 100") << 100 << QStringList{"-sample", "1x1"};
        QTest::newRow("4:2:2, progressive") << 75 << QStringList{"-sample", "2x1", "-progressive"};
        QTest::newRow("gray, quality 20") << 20 << QStringList{"-grayscale"};
        // Tables of 16-bit values: results far outside the sample range, where the
        // library's rounding wraps before it saturates.
        QTest::newRow("quality 1, 16-bit tables") << 1 << QStringList{"-sample", "2x2"};
    }
    void sameRowsAsTheLibrary() {
        QFETCH(int, quality);
        QFETCH(QStringList, options);
        const std::optional<QByteArray> jpeg = RunTool(
            "cjpeg", QStringList{"-dct", "float", "-quality", QString::number(quality)} + options,
            BmpBytes(NoisyBitmap(203, 157)));
        QVERIFY(jpeg);
        Comparison c;
        std::vector<JSAMPLE> row;
        QVERIFY(DecodeComparing(*jpeg, c, row));
        QVERIFY(c.blocks >= (203 / 8) * (157 / 8));
        QCOMPARE(c.wrongRows, 0LL);
    }

    // The trial passes the library's transform and refuses ones that differ only on the
    // extreme blocks, or only on those whose columns hold nothing past their first value.
    void trialRefusesAnyOtherTransform() {
        Started started(*CjpegBytes(NoisyBitmap(64, 48), 90));
        QVERIFY(started.own);
        g_own = started.own;
        QVERIFY(SampledIdctMatches(&started.d, started.own));
        QVERIFY(!SampledIdctMatches(&started.d, DiffersOnExtremes));
        QVERIFY(!SampledIdctMatches(&started.d, DiffersOnFlatColumns));
        // Answers kept are kept per transform.
        QVERIFY(SampledIdctMatches(&started.d, started.own));
        QVERIFY(!SampledIdctMatches(&started.d, nullptr));
    }
};

QTEST_GUILESS_MAIN(TestSampledIdct)
#include "test_sampled_idct.moc"
