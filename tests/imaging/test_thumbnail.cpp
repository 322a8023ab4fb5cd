// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <QtTest>

#include "imaging/jpeg_files.h"
#include "imaging/picture_fixtures.h"
#include "imaging/smooth_resize.h"
#include "imaging/thumbnail.h"
#include "platform/errors.h"

using namespace fixtures;

namespace {

// Both naming rules yield the same name here: the file part of basePath is "A_007", and prefix
// plus number text is "A_" + "007". Tests can thus look for A_007_sm.jpg whichever rule runs. maxW
// picks the width rule; without it the height rule applies. The /run/folder paths deliberately
// differ from the test folder, as the thumbnail is expected beside the picture.
ThumbnailInputs Inputs(bool maxW, bool maxH, int limitW, int limitH) {
    ThumbnailInputs in;
    in.thumbnails.limitWidth = maxW;
    in.thumbnails.limitHeight = maxH;
    in.thumbnailWidth = limitW;
    in.thumbnailHeight = limitH;
    in.thumbnails.suffix = "_sm";
    in.thumbnails.pictureExtension = ".jpg";
    in.thumbnails.quality = "75";
    in.basePath = "/run/folder/A_007";
    in.folder = "/run/folder/";
    in.prefix = "A_";
    in.numberText = "007";
    return in;
}

}  // namespace

// Qt Test runs init() before each test function and again before each data row, so a thumbnail
// left by one row can't satisfy or spoil the next. Only the pictures made in initTestCase()
// outlive a row.
class TestThumbnail : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();

    void thumbnailSize_data();
    void thumbnailSize();
    void tooFewRowsReachTheResizeError_data();
    void tooFewRowsReachTheResizeError();
    void thumbnailIsTheResizedPictureEncoded();
    void nameComesFromTheNameStateInThePictureFolder();
    void unloadablePictureGivesNothingQuietly();
    void saveErrorsPassThrough();
    void existingThumbnailIsReplaced();
    void pictureIsNeverReplacedByItsThumbnail();

  private:
    QString picture(int width, int height);  // a copy of the fixture, named A_007.jpg

    QTemporaryDir pictures_;  // uniform fixtures, made once
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

void TestThumbnail::initTestCase() {
    QVERIFY(pictures_.isValid());
    // Each size named in a data table must be listed here, since picture() copies the fixture by
    // its "WxH.jpg" name and returns an empty path when there is none.
    const QList<QPair<int, int>> sizes = {{4000, 3000}, {3000, 4000}, {150, 1000}, {192, 1000},
                                          {200, 51},    {1000, 5},    {1000, 2},   {1, 1000},
                                          {300, 227},   {300, 200}};
    for (const auto& [w, h] : sizes) {
        // One flat colour is enough, because the tests using these fixtures check sizes, names,
        // errors and unchanged bytes, not how the thumbnail looks.
        const Bitmap uniform = MakeBitmap(w, h, [](int, int) { return Bgr{40, 120, 200}; });
        SaveJPEGPictureFile(uniform, pictures_.path() + '/',
                            QStringLiteral("%1x%2.jpg").arg(w).arg(h), "50");
    }
}

void TestThumbnail::init() {
    // Assigning the new directory destroys the previous one, which deletes its files.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    folder_ = dir_->path() + '/';
}

QString TestThumbnail::picture(int width, int height) {
    const QString path = folder_ + "A_007.jpg";
    // QFile::copy never overwrites, so a picture already there would make the copy fail.
    QFile::remove(path);
    if (!QFile::copy(pictures_.path() + QStringLiteral("/%1x%2.jpg").arg(width).arg(height), path))
        return {};
    return path;
}

