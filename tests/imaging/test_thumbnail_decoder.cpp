// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming thumbnail path against the whole-picture path (load, resize, save) on every
// kind of file a camera or an editor writes.

#include <sys/stat.h>

#include <QtTest>

#include "imaging/coefficient_pool.h"
#include "imaging/hostile_jpegs.h"
#include "imaging/inverse_dct_hook.h"
#include "imaging/jpeg_files.h"
#include "imaging/picture_fixtures.h"
#include "imaging/smooth_resize.h"
#include "imaging/thumbnail.h"
#include "imaging/thumbnail_decoder.h"
#include "platform/errors.h"

using namespace fixtures;

namespace {

ThumbnailInputs Inputs(const QString& folder, bool widthFirst, int limitW, int limitH) {
    ThumbnailInputs in;
    in.thumbnails.limitWidth = widthFirst;
    in.thumbnails.limitHeight = widthFirst && limitH != 0;
    in.thumbnailWidth = limitW;
    in.thumbnailHeight = limitH;
    in.thumbnails.suffix = "_sm";
    in.thumbnails.pictureExtension = ".jpg";
    in.thumbnails.quality = "75";
    in.basePath = folder + "A_001";
    in.folder = folder;
    in.prefix = "A_";
    in.numberText = "001";
    return in;
}

// The thumbnail as the whole decoded picture gives it, at the size the streaming path chose.
std::optional<QByteArray> WholePictureThumbnail(const QString& folder, const QString& name,
                                                int width, int height) {
    Bitmap source;
    // Damaged input may not load at all. The empty optional lets the caller tell that from a
    // picture that loaded but came out different.
    if (!LoadJPEGPictureFile(source, folder, name)) return std::nullopt;
    Bitmap target;
    target.setSize(width, height);
    SmoothResize(source, target);
    // The file goes through the folder under a name that does not start with A_, so it overwrites
    // neither the source nor the thumbnail. The quality must stay equal to the one in Inputs, or
    // no byte comparison could hold.
    SaveJPEGPictureFile(target, folder, "whole.jpg", "75");
    return ReadFile(folder + "whole.jpg");
}

InverseDctFunction ReplacesNothing(j_decompress_ptr, int, InverseDctFunction) { return nullptr; }

extern "C" void LeavesTheBlock(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY,
                               JDIMENSION) {}

InverseDctFunction FindsAnotherFunction(j_decompress_ptr cinfo, int component,
                                        InverseDctFunction filter) {
    return ReplaceInverseDct(cinfo, component, filter) ? LeavesTheBlock : nullptr;
}

}  // namespace

