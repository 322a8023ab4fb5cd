// SPDX-License-Identifier: GPL-3.0-or-later
#include <jerror.h>

#include <QtTest>

#include "imaging/jpeg_files.h"
#include "imaging/picture_fixtures.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

using namespace fixtures;

namespace {

// QSKIP returns from the function it stands in, so the check has to be a macro expanded in the
// test itself; inside a helper function it would leave the helper and the test would run on. The
// do-while makes it one statement that takes its own semicolon.
#define REQUIRE_CODEC_TOOLS()                                                 \
    do {                                                                      \
        if (!HaveTool("cjpeg") || !HaveTool("djpeg"))                         \
            QSKIP("cjpeg and djpeg (libjpeg-turbo-progs) are not installed"); \
    } while (false)

// A bitmap whose contents show whether a failed load left it alone.
Bitmap Marker() {
    // The six pixels all differ and 2 x 3 is not the size of any picture the load tests read, so a
    // changed size, a cleared bitmap or a partly copied row shows up in the comparison.
    return MakeBitmap(2, 3, [](int x, int y) {
        return Bgr{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77};
    });
}

}  // namespace

// Qt Test finds the private slots by name and pairs each test with the slot of the same name
// ending in _data, which supplies its rows. The row functions run before init() prepares a folder
// for the row, so they must not rely on dir_ or folder_. The save tests compare with cjpeg or
// inspect the bytes; the load tests compare with djpeg or check that the bitmap kept its contents.
class TestJpegFiles : public QObject {
    Q_OBJECT

  private slots:
    void init();

    void saveEqualsReferenceEncoder_data();
    void saveEqualsReferenceEncoder();
    void savedFileIsBaselineJfif();
    void grayPictureIsSavedWithThreeComponents();
    void qualityText_data();
    void qualityText();
    void badQualityTextCreatesNoFile_data();
    void badQualityTextCreatesNoFile();
    void saveReplacesExistingFile();
    void saveNeverMakesAFolder();
    void emptyBitmapWritesEmptyFile_data();
    void emptyBitmapWritesEmptyFile();
    void emptyFolderIsRefused();
    void uncreatableFolderIsSkippedSilently();
    void uncreatableFileNamesAbsolutePath();
    void codecErrorKeepsEarlierFile();

    void loadEqualsReferenceDecoder_data();
    void loadEqualsReferenceDecoder();
    void grayFileLoadsAllGrayLevels();
    void truncatedFileStillLoads();
    void failedLoadLeavesBitmapAlone_data();
    void failedLoadLeavesBitmapAlone();
    void emptyNameGivesFalseWithoutLookingAtFolder();
    void nameIsFoundIgnoringCase();
    void hugeHeaderIsRefusedWithoutAllocating();

  private:
    // Owns the folder on disk: replacing or destroying the object deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;  // ends in the separator
};

// Runs before each test and again before each data row, so a file left by one row cannot make the
// next one pass.
void TestJpegFiles::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test body, which would otherwise work in a folder that
    // does not exist.
    QVERIFY(dir_->isValid());
    // Tests build paths by plain concatenation, as in folder_ + "t.jpg", so the separator must
    // already be there.
    folder_ = dir_->path() + '/';
}

void TestJpegFiles::saveEqualsReferenceEncoder_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("quality");
    QTest::newRow("thumbnail 75") << 192 << 144 << 75;
    // Neither side is a multiple of 16, the block unit with halved chroma: 37 x 23 is coded as 48
    // x 32, so 11 columns and 9 rows of padding must match the reference too.
    QTest::newRow("odd size 90") << 37 << 23 << 90;
    QTest::newRow("one pixel") << 1 << 1 << 75;
    QTest::newRow("one column, tall") << 1 << 70 << 60;
    QTest::newRow("quality 1") << 40 << 30 << 1;
    // Below quality 50 libjpeg scales its tables by 5000 / quality percent. The largest standard
    // luminance entry, 121, becomes 605 at quality 10 and has to be capped at 255; at 24 the
    // factor is 208 and it becomes 252, which still fits.
    QTest::newRow("quality 10, tables at the baseline cap") << 40 << 30 << 10;
    QTest::newRow("quality 24") << 40 << 30 << 24;
    QTest::newRow("quality 25") << 40 << 30 << 25;
    // One pixel past a 16-pixel boundary in both directions, so the last column and row of blocks
    // are nearly all padding.
    QTest::newRow("quality 100") << 33 << 17 << 100;
}