void TestThumbnail::thumbnailSize_data() {
    QTest::addColumn<int>("srcW");
    QTest::addColumn<int>("srcH");
    QTest::addColumn<bool>("maxW");
    QTest::addColumn<bool>("maxH");
    QTest::addColumn<int>("limitW");
    QTest::addColumn<int>("limitH");
    QTest::addColumn<int>("thumbW");  // 0: no thumbnail
    QTest::addColumn<int>("thumbH");
    QTest::newRow("landscape, width rule")
        << 4000 << 3000 << true << false << 192 << 227 << 192 << 144;
    QTest::newRow("portrait, width rule")
        << 3000 << 4000 << true << false << 192 << 227 << 192 << 256;
    // The width rule alone gives 192 x 256; 256 exceeds the cap of 227, so the height becomes 227
    // and the width 3000 * 227 / 4000 = 170.25, rounded to 170.
    QTest::newRow("portrait, height capped")
        << 3000 << 4000 << true << true << 192 << 227 << 170 << 227;
    // 4000 * 227 / 3000 = 302.67, rounded to 303. The width limit of 192 plays no part under this
    // rule.
    QTest::newRow("landscape, height rule")
        << 4000 << 3000 << false << false << 192 << 227 << 303 << 227;
    QTest::newRow("landscape, height rule, cap ignored")
        << 4000 << 3000 << false << true << 192 << 227 << 303 << 227;
    // The picture is narrower than 192, so there is no thumbnail, even though its height of 1000
    // is far over the cap.
    QTest::newRow("narrow, width rule") << 150 << 1000 << true << true << 192 << 227 << 0 << 0;
    QTest::newRow("narrow, height rule")
        << 150 << 1000 << false << false << 192 << 227 << 34 << 227;
    // A picture must exceed the limit; being equal to it gives no thumbnail.
    QTest::newRow("exactly the width limit")
        << 192 << 1000 << true << false << 192 << 227 << 0 << 0;
    // 51 * 100 / 200 = 25.5, where truncation would give 25.
    QTest::newRow("25.5 rounds up") << 200 << 51 << true << false << 100 << 0 << 100 << 26;
    QTest::newRow("width limit 0") << 4000 << 3000 << true << true << 0 << 227 << 0 << 0;
    // A cap of 0 means no cap, so the height stays at 256. A limit of 0 for the rule itself means
    // no thumbnail instead.
    QTest::newRow("height cap with limit 0")
        << 3000 << 4000 << true << true << 192 << 0 << 192 << 256;
    QTest::newRow("height rule, limit 0") << 4000 << 3000 << false << true << 192 << 0 << 0 << 0;
    QTest::newRow("exactly the height limit")
        << 300 << 227 << false << false << 192 << 227 << 0 << 0;
    QTest::newRow("both limits 0") << 4000 << 3000 << true << false << 0 << 0 << 0 << 0;
    // 1 * 227 / 1000 = 0.227 rounds to no column, which ends quietly; too few rows raise an error
    // instead.
    QTest::newRow("no column left") << 1 << 1000 << false << false << 192 << 227 << 0 << 0;
    QTest::newRow("negative width limit") << 300 << 200 << true << false << -5 << 0 << 0 << 0;
    QTest::newRow("negative height limit") << 300 << 200 << false << false << 0 << -5 << 0 << 0;
    // Unlike a cap of 0, a negative cap is not ignored: no thumbnail results.
    QTest::newRow("negative cap") << 300 << 200 << true << true << 100 << -5 << 0 << 0;
}

void TestThumbnail::thumbnailSize() {
    QFETCH(int, srcW);
    QFETCH(int, srcH);
    QFETCH(bool, maxW);
    QFETCH(bool, maxH);
    QFETCH(int, limitW);
    QFETCH(int, limitH);
    QFETCH(int, thumbW);
    QFETCH(int, thumbH);
    const QString path = picture(srcW, srcH);
    QVERIFY(!path.isEmpty());
    ResizeImage(path, Inputs(maxW, maxH, limitW, limitH));
    const QString thumbnail = folder_ + "A_007_sm.jpg";
    if (thumbW == 0) {
        QVERIFY(!QFile::exists(thumbnail));
        // Listing the folder also catches a file written under an unexpected name.
        QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList{"A_007.jpg"});
        return;
    }
    const auto size = JpegSize(ReadFile(thumbnail));
    QVERIFY(size);
    QCOMPARE(size->first, thumbW);
    QCOMPARE(size->second, thumbH);
}

