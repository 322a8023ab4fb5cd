// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "imaging/jpeg_files.h"
#include "platform/bitmap.h"
#include "series/series_engine.h"
#include "series/series_fixture.h"

namespace {

// A real picture of the given size, with some structure so that the codec has work to do.
void WritePicture(SeriesRig& rig, const QString& name, int width, int height) {
    // The scan line is addressed as three bytes per pixel, each channel with its own gradient. The
    // casts wrap at 256, so x = 300 is stored as 44.
    Bitmap bitmap;
    bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x);
            row[3 * x + 1] = static_cast<std::uint8_t>(y);
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
        }
    }
    SaveJPEGPictureFile(bitmap, rig.folder(), name, QStringLiteral("75"));
}

// A file that is absent or does not load gives a default QSize, which is invalid. The thumbnail
// tables use the same value for "none", so one comparison covers both a wrong size and an unwanted
// file.
QSize PictureSize(SeriesRig& rig, const QString& name) {
    Bitmap bitmap;
    if (!LoadJPEGPictureFile(bitmap, rig.folder(), name)) return {};
    return {bitmap.width(), bitmap.height()};
}

// Matches "_sm" anywhere in a name, so it counts thumbnails correctly only where no picture name
// contains that text.
QStringList Thumbnails(const SeriesRig& rig) { return rig.entries().filter(QStringLiteral("_sm")); }

}  // namespace

// Qt Test runs a slot once per row of its _data partner. Each run builds its own SeriesRig, so no
// file, list or recorded step carries over from one row to the next.
class RenumberTest : public QObject {
    Q_OBJECT