void TestJpegFiles::saveEqualsReferenceEncoder() {
    REQUIRE_CODEC_TOOLS();
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, quality);
    const Bitmap picture = NoisyBitmap(width, height);
    SaveJPEGPictureFile(picture, folder_, "t.jpg", QString::number(quality));
    // The same bitmap object goes to both encoders. The result must be checked before it is
    // dereferenced, since it is empty when the tool gave nothing.
    const auto reference = CjpegBytes(picture, quality);
    QVERIFY(reference);
    // Comparing bytes rather than pixels also pins down the markers, the tables and the entropy
    // coding.
    QCOMPARE(ReadFile(folder_ + "t.jpg"), *reference);
}

// Needs no external tools, so the layout is checked even where the comparisons with cjpeg are
// skipped. Offsets count from the marker's 0xFF byte: the length field is at +2 and the payload
// starts at +4.
void TestJpegFiles::savedFileIsBaselineJfif() {
    // Width and height differ so that swapped fields in the frame header would be noticed.
    SaveJPEGPictureFile(NoisyBitmap(20, 10), folder_, "t.jpg", "5");
    const QByteArray file = ReadFile(folder_ + "t.jpg");
    QVERIFY(file.startsWith("\xFF\xD8\xFF\xE0"));
    QVERIFY(file.endsWith("\xFF\xD9"));

    const int app0 = FindMarker(file, 0xE0);
    // The length 5 is given because the terminating zero belongs to the identifier; without it the
    // array would end at the F.
    QCOMPARE(file.mid(app0 + 4, 5), QByteArray("JFIF\0", 5));
    QCOMPARE(int(file.at(app0 + 9)), 1);  // version 1.01
    QCOMPARE(int(file.at(app0 + 10)), 1);
    QCOMPARE(int(file.at(app0 + 11)), 0);  // no density unit
    QCOMPARE(BigEndian16(file, app0 + 12), 1);
    QCOMPARE(BigEndian16(file, app0 + 14), 1);
    QCOMPARE(int(file.at(app0 + 16)), 0);  // no embedded thumbnail
    QCOMPARE(int(file.at(app0 + 17)), 0);

    // Quality 5 pushes table entries past 255; baseline keeps them 8-bit.
    const int dqt = FindMarker(file, 0xDB);
    QVERIFY(dqt > 0);
    // A table is one byte of precision and number followed by 64 entries, hence the step of 65.
    // The segment length counts its own two bytes, so the tables end at dqt + 2 + length: a length
    // of 67 gives one pass, 132 gives two. The high four bits are 0 for 8-bit entries; with 16-bit
    // entries the step would be wrong as well.
    for (int at = dqt + 4; at < dqt + 2 + BigEndian16(file, dqt + 2); at += 65)
        QCOMPARE(int(static_cast<std::uint8_t>(file.at(at)) >> 4), 0);

    const int sof = FindMarker(file, 0xC0);
    QVERIFY2(sof > 0, "not a baseline frame");
    QCOMPARE(int(file.at(sof + 4)), 8);
    // The frame header stores the height before the width, so the 20 x 10 picture gives 10 first.
    QCOMPARE(BigEndian16(file, sof + 5), 10);
    QCOMPARE(BigEndian16(file, sof + 7), 20);
    QCOMPARE(int(file.at(sof + 9)), 3);
    // Rows hold the component number, the sampling factors and the quantisation table. 0x22
    // against 0x11 means that brightness has twice the samples of colour in both directions.
    const int components[3][3] = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) QCOMPARE(int(file.at(sof + 10 + 3 * i + k)), components[i][k]);

    QCOMPARE(FindMarker(file, 0xDD), -1);  // no restart interval
    const int sos = FindMarker(file, 0xDA);
    QCOMPARE(int(file.at(sos + 4)), 3);  // one interleaved scan
    // Coded data cannot add a false match, because an 0xFF in it is followed by a zero byte or a
    // restart number.
    QCOMPARE(file.count("\xFF\xDA"), 1);
}

