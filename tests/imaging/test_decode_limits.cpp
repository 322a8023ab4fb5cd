// SPDX-License-Identifier: GPL-3.0-or-later
// The scan script read before decoding against the scans the codec itself meets, and the
// work bound that refuses a picture from it.

#include <QtTest>
#include <csetjmp>

#include "imaging/codec_errors.h"
#include "imaging/decode_limits.h"
#include "imaging/hostile_jpegs.h"
#include "imaging/picture_fixtures.h"

namespace {

struct Reading {
    int scans = 0;       // the script's
    int codecScans = 0;  // the codec's
    long long visits = 0;
};

bool ReadAll(jpeg_decompress_struct* cinfo, CodecErrors* errors, const QByteArray& bytes, int piece,
             Reading* out) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(cinfo, TRUE);
    ScanScript script(*cinfo);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        if (!script.feed(data + at,
                         static_cast<std::size_t>(std::min<qsizetype>(piece, bytes.size() - at))))
            break;
    out->scans = script.scans();
    out->visits = script.visits();
    // In buffered-image mode the codec takes in every scan before any output is asked for.
    cinfo->buffered_image = TRUE;
    jpeg_start_decompress(cinfo);
    while (jpeg_consume_input(cinfo) != JPEG_REACHED_EOI) {
    }
    out->codecScans = cinfo->input_scan_number;
    return true;
}

// Takes in every scan of `bytes` under LimitDecoder alone, as a decode does when its file
// holds scans the reading before it did not see: the code the codec stopped with, or 0.
int TakeInLimited(jpeg_decompress_struct* cinfo, CodecErrors* errors, DecoderLimits* limits,
                  const QByteArray& bytes) {
    if (setjmp(errors->jump)) return errors->pub.msg_code;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(cinfo, TRUE);
    LimitDecoder(*cinfo, *limits, 0);
    // A picture of several scans is taken in whole here, its progress reported as it goes.
    jpeg_start_decompress(cinfo);
    return 0;
}

// A gray picture, flat, whose last scan (every AC coefficient, refined) comes `times` more.
QByteArray RefinedRepeated(int side, int times) {
    return hostile::RepeatLastScan(hostile::Encode({.width = side,
                                                    .height = side,
                                                    .gray = true,
                                                    .flat = true,
                                                    .script = hostile::LumaRefinedLast(1)}),
                                   times);
}

}  // namespace

class TestDecodeLimits : public QObject {
    Q_OBJECT

  private slots:
    // Fed in any pieces, the script finds every scan the codec meets, even past Exif payloads
    // that hold scan markers of their own.
    void scanScriptFindsTheCodecsScans_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<long long>("visits");  // -1: not checked
        QTest::newRow("baseline") << hostile::Encode({.width = 64, .height = 48}) << -1LL;
        QTest::newRow("progressive")
            << hostile::Encode({.width = 64, .height = 48, .progressive = true}) << -1LL;
        QTest::newRow("restart markers")
            << hostile::Encode({.width = 64, .height = 64, .progressive = true, .restartRows = 1})
            << -1LL;
        // 1 DC scan of 8x8 blocks, then two scans of 63 coefficients, then the last 5 more times.
        QTest::newRow("refined gray 64x64, repeated")
            << hostile::RepeatLastScan(hostile::Encode({.width = 64,
                                                        .height = 64,
                                                        .gray = true,
                                                        .script = hostile::LumaRefinedLast(1)}),
                                       5)
            << 64LL * (1 + 63 * 7);
        QByteArray exif("Exif\0\0\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 16);
        QByteArray withExif = hostile::Encode({.width = 16, .height = 16, .progressive = true});
        QByteArray segment("\xFF\xE1", 2);
        segment.append(char((exif.size() + 2) >> 8))
            .append(char((exif.size() + 2) & 0xFF))
            .append(exif);
        withExif.insert(2, segment);
        QTest::newRow("scan marker inside Exif") << withExif << -1LL;
    }

    void scanScriptFindsTheCodecsScans() {
        QFETCH(QByteArray, bytes);
        QFETCH(long long, visits);
        for (int piece : {1, 7, 1 << 20}) {
            jpeg_decompress_struct cinfo{};
            CodecErrors errors{};
            InstallErrors(errors);
            cinfo.err = &errors.pub;
            Reading reading;
            const bool read = ReadAll(&cinfo, &errors, bytes, piece, &reading);
            jpeg_destroy_decompress(&cinfo);
            QVERIFY(read);
            QCOMPARE(reading.scans, reading.codecScans);
            if (visits >= 0) QCOMPARE(reading.visits, visits);
        }
    }

    void workBound_data() {
        QTest::addColumn<long long>("visits");
        QTest::addColumn<int>("scans");
        QTest::addColumn<long long>("fileBytes");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("at the bound, one scan")
            << MaxDecodeWork - 10 * WorkPerFileByte << 1 << 10LL << true;
        QTest::newRow("past it, one scan")
            << MaxDecodeWork - 10 * WorkPerFileByte << 1 << 11LL << false;
        // The same bytes cost more in a picture of several scans.
        QTest::newRow("several scans")
            << MaxDecodeWork - 10 * WorkPerFileByte << 2 << 10LL << false;
        QTest::newRow("too many scans") << 1LL << MaxDecoderScans + 1 << 10LL << false;
    }
    void workBound() {
        QFETCH(long long, visits);
        QFETCH(int, scans);
        QFETCH(long long, fileBytes);
        QFETCH(bool, admitted);
        QCOMPARE(DecodeWorkAdmitted(visits, scans, fileBytes), admitted);
    }

    // While it decodes, the codec is stopped past either bound by itself, whatever was read
    // before: past the scans a picture may have, and, in fewer scans over a large picture,
    // past the coefficient visits.
    void decodeStopsPastEitherBound_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("within both") << RefinedRepeated(256, 90) << 0;
        QTest::newRow("past the scans") << RefinedRepeated(16, MaxDecoderScans) << TooManyScansCode;
        // 4096 x 4096: 63 * 512 * 512 visits a scan, the bound passed at scan 42 of 93.
        QTest::newRow("past the visits in 93 scans")
            << RefinedRepeated(4096, 90) << TooManyScansCode;
    }
    void decodeStopsPastEitherBound() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        jpeg_decompress_struct cinfo{};
        CodecErrors errors{};
        InstallErrors(errors);
        cinfo.err = &errors.pub;
        DecoderLimits limits;
        const int stopped = TakeInLimited(&cinfo, &errors, &limits, bytes);
        jpeg_destroy_decompress(&cinfo);
        QCOMPARE(stopped, code);
    }
};

QTEST_APPLESS_MAIN(TestDecodeLimits)
#include "test_decode_limits.moc"