  private slots:
    // Files that are not pictures load as nothing, so these runs make no thumbnail.
    void renumbering_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("prefix");
        // Goes in step with before: after[i] is the name that before[i] must end up with. A file
        // that has to stay put repeats its old name.
        QTest::addColumn<QStringList>("after");
        // Three pictures and one sidecar: DSC_0412.xmp shares the number of DSC_0412.jpg and uses
        // up none itself, so the numbers stop at 003.
        const QStringList cameraFolder{"DSC_0412.jpg", "DSC_0412.xmp", "DSC_0415.jpg",
                                       "DSC_0420.jpg"};
        QTest::newRow("prefix sorting first")
            << cameraFolder << "A_"
            << QStringList{"A_001.jpg", "A_001.xmp", "A_002.jpg", "A_003.jpg"};
        // The new names sort behind the old ones, so the position counted in the list shifts under
        // the run. After DSC_0412 becomes Z_001, the second entry is DSC_0420, which becomes
        // Z_002. The third entry is then that same Z_002, which becomes Z_003. DSC_0415 is never
        // reached.
        QTest::newRow("prefix sorting last")
            << cameraFolder << "Z_"
            << QStringList{"Z_001.jpg", "Z_001.xmp", "DSC_0415.jpg", "Z_003.jpg"};
        // Going upwards, each target is free when its turn comes: A_002 moves to A_001 first, and
        // only then does A_005 take A_002.
        QTest::newRow("same prefix with gaps")
            << QStringList{"A_002.jpg", "A_005.jpg", "A_009.jpg"} << "A_"
            << QStringList{"A_001.jpg", "A_002.jpg", "A_003.jpg"};
        // Everything behind the stem is carried over unchanged, including the case of the
        // extension and the double extension of the sidecar.
        QTest::newRow("upper-case picture with sidecar")
            << QStringList{"DSC_0412.JPG", "DSC_0412.JPG.xmp", "DSC_0412.txt"} << "A_"
            << QStringList{"A_001.JPG", "A_001.JPG.xmp", "A_001.txt"};
        // The stem ends at the last dot of the picture's name. It is "a.b" here, so a.txt is no
        // companion and keeps its name.
        QTest::newRow("several dots") << QStringList{"a.b.jpg", "a.b.txt", "a.txt"} << "A_"
                                      << QStringList{"A_001.jpg", "A_001.txt", "a.txt"};
        // IMG_001_sm.jpg starts with the stem IMG_001 but is not followed by a dot there, so it
        // takes number 002 instead of moving along with 001.
        QTest::newRow("old thumbnail is a picture of its own")
            << QStringList{"IMG_001.jpg", "IMG_001_sm.jpg", "IMG_001.xmp"} << "A_"
            << QStringList{"A_001.jpg", "A_002.jpg", "A_001.xmp"};
        QTest::newRow("empty prefix") << QStringList{"b.jpg", "c.jpg", "c.xmp"} << ""
                                      << QStringList{"001.jpg", "002.jpg", "002.xmp"};
        // A companion may be the bare stem. DSC_10.jpg only begins with DSC_1 and has to get its
        // own number.
        QTest::newRow("companion without extension")
            << QStringList{"DSC_1.jpg", "DSC_1", "DSC_10.jpg"} << "A_"
            << QStringList{"A_001.jpg", "A_001", "A_002.jpg"};
        // A ";" separates masks in a list, so "a;b.*" read as a mask would mean "a" and "b.*". The
        // files b.txt and a are there to be caught by that reading.
        QTest::newRow("mask characters in a name take no other file")
            << QStringList{"a;b.jpg", "a;b.txt", "b.txt", "a"} << "A_"
            << QStringList{"A_001.jpg", "A_001.txt", "b.txt", "a"};
        QTest::newRow("no pictures")
            << QStringList{"notes.txt"} << "A_" << QStringList{"notes.txt"};
    }
    void renumbering() {
        QFETCH(QStringList, before);
        QFETCH(QString, prefix);
        QFETCH(QStringList, after);
        SeriesRig rig;
        rig.addFiles(before);
        RunInputs in = rig.inputs();
        in.prefix = prefix;
        in.thumbnails.widthLimit = QStringLiteral("192");
        rig.run(opThumbs, in);
        rig.expectMoved(before, after);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
        // The list must come out of a run showing pictures again, whatever was looked up in
        // between; badLimit checks the same after an error.
        QCOMPARE(rig.list.mask(), QStringLiteral("*.jpg"));
    }

    // A ";" in the folder's own name must not cost the pictures their companion listing.
    void folderNameWithSemicolon() {
        SeriesRig rig;
        const QString sub = QStringLiteral("Отпуск; Крым/");
        rig.addFolder(sub);
        const QStringList before{"DSC_0412.JPG", "DSC_0412.JPG.xmp", "DSC_0415.NEF",
                                 "DSC_0415.jpg"};
        // Each file holds its own old name as content, so the loop at the end can tell which file
        // arrived under which new name.
        for (const QString& name : before) rig.write(sub + name, name.toUtf8());
        RunInputs in = rig.inputs();
        in.folder = rig.folder() + sub;
        in.prefix = QStringLiteral("A_");
        // The run works on a subfolder here, so the list has to be pointed at it before the engine
        // starts, and the engine is called directly with these inputs.
        rig.list.setFolder(in.folder);
        rig.engine.run(opThumbs, in, rig.view);

        const QStringList after{"A_001.JPG", "A_001.JPG.xmp", "A_002.NEF", "A_002.jpg"};
        // Sorted by name, "N" comes before "j", so A_002.NEF precedes A_002.jpg. This is the order
        // of before as well, which lets the loop below pair the two by index.
        QCOMPARE(QDir(in.folder).entryList(QDir::Files, QDir::Name), after);
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(rig.read(sub + after[i]), before[i].toUtf8());
        QVERIFY(rig.desktop.shellMessages.isEmpty());
    }

    void thumbnails_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("widthFirst");
        QTest::addColumn<QSize>("thumbnail");  // invalid: none
        // The height follows the width: 3000 * 192 / 4000 = 144.
        QTest::newRow("camera picture, default limits") << QSize(4000, 3000) << "192"
                                                        << "" << true << QSize(192, 144);
        QTest::newRow("small picture, default limits") << QSize(400, 300) << "192"
                                                       << "" << true << QSize(192, 144);
        // Only a picture wider than the limit gets a thumbnail; at exactly 192 there is nothing to
        // shrink.
        QTest::newRow("as wide as the limit") << QSize(192, 300) << "192"
                                              << "" << true << QSize();
        // With widthFirst false the height decides: 400 * 100 / 300 = 133.3, which is cut to 133.
        QTest::newRow("height only") << QSize(400, 300) << ""
                                     << "100" << false << QSize(133, 100);
        // The height limit does not step in for the empty width: with widthFirst true no thumbnail
        // is made at all.
        QTest::newRow("width limit empty") << QSize(400, 300) << ""
                                           << "100" << true << QSize();
    }
    void thumbnails() {
        QFETCH(QSize, picture);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(bool, widthFirst);
        QFETCH(QSize, thumbnail);
        SeriesRig rig;
        WritePicture(rig, QStringLiteral("DSC_0412.jpg"), picture.width(), picture.height());
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = width;
        in.thumbnails.heightLimit = height;
        in.thumbnails.limitWidth = widthFirst;
        rig.run(opThumbs, in);
        QCOMPARE(PictureSize(rig, QStringLiteral("A_001.jpg")), picture);
        QCOMPARE(PictureSize(rig, QStringLiteral("A_001_sm.jpg")), thumbnail);
        // Counts the files as well, so a thumbnail written under an unexpected name does not go
        // unnoticed.
        QCOMPARE(Thumbnails(rig).size(), thumbnail.isValid() ? 1 : 0);
    }

    void cameraFolderEndToEnd() {
        SeriesRig rig;
        // The three sizes cover a landscape picture, 300 * 192 / 400 = 144, a portrait one, 400 *
        // 192 / 300 = 256, and one narrower than 192 that gets no thumbnail.
        WritePicture(rig, QStringLiteral("DSC_0412.JPG"), 400, 300);
        rig.write(QStringLiteral("DSC_0412.JPG.xmp"), "sidecar");
        WritePicture(rig, QStringLiteral("DSC_0415.jpg"), 300, 400);
        WritePicture(rig, QStringLiteral("DSC_0420.jpg"), 150, 100);
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        rig.run(opThumbs, in);

        // The thumbnail of A_001.JPG has a lower-case extension, while the picture keeps its own.
        QCOMPARE(rig.entries(), (QStringList{"A_001.JPG", "A_001.JPG.xmp", "A_001_sm.jpg",
                                             "A_002.jpg", "A_002_sm.jpg", "A_003.jpg"}));
        QCOMPARE(rig.read(QStringLiteral("A_001.JPG.xmp")), QByteArray("sidecar"));
        QCOMPARE(PictureSize(rig, QStringLiteral("A_001_sm.jpg")), QSize(192, 144));
        QCOMPARE(PictureSize(rig, QStringLiteral("A_002_sm.jpg")), QSize(192, 256));

        using Step = RecordingView::Step;
        // The renumbering finishes for all pictures before the first thumbnail step. The thumbnail
        // pass reports 3 of 3 too, although A_003 gets none.
        const std::vector<Step> steps{{"renumber", 1, 3},   {"renumber", 2, 3},
                                      {"renumber", 3, 3},   {"thumbnails", 1, 3},
                                      {"thumbnails", 2, 3}, {"thumbnails", 3, 3}};
        QVERIFY(rig.view.steps == steps);
        // Counts the pictures that were numbered, not the five entries the list shows once the
        // thumbnails are there.
        QCOMPARE(rig.state.listCount, 3);
        QCOMPARE(rig.state.numberText, QStringLiteral("003"));
        QCOMPARE(rig.state.basePath, rig.folder() + "A_003");
        QCOMPARE(rig.state.thumbnailWidth, 192);
        QCOMPARE(rig.list.entries(), (QStringList{"A_001.JPG", "A_001_sm.jpg", "A_002.jpg",
                                                  "A_002_sm.jpg", "A_003.jpg"}));
    }

    // A limit that is not a number ends the run after the renames, before any thumbnail.
    void badLimit_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("error");
        // The blank inside the number is enough to refuse it. The doubled quotes belong to the
        // expected text.
        QTest::newRow("width") << "19 2"
                               << "100"
                               << "''19 2'' is not a valid integer value";
        // A good width does not spare the height from being read as a number.
        QTest::newRow("height") << "192"
                                << "hoch"
                                << "''hoch'' is not a valid integer value";
    }
    void badLimit() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, error);
        SeriesRig rig;
        WritePicture(rig, QStringLiteral("DSC_0412.jpg"), 400, 300);
        rig.write(QStringLiteral("DSC_0412.txt"), "notes");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = width;
        in.thumbnails.heightLimit = height;
        QCOMPARE(rig.runCatching(opThumbs, in), error);
        QCOMPARE(rig.entries(), (QStringList{"A_001.jpg", "A_001.txt"}));
        // The one step is the renaming of the single picture; the thumbnail pass must not have
        // reported any.
        QVERIFY(rig.view.steps.size() == 1);
        QCOMPARE(rig.list.mask(), QStringLiteral("*.jpg"));
    }

    // A thumbnail that cannot be written ends the run at its number: the thumbnails before it
    // stay, none after it is made, and the list keeps the reading of the last iteration.
    void thumbnailErrorEndsThePassAtThatNumber() {
        SeriesRig rig;
        for (const char* name : {"DSC_1.jpg", "DSC_2.jpg", "DSC_3.jpg"})
            WritePicture(rig, QString::fromLatin1(name), 400, 300);
        // A folder of that name makes the write fail whatever rights the test runs with.
        rig.addFolder(QStringLiteral("A_002_sm.jpg"));  // stands where the second one goes
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        QVERIFY(!rig.runCatching(opThumbs, in).isEmpty());

        QCOMPARE(rig.entries(), (QStringList{"A_001.jpg", "A_001_sm.jpg", "A_002.jpg",
                                             "A_002_sm.jpg", "A_003.jpg"}));
        QCOMPARE(PictureSize(rig, QStringLiteral("A_001_sm.jpg")), QSize(192, 144));
        QVERIFY(QFileInfo(rig.folder() + "A_002_sm.jpg").isDir());
        QCOMPARE(rig.state.numberText, QStringLiteral("002"));
        // A_001_sm.jpg is on the disk but not in the list, because the list was not read again
        // after the failure. In cameraFolderEndToEnd, which ends normally, the thumbnails do
        // appear.
        QCOMPARE(rig.list.entries(), (QStringList{"A_001.jpg", "A_002.jpg", "A_003.jpg"}));
        QCOMPARE(rig.view.steps.back().phase, QStringLiteral("thumbnails"));
        // A step is reported once its picture is finished, so the failing second one leaves 1 as
        // the last count.
        QCOMPARE(rig.view.steps.back().done, 1);
    }

    // Without a label the thumbnail would take the picture's own name; with a separator in
    // it, another file's. The pictures are renumbered and left as they are.
    void labelThatWouldOverwriteAFile_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "";
        // Put between stem and extension this gives A_001/../A_002.jpg, which is A_002.jpg when
        // the path is simplified.
        QTest::newRow("separator") << "/../A_002";
    }
    void labelThatWouldOverwriteAFile() {
        QFETCH(QString, label);
        SeriesRig rig;
        WritePicture(rig, QStringLiteral("DSC_0412.jpg"), 400, 300);
        WritePicture(rig, QStringLiteral("DSC_0415.jpg"), 300, 400);
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        in.thumbnails.suffix = label;
        QVERIFY(!rig.runCatching(opThumbs, in).isEmpty());
        QCOMPARE(rig.entries(), (QStringList{"A_001.jpg", "A_002.jpg"}));
        // The two pictures have swapped sides, so one written over the other would show in its
        // size.
        QCOMPARE(PictureSize(rig, QStringLiteral("A_001.jpg")), QSize(400, 300));
        QCOMPARE(PictureSize(rig, QStringLiteral("A_002.jpg")), QSize(300, 400));
    }

    // A new prefix that sorts after the old names is left to the user: the rename onto a
    // name that is still taken is refused, and nothing is overwritten.
    void oldPrefixRunsIntoTakenNames() {
        SeriesRig rig;
        const QStringList before{"IMG_001.jpg", "IMG_001_sm.jpg", "IMG_002.jpg"};
        rig.addFiles(before);
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        rig.run(opThumbs, in);
        // 001 keeps its name; the old thumbnail cannot take 002, which the picture still holds.
        rig.expectMoved(before, {"IMG_001.jpg", "IMG_001_sm.jpg", "IMG_003.jpg"});
        // One message for the one refused rename. IMG_001.jpg, whose new name equals its old one,
        // raises none.
        QCOMPARE(rig.desktop.shellMessages.size(), 1);
    }
};

// Supplies a main without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RenumberTest)
#include "test_renumber.moc"