void TestJpegFiles::grayPictureIsSavedWithThreeComponents() {
    REQUIRE_CODEC_TOOLS();
    const Bitmap gray = GrayBitmap(30, 20);
    SaveJPEGPictureFile(gray, folder_, "g.jpg", "80");
    Bitmap expanded;
    // The reference needs a 24-bit version of the same picture. It is converted in a second bitmap
    // so that the check of the original's format below still means something.
    expanded.assign(gray);
    expanded.setPixelFormat(PixelFormat::Bgr24);
    const auto reference = CjpegBytes(expanded, 80);
    QVERIFY(reference);
    QCOMPARE(ReadFile(folder_ + "g.jpg"), *reference);
    QCOMPARE(gray.pixelFormat(), PixelFormat::Gray8);  // the caller's bitmap is not changed
}

// Out-of-range numbers are clamped to 1..100 rather than refused. "$4B" is 4 * 16 + 11 = 75.
void TestJpegFiles::qualityText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("quality");
    QTest::newRow("75") << "75" << 75;
    QTest::newRow("0 counts as 1") << "0" << 1;
    QTest::newRow("negative counts as 1") << "-20" << 1;
    QTest::newRow("300 counts as 100") << "300" << 100;
    QTest::newRow("hexadecimal") << "$4B" << 75;
    QTest::newRow("leading blanks") << "  50" << 50;
}

// The quality that a text stands for is not visible from outside, so the saved file is compared
// with cjpeg's output at the expected number.
void TestJpegFiles::qualityText() {
    REQUIRE_CODEC_TOOLS();
    QFETCH(QString, text);
    QFETCH(int, quality);
    const Bitmap picture = NoisyBitmap(24, 16);
    SaveJPEGPictureFile(picture, folder_, "q.jpg", text);
    const auto reference = CjpegBytes(picture, quality);
    QVERIFY(reference);
    QCOMPARE(ReadFile(folder_ + "q.jpg"), *reference);
}

void TestJpegFiles::badQualityTextCreatesNoFile_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("blank inside") << "7 5";
    QTest::newRow("empty") << "";
    QTest::newRow("trailing letter") << "75a";
}

void TestJpegFiles::badQualityTextCreatesNoFile() {
    QFETCH(QString, text);
    try {
        SaveJPEGPictureFile(NoisyBitmap(4, 4), folder_, "q.jpg", text);
        QFAIL("no error raised");
    } catch (const ConversionError& e) {
        // The doubled quotes are part of the message, and the offending text appears unaltered:
        // ''7 5'' is not a valid integer value.
        QCOMPARE(e.message(), QStringLiteral("''%1'' is not a valid integer value").arg(text));
    }
    // The text has to be converted before the file is touched, or a bad setting would leave an
    // empty picture behind.
    QVERIFY(!QFile::exists(folder_ + "q.jpg"));
}

void TestJpegFiles::saveReplacesExistingFile() {
    // The old file is far longer than an 8 x 8 JPEG. Writing over its start would leave a tail of
    // x bytes that a decoder may ignore, so the size is checked as well as the load.
    QVERIFY(WriteFile(folder_ + "t.jpg", QByteArray(100000, 'x')));
    SaveJPEGPictureFile(NoisyBitmap(8, 8), folder_, "t.jpg", "75");
    Bitmap back;
    QVERIFY(LoadJPEGPictureFile(back, folder_, "t.jpg"));
    QVERIFY(QFileInfo(folder_ + "t.jpg").size() < 100000);
}

void TestJpegFiles::saveNeverMakesAFolder() {
    // A folder that is not there (moved away, say) must not come back as a new empty one.
    SaveJPEGPictureFile(NoisyBitmap(8, 8), folder_ + "a/b/c/", "t.jpg", "75");
    // Looking at the topmost missing folder covers the whole chain, since b and c could not exist
    // without it. The save must also return without an exception, which would fail the test.
    QVERIFY(!QFileInfo::exists(folder_ + "a"));
}

void TestJpegFiles::emptyBitmapWritesEmptyFile_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("width 0") << 0 << 5;
    QTest::newRow("height 0") << 5 << 0;
}

// A bitmap without pixels is no error for the caller: the name ends up holding a file of zero
// bytes.
void TestJpegFiles::emptyBitmapWritesEmptyFile() {
    QFETCH(int, width);
    QFETCH(int, height);
    Bitmap empty;
    empty.setSize(width, height);
    // Earlier contents are put there to show that they are replaced, not kept as they are after a
    // codec error.
    QVERIFY(WriteFile(folder_ + "e.jpg", "old contents"));
    SaveJPEGPictureFile(empty, folder_, "e.jpg", "75");
    QVERIFY(QFile::exists(folder_ + "e.jpg"));
    QCOMPARE(QFileInfo(folder_ + "e.jpg").size(), 0);
}

