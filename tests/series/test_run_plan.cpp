// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "safety_fixture.h"
#include "series/rename_plan.h"
#include "series/run_journal.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series_fixture.h"

// Checks RunPlan, the preview of an operation, against what the operation then does. The larger
// tests fill a scratch folder through SeriesRig, ask its engine for a plan, run the same operation
// with the same inputs, and compare the two through the run's tally, its journal and the files
// left behind. The plan has to be taken first, because the run renames the files it was computed
// from. The remaining tests go one level down: to the folder index that planning borrows, to
// inputs that give an empty plan, and to the JPEG header reader.
class RunPlanTest : public QObject {
    Q_OBJECT

  private slots:
    // The plan shown before a run lists exactly the renames the run then asks for, with
    // the refusals foreseen, and the thumbnails it writes.
    void thePlanIsWhatTheRunDoes_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QString>("reference");
        // Three seeds times four operations give twelve rows; the two rows after the loop use
        // seeds of their own.
        for (const quint32 seed : {1u, 2u, 3u}) {
            const QByteArray s = QByteArray::number(seed);
            QTest::newRow("rename " + s) << int(opRename) << seed << "IMG_005.jpg";
            QTest::newRow("reserve " + s) << int(opReserve) << seed << "IMG_004.jpg";
            QTest::newRow("order " + s) << int(opOrder) << seed << "IMG_005.jpg";
            QTest::newRow("renumber " + s) << int(opThumbs) << seed << "IMG_005.jpg";
        }
        // Renumbering under the series' own prefix meets its own names on the way.
        QTest::newRow("renumber onto the same prefix") << int(opThumbs) << 4u << "IMG_";
        // The test body looks for this row's name, in full to add the bad file and by the words
        // "bad number" to expect the error, so a new name here has to be changed there too.
        QTest::newRow("reserve up to a bad number") << int(opReserve) << 5u << "IMG_004.jpg";
    }
    void thePlanIsWhatTheRunDoes() {
        QFETCH(int, operation);
        QFETCH(quint32, seed);
        QFETCH(QString, reference);
        SeriesRig rig;
        QTemporaryDir journals;
        rig.engine.setJournalFolder(journals.path());
        QStringList files = GeneratedSeries(seed, 40);
        // Names the renames run into: a taken target, a doubled number, case twins.
        files << "Trip_010.jpg"
              << "IMG_001.JPG"
              << "img_001.jpg"
              << "A_003.jpg"
              << "IMG_0x9.jpg"
              << "IMG_145.jpg"
              << "IMG_145.JPG";
        // Between IMG_019 and IMG_020 in the listing: the walk ends there with an error.
        if (QByteArray(QTest::currentDataTag()) == "reserve up to a bad number")
            files << "IMG_01z.jpg";
        // The generated series may already hold some of the names added above. The comparison
        // respects letter case, so the case twins both stay.
        files.removeDuplicates();
        rig.addFiles(files);
        // Gives the run real pictures to draw from: IMG_200.jpg to IMG_203.jpg, all 20 high and
        // 30, 35, 40 and 45 wide.
        for (int i = 0; i < 4; ++i)
            WritePicture(rig.folder(), QStringLiteral("IMG_%1.jpg").arg(200 + i), 30 + 5 * i, 20);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = InputsFor(operation, rig.folder());
        in.referenceName = reference;
        // Only the row that renumbers onto the same prefix has this reference; there the new names
        // start like the old ones, so a target can be a name the series still holds.
        if (reference == "IMG_") in.prefix = reference;

        rig.list.setFolder(rig.folder());
        const RunPlan plan = rig.engine.plan(operation, in);
        QVERIFY(!plan.renames.empty());
        const QMap<QString, QByteArray> untouched = Snapshot(rig.folder());
        QCOMPARE(Snapshot(rig.folder()), untouched);

        const QString stopped = rig.runCatching(operation, in);
        // runCatching hands back the error text, empty when the run got to its end. A plan that
        // foresees the stop has stoppedBy set.
        QCOMPARE(bool(plan.stoppedBy), !stopped.isEmpty());
        // Ties the error to the one row built to fail; the comparison above would also hold if
        // plan and run both stopped in some other row.
        QCOMPARE(!stopped.isEmpty(), QByteArray(QTest::currentDataTag()).contains("bad number"));
        const RunTally& tally = rig.engine.lastRun();
        // Must come before the loop: a failed QCOMPARE leaves the test, so asked[i] is not read
        // past its end.
        QCOMPARE(tally.asked.size(), plan.renames.size());
        int refusals = 0;
        for (std::size_t i = 0; i < plan.renames.size(); ++i) {
            const PlannedRename& p = plan.renames[i];
            QCOMPARE(tally.asked[i].source, p.request.source);
            QCOMPARE(tally.asked[i].target, p.request.target);
            // A rename the plan refuses has to fail in the run as well, and one it lets through
            // has to succeed.
            QCOMPARE(tally.made[i], p.refusal.isEmpty());
            refusals += !p.refusal.isEmpty();
        }
        // The run reports each refused rename with one shell message, so the messages must number
        // the same as the foreseen refusals.
        QCOMPARE(rig.desktop.shellMessages.size(), refusals);
        // Without at least one refusal the comparison of refusals would prove nothing. The reserve
        // rows are exempt.
        if (operation != opReserve) QVERIFY(refusals > 0);
        if (operation == opThumbs) {
            // The journal folder is new for each row, so the single run leaves exactly one record,
            // and its thumbnails are compared with the plan's in order.
            const std::vector<JournalRecord> records = ReadJournals(journals.path());
            QCOMPARE(records.size(), std::size_t(1));
            QCOMPARE(NamesOf(records.front().thumbnails), plan.thumbnails);
            QVERIFY(!plan.thumbnails.isEmpty());
        }
    }

    // The plan lists a thumbnail only where the run draws one: not for a picture the height
    // cap leaves without a column, nor under a negative limit.
    void thePlannedThumbnailsAreTheOnesDrawn_data() {
        QTest::addColumn<QString>("widthLimit");
        QTest::addColumn<QString>("heightLimit");
        QTest::addColumn<bool>("limitWidth");
        QTest::addColumn<bool>("limitHeight");
        QTest::addColumn<QStringList>("drawn");
        // All three pictures (30, 30 and 60 wide) exceed 24. The height of 2 has no effect while
        // limitHeight is off.
        QTest::newRow("width limit")
            << "24"
            << "2" << true << false << QStringList{"A_001_sm.jpg", "A_002_sm.jpg", "A_003_sm.jpg"};
        // At a height of 2 the 30x1000 picture would be 30 * 2 / 1000 = 0.06 wide, less than a
        // column, so A_002_sm.jpg is missing from the list.
        QTest::newRow("height cap leaves the tall one no column")
            << "24"
            << "2" << true << true << QStringList{"A_001_sm.jpg", "A_003_sm.jpg"};
        // With limitWidth off the height decides: only the picture 1000 high exceeds 30. Its width
        // comes to 30 * 30 / 1000 = 0.9, which still counts as a column.
        QTest::newRow("height limit") << "24"
                                      << "30" << false << false << QStringList{"A_002_sm.jpg"};
        QTest::newRow("negative width limit") << "-5"
                                              << "" << true << false << QStringList{};
        QTest::newRow("negative height cap") << "24"
                                             << "-5" << true << true << QStringList{};
    }
    void thePlannedThumbnailsAreTheOnesDrawn() {
        QFETCH(QString, widthLimit);
        QFETCH(QString, heightLimit);
        QFETCH(bool, limitWidth);
        QFETCH(bool, limitHeight);
        QFETCH(QStringList, drawn);
        SeriesRig rig;
        QTemporaryDir journals;
        rig.engine.setJournalFolder(journals.path());
        // The sizes are chosen for the rows: 30x20 is the ordinary case, 30x1000 the one that can
        // lose its width, 60x20 a wide one. The expected names start with A_ because thumbnails
        // are named after the renumbered pictures.
        WritePicture(rig.folder(), "IMG_001.jpg", 30, 20);
        WritePicture(rig.folder(), "IMG_002.jpg", 30, 1000);
        WritePicture(rig.folder(), "IMG_003.jpg", 60, 20);
        RunInputs in = InputsFor(opThumbs, rig.folder());
        in.referenceName = "IMG_001.jpg";
        in.thumbnails.widthLimit = widthLimit;
        in.thumbnails.heightLimit = heightLimit;
        in.thumbnails.limitWidth = limitWidth;
        in.thumbnails.limitHeight = limitHeight;
        rig.list.setFolder(rig.folder());

        const RunPlan plan = rig.engine.plan(opThumbs, in);
        // The run must end without an error in every row, so a negative limit means no thumbnails
        // rather than a failure.
        QCOMPARE(rig.runCatching(opThumbs, in), QString());
        QCOMPARE(plan.thumbnails, drawn);
        // Sorted by name to match the order of the expected lists; the pattern leaves out the
        // full-size pictures.
        const QStringList written =
            QDir(rig.folder()).entryList({"*_sm.jpg"}, QDir::Files, QDir::Name);
        QCOMPARE(written, drawn);
    }

    // The planners try their renames on the run's own index and must leave it as the folder
    // is: the run then works from it. A chain, a refusal and a missing source among them.
    void planningLeavesTheRunsIndexAsItWas() {
        SeriesRig rig;
        rig.addFiles({"IMG_001.jpg", "IMG_002.jpg", "IMG_002.xmp", "Trip_003.jpg", "IMG_003.jpg"});
        const QString f = rig.folder();
        FolderIndex index = FolderIndex::read(f, EntryKeys::read);
        // Held as a reference into the index, so that reading it again after planning shows any
        // change planning left behind; the names copied next are the state to compare with.
        const FolderIndex::Listing& pictures = index.listing("*.jpg");
        const QStringList before = pictures.entries();
        RenamePlan requests;
        // Order matters: the second request is possible only because the first has moved
        // IMG_002.jpg away, so the planner has to try each rename on top of the ones before it.
        requests.requests = {{"IMG_002.jpg", "IMG_004.jpg"},
                             {"IMG_001.jpg", "IMG_002.jpg"},   // into the name just freed
                             {"IMG_003.jpg", "trip_003.JPG"},  // taken, ignoring case
                             {"IMG_009.jpg", "IMG_010.jpg"}};  // no such file
        const RunPlan plan = PlanOfRequests(f, index, requests);
        QCOMPARE(plan.renames.size(), std::size_t(4));
        QVERIFY(plan.renames[0].refusal.isEmpty());
        QVERIFY(plan.renames[1].refusal.isEmpty());
        QVERIFY(!plan.renames[2].refusal.isEmpty());
        QVERIFY(!plan.renames[3].refusal.isEmpty());
        // The key can still be read under the old name because planning renames nothing on disk.
        // The request without a source file carries a default key.
        QCOMPARE(plan.renames[1].file, FileKeyOf(f + "IMG_001.jpg"));
        QCOMPARE(plan.renames[3].file, FileKey{});

        // A second index read from disk is the yardstick: the used one must list the same names
        // and hold the same key for each.
        const FolderIndex fresh = FolderIndex::read(f, EntryKeys::read);
        QCOMPARE(index.listed("*"), fresh.listed("*"));
        QCOMPARE(pictures.entries(), before);
        for (const QString& name : fresh.listed("*"))
            QCOMPARE(index.find(name)->key, fresh.find(name)->key);
        // IMG_004.jpg was a target during planning; if it stayed in the index, the run would find
        // its own target taken.
        QVERIFY(!index.takenIgnoringCase("IMG_004.jpg", QString()));
    }

    // A missing folder gives a plan without renames instead of an error. The second check covers
    // another way to get none: opCheck plans no renames.
    void thePlanOfAFolderThatIsGoneIsEmpty() {
        SeriesRig rig;
        RunInputs in = InputsFor(opRename, rig.folder() + "missing/");
        QVERIFY(rig.engine.plan(opRename, in).renames.empty());
        QVERIFY(rig.engine.plan(opCheck, rig.inputs()).renames.empty());
    }

    void pictureSizesComeFromTheFrameHeader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The lengths are spelled out because these literals contain zero bytes, at which a
        // QByteArray built from a plain string would end.
        const QByteArray soi("\xFF\xD8", 2);
        const QByteArray app0("\xFF\xE0\x00\x04xx", 6);
        // The reader has to step over the APP0 segment to reach the frame header. That header
        // stores height before width, 0x012C = 300 and then 0x0258 = 600, while the columns here
        // take width first.
        QTest::newRow("baseline colour")
            << soi + app0 + QByteArray("\xFF\xC0\x00\x11\x08\x01\x2C\x02\x58\x03", 10) << 600
            << 300;
        QTest::newRow("progressive gray")
            << soi + QByteArray("\xFF\xC2\x00\x0B\x08\x00\x10\x00\x20\x01", 10) << 32 << 16;
        QTest::newRow("cmyk gets no thumbnail")
            << soi + QByteArray("\xFF\xC0\x00\x14\x08\x00\x10\x00\x20\x04", 10) << 0 << 0;
        // The byte after the segment length is the sample precision, here 0x0C = 12 instead of 8.
        QTest::newRow("12-bit gets no thumbnail")
            << soi + QByteArray("\xFF\xC1\x00\x11\x0C\x00\x10\x00\x20\x03", 10) << 0 << 0;
        QTest::newRow("not a jpeg") << QByteArray("GIF89a") << 0 << 0;
        // The data ends inside the segment length, before any size could be read.
        QTest::newRow("cut short") << soi + QByteArray("\xFF\xC0\x00", 3) << 0 << 0;
    }
    void pictureSizesComeFromTheFrameHeader() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, height);
        QTemporaryDir dir;
        WriteBytes(dir.filePath("p.jpg"), bytes);
        // A size of 0 by 0 is how the reader answers for a file it cannot use, so callers need no
        // separate error path.
        const PictureSize size = ReadPictureSize(dir.filePath("p.jpg"));
        QCOMPARE(size.width, width);
        QCOMPARE(size.height, height);
    }
};

QTEST_GUILESS_MAIN(RunPlanTest)
#include "test_run_plan.moc"