void TestThumbnail::tooFewRowsReachTheResizeError_data() {
    QTest::addColumn<int>("srcW");
    QTest::addColumn<int>("srcH");
    QTest::addColumn<bool>("maxW");
    QTest::addColumn<int>("limitW");
    QTest::addColumn<int>("limitH");
    // 5 * 192 / 1000 = 0.96 rounds to one row, and one row still raises the error, just as none
    // does below.
    QTest::newRow("one row: 0.96") << 1000 << 5 << true << 192 << 0;
    QTest::newRow("no row: 0.384") << 1000 << 2 << true << 192 << 0;
    // The width would be 300 * 1 / 200 = 1.5, so columns remain and the single row alone causes
    // the error.
    QTest::newRow("height limit 1") << 300 << 200 << false << 0 << 1;
}

void TestThumbnail::tooFewRowsReachTheResizeError() {
    QFETCH(int, srcW);
    QFETCH(int, srcH);
    QFETCH(bool, maxW);
    QFETCH(int, limitW);
    QFETCH(int, limitH);
    const QString path = picture(srcW, srcH);
    try {
        ResizeImage(path, Inputs(maxW, false, limitW, limitH));
        QFAIL("no error raised");
    } catch (const GraphicsError& e) {
        QCOMPARE(e.message(), QStringLiteral("Scan line index out of range"));
    }
    // The error has to come before the output file is created.
    QVERIFY(!QFile::exists(folder_ + "A_007_sm.jpg"));
}

void TestThumbnail::thumbnailIsTheResizedPictureEncoded() {
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) QSKIP("cjpeg and djpeg are not installed");
    const auto jpeg = CjpegBytes(NoisyBitmap(400, 300), 90);
    QVERIFY(jpeg);
    QVERIFY(WriteFile(folder_ + "A_007.jpg", *jpeg));
    ThumbnailInputs in = Inputs(true, false, 192, 0);
    // The "$" marks a hexadecimal number: the reference below is encoded at 0x40, which is 64.
    in.thumbnails.quality = "$40";
    ResizeImage(folder_ + "A_007.jpg", in);

    // The reference repeats the work in separate steps: float decoding by djpeg, SmoothResize to
    // 192 x 144, encoding by cjpeg. The comparison is byte for byte, so a difference in any step
    // that reaches the encoded data fails the test.
    auto decoded = BitmapFromBmp(*RunTool("djpeg", {"-dct", "float", "-bmp"}, *jpeg));
    QVERIFY(decoded);
    Bitmap reduced;
    reduced.setSize(192, 144);
    SmoothResize(*decoded, reduced);
    const auto reference = CjpegBytes(reduced, 0x40);
    QVERIFY(reference);
    QCOMPARE(ReadFile(folder_ + "A_007_sm.jpg"), *reference);
}

void TestThumbnail::nameComesFromTheNameStateInThePictureFolder() {
    const QString path = picture(300, 200);
    // Width rule: the file-name part of basePath; its folder is ignored.
    ThumbnailInputs in = Inputs(true, false, 100, 0);
    // The "elsewhere" folder doesn't exist and must not be created either; only "B_012" is taken
    // from this path.
    in.basePath = folder_ + "elsewhere/B_012";
    ResizeImage(path, in);
    QVERIFY(QFile::exists(folder_ + "B_012_sm.jpg"));
    QVERIFY(!QFileInfo::exists(folder_ + "elsewhere"));

    // Height rule: prefix and number text, with the type text put on unchanged.
    in = Inputs(false, false, 0, 100);
    in.folder = folder_ + "other/";
    in.prefix = "C_";
    in.numberText = "003";
    in.thumbnails.suffix = "_t";
    in.thumbnails.pictureExtension = ".bmp,.jpg";
    ResizeImage(path, in);
    QVERIFY(QFile::exists(folder_ + "C_003_t.bmp,.jpg"));
    QVERIFY(!QFileInfo::exists(folder_ + "other"));
}