void TestJpegFiles::emptyFolderIsRefused() {
    const QString cwd = QDir::currentPath();
    // If an empty folder were taken as the current one, the picture would land in the temporary
    // folder, where the last check looks for it.
    QVERIFY(QDir::setCurrent(dir_->path()));
    try {
        SaveJPEGPictureFile(NoisyBitmap(4, 4), "", "t.jpg", "75");
        // The current folder belongs to the whole process and QFAIL returns at once, so it is put
        // back first; the catch branch does the same before its comparison.
        QDir::setCurrent(cwd);
        QFAIL("no error raised");
    } catch (const FileError& e) {
        QDir::setCurrent(cwd);
        QCOMPARE(e.message(), QStringLiteral("Unable to create directory"));
    }
    QVERIFY(!QFile::exists(folder_ + "t.jpg"));
}

void TestJpegFiles::uncreatableFolderIsSkippedSilently() {
    // A plain file stands where a parent folder would have to be.
    QVERIFY(WriteFile(folder_ + "blocker", "x"));
    // The missing folder lies below a plain file, so it can neither exist nor be made. The save
    // has to give up without an exception and leave that file as it was.
    SaveJPEGPictureFile(NoisyBitmap(4, 4), folder_ + "blocker/sub/", "t.jpg", "75");
    QCOMPARE(ReadFile(folder_ + "blocker"), QByteArray("x"));
}

void TestJpegFiles::uncreatableFileNamesAbsolutePath() {
    // A folder of the file's name cannot be opened as a file, whoever runs the test.
    QVERIFY(QDir().mkpath(folder_ + "sub/taken.jpg"));
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    // Stays empty when nothing is thrown, so the comparison at the end also fails if the save
    // wrongly succeeds.
    QString message;
    try {
        // The folder is given relative to the current one, while the message is expected to carry
        // the full path.
        SaveJPEGPictureFile(NoisyBitmap(4, 4), "sub/", "taken.jpg", "75");
    } catch (const FileError& e) {
        message = e.message();
    }
    QDir::setCurrent(cwd);
    const QString absolute = QFileInfo(folder_ + "sub/taken.jpg").absoluteFilePath();
    // The expected Russian text says that the file cannot be created because it is a folder.
    QCOMPARE(message, QStringLiteral("Невозможно создать файл \"%1\": это папка.").arg(absolute));
}

void TestJpegFiles::codecErrorKeepsEarlierFile() {
    // Wider than the format's 65500 pixels: the codec refuses while encoding.
    QVERIFY(WriteFile(folder_ + "wide.jpg", "earlier thumbnail"));
    Bitmap wide;
    // One pixel over the limit. Its contents do not matter, as the size alone makes the codec
    // refuse.
    wide.setSize(65501, 2);
    try {
        SaveJPEGPictureFile(wide, folder_, "wide.jpg", "75");
        QFAIL("no error raised");
    } catch (const JpegError& e) {
        // The number is taken from the libjpeg header in use instead of being written out here.
        QCOMPARE(e.message(), QStringLiteral("JPEG error #%1").arg(int(JERR_IMAGE_TOO_BIG)));
    }
    // The thumbnail is written beside and put in place only when whole: the old one stays.
    QCOMPARE(ReadFile(folder_ + "wide.jpg"), QByteArray("earlier thumbnail"));
}

void TestJpegFiles::loadEqualsReferenceDecoder_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("options");
    // Sizes in these rows are mostly not multiples of the block size, so the decoder must also
    // crop the padding correctly.
    QTest::newRow("baseline 4:2:0") << 67 << 45 << QStringList{};
    QTest::newRow("4:2:2") << 33 << 20 << QStringList{"-sample", "2x1"};
    QTest::newRow("4:4:4") << 31 << 17 << QStringList{"-sample", "1x1"};
    QTest::newRow("progressive") << 70 << 41 << QStringList{"-progressive"};
    QTest::newRow("optimised tables, restarts")
        << 50 << 50 << QStringList{"-optimize", "-restart", "1"};
    // The components are stored as red, green and blue, so the decoder must not apply the usual
    // conversion from brightness and colour difference.
    QTest::newRow("stored as RGB") << 20 << 12 << QStringList{"-rgb"};
    QTest::newRow("one pixel") << 1 << 1 << QStringList{};
}

