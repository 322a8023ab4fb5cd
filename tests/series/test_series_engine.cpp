// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "platform/folder_calls.h"
#include "platform/folder_changes.h"
#include "series/series_engine.h"
#include "series/series_fixture.h"

// Runs the series engine on small real folders and checks file names, file contents, list state,
// shared name state and messages afterwards. Qt Test calls each slot ending in _data first, then
// runs the slot of the same name once per row, so a QFETCH name and type must match a column added
// there. A test fills a SeriesRig with files, sets the dialog filter, takes RunInputs from the
// rig, changes some of them and starts an operation by its index. Problems come back by two
// routes: errors that end the run are caught as text by runCatching, while refusals that do not
// throw are collected in shellMessages. The later tests put an observer or a replacement set of
// folder calls under the engine to make a run fail part way.
class OperationRunTest : public QObject {
    Q_OBJECT

  private slots:
    // Covers what a run does whichever operation is chosen: it records the folder, sets a mask,
    // counts the list, and reads the list again at the end.
    void commonStart_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("mask");
        // The prefix mask is already set, so only the final re-read sees the added file.
        QTest::addColumn<int>("startCount");
        QTest::newRow("no operation") << -1 << true << "IMG_*.*" << 2;
        // An index of 9 puts *.jpg on the list. That differs from the mask already set, so the
        // list is read at the start and the opening count takes in IMG_009.jpg as well: 3 instead
        // of 2.
        QTest::newRow("index past the last") << 9 << true << "*.jpg" << 3;
        QTest::newRow("rename in a missing folder") << int(opRename) << false << "IMG_*.*" << 2;
        QTest::newRow("order in a missing folder") << int(opOrder) << false << "IMG_*.*" << 2;
    }
    void commonStart() {
        QFETCH(int, index);
        QFETCH(bool, folderExists);
        QFETCH(QString, mask);
        QFETCH(int, startCount);
        SeriesRig rig;
        const QStringList files{"IMG_005.jpg", "IMG_007.jpg", "other.txt"};
        rig.addFiles(files);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.newPrefix = QStringLiteral("X_");
        // Just the folder in the inputs is changed. The list still stands on the real folder,
        // which is why the final count is 3 in the missing-folder rows too.
        if (!folderExists) in.folder = rig.folder() + QStringLiteral("gone/");
        rig.list.setFolder(rig.folder());
        rig.list.setMask(QStringLiteral("IMG_*.*"));
        rig.addFiles({"IMG_009.jpg"});  // seen only through the final re-read
        rig.engine.run(index, in, rig.view);

        // The same names on both sides mean that nothing may be renamed, although a new prefix is
        // filled in and would apply if a rename went ahead.
        rig.expectMoved(files + QStringList{"IMG_009.jpg"}, files + QStringList{"IMG_009.jpg"});
        QCOMPARE(rig.state.folder, in.folder);
        QCOMPARE(rig.state.listCount, startCount);
        QCOMPARE(rig.list.mask(), mask);
        // Both masks end at 3: IMG_*.* and *.jpg each match the 005, 007 and 009 pictures and
        // leave out other.txt.
        QCOMPARE(rig.list.count(), 3);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
    }

    // Each row lists the texts the check writes while it counts up from the reference number. The
    // last text is the first number no file carries, which is where the count stops.
    void check_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QStringList>("shown");  // newPrefix's texts in order
        QTest::newRow("first gap after the run")
            << QStringList{"IMG_005.jpg", "IMG_006.jpg", "IMG_007.jpg", "IMG_008.jpg"} << "*.*"
            << "IMG_005.jpg" << QStringList{"IMG_005", "IMG_006", "IMG_007", "IMG_008", "IMG_009"};
        // Number 002 has no file, so the count stops at its first step and the reference itself is
        // the answer. The existing 003 is not looked at.
        QTest::newRow("reference number missing")
            << QStringList{"IMG_001.jpg", "IMG_003.jpg"} << "*.*"
            << "IMG_002.jpg" << QStringList{"IMG_002"};
        // Numbers are padded to at least three digits and simply grow beyond that: 999 is followed
        // by 1000, with no wrap and no cut.
        QTest::newRow("past 999") << QStringList{"IMG_999.jpg"} << "*.*"
                                  << "IMG_999.jpg" << QStringList{"IMG_999", "IMG_1000"};
        QTest::newRow("four digits go on")
            << QStringList{"IMG_999.jpg", "IMG_1000.jpg"} << "*.*"
            << "IMG_999.jpg" << QStringList{"IMG_999", "IMG_1000", "IMG_1001"};
        // A number is looked up with a mask such as IMG_009*, which IMG_0091.jpg also matches. So
        // 009 counts as present and the check goes on to 010.
        QTest::newRow("longer number counts as present")
            << QStringList{"IMG_008.jpg", "IMG_0091.jpg"} << "*.*"
            << "IMG_008.jpg" << QStringList{"IMG_008", "IMG_009", "IMG_010"};
        // The *.jpg filter decides whether the opening list is empty, but the lookup per number
        // takes any ending: 006.txt and 007_sm.png both count as present, and 008 is the first
        // free number.
        QTest::newRow("any tail, filter not applied per number")
            << QStringList{"IMG_005.jpg", "IMG_006.txt", "IMG_007_sm.png"} << "*.jpg"
            << "IMG_005.jpg" << QStringList{"IMG_005", "IMG_006", "IMG_007", "IMG_008"};
        QTest::newRow("empty list leaves Ed_new") << QStringList{"DSC_005.jpg"} << "*.*"
                                                  << "IMG_005.jpg" << QStringList{};
    }
    void check() {
        QFETCH(QStringList, files);
        QFETCH(QString, filter);
        QFETCH(QString, reference);
        QFETCH(QStringList, shown);
        SeriesRig rig;
        rig.addFiles(files);
        rig.state.dialogFilter = filter;
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.referenceName = reference;
        rig.run(opCheck, in);

        // The result is shown once in every row, including the one with an empty list, where no
        // text is written to the new-prefix box.
        QCOMPARE(rig.view.checkResultShown, 1);
        QCOMPARE(rig.view.newTexts, shown);
        // The lookups replace the list's mask number by number, so this proves that a completed
        // check puts the prefix and filter back.
        QCOMPARE(rig.list.mask(), "IMG_" + filter);
        rig.expectMoved(files, files);
    }

    // A reference whose number cannot be read ends the check with an error. The text and the mask
    // are set before the conversion, so both keep the values of the failed step, and the mask is
    // not put back as it is after a completed check.
    void checkStopsAtBadReference() {
        SeriesRig rig;
        rig.addFiles({"IMG_005.jpg"});
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.referenceName = QStringLiteral("IMG_0a5.jpg");
        QCOMPARE(rig.runCatching(opCheck, in), "''0a5'' is not a valid integer value");
        QCOMPARE(rig.view.newTexts, QStringList{"IMG_0a5"});
        QCOMPARE(rig.list.mask(), QStringLiteral("IMG_0a5*"));
    }

    // A rename swaps the old prefix for the new one and keeps the rest of the name. Files outside
    // the mask made of prefix and filter must stay as they are.
    void rename_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("newPrefix");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("new prefix")
            << QStringList{"IMG_005.jpg", "IMG_005_sm.jpg", "other.txt"} << "IMG_"
            << "Trip_"
            << "*.*" << QStringList{"Trip_005.jpg", "Trip_005_sm.jpg", "other.txt"};
        // The mask matches img_003.jpg regardless of case, and the prefix's four characters are
        // then replaced without being compared again.
        QTest::newRow("case of old prefix not compared") << QStringList{"img_003.jpg"} << "IMG_"
                                                         << "Trip_"
                                                         << "*.*" << QStringList{"Trip_003.jpg"};
        // With an empty prefix the mask is the filter alone, *.jpg here, so nothing is cut off and
        // c.txt is left out.
        QTest::newRow("empty prefix puts new one in front")
            << QStringList{"a.jpg", "b.jpg", "c.txt"} << ""
            << "X_"
            << "*.jpg" << QStringList{"X_a.jpg", "X_b.jpg", "c.txt"};
        QTest::newRow("empty new prefix removes it")
            << QStringList{"IMG_005.jpg", "IMG_006.txt"} << "IMG_"
            << ""
            << "*.*" << QStringList{"005.jpg", "006.txt"};
        // Old and new name are equal here. This must not be taken for a clash with an existing
        // file, so the test also expects no message.
        QTest::newRow("same prefix keeps names") << QStringList{"IMG_005.jpg"} << "IMG_"
                                                 << "IMG_"
                                                 << "*.*" << QStringList{"IMG_005.jpg"};
    }
    void rename() {
        QFETCH(QStringList, before);
        QFETCH(QString, prefix);
        QFETCH(QString, newPrefix);
        QFETCH(QString, filter);
        QFETCH(QStringList, after);
        SeriesRig rig;
        rig.addFiles(before);
        rig.state.dialogFilter = filter;
        RunInputs in = rig.inputs();
        in.prefix = prefix;
        in.newPrefix = newPrefix;
        rig.run(opRename, in);
        rig.expectMoved(before, after);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
        QCOMPARE(rig.list.mask(), prefix + filter);
    }

    // Reserving opens a gap by adding the count to the numbers from the reference upward. With
    // reserveBefore the reference moves too; without it, just the numbers above it do.
    void reserve_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("reserveBefore");
        QTest::addColumn<QStringList>("after");
        const QStringList example{"IMG_004.jpg", "IMG_005.jpg", "IMG_005_sm.jpg", "IMG_006.jpg"};
        // Reference 5 and count 2: 006 becomes 008, then both 005 files become 007, and 004 is
        // below the reference and stays. The walk goes from the last entry down, so a higher
        // number has left its place before a lower one could need it.
        QTest::newRow("before") << example << "IMG_005.jpg"
                                << "2" << true
                                << QStringList{"IMG_004.jpg", "IMG_007.jpg", "IMG_007_sm.jpg",
                                               "IMG_008.jpg"};
        // The same input with the gap after the reference: both 005 files stay and 006 alone
        // moves, to 008, leaving 006 and 007 free.
        QTest::newRow("after") << example << "IMG_005.jpg"
                               << "2" << false
                               << QStringList{"IMG_004.jpg", "IMG_005.jpg", "IMG_005_sm.jpg",
                                              "IMG_008.jpg"};
        QTest::newRow("single entry before") << QStringList{"IMG_003.jpg"} << "IMG_003.jpg"
                                             << "3" << true << QStringList{"IMG_006.jpg"};
        QTest::newRow("single entry after") << QStringList{"IMG_003.jpg"} << "IMG_003.jpg"
                                            << "3" << false << QStringList{"IMG_003.jpg"};
        QTest::newRow("past 999") << QStringList{"IMG_999.jpg"} << "IMG_999.jpg"
                                  << "1" << true << QStringList{"IMG_1000.jpg"};
        // Count 1 makes the order matter: 006 has to move to 007 before the three files of number
        // 005 can take 006.
        QTest::newRow("one number, several tails move together")
            << QStringList{"IMG_005.jpg", "IMG_005.txt", "IMG_005_sm.jpg", "IMG_006.jpg"}
            << "IMG_005.jpg"
            << "1" << true
            << QStringList{"IMG_006.jpg", "IMG_006.txt", "IMG_006_sm.jpg", "IMG_007.jpg"};
        // Adding 0 gives each file the name it already has, which must pass without a clash
        // message.
        QTest::newRow("zero keeps names") << example << "IMG_005.jpg"
                                          << "0" << true << example;
        QTest::newRow("reference between files")
            << QStringList{"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"} << "IMG_002.jpg"
            << "1" << true << QStringList{"IMG_001.jpg", "IMG_003.jpg", "IMG_004.jpg"};
        // " 09" reads as 9 but sorts before "005": the walk down has stopped at 005 by then.
        QTest::newRow("walk ends at the first number below")
            << QStringList{"IMG_ 09.jpg", "IMG_005.jpg", "IMG_006.jpg"} << "IMG_006.jpg"
            << "1" << true << QStringList{"IMG_ 09.jpg", "IMG_005.jpg", "IMG_007.jpg"};
    }
    void reserve() {
        QFETCH(QStringList, before);
        QFETCH(QString, reference);
        QFETCH(QString, count);
        QFETCH(bool, reserveBefore);
        QFETCH(QStringList, after);
        SeriesRig rig;
        rig.addFiles(before);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.referenceName = reference;
        in.reserveCount = count;
        in.reserveBefore = reserveBefore;
        rig.run(opReserve, in);
        rig.expectMoved(before, after);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
    }

    // Ordering gives each distinct number the next place in the sequence, and files sharing a
    // number move as one group. The walk goes upward, so a place is freed before the next group
    // needs it.
    void order_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // The two 002 files become 001, then 003 takes the freed 002, and 007 becomes 003.
        QTest::newRow("gaps closed")
            << QStringList{"IMG_002.jpg", "IMG_002_sm.jpg", "IMG_003.jpg", "IMG_007.jpg"}
            << QStringList{"IMG_001.jpg", "IMG_001_sm.jpg", "IMG_002.jpg", "IMG_003.jpg"};
        // Counting starts at 1 unless the first group has number 0. Here 000 stays, and the 004
        // group becomes 001 rather than 002.
        QTest::newRow("first group 000 keeps 000")
            << QStringList{"IMG_000.jpg", "IMG_004.jpg", "IMG_004.txt"}
            << QStringList{"IMG_000.jpg", "IMG_001.jpg", "IMG_001.txt"};
        QTest::newRow("one number, several tails move together")
            << QStringList{"IMG_005.jpg", "IMG_005.txt", "IMG_005_sm.jpg", "IMG_009.jpg"}
            << QStringList{"IMG_001.jpg", "IMG_001.txt", "IMG_001_sm.jpg", "IMG_002.jpg"};
        QTest::newRow("already in order") << QStringList{"IMG_001.jpg", "IMG_002.jpg"}
                                          << QStringList{"IMG_001.jpg", "IMG_002.jpg"};
        // The new name is built from the prefix as typed, not from the one on disk, so img_ turns
        // into IMG_ together with the new number.
        QTest::newRow("typed prefix replaces other case")
            << QStringList{"img_003.jpg"} << QStringList{"IMG_001.jpg"};
    }
    void order() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        SeriesRig rig;
        rig.addFiles(before);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        rig.run(opOrder, in);
        rig.expectMoved(before, after);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
    }

    void emptyListChangesNothing_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("rename") << int(opRename);
        QTest::newRow("reserve") << int(opReserve);
        QTest::newRow("order") << int(opOrder);
    }
    void emptyListChangesNothing() {
        QFETCH(int, index);
        SeriesRig rig;
        // The one file does not match the mask IMG_*.*, so the list is empty and the walk has no
        // entry to start from.
        rig.addFiles({"DSC_001.jpg"});
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.referenceName = QStringLiteral("IMG_001.jpg");
        in.newPrefix = QStringLiteral("X_");
        rig.run(index, in);
        rig.expectMoved({"DSC_001.jpg"}, {"DSC_001.jpg"});
    }

    // Pins the name state that both operations leave behind after a successful run, which is that
    // of the last entry looked at and not of the last file renamed.
    void sharedStateAsTheWalkLeavesIt() {
        SeriesRig rig;
        rig.addFiles({"IMG_004.jpg", "IMG_005.jpg", "IMG_006_sm.jpg"});
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.referenceName = QStringLiteral("IMG_005.jpg");
        in.reserveCount = QStringLiteral("2");
        rig.run(opReserve, in);
        // The walk ends at IMG_004.jpg, whose number text is still worked out.
        QCOMPARE(rig.state.numberText, QStringLiteral("006"));
        // The value read from IMG_004.jpg stays 4, while the text before it is already 4 + 2 =
        // 006. Since 4 is below the reference's 5, no rename follows.
        QCOMPARE(rig.state.number, 4);
        QCOMPARE(rig.state.tail, QStringLiteral(".jpg"));

        rig.run(opOrder, in);  // IMG_004, IMG_007, IMG_008_sm
        // The last entry, IMG_008_sm.jpg, is the third group: its text is the new number 003, and
        // the value is still the 8 read from the old name.
        QCOMPARE(rig.state.numberText, QStringLiteral("003"));
        QCOMPARE(rig.state.number, 8);
        QCOMPARE(rig.state.tail, QStringLiteral("_sm.jpg"));
        // Names are compared across both runs: IMG_005.jpg went to 007 and then to 002, and
        // IMG_006_sm.jpg to 008 and then to 003.
        rig.expectMoved({"IMG_004.jpg", "IMG_005.jpg", "IMG_006_sm.jpg"},
                        {"IMG_001.jpg", "IMG_002.jpg", "IMG_003_sm.jpg"});
    }

    // The renames before the failing entry are done, the later ones are not, the list keeps
    // the reading the run started with, and the name state is what the walk had reached: the
    // failing entry's tail already taken, its number not.
    void conversionErrorPartWay_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("numText");
        QTest::addColumn<int>("numValue");
        QTest::addColumn<QString>("tail");
        // The walk comes from the end: 011 becomes 012 and 010 becomes 011 before 00a fails. The
        // value 10 is left over from the entry before, and the text still holds everything after
        // the prefix.
        QTest::newRow("reserve, bad entry")
            << int(opReserve)
            << QStringList{"IMG_005.jpg", "IMG_006.jpg", "IMG_00a_sm.jpg", "IMG_010.jpg",
                           "IMG_011.jpg"}
            << "1"
            << QStringList{"IMG_005.jpg", "IMG_006.jpg", "IMG_00a_sm.jpg", "IMG_011.jpg",
                           "IMG_012.jpg"}
            << "''00a'' is not a valid integer value"
            << "00a_sm.jpg" << 10 << "_sm.jpg";
        // The count is converted after the entry's own number, so the value is already 6 when zwei
        // fails, and the number text has not been replaced by a new one. No file has been renamed
        // by then.
        QTest::newRow("reserve, bad count")
            << int(opReserve) << QStringList{"IMG_005.jpg", "IMG_006_sm.jpg"} << "zwei"
            << QStringList{"IMG_005.jpg", "IMG_006_sm.jpg"}
            << "''zwei'' is not a valid integer value"
            << "006_sm.jpg" << 6 << "_sm.jpg";
        // Going upward, 002 and 003 have become 001 and 002 when 00x fails. The value is therefore
        // 3, and 015 beyond the bad entry keeps its name.
        QTest::newRow("order, bad entry")
            << int(opOrder)
            << QStringList{"IMG_002.jpg", "IMG_003.jpg", "IMG_00x_sm.jpg", "IMG_015.jpg"} << "1"
            << QStringList{"IMG_001.jpg", "IMG_002.jpg", "IMG_00x_sm.jpg", "IMG_015.jpg"}
            << "''00x'' is not a valid integer value"
            << "00x_sm.jpg" << 3 << "_sm.jpg";
    }
    void conversionErrorPartWay() {
        QFETCH(int, index);
        QFETCH(QStringList, before);
        QFETCH(QString, count);
        QFETCH(QStringList, after);
        QFETCH(QString, error);
        QFETCH(QString, numText);
        QFETCH(int, numValue);
        QFETCH(QString, tail);
        SeriesRig rig;
        rig.addFiles(before);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.referenceName = QStringLiteral("IMG_005.jpg");
        in.reserveCount = count;
        QCOMPARE(rig.runCatching(index, in), error);
        rig.expectMoved(before, after);
        QCOMPARE(rig.list.entries(), before);
        QCOMPARE(rig.state.numberText, numText);
        QCOMPARE(rig.state.number, numValue);
        QCOMPARE(rig.state.tail, tail);
    }

    void refusedRenameKeepsBothFiles_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("newPrefix");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("after");
        // Trip_005.jpg differs from the existing trip_005.jpg in case alone and is refused even
        // where the disk could hold both. The run carries on, so IMG_006.jpg is still renamed.
        QTest::newRow("rename onto a name of other case")
            << int(opRename) << QStringList{"IMG_005.jpg", "IMG_006.jpg", "trip_005.jpg"} << "Trip_"
            << "1" << QStringList{"IMG_005.jpg", "Trip_006.jpg", "trip_005.jpg"};
        // The walk from the end suits positive counts. With -1, 006 wants 005 while that file is
        // still there and is refused; then 005 moves to the free 004.
        QTest::newRow("negative reserve onto a taken number")
            << int(opReserve) << QStringList{"IMG_005.jpg", "IMG_006.jpg"} << ""
            << "-1" << QStringList{"IMG_004.jpg", "IMG_006.jpg"};
    }
    void refusedRenameKeepsBothFiles() {
        QFETCH(int, index);
        QFETCH(QStringList, before);
        QFETCH(QString, newPrefix);
        QFETCH(QString, count);
        QFETCH(QStringList, after);
        SeriesRig rig;
        rig.addFiles(before);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.referenceName = QStringLiteral("IMG_005.jpg");
        in.newPrefix = newPrefix;
        in.reserveCount = count;
        rig.run(index, in);
        rig.expectMoved(before, after);
        QCOMPARE(rig.desktop.shellMessages.size(), 1);
    }

    // The folder is swapped for a decoy after the run's first rename: the run stops there
    // with one error and touches neither folder again.
    void folderSwappedMidRunStopsOnce_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("movedAfter");
        QTest::newRow("rename") << int(opRename)
                                << QStringList{"X_001.jpg", "IMG_002.jpg", "IMG_003.jpg"};
        QTest::newRow("renumbering")
            << int(opThumbs) << QStringList{"X_001.jpg", "IMG_002.jpg", "IMG_003.jpg"};
    }
    void folderSwappedMidRunStopsOnce() {
        QFETCH(int, index);
        QFETCH(QStringList, movedAfter);
        SeriesRig rig;
        const QStringList files{"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"};
        rig.addFiles(files);
        const QString path = rig.dir.path();
        const QString moved = path + QStringLiteral("_moved");
        struct Swapper : ChangeObserver {
            QString path, moved;
            QStringList decoy;
            int renames = 0;
            void planned(const std::vector<RenameRequest>&) override {}
            // This is called after each attempt, refused ones included. A QVERIFY failing in here
            // returns from this callback and not from the test, which goes on with its own checks.
            void renamed(const RenameRequest&, const ChangeResult&) override {
                if (++renames != 1) return;
                QVERIFY(QDir().rename(path, moved));
                QVERIFY(QDir().mkpath(path));
                for (const QString& name : decoy) {
                    QFile file(path + u'/' + name);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                }
            }
            void deleted(const DeletionItem&, DeletionMode, const ChangeResult&) override {}
        } swapper;
        swapper.path = path;
        swapper.moved = moved;
        swapper.decoy = files;
        // The engine is given the address of a local object, so the swapper has to stay alive
        // until the run below has ended.
        rig.engine.setObserver(&swapper);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        // A plain rename looks for files by the prefix, while renumbering uses it as the start of
        // the new names. Setting it this way lets both rows turn IMG_001.jpg into X_001.jpg.
        in.prefix = index == opThumbs ? QStringLiteral("X_") : QStringLiteral("IMG_");
        in.newPrefix = QStringLiteral("X_");
        const QString error = rig.runCatching(index, in);
        // The Russian words say that the folder is no longer available. Just this part of the
        // message is compared.
        QVERIFY2(error.contains(QStringLiteral("больше недоступна")), qPrintable(error));
        QVERIFY(rig.desktop.shellMessages.isEmpty());
        QCOMPARE(swapper.renames, 2);    // the one done, the one refused
        QCOMPARE(rig.entries(), files);  // the decoy, untouched
        // The decoy files were created empty, whereas the rig's own files have contents, so an
        // empty read shows that nothing was moved or written here.
        for (const QString& name : files) QCOMPARE(rig.read(name), QByteArray());
        QStringList inMoved = QDir(moved).entryList(QDir::Files, QDir::Name);
        QStringList expected = movedAfter;
        expected.sort();
        QCOMPARE(inMoved, expected);
        // The moved folder lies beside the rig's folder under a name of its own, so the test
        // deletes it itself.
        QDir(moved).removeRecursively();
    }

    // The disk fails at the third rename: full, or full and dropping the file it could not
    // rename (FAT through FUSE). One message names the cause or the lost file, and nothing
    // more is tried, whichever way the disk renames.
    void diskFailureStopsTheRun_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("drops");
        QTest::addColumn<bool>("flag");  // the disk has the no-replace rename
        QTest::addColumn<QString>("message");
        const QString full = QStringLiteral(
            "Операция остановлена: диск папки \"%1\" отказал (на диске нет места) на файле "
            "\"IMG_003.jpg\".");
        const QString lost = QStringLiteral(
            "Операция остановлена: диск потерял файл \"IMG_003.jpg\" (на диске нет места): его "
            "нет ни под прежним, ни под новым именем.");
        QTest::newRow("rename, full") << int(opRename) << false << true << full;
        QTest::newRow("rename, full, plain renames") << int(opRename) << false << false << full;
        QTest::newRow("rename, the file dropped") << int(opRename) << true << false << lost;
        QTest::newRow("renumbering, full") << int(opThumbs) << false << true << full;
        QTest::newRow("renumbering, the file dropped") << int(opThumbs) << true << true << lost;
    }
    void diskFailureStopsTheRun() {
        QFETCH(int, index);
        QFETCH(bool, drops);
        QFETCH(bool, flag);
        QFETCH(QString, message);
        struct FullDisk : FolderCalls {
            bool drops = false, flag = true;
            int renames = 0;
            // Counts the attempts and lets the first two through. From the third on it reports a
            // full disk, after really deleting the source file if the row asks for a dropped file.
            int fill(int fd, const char* from) {
                if (++renames < 3) return 0;
                if (drops) FolderCalls::unlink(fd, from);
                return ENOSPC;
            }
            int renameNoReplace(int fd, const char* from, const char* to) override {
                // Without the flag this returns before counting. Together with the refused link
                // below, that leaves plain rename as the way through, so each attempt is counted
                // once on either path.
                if (!flag) return EINVAL;
                if (const int error = fill(fd, from)) return error;
                return FolderCalls::renameNoReplace(fd, from, to);
            }
            int link(int, const char*, const char*) override { return EPERM; }
            int rename(int fd, const char* from, const char* to) override {
                if (const int error = fill(fd, from)) return error;
                return FolderCalls::rename(fd, from, to);
            }
        } disk;
        disk.drops = drops;
        disk.flag = flag;
        // Puts the failing disk in place for this scope. It is declared after the disk and before
        // the rig, so it is destroyed while the disk still exists and after the rig is gone.
        const ScopedFolderCalls calls(disk);
        SeriesRig rig;
        const QStringList files{"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg", "IMG_004.jpg",
                                "IMG_005.jpg"};
        rig.addFiles(files);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.prefix = index == opThumbs ? QStringLiteral("X_") : QStringLiteral("IMG_");
        in.newPrefix = QStringLiteral("X_");
        const QString error = rig.runCatching(index, in);
        // Renumbering takes the pictures in its own order: the file is the one it was at.
        const QRegularExpressionMatch named =
            QRegularExpression(QStringLiteral("\"(IMG_00\\d\\.jpg)\"")).match(error);
        QVERIFY2(named.hasMatch(), qPrintable(error));
        const QString at = named.captured(1);
        // A plain rename follows the list's order, so the third attempt is certain to be
        // IMG_003.jpg. For renumbering, the name found in the message is used instead.
        if (index == opRename) QCOMPARE(at, QStringLiteral("IMG_003.jpg"));
        QString expected = message;
        expected.replace(QStringLiteral("IMG_003.jpg"), at);
        // Just the message for a full disk has a place for the folder. QString::arg prints a
        // warning when there is no placeholder, so it is skipped for the other.
        if (expected.contains(QStringLiteral("%1"))) expected = expected.arg(rig.folder());
        QCOMPARE(error, expected);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
        // Two renamed, the one the disk failed at gone or in place, the rest untouched.
        const QStringList now = rig.entries();
        // Of five files two are renamed. The other three keep their names, or two of them do if
        // the disk dropped the one it failed at.
        QCOMPARE(now.filter(QStringLiteral("X_")).size(), 2);
        QCOMPARE(now.filter(QStringLiteral("IMG_")).size(), drops ? 2 : 3);
        QCOMPARE(now.contains(at), !drops);
        // The third attempt must be the last: a retry or a step on to the next file would raise
        // this count.
        QCOMPARE(disk.renames, 3);
    }

    // A separator typed into a name part would move files out of the folder or write beside
    // another one: the run is refused with one message and nothing changes.
    void pathInANameBoxIsRefused_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("newPrefix");
        // From photos/ this prefix would turn IMG_002.jpg into f2/Trip_002.jpg. The folder f2
        // exists, so the disk itself would not stop the move.
        QTest::newRow("new prefix into a sibling") << int(opRename) << "IMG_"
                                                   << "../f2/Trip_";
        QTest::newRow("new prefix into a sub-folder") << int(opRename) << "IMG_"
                                                      << "sub/IMG_";
        // For the operations other than rename the separator sits in the prefix itself. Seen from
        // photos/, ../IMG_ points at the parent, which holds an IMG_002.jpg of its own.
        QTest::newRow("reserve into the parent") << int(opReserve) << "../IMG_"
                                                 << "";
        QTest::newRow("order into a sub-folder") << int(opOrder) << "sub/IMG_"
                                                 << "";
        QTest::newRow("thumbnails into the parent") << int(opThumbs) << "../IMG_"
                                                    << "";
    }
    void pathInANameBoxIsRefused() {
        QFETCH(int, index);
        QFETCH(QString, prefix);
        QFETCH(QString, newPrefix);
        SeriesRig rig;
        rig.addFolder(QStringLiteral("photos"));
        rig.addFolder(QStringLiteral("f2"));
        rig.addFolder(QStringLiteral("photos/sub"));
        const QStringList files{"photos/IMG_002.jpg", "photos/IMG_004.jpg", "photos/IMG_004.xmp",
                                "IMG_002.jpg", "photos/sub/IMG_003.jpg"};
        rig.addFiles(files);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        in.folder = rig.folder() + QStringLiteral("photos/");
        in.prefix = prefix;
        in.newPrefix = newPrefix;
        in.referenceName = QStringLiteral("IMG_002.jpg");
        in.thumbnails.widthLimit = QStringLiteral("192");
        rig.list.setFolder(in.folder);
        // The refusal is not thrown: the caught error is empty, and the text, saying that file
        // names cannot contain a slash, arrives as a shell message.
        QCOMPARE(rig.runCatching(index, in), QString());
        QCOMPARE(rig.desktop.shellMessages,
                 QStringList{QStringLiteral(
                     "Имя файлов не может содержать символ \"/\". Файлы не переименованы.")});
        // The rig writes each file's own name into it, so this shows both that the file is still
        // at its path and that no other file has replaced it.
        for (const QString& name : files) QCOMPARE(rig.read(name), name.toUtf8());
        QVERIFY(QDir(rig.folder() + QStringLiteral("f2")).isEmpty());
        // Asks for the parent's exact contents, which also rules out a new file written beside
        // IMG_002.jpg.
        QCOMPARE(QDir(rig.folder()).entryList(QDir::Files), QStringList{"IMG_002.jpg"});
    }

    // A repair reads a make-thumbnails run's settings back from its journal, which may have
    // been written by an earlier version: the keys and their texts stay as they are, and a
    // key that is missing reads as it always has.
    void thumbnailSettingsInTheJournal() {
        RunInputs in;
        in.prefix = QStringLiteral("IMG_");
        in.thumbnails.widthLimit = QStringLiteral("320");
        // The leading space and the hexadecimal form must survive the round trip, since the
        // settings are stored as typed and not as converted numbers.
        in.thumbnails.heightLimit = QStringLiteral(" 0x10");
        in.thumbnails.limitWidth = false;
        in.thumbnails.limitHeight = true;
        in.thumbnails.suffix = QStringLiteral("_th");
        in.thumbnails.pictureExtension = QStringLiteral(".jpeg");
        in.thumbnails.quality = QStringLiteral("90");
        const QMap<QString, QString> params = SeriesEngine::ThumbnailParams(in);
        // Whole maps are compared, so an additional, missing or renamed key fails too. The two
        // switches are stored as 0 and 1.
        QCOMPARE(params, (QMap<QString, QString>{{"Ed_change", "IMG_"},
                                                 {"Ed_volW", "320"},
                                                 {"Ed_volH", " 0x10"},
                                                 {"CB_type", ".jpeg"},
                                                 {"Ed_label", "_th"},
                                                 {"Ed_Quality", "90"},
                                                 {"CB_max_W", "0"},
                                                 {"CB_max_H", "1"}}));
        // The folder is not among the stored keys and has to be passed in beside them.
        const RunInputs back = SeriesEngine::InputsFromParams(QStringLiteral("/f/"), params);
        QCOMPARE(back.folder, QStringLiteral("/f/"));
        QCOMPARE(back.prefix, in.prefix);
        QVERIFY(back.thumbnails == in.thumbnails);

        // With just the prefix stored, the limits read as empty and switched off, while suffix,
        // extension and quality fall back to _sm, .jpg and 75. Changing these defaults would
        // change how a journal lacking the keys is repaired.
        const RunInputs bare =
            SeriesEngine::InputsFromParams(QStringLiteral("/f/"), {{"Ed_change", "IMG_"}});
        QCOMPARE(bare.thumbnails.widthLimit, QString());
        QCOMPARE(bare.thumbnails.heightLimit, QString());
        QCOMPARE(bare.thumbnails.limitWidth, false);
        QCOMPARE(bare.thumbnails.limitHeight, false);
        QCOMPARE(bare.thumbnails.suffix, QStringLiteral("_sm"));
        QCOMPARE(bare.thumbnails.pictureExtension, QStringLiteral(".jpg"));
        QCOMPARE(bare.thumbnails.quality, QStringLiteral("75"));
    }
};

// Creates a main function without a GUI application. The .moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(OperationRunTest)
#include "test_series_engine.moc"