class TestThumbnailDecoder : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // QtTest calls init before each test function and again before each data row. Replacing
        // the pointer destroys the previous QTemporaryDir, which removes its folder, so no row
        // sees a thumbnail left by another.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The slash belongs to the value, because the tests build paths by plain concatenation.
        folder_ = dir_->path() + '/';
    }

    void sameBytesAsTheWholePicture_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("options");  // the encoder's
        QTest::addColumn<bool>("widthFirst");
        QTest::addColumn<int>("limitW");
        QTest::addColumn<int>("limitH");
        QTest::addColumn<int>("cutTo");  // bytes kept of the file, 0 for all

        const QStringList s420{"-sample", "2x2"};
        QTest::newRow("4:2:0, odd size") << 1001 << 667 << s420 << true << 192 << 0 << 0;
        QTest::newRow("4:2:2") << 999 << 701 << QStringList{"-sample", "2x1"} << true << 192 << 0
                               << 0;
        QTest::newRow("4:4:4") << 641 << 479 << QStringList{"-sample", "1x1"} << true << 192 << 0
                               << 0;
        QTest::newRow("gray") << 777 << 555 << QStringList{"-grayscale"} << true << 192 << 0 << 0;
        QTest::newRow("progressive") << 1000 << 750 << QStringList{"-sample", "2x2", "-progressive"}
                                     << true << 192 << 0 << 0;
        QTest::newRow("progressive gray")
            << 501 << 333 << QStringList{"-grayscale", "-progressive"} << true << 100 << 0 << 0;
        QTest::newRow("restart markers")
            << 803 << 611 << QStringList{"-sample", "2x2", "-restart", "1"} << true << 192 << 0
            << 0;
        QTest::newRow("arithmetic coding")
            << 803 << 611 << QStringList{"-sample", "2x2", "-arithmetic"} << true << 192 << 0 << 0;
        // One component in rows of blocks two high: a scan of it has two rows of MCUs a group.
        QTest::newRow("gray in blocks two high")
            << 777 << 555 << QStringList{"-grayscale", "-sample", "2x2"} << true << 192 << 0 << 0;
        QTest::newRow("portrait, height rule") << 613 << 1001 << s420 << false << 0 << 227 << 0;
        QTest::newRow("portrait, height capped") << 600 << 1000 << s420 << true << 192 << 227 << 0;
        // Many thumbnail rows to one row of blocks, and neighbouring rows shared.
        QTest::newRow("barely reduced") << 300 << 227 << s420 << true << 299 << 0 << 0;
        QTest::newRow("flat") << 1000 << 23 << s420 << true << 192 << 0 << 0;
        QTest::newRow("one block high") << 640 << 9 << s420 << false << 0 << 8 << 0;
        // Layouts the codec upsamples its own way go through its ordinary output.
        QTest::newRow("4:4:0") << 500 << 401 << QStringList{"-sample", "1x2"} << true << 150 << 0
                               << 0;
        QTest::newRow("4:1:1") << 500 << 401 << QStringList{"-sample", "4x1"} << true << 150 << 0
                               << 0;
        QTest::newRow("chroma two samples wide") << 4 << 300 << s420 << false << 0 << 100 << 0;
        QTest::newRow("stored as RGB")
            << 333 << 222 << QStringList{"-rgb"} << true << 100 << 0 << 0;
        QTest::newRow("cut short") << 800 << 600 << s420 << true << 192 << 0 << 30000;
        QTest::newRow("progressive cut short")
            << 800 << 600 << QStringList{"-sample", "2x2", "-progressive"} << true << 192 << 0
            << 20000;
        // Progressive pictures keep whole coefficients only for the blocks read; the others'
        // refinement scans must still decode as over whole ones, whatever the layout and coding.
        QTest::newRow("progressive 4:2:2")
            << 999 << 701 << QStringList{"-sample", "2x1", "-progressive"} << true << 150 << 0 << 0;
        QTest::newRow("progressive 4:4:4")
            << 641 << 479 << QStringList{"-sample", "1x1", "-progressive"} << true << 150 << 0 << 0;
        QTest::newRow("progressive, arithmetic coding")
            << 1000 << 750 << QStringList{"-sample", "2x2", "-progressive", "-arithmetic"} << true
            << 192 << 0 << 0;
        QTest::newRow("progressive 4:4:0, codec's own upsampling")
            << 500 << 401 << QStringList{"-sample", "1x2", "-progressive"} << true << 150 << 0 << 0;
    }

    void sameBytesAsTheWholePicture() {
        if (!HaveTool("cjpeg")) QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QStringList, options);
        QFETCH(bool, widthFirst);
        QFETCH(int, limitW);
        QFETCH(int, limitH);
        QFETCH(int, cutTo);

        auto jpeg = CjpegBytes(NoisyBitmap(width, height), 90, options);
        QVERIFY(jpeg);
        if (cutTo > 0) {
            // If the encoded file were no longer than the cut, the row would quietly test a
            // complete picture under the wrong name.
            QVERIFY(cutTo < jpeg->size());
            jpeg->truncate(cutTo);
        }
        QVERIFY(WriteFile(folder_ + "A_001.jpg", *jpeg));

        ResizeImage(folder_ + "A_001.jpg", Inputs(folder_, widthFirst, limitW, limitH));
        const QByteArray streamed = ReadFile(folder_ + "A_001_sm.jpg");
        // A missing or unreadable thumbnail fails here, before its size is used to build the
        // reference.
        const auto size = JpegSize(streamed);
        QVERIFY(size);
        const auto whole = WholePictureThumbnail(folder_, "A_001.jpg", size->first, size->second);
        QVERIFY(whole);
        // The sizes are compared first because QCOMPARE prints both numbers, while the byte
        // comparison below can only say that something differs.
        QCOMPARE(streamed.size(), whole->size());
        QVERIFY(streamed == *whole);
    }

    // Scan scripts beyond the encoder's usual one: every band of every component refined bit
    // by bit over three scans, and a sequential picture of one scan per component.
    void scanScriptsAsTheWholePicture_data() {
        using hostile::Scan;
        QTest::addColumn<QByteArray>("jpeg");
        std::vector<jpeg_scan_info> refined{
            Scan({0, 1, 2}, 0, 0, 0, 2), Scan({0, 1, 2}, 0, 0, 2, 1), Scan({0, 1, 2}, 0, 0, 1, 0)};
        for (int c = 0; c < 3; ++c)
            for (const auto& [ss, se] : {std::pair{1, 5}, {6, 20}, {21, 63}})
                for (const auto& [ah, al] : {std::pair{0, 2}, {2, 1}, {1, 0}})
                    refined.push_back(Scan({c}, ss, se, ah, al));
        QTest::newRow("refined bit by bit")
            << hostile::Encode({.width = 1200, .height = 800, .script = refined});
        QTest::newRow("refined bit by bit, 4:4:4") << hostile::Encode(
            {.width = 1200, .height = 800, .fullChroma = true, .script = refined});
        QTest::newRow("a scan per component") << hostile::Encode(
            {.width = 1200,
             .height = 800,
             .script = {Scan({0}, 0, 63, 0, 0), Scan({1}, 0, 63, 0, 0), Scan({2}, 0, 63, 0, 0)}});
    }

    void scanScriptsAsTheWholePicture() {
        QFETCH(QByteArray, jpeg);
        QVERIFY(WriteFile(folder_ + "A_001.jpg", jpeg));
        ResizeImage(folder_ + "A_001.jpg", Inputs(folder_, true, 64, 0));
        const QByteArray streamed = ReadFile(folder_ + "A_001_sm.jpg");
        const auto size = JpegSize(streamed);
        QVERIFY(size);
        const auto whole = WholePictureThumbnail(folder_, "A_001.jpg", size->first, size->second);
        QVERIFY(whole);
        QVERIFY(streamed == *whole);
    }

    // One decoder through pictures of different layouts and sizes, in both orders, gives each
    // picture what a fresh decoder gives it: nothing of one picture leaks into the next. The
    // progressive ones decode in the coefficient memory of the one before; the one cut short
    // leaves blocks no scan reaches, which must read as zeros there, not as the last picture.
    void decoderReusedAcrossPictures() {
        if (!HaveTool("cjpeg")) QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
        const QStringList progressive{"-sample", "2x2", "-progressive"};
        struct Kind {
            QSize size;
            QStringList options;
            int cutTo = 0;
        };
        // Neighbours differ in size, in sampling or in coding mode, so each step makes the shared
        // decoder change its buffers. The cut picture stands between two progressive ones and thus
        // follows one of them in either direction.
        const QList<Kind> kinds = {
            {{900, 700}, {"-sample", "2x2"}},
            {{1000, 760}, progressive},
            {{300, 500}, {"-grayscale"}},
            {{1200, 400}, {"-sample", "1x1"}},
            {{640, 480}, progressive},
            {{800, 600}, progressive, 25000},
            {{700, 500}, {"-grayscale", "-progressive"}},
        };
        QStringList paths;
        for (int i = 0; i < kinds.size(); ++i) {
            auto jpeg = CjpegBytes(NoisyBitmap(kinds[i].size.width(), kinds[i].size.height()), 85,
                                   kinds[i].options);
            QVERIFY(jpeg);
            if (kinds[i].cutTo) jpeg->truncate(kinds[i].cutTo);
            paths << folder_ + QStringLiteral("p%1.jpg").arg(i);
            QVERIFY(WriteFile(paths.last(), *jpeg));
        }
        // Thumbnails are compared as bitmaps before encoding, so a difference cannot be hidden by
        // JPEG quantisation.
        const auto thumbnail = [&](const QString& path, ThumbnailDecoder& decoder) {
            const PreparedThumbnail t =
                PrepareThumbnail(path, Inputs(folder_, true, 160, 0), decoder);
            return t.target;
        };
        // Declared outside both loops, so its state carries over from picture to picture and from
        // the first pass into the second.
        ThumbnailDecoder shared;
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < paths.size(); ++i) {
                // The second pass walks backwards: with seven paths, i = 0 takes index 6. That
                // picture also ended the first pass, so the shared decoder meets the same file
                // twice in a row there.
                const QString& path = paths[pass == 0 ? i : paths.size() - 1 - i];
                ThumbnailDecoder fresh;
                QVERIFY2(SamePixels(thumbnail(path, shared), thumbnail(path, fresh)),
                         qPrintable(path));
            }
        }
    }

    // A progressive picture keeps whole coefficients only for the blocks its thumbnail reads:
    // a small part of what every block's would take.
    void progressiveKeepsWholeOnlyTheBlocksRead() {
        if (!HaveTool("cjpeg")) QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
        auto jpeg = CjpegBytes(NoisyBitmap(3000, 2000), 85, {"-sample", "2x2", "-progressive"});
        QVERIFY(jpeg);
        QVERIFY(WriteFile(folder_ + "A_001.jpg", *jpeg));
        CoefficientPool pool(0);
        ThumbnailDecoder decoder;
        decoder.setCoefficientPool(&pool);
        const PreparedThumbnail t =
            PrepareThumbnail(folder_ + "A_001.jpg", Inputs(folder_, true, 64, 0), decoder);
        QVERIFY(t.toWrite);
        // Luma 375 x 250 blocks, chroma 188 x 125 twice, 128 bytes each.
        const std::size_t everyBlock = (375 * 250 + 2 * 188 * 125) * 128;
        QVERIFY2(pool.peakMapped() > 0 && pool.peakMapped() < everyBlock / 4,
                 qPrintable(QString::number(pool.peakMapped())));
    }

    void problemsSayWhy_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The enum travels as an int, a type QtTest can already store and print. Both sides are
        // cast the same way.
        QTest::addColumn<int>("problem");
        QTest::newRow("CMYK") << FourComponentJpeg(64, 48, JCS_CMYK)
                              << int(PictureProblem::CmykOrYcck);
        QTest::newRow("YCCK") << FourComponentJpeg(64, 48, JCS_YCCK)
                              << int(PictureProblem::CmykOrYcck);
        QTest::newRow("not a picture")
            << QByteArray("plain text") << int(PictureProblem::Unreadable);
        QTest::newRow("empty") << QByteArray() << int(PictureProblem::Unreadable);
        QTest::newRow("12-bit") << TwelveBit() << int(PictureProblem::TwelveBit);
        // Both sides fit the 16-bit fields of the frame header, yet together they claim 3.6
        // billion pixels for a file that holds 32x32.
        QTest::newRow("declared far too large")
            << Declaring(60000, 60000) << int(PictureProblem::TooLarge);
    }

    void problemsSayWhy() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, problem);
        QVERIFY(WriteFile(folder_ + "A_001.jpg", bytes));
        ThumbnailDecoder decoder;
        const PreparedThumbnail t =
            PrepareThumbnail(folder_ + "A_001.jpg", Inputs(folder_, true, 10, 0), decoder);
        QVERIFY(!t.toWrite);
        QCOMPARE(int(t.problem), problem);
        // Each problem a row names must also have words to show, not just a code.
        QVERIFY(!PictureProblemText(t.problem).isEmpty());
    }

    // Each refusal tells its own reason: the file, not the picture, is too large; the scans
    // cost too much; the coefficients do not fit beside the bitmap. Scans that cost too much
    // are refused at the open, before anything is decoded.
    void refusalsTellTheirTrueReason_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("fileSize");  // grown to this with a hole; 0: as it is
        // Tells at which stage the refusal comes: false if open already declines, true if open
        // accepts the file and PrepareThumbnail declines it.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("reason");
        const QString fileTooLarge = QStringLiteral("файл слишком велик для снимка");
        const QString tooMuchWork = QStringLiteral(
            "в файле слишком много проходов (сканов): его разбор занял бы слишком долго");
        const QString tooLarge = QStringLiteral("изображение слишком велико");
        // Encodes a flat gray square and repeats its last scan the given number of times, so
        // decoding work grows with the count while the picture keeps its size.
        const auto repeated = [](int side, int times) {
            return hostile::RepeatLastScan(hostile::Encode({.width = side,
                                                            .height = side,
                                                            .gray = true,
                                                            .flat = true,
                                                            .script = hostile::LumaRefinedLast(1)}),
                                           times);
        };
        // The parentheses keep the shift apart from the streaming operators; without them 1900 and
        // 20 would land in two columns. The size is 1,992,294,400 bytes, while the picture itself
        // is small, so only the file can be to blame.
        QTest::newRow("640x480 in a file of 1.9 GB")
            << hostile::Encode({.width = 640, .height = 480}) << (qint64{1900} << 20) << false
            << fileTooLarge;
        QTest::newRow("2090 scans")
            << hostile::Encode({.width = 48, .height = 40, .everyBitItsOwnScan = true}) << qint64{0}
            << false << tooMuchWork;
        // Ninety passes over 4096 * 4096 samples come to about 1.5 billion, although there are far
        // fewer scans than in the row above. The count of scans alone would not show the cost.
        QTest::newRow("90 full scans of 4096x4096")
            << repeated(4096, 90) << qint64{0} << false << tooMuchWork;
        // At 2 bytes a coefficient, three full planes of 81 million take 486 MB, on top of 243 MB
        // for a 24-bit bitmap. The header is readable, so open succeeds and the refusal comes
        // later.
        QTest::newRow("progressive 4:4:4 9000x9000")
            << hostile::DeclaringSize(
                   hostile::Encode(
                       {.width = 16, .height = 16, .progressive = true, .fullChroma = true}),
                   9000, 9000)
            << qint64{0} << true << tooLarge;
    }

    void refusalsTellTheirTrueReason() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, fileSize);
        QFETCH(bool, opens);
        QFETCH(QString, reason);
        const QString path = folder_ + "A_001.jpg";
        QVERIFY(WriteFile(path, bytes));
        // Growing the file after writing leaves the JPEG bytes at the front intact and takes
        // almost no disk space where the file system supports holes.
        if (fileSize) QVERIFY(QFile::resize(path, fileSize));
        ThumbnailDecoder decoder;
        // Opening separately pins down the stage; PrepareThumbnail then gets the same decoder,
        // which must report the reason afresh after an earlier refusal.
        QCOMPARE(decoder.open(path), opens);
        const PreparedThumbnail t = PrepareThumbnail(path, Inputs(folder_, true, 10, 0), decoder);
        QVERIFY(!t.toWrite);
        QCOMPARE(PictureProblemText(t.problem), reason);
    }

    // Which inverse DCT this build uses: with the hook, only the blocks that hold a sampled
    // pixel are transformed; without it the codec transforms every block. Same bytes either way
    // (sameBytesAsTheWholePicture).
    void inverseDctPathInUse() {
        qInfo("inverse DCT: %s", ThumbnailDecoder::skipsUnreadBlocks()
                                     ? "selective (the codec's private hook)"
                                     : "every block (built without the hook)");
        // With 1x1 sampling all three components have one block per 8x8 pixels, which makes the
        // total below easy to state.
        QVERIFY(WriteFile(folder_ + "A_001.jpg",
                          *CjpegBytes(NoisyBitmap(800, 600), 90, {"-sample", "1x1"})));
        ThumbnailDecoder decoder;
        Bitmap target;
        // The target size sets the reduction, here 40 times each way, so one thumbnail pixel
        // stands for 5x5 blocks and most of them need not be read.
        target.setSize(20, 15);
        QVERIFY(decoder.open(folder_ + "A_001.jpg"));
        QVERIFY(decoder.decodeInto(&target));
        // 3 * 100 * 75 = 22500 blocks, so the selective path must stay under 5625.
        const long long blocks = 3LL * (800 / 8) * (600 / 8);
        if (ThumbnailDecoder::skipsUnreadBlocks()) {
            QVERIFY(decoder.blocksTransformed() > 0);
            QVERIFY2(decoder.blocksTransformed() < blocks / 4,
                     qPrintable(QString::number(decoder.blocksTransformed())));
        } else {
            // Without the hook nothing is counted, so zero means that the count is not available,
            // not that no block was transformed.
            QCOMPARE(decoder.blocksTransformed(), 0LL);
        }
    }

    // The hook is used only where the library loaded keeps its table as this build expects:
    // a replacement that lands elsewhere, so that the blocks never reach the filter, or that
    // finds something other than the library's transform in the slot, fails the trial.
    void inverseDctHookTriedOnTheLibrary() {
        QVERIFY(!InverseDctHookWorks(ReplacesNothing));
        QVERIFY(!InverseDctHookWorks(FindsAnotherFunction));
        QCOMPARE(InverseDctHookWorks(ReplaceInverseDct), InverseDctHookAvailable());
        QCOMPARE(ThumbnailDecoder::skipsUnreadBlocks(), InverseDctHookAvailable());
    }

    // Damage in the picture data, past a sound header, ends in no thumbnail and a reason.
    void damagedDataGivesNoThumbnail() {
        QByteArray jpeg = *CjpegBytes(NoisyBitmap(400, 300), 90, {"-sample", "2x2"});
        // The start-of-scan marker ends the headers. Damage placed 400 bytes past it lies in the
        // coded data and leaves the tables and the frame size alone.
        const int sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        QVERIFY(sos > 0);
        // A marker that may not appear inside entropy-coded data.
        jpeg.replace(sos + 400, 2, QByteArray("\xFF\xC0", 2));
        QVERIFY(WriteFile(folder_ + "A_001.jpg", jpeg));
        Bitmap whole;
        const bool wholeLoads = LoadJPEGPictureFile(whole, folder_, "A_001.jpg");
        ThumbnailDecoder decoder;
        const PreparedThumbnail t =
            PrepareThumbnail(folder_ + "A_001.jpg", Inputs(folder_, true, 192, 0), decoder);
        // The whole-picture path is the judge of whether the codec gives up on this marker; the
        // streaming path has to come to the same verdict.
        QCOMPARE(t.toWrite, wholeLoads);
        if (!wholeLoads) QCOMPARE(t.problem, PictureProblem::Unreadable);
    }

    // Damaged files give what the whole-picture path gives: no thumbnail where it loads
    // nothing, and the same bytes where the codec fills in what it could not read.
    void damagedFilesAsTheWholePicture_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("4:2:0") << QStringList{"-sample", "2x2"};
        QTest::newRow("4:2:2 with restart markers")
            << QStringList{"-sample", "2x1", "-restart", "2"};
        QTest::newRow("progressive") << QStringList{"-sample", "2x2", "-progressive"};
        QTest::newRow("gray") << QStringList{"-grayscale"};
    }
    void damagedFilesAsTheWholePicture() {
        if (!HaveTool("cjpeg")) QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
        QFETCH(QStringList, options);
        const auto jpeg = CjpegBytes(NoisyBitmap(520, 390), 85, options);
        QVERIFY(jpeg);
        const int data = jpeg->indexOf(QByteArray("\xFF\xDA", 2));
        QVERIFY(data > 0);
        // A fixed seed makes each run damage the same bytes, so a failing variant number can be
        // reproduced. The state runs on across variants, so inserting one changes all that follow.
        std::uint32_t seed = 2024;
        int loaded = 0;
        for (int variant = 0; variant < 24; ++variant) {
            QByteArray damaged = *jpeg;
            // Gives one to four hits: variant 6, for example, gets 6 % 4 + 1 = 3.
            for (int hit = 0; hit <= variant % 4; ++hit) {
                seed = seed * 1664525u + 1013904223u;
                // The position lies between the first scan marker and the end of the file, so the
                // main headers stay whole, but scan headers can be hit.
                const int at = data + static_cast<int>(
                                          seed % static_cast<std::uint32_t>(damaged.size() - data));
                // The mask runs from 1 to 255 and is never 0, so each hit really changes its byte.
                damaged[at] = static_cast<char>(damaged[at] ^ (1 + (seed >> 24) % 255));
            }
            // Variants 5, 11, 17 and 23 also lose the second half of the data after the first scan
            // marker.
            if (variant % 6 == 5) damaged.truncate(data + (damaged.size() - data) / 2);
            QVERIFY(WriteFile(folder_ + "A_001.jpg", damaged));
            // A thumbnail left by the previous variant would make the existence check below pass
            // for a file that gives none.
            QFile::remove(folder_ + "A_001_sm.jpg");
            const QString what = QStringLiteral("variant %1").arg(variant);
            Bitmap whole;
            const bool wholeLoads = LoadJPEGPictureFile(whole, folder_, "A_001.jpg");
            ResizeImage(folder_ + "A_001.jpg", Inputs(folder_, true, 100, 0));
            QCOMPARE(QFileInfo::exists(folder_ + "A_001_sm.jpg"), wholeLoads);
            if (!wholeLoads) continue;
            ++loaded;
            const QByteArray streamed = ReadFile(folder_ + "A_001_sm.jpg");
            const auto size = JpegSize(streamed);
            QVERIFY2(size, qPrintable(what));
            const auto reference =
                WholePictureThumbnail(folder_, "A_001.jpg", size->first, size->second);
            QVERIFY2(reference && streamed == *reference, qPrintable(what));
        }
        QVERIFY(loaded > 0);  // some damage must leave a picture the codec repairs
    }

    void pipesAndFoldersAreNotOpened() {
        QVERIFY(QDir().mkpath(folder_ + "A_001.jpg"));
        // Mode 0600 lets the owner read the pipe, so a refusal cannot come from missing
        // permission.
        QVERIFY(::mkfifo(QFile::encodeName(folder_ + "A_002.jpg").constData(), 0600) == 0);
        ThumbnailDecoder decoder;
        // A plain blocking open of a pipe would wait for a writer and hang the test, so both calls
        // also check that the decoder looks at the kind of entry.
        QVERIFY(!decoder.open(folder_ + "A_001.jpg"));
        QVERIFY(!decoder.open(folder_ + "A_002.jpg"));  // returns at once: no writer needed
        QCOMPARE(decoder.problem(), PictureProblem::Unreadable);
    }

  private:
    // A small colour file whose frame header declares another size.
    static QByteArray Declaring(int width, int height) {
        QByteArray jpeg = *CjpegBytes(NoisyBitmap(32, 32), 90);
        const int sof = FindMarker(jpeg, 0xC0);
        // Offsets count from the marker: two bytes of marker, two of length, one of precision,
        // then height and width, high byte first. 60000 is stored as 234 and 96, since 234 * 256 +
        // 96 = 60000.
        jpeg[sof + 5] = static_cast<char>(height >> 8);
        jpeg[sof + 6] = static_cast<char>(height & 255);
        jpeg[sof + 7] = static_cast<char>(width >> 8);
        jpeg[sof + 8] = static_cast<char>(width & 255);
        return jpeg;
    }

    static QByteArray TwelveBit() {
        QByteArray jpeg = *CjpegBytes(NoisyBitmap(32, 32), 90);
        const int sof = FindMarker(jpeg, 0xC0);
        // Only the header changes and the coded data stays 8-bit, so the declared precision alone
        // has to lead to the answer.
        jpeg[sof + 4] = 12;  // sample precision
        return jpeg;
    }

    // Held by pointer so that init can put a new folder in its place; destroying the object
    // deletes the folder with all the tests wrote.
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

QTEST_GUILESS_MAIN(TestThumbnailDecoder)
#include "test_thumbnail_decoder.moc"