void TestJpegFiles::loadEqualsReferenceDecoder() {
    REQUIRE_CODEC_TOOLS();
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QStringList, options);
    const auto jpeg = CjpegBytes(NoisyBitmap(width, height), 85, options);
    QVERIFY(jpeg);
    QVERIFY(WriteFile(folder_ + "p.jpg", *jpeg));
    // The transform is named because integer and floating-point versions round differently, and
    // the comparison below is between pixels.
    const auto bmp = RunTool("djpeg", {"-dct", "float", "-bmp"}, *jpeg);
    QVERIFY(bmp);
    const auto reference = BitmapFromBmp(*bmp);
    QVERIFY(reference);

    // Starting from a bitmap with other contents shows that a successful load replaces size and
    // pixels.
    Bitmap loaded = Marker();
    QVERIFY(LoadJPEGPictureFile(loaded, folder_, "p.jpg"));
    QCOMPARE(loaded.pixelFormat(), PixelFormat::Bgr24);
    QCOMPARE(loaded.width(), width);
    QCOMPARE(loaded.height(), height);
    QVERIFY(SamePixels(loaded, *reference));
}

void TestJpegFiles::grayFileLoadsAllGrayLevels() {
    REQUIRE_CODEC_TOOLS();
    // A ramp through every level: a quantising decoder would lose some of them.
    const Bitmap ramp = MakeBitmap(256, 16, [](int x, int) {
        const auto v = static_cast<std::uint8_t>(x);
        return Bgr{v, v, v};
    });
    // Stores a single component, which is what should make the loader choose the 8-bit format.
    const auto jpeg = CjpegBytes(ramp, 100, {"-grayscale", "-sample", "1x1"});
    QVERIFY(jpeg);
    QVERIFY(WriteFile(folder_ + "g.jpg", *jpeg));
    const auto pgm = RunTool("djpeg", {"-dct", "float", "-pnm"}, *jpeg);
    QVERIFY(pgm);
    const auto reference = BitmapFromPgm(*pgm);
    QVERIFY(reference);

    Bitmap loaded;
    QVERIFY(LoadJPEGPictureFile(loaded, folder_, "g.jpg"));
    QCOMPARE(loaded.pixelFormat(), PixelFormat::Gray8);
    QVERIFY(SamePixels(loaded, *reference));
    QSet<int> levels;
    // Reads one byte per pixel, which is valid because the format was checked above. The limit is
    // 250 rather than 256 because coding is lossy even at quality 100 and neighbouring levels may
    // merge.
    for (int x = 0; x < 256; ++x) levels.insert(loaded.scanLine(0)[x]);
    QVERIFY2(levels.size() > 250, qPrintable(QString::number(levels.size())));
}

void TestJpegFiles::truncatedFileStillLoads() {
    REQUIRE_CODEC_TOOLS();
    const auto jpeg = CjpegBytes(NoisyBitmap(64, 64), 90);
    QVERIFY(jpeg);
    // Half the file keeps the complete header and loses coded data, so the picture still has its
    // full 64 x 64 size.
    const QByteArray cut = jpeg->left(jpeg->size() / 2);
    QVERIFY(WriteFile(folder_ + "cut.jpg", cut));
    // The reference decoder fills in the missing part the same way.
    const auto bmp = RunTool("djpeg", {"-dct", "float", "-bmp"}, cut, true);
    QVERIFY(bmp);

    Bitmap loaded;
    QVERIFY(LoadJPEGPictureFile(loaded, folder_, "cut.jpg"));
    QCOMPARE(loaded.width(), 64);
    QCOMPARE(loaded.height(), 64);
    QVERIFY(SamePixels(loaded, *BitmapFromBmp(*bmp)));
}