void TestThumbnail::unloadablePictureGivesNothingQuietly() {
    // Four unloadable inputs follow: a missing file, a file that is no JPEG, a missing name with a
    // doubled type text, and a folder. An exception from any of them would fail the test.
    ResizeImage(folder_ + "missing.jpg", Inputs(true, false, 10, 0));
    QVERIFY(WriteFile(folder_ + "A_007.jpg", "not a picture"));
    ResizeImage(folder_ + "A_007.jpg", Inputs(true, false, 10, 0));
    ResizeImage(folder_ + "A_007.jpg.bmp,.jpg", Inputs(true, false, 10, 0));
    ResizeImage(folder_, Inputs(true, false, 10, 0));
    QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList{"A_007.jpg"});
}

void TestThumbnail::saveErrorsPassThrough() {
    const QString path = picture(300, 200);
    ThumbnailInputs in = Inputs(true, false, 100, 0);
    // The space keeps the text from converting to a number, and no thumbnail may be left behind.
    in.thumbnails.quality = "7 5";
    QVERIFY_THROWS_EXCEPTION(ConversionError, ResizeImage(path, in));
    QVERIFY(!QFile::exists(folder_ + "A_007_sm.jpg"));

    // A folder occupying the thumbnail's name makes the save fail. It is made only after the check
    // above, because QFile::exists is true for folders too.
    QVERIFY(QDir().mkpath(folder_ + "A_007_sm.jpg"));
    QVERIFY_THROWS_EXCEPTION(FileError, ResizeImage(path, Inputs(true, false, 100, 0)));
}

void TestThumbnail::existingThumbnailIsReplaced() {
    // The old content is no JPEG, so a size of 192 x 144 can only be read from a newly written
    // file.
    QVERIFY(WriteFile(folder_ + "A_007_sm.jpg", QByteArray(5000, 'z')));
    ResizeImage(picture(4000, 3000), Inputs(true, false, 192, 0));
    const auto size = JpegSize(ReadFile(folder_ + "A_007_sm.jpg"));
    QVERIFY(size);
    QCOMPARE(*size, qMakePair(192, 144));
}

void TestThumbnail::pictureIsNeverReplacedByItsThumbnail() {
    const QString path = picture(300, 200);
    const QByteArray original = ReadFile(path);

    // Without a label the thumbnail's name is the picture's own name.
    ThumbnailInputs in = Inputs(true, false, 100, 0);
    // "A_007" + "" + ".jpg" is the picture itself.
    in.thumbnails.suffix.clear();
    QVERIFY_THROWS_EXCEPTION(FileError, ResizeImage(path, in));
    QCOMPARE(ReadFile(path), original);

    // The same through the height rule, and through a symbolic link to the picture.
    in = Inputs(false, false, 0, 100);
    in.thumbnails.suffix.clear();
    QVERIFY_THROWS_EXCEPTION(FileError, ResizeImage(path, in));
    // Writing through this link would overwrite the picture, although the two names differ.
    QVERIFY(QFile::link(path, folder_ + "A_007_sm.jpg"));
    QVERIFY_THROWS_EXCEPTION(FileError, ResizeImage(path, Inputs(true, false, 100, 0)));
    QCOMPARE(ReadFile(path), original);

    // A second name of the very file, as a card that ignores letter case gives "A_007.jpg"
    // for "A_007.JPG": the names differ, the file is one.
    QVERIFY(QFile::remove(folder_ + "A_007_sm.jpg"));
    // A hard link stands in for that second name: resolving paths or symbolic links can't reveal
    // it, only the identity of the file can. link() fails if the name exists, hence the removal
    // first, which deletes the symbolic link and not the picture.
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(folder_ + "A_007_sm.jpg").constData()),
             0);
    QVERIFY_THROWS_EXCEPTION(FileError, ResizeImage(path, Inputs(true, false, 100, 0)));
    QCOMPARE(ReadFile(path), original);
}

// No GUI application is created, so the test runs without a display. The moc include below is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestThumbnail)
#include "test_thumbnail.moc"