void TestJpegFiles::failedLoadLeavesBitmapAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");  // written to `name` unless null
    QByteArray good;
    {
        // A folder of its own is needed because this function runs before init() has made one for
        // its rows.
        QTemporaryDir scratch;
        SaveJPEGPictureFile(NoisyBitmap(32, 32), scratch.path() + '/', "s.jpg", "75");
        good = ReadFile(scratch.path() + "/s.jpg");
    }
    // The second scan is made by dropping the two-byte end marker, repeating the scan header and
    // closing the file again. With three components the header's length field is 12, so 14 bytes
    // are copied.
    const int sos = FindMarker(good, 0xDA);
    // The codec gives up only at the end, with the picture already decoded into memory.
    const QByteArray secondScan =
        good.left(good.size() - 2) + good.mid(sos, 2 + BigEndian16(good, sos + 2)) + "\xFF\xD9";
    // A null array means that no file is written; the "empty file" row passes an array that is
    // empty but not null, so a file of zero bytes is made.
    QTest::newRow("missing file") << "none.jpg" << QByteArray();
    QTest::newRow("text file") << "text.jpg" << QByteArray("just some words\n");
    QTest::newRow("empty file") << "empty.jpg" << QByteArray("");
    // Ends ten bytes before the scan header, so no coded data follows.
    QTest::newRow("cut inside the header") << "head.jpg" << good.left(sos - 10);
    QTest::newRow("second scan in a one-scan file") << "scans.jpg" << secondScan;
    QTest::newRow("CMYK") << "cmyk.jpg" << FourComponentJpeg(16, 8, JCS_CMYK);
    QTest::newRow("YCCK") << "ycck.jpg" << FourComponentJpeg(16, 8, JCS_YCCK);
    QTest::newRow("a folder of that name") << "folder.jpg" << QByteArray();
    QTest::newRow("name ending in a separator") << "sub/" << QByteArray();
}

void TestJpegFiles::failedLoadLeavesBitmapAlone() {
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    // Testing isEmpty() here would merge the empty file with the missing one.
    if (!contents.isNull()) QVERIFY(WriteFile(folder_ + name, contents));
    // Both folders are made for every row, though just the last two rows ask for them.
    QVERIFY(QDir().mkpath(folder_ + "folder.jpg"));
    QVERIFY(QDir().mkpath(folder_ + "sub"));
    Bitmap bitmap = Marker();
    // Each of these failures must come back as false; an exception would fail the test.
    QVERIFY(!LoadJPEGPictureFile(bitmap, folder_, name));
    QVERIFY(SamePixels(bitmap, Marker()));
}

void TestJpegFiles::emptyNameGivesFalseWithoutLookingAtFolder() {
    SaveJPEGPictureFile(NoisyBitmap(8, 8), folder_, "x.jpg", "75");
    Bitmap bitmap = Marker();
    // Folder and empty name joined together would be the path of a good picture, so false here
    // proves that the name is tested by itself.
    QVERIFY(!LoadJPEGPictureFile(bitmap, folder_ + "x.jpg", ""));
    QVERIFY(!LoadJPEGPictureFile(bitmap, folder_, ""));
    QVERIFY(SamePixels(bitmap, Marker()));
}

void TestJpegFiles::nameIsFoundIgnoringCase() {
    SaveJPEGPictureFile(NoisyBitmap(9, 7), folder_, "IMG_001.JPG", "75");
    Bitmap bitmap;
    // Tells something on file systems that distinguish case, where opening the name as given would
    // fail.
    QVERIFY(LoadJPEGPictureFile(bitmap, folder_, "IMG_001.jpg"));
    QCOMPARE(bitmap.width(), 9);
    QCOMPARE(bitmap.height(), 7);
}

void TestJpegFiles::hugeHeaderIsRefusedWithoutAllocating() {
    // A few hundred bytes claiming 65500 x 65500 pixels (12 GB decoded).
    SaveJPEGPictureFile(NoisyBitmap(16, 16), folder_, "small.jpg", "75");
    QByteArray file = ReadFile(folder_ + "small.jpg");
    const int sof = FindMarker(file, 0xC0);
    // Overwrites height and width in the frame header; 0xFFDC is 65500, the largest side the codec
    // accepts, so the dimension limit alone does not refuse the file.
    for (int at : {sof + 5, sof + 7}) {
        file[at] = char(0xFF);
        file[at + 1] = char(0xDC);
    }
    QVERIFY(WriteFile(folder_ + "huge.jpg", file));
    Bitmap bitmap = Marker();
    QVERIFY(!LoadJPEGPictureFile(bitmap, folder_, "huge.jpg"));
    QVERIFY(SamePixels(bitmap, Marker()));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestJpegFiles)
#include "test_jpeg_files.moc"
