// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <ctime>

#include "safety_fixture.h"
#include "series/run_journal.h"
#include "series/run_record.h"
#include "series/run_repair.h"
#include "series_fixture.h"

namespace {

// Runs series operations on a temporary photo folder and checks that undo and redo, driven by the
// journal the engine leaves, bring the folder to the exact earlier or later state. UndoRig ties
// this together: a run writes the journal, undo or redo picks the next record for the folder, and
// UndoRun carries it out. This helper makes a missing record look like a refusal, so tests need
// only check one outcome type. The tests compare folder snapshots taken around each step. Trashed
// thumbnails land under XDG_DATA_HOME, which initTestCase points at a temporary home before any
// test runs.
RepairOutcome Nothing(const QString& why) {
    RepairOutcome outcome;
    outcome.refused = true;
    outcome.messages << why;
    return outcome;
}

// A photo folder, the journal folder, and a home whose trash the undo fills.
class UndoRig {
  public:
    // Only the photo folder is made here. The journal folder is left to the engine, and
    // aRunWithoutAJournalFolderKeepsNone relies on that when it checks that the folder doesn't
    // exist.
    UndoRig() : engine(state, list, desktop) {
        QDir(root.path()).mkpath(QStringLiteral("photos"));
        engine.setJournalFolder(journals());
    }
    // The path ends in a slash because the tests append bare file names to it.
    QString folder() const { return root.path() + QStringLiteral("/photos/"); }
    QString journals() const { return root.path() + QStringLiteral("/state/tolvek_jpg/"); }

    // Folder and filter are set again before every run, so that one rig can run several operations
    // in a row, as undoGoesBackOneRunAtATime does.
    void run(int index, const RunInputs& in) {
        list.setFolder(folder());
        state.dialogFilter = QStringLiteral("*.*");
        engine.run(index, in, view);
    }
    RepairOutcome undo() {
        const std::optional<JournalRecord> last = NextToUndo(journals(), folder());
        if (!last) return Nothing(QStringLiteral("<nothing to undo>"));
        return UndoRun(journals(), *last);
    }
    // Redo goes through the same UndoRun as undo. Only the choice of the record differs, because
    // an undo is itself journalled and a redo takes that undo back.
    RepairOutcome redo() {
        const std::optional<JournalRecord> last = NextToRedo(journals(), folder());
        if (!last) return Nothing(QStringLiteral("<nothing to redo>"));
        return UndoRun(journals(), *last);
    }

    QTemporaryDir root;
    ProgramState state;
    FileList list;
    ScriptedDesktop desktop;
    RecordingView view;
    // Declared last because it is constructed from state, list and desktop: members are built in
    // order of declaration, so these exist before the engine and outlive it.
    SeriesEngine engine;
};

// The variable is read at each call, not once at start-up, because initTestCase sets it only after
// the program has started.
QString TrashFolder() { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/"); }

}  // namespace

class UndoTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

  private slots:
    void initTestCase() {
        // The trash the undo fills is the one of this home, on the disk of the test folders.
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home_.path() + QStringLiteral("/data")).toUtf8());
        QVERIFY(QDir().mkpath(home_.path() + QStringLiteral("/data")));
    }

    // Each row must make its run rename at least one file, since the test checks for that before
    // it undoes anything.
    void undoRestoresTheFolder_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("newPrefix");
        QTest::addColumn<QString>("reference");
        // IMG_002.jpg can't become Trip_002.jpg because that name is taken, so the run is only
        // partly done. Undo must take back just the renames that happened and leave the user's
        // Trip_002.jpg alone.
        QTest::newRow("rename with a refusal")
            << int(opRename)
            << QStringList{"IMG_001.jpg", "IMG_001.JPG.xmp", "IMG_002.jpg", "Trip_002.jpg"}
            << "IMG_"
            << "Trip_"
            << "IMG_001.jpg";
        // Old and new names differ only in case. Undo must not mistake the renamed file itself for
        // a stranger sitting at its old name, although a real stranger there in another case makes
        // it refuse.
        QTest::newRow("rename in case only")
            << int(opRename) << QStringList{"img_001.jpg", "img_002.jpg", "img_002.xmp"} << "img_"
            << "IMG_"
            << "img_001.jpg";
        // Blanks, a percent sign and non-Latin letters all have to come back from the journal
        // unchanged. "Поход.txt" lacks the blank that ends the prefix.
        QTest::newRow("names in Cyrillic and with blanks")
            << int(opRename)
            << QStringList{"Поход 001.jpg", "Поход 001.JPG.xmp", "Поход 002%.jpg", "Поход.txt"}
            << "Поход "
            << "Ёлки_"
            << "Поход 001.jpg";
        // In a chain a file moves to a name another has just left, so undo has to free the names
        // in the opposite order. If 006 went to 007 before 005 went to 006, then 006 must return
        // to 005 before 007 can return to 006.
        QTest::newRow("reserve, a chain of moves")
            << int(opReserve) << QStringList{"IMG_003.jpg", "IMG_004.jpg", "IMG_005.jpg",
                                             "IMG_005.xmp", "IMG_006.jpg", "IMG_007.jpg"}
            << "IMG_"
            << ""
            << "IMG_005.jpg";
        // Picture 005 has two sidecars, one named after the whole file name and one after the name
        // without extension. Both have to be back at their old names after the undo.
        QTest::newRow("order with sidecars")
            << int(opOrder) << QStringList{"IMG_002.jpg", "IMG_005.jpg", "IMG_005.JPG.xmp",
                                           "IMG_005.xmp", "IMG_009.jpg", "IMG_012.jpg"}
            << "IMG_"
            << ""
            << "IMG_002.jpg";
        QTest::newRow("order, a refused rename")
            << int(opOrder) << QStringList{"IMG_002.jpg", "IMG_004.jpg", "IMG_001.JPG"} << "IMG_"
            << ""
            << "IMG_002.jpg";
        QTest::newRow("renumbering of a generated series")
            << int(opThumbs) << GeneratedSeries(7, 40) << "A_"
            << ""
            << "IMG_005.jpg";
        QTest::newRow("order of a generated series")
            << int(opOrder) << GeneratedSeries(8, 40) << "IMG_"
            << ""
            << "IMG_005.jpg";
        QTest::newRow("reserve in a generated series")
            << int(opReserve) << GeneratedSeries(9, 40) << "IMG_"
            << ""
            << "IMG_011.jpg";
    }
    void undoRestoresTheFolder() {
        QFETCH(int, operation);
        QFETCH(QStringList, files);
        QFETCH(QString, prefix);
        QFETCH(QString, newPrefix);
        QFETCH(QString, reference);
        UndoRig rig;
        AddFiles(rig.folder(), files);
        const auto before = Snapshot(rig.folder());
        RunInputs in = InputsFor(operation, rig.folder());
        in.prefix = prefix;
        in.newPrefix = newPrefix;
        in.referenceName = reference;
        rig.run(operation, in);
        const auto after = Snapshot(rig.folder());
        // Without this and the next check, a run that did nothing would let the comparison after
        // the undo pass for no reason.
        QVERIFY(after != before);
        QCOMPARE(rig.engine.lastRun().renamed > 0, true);

        const RepairOutcome undone = rig.undo();
        QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
        // Refused renames are in neither count, so the two numbers agree even in the rows where
        // the run was only partly done.
        QCOMPARE(undone.renamed, rig.engine.lastRun().renamed);
        QCOMPARE(Snapshot(rig.folder()), before);

        // Undo of the undo is a redo.
        const RepairOutcome redone = rig.redo();
        QVERIFY2(!redone.refused, qPrintable(redone.messages.join(u'\n')));
        QCOMPARE(Snapshot(rig.folder()), after);
    }

    void thumbnailsTheRunWroteGoToTheTrash() {
        UndoRig rig;
        WritePicture(rig.folder(), QStringLiteral("DSC_0412.JPG"), 64, 48);
        WritePicture(rig.folder(), QStringLiteral("DSC_0415.jpg"), 64, 48);
        WritePicture(rig.folder(), QStringLiteral("DSC_0420.jpg"), 16, 12);  // below the limit
        AddFiles(rig.folder(), {"DSC_0412.JPG.xmp", "DSC_0415.xmp"});
        const auto before = Snapshot(rig.folder());
        rig.run(opThumbs, InputsFor(opThumbs, rig.folder()));
        const auto after = Snapshot(rig.folder());
        QVERIFY(after.contains(QStringLiteral("A_001_sm.jpg")));
        // Read before the undo takes the file away, to be compared byte for byte with what arrives
        // in the trash.
        const QByteArray thumbnail = Snapshot(rig.folder()).value(QStringLiteral("A_002_sm.jpg"));
        // Three pictures but two thumbnails: the one of 16 x 12 needs none.
        QCOMPARE(rig.engine.lastRun().thumbnails, 2);

        const RepairOutcome undone = rig.undo();
        QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
        QCOMPARE(undone.trashed, 2);
        QCOMPARE(Snapshot(rig.folder()), before);
        // The desktop's trash can put them back: the file and its record of where it was.
        QFile trashed(TrashFolder() + QStringLiteral("files/A_002_sm.jpg"));
        QVERIFY(trashed.open(QIODevice::ReadOnly));
        QCOMPARE(trashed.readAll(), thumbnail);
        // A desktop trash keeps each file under files/ and a record of the same name plus
        // .trashinfo under info/. The exact names expected here need a trash with no earlier file
        // called A_002_sm.jpg, and home_ is shared by all tests of this class.
        QFile info(TrashFolder() + QStringLiteral("info/A_002_sm.jpg.trashinfo"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QByteArray record = info.readAll();
        QVERIFY(record.startsWith("[Trash Info]\n"));
        // The original path is stored percent-encoded, with the slashes left as they are.
        QVERIFY2(
            record.contains("Path=" + QUrl::toPercentEncoding(rig.folder() + "A_002_sm.jpg", "/")),
            record.constData());
        QVERIFY(record.contains("DeletionDate="));
        info.close();

        // Taking back the undo brings the thumbnails back, and their trash records go.
        const RepairOutcome redone = rig.redo();
        QVERIFY2(!redone.refused, qPrintable(redone.messages.join(u'\n')));
        QCOMPARE(redone.restored, 2);
        QCOMPARE(Snapshot(rig.folder()), after);
        // Both halves must go: a record without its file, or a file without its record, would
        // leave a broken entry in the trash.
        QVERIFY(!info.exists());
        QVERIFY(!trashed.exists());
        // ...and undoing once more sends them to the trash again.
        QCOMPARE(rig.undo().trashed, 2);
        QCOMPARE(Snapshot(rig.folder()), before);
    }

    // Where the data folder does not exist yet, the trash is made there, not in the working
    // folder, and the journal says where each thumbnail went, so that redo finds it.
    void undoAndRedoUseTheProgramsOwnTrash() {
        // The environment and the working folder belong to the whole process, so both are saved
        // here and put back at the end for the tests that follow.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        QTemporaryDir fresh;
        // Neither "not" nor "yet" exists, so the undo has to create the whole path and not just
        // its last folder.
        const QString data = fresh.path() + QStringLiteral("/not/yet");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        // The working folder is an empty one of its own, so a trash made at a relative path would
        // show up in the listing below.
        QVERIFY(QDir::setCurrent(working.path()));
        UndoRig rig;
        WritePicture(rig.folder(), QStringLiteral("DSC_0412.jpg"), 64, 48);
        const auto untouched = Snapshot(rig.folder());
        rig.run(opThumbs, InputsFor(opThumbs, rig.folder()));
        const auto made = Snapshot(rig.folder());
        QCOMPARE(rig.undo().trashed, 1);
        QCOMPARE(Snapshot(rig.folder()), untouched);
        QVERIFY(QFile::exists(data + QStringLiteral("/Trash/files/A_001_sm.jpg")));
        QCOMPARE(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        // Runs while XDG_DATA_HOME still names the fresh folder, and must find the thumbnail that
        // the undo put there.
        QCOMPARE(rig.redo().restored, 1);
        QCOMPARE(Snapshot(rig.folder()), made);
        QDir::setCurrent(before);
        qputenv("XDG_DATA_HOME", saved);
    }

    // A thumbnail written over an older file sends that file to the trash first, and undo
    // brings it back; redo writes the run's thumbnail back over it the same way.
    void aReplacedThumbnailComesBackWithUndo() {
        UndoRig rig;
        WritePicture(rig.folder(), QStringLiteral("0001.jpg"), 64, 48);
        // The older thumbnail keeps its name: its renumbering runs into a folder's name.
        WriteBytes(rig.folder() + QStringLiteral("A_001_sm.jpg"), "an older thumbnail");
        QVERIFY(QDir(rig.folder()).mkdir(QStringLiteral("A_002.jpg")));
        const auto before = Snapshot(rig.folder());
        // 0001.jpg becomes A_001.jpg, whose thumbnail is A_001_sm.jpg, the very name the older
        // file still holds.
        rig.run(opThumbs, InputsFor(opThumbs, rig.folder()));
        const auto after = Snapshot(rig.folder());
        // FF D8 opens every JPEG file. The older file was plain text, so these bytes show that it
        // was replaced.
        QVERIFY(after.value(QStringLiteral("A_001_sm.jpg")).startsWith("\xFF\xD8"));
        QVERIFY(QFile::exists(TrashFolder() + QStringLiteral("files/A_001_sm.jpg")));

        const RepairOutcome undone = rig.undo();
        QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
        // An undo can go through and still report files it left alone, so an empty list is a
        // stronger check than not being refused.
        QCOMPARE(undone.messages, QStringList());
        QCOMPARE(Snapshot(rig.folder()), before);
        // Each further step swaps the two files again, one into the folder and the other into the
        // trash. Going round once more shows that neither is lost on the way.
        QVERIFY2(rig.redo().messages.isEmpty(), "redo");
        QCOMPARE(Snapshot(rig.folder()), after);
        QCOMPARE(rig.undo().messages, QStringList());
        QCOMPARE(Snapshot(rig.folder()), before);
    }

    // A file put at a thumbnail's name while the run writes its thumbnails, where the folder
    // held none when the run read it, is no less the user's: it goes to the trash before the
    // thumbnail takes the name, the journal knows where, and undo gives it back.
    void aFileThatTookAThumbnailsNameDuringThePassComesBackWithUndo() {
        UndoRig rig;
        for (const char* name : {"DSC_0001.jpg", "DSC_0002.jpg", "DSC_0003.jpg"})
            WritePicture(rig.folder(), QString::fromLatin1(name), 64, 48);
        const auto before = Snapshot(rig.folder());
        const QString taken = rig.folder() + QStringLiteral("A_003_sm.jpg");
        rig.view.whenPolled = [&] {
            const bool passBegun =
                std::any_of(rig.view.steps.begin(), rig.view.steps.end(),
                            [](const auto& s) { return s.phase == "thumbnails"; });
            if (passBegun && !QFile::exists(taken)) WriteBytes(taken, "the user's own");
        };
        rig.run(opThumbs, InputsFor(opThumbs, rig.folder()));
        rig.view.whenPolled = nullptr;
        const auto after = Snapshot(rig.folder());
        QVERIFY(after.value(QStringLiteral("A_003_sm.jpg")).startsWith("\xFF\xD8"));
        QFile kept(TrashFolder() + QStringLiteral("files/A_003_sm.jpg"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the user's own"));
        QCOMPARE(rig.desktop.shellMessages, QStringList());

        const RepairOutcome undone = rig.undo();
        QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
        QCOMPARE(undone.messages, QStringList());
        auto expected = before;
        expected.insert(QStringLiteral("A_003_sm.jpg"), "the user's own");
        QCOMPARE(Snapshot(rig.folder()), expected);
    }

    // A file the user put at a thumbnail's name since the run is the user's: undo leaves it
    // and says so, and takes back everything else.
    void aFileOfTheUsersAtAThumbnailsNameStays() {
        UndoRig rig;
        WritePicture(rig.folder(), QStringLiteral("DSC_0412.jpg"), 64, 48);
        const auto before = Snapshot(rig.folder());
        rig.run(opThumbs, InputsFor(opThumbs, rig.folder()));
        // Removed and then created again, not overwritten, so that a different file stands at the
        // thumbnail's name.
        QVERIFY(QFile::remove(rig.folder() + QStringLiteral("A_001_sm.jpg")));
        WriteBytes(rig.folder() + QStringLiteral("A_001_sm.jpg"), "the user's own");
        const RepairOutcome undone = rig.undo();
        // A foreign file at a thumbnail's name costs only that thumbnail's removal, whereas one in
        // the place of a renamed file stops the whole undo, as
        // undoRefusesWhenTheFolderChangedSince checks.
        QVERIFY(!undone.refused);
        QCOMPARE(undone.trashed, 0);
        QCOMPARE(undone.messages.size(), 1);
        QVERIFY(undone.messages.front().contains(QStringLiteral("\"A_001_sm.jpg\"")));
        // Everything is as before the run, with the user's file as the one addition.
        auto expected = before;
        expected.insert(QStringLiteral("A_001_sm.jpg"), "the user's own");
        QCOMPARE(Snapshot(rig.folder()), expected);
    }

    void undoRefusesWhenTheFolderChangedSince_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("old name taken") << "taken";
        QTest::newRow("old name taken in other case") << "taken in case";
        QTest::newRow("renamed file gone") << "gone";
        QTest::newRow("renamed file replaced") << "replaced";
    }
    // Three files are renamed and the change touches just one of them, yet none may go back: undo
    // checks the whole record before it moves anything.
    void undoRefusesWhenTheFolderChangedSince() {
        QFETCH(QString, change);
        UndoRig rig;
        AddFiles(rig.folder(), {"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"});
        RunInputs in = InputsFor(opRename, rig.folder());
        rig.run(opRename, in);
        if (change == "taken") WriteBytes(rig.folder() + "IMG_002.jpg", "new");
        // Differs from IMG_002.jpg only in case and still counts as taking the name.
        if (change == "taken in case") WriteBytes(rig.folder() + "img_002.JPG", "new");
        if (change == "gone") QVERIFY(QFile::remove(rig.folder() + "Trip_003.jpg"));
        // The name is there again but the file isn't the one the run renamed, so a check by name
        // alone would miss it.
        if (change == "replaced") {
            QVERIFY(QFile::remove(rig.folder() + "Trip_003.jpg"));
            WriteBytes(rig.folder() + "Trip_003.jpg", "other");
        }
        const auto changed = Snapshot(rig.folder());

        const RepairOutcome undone = rig.undo();
        QVERIFY(undone.refused);
        QCOMPARE(undone.renamed, 0);
        // At least one reason has to come before the closing line, which only says that nothing
        // was changed.
        QVERIFY(undone.messages.size() >= 2);
        QCOMPARE(undone.messages.last(),
                 QStringLiteral("Отмена не выполнена: ничего не изменено."));
        QCOMPARE(Snapshot(rig.folder()), changed);
        // Refused, the run is still the one to undo once the way is clear.
        QVERIFY(NextToUndo(rig.journals(), rig.folder()));
    }

    // Where the disk numbers its files afresh, the journal knows them by size and time at the
    // names it left them: undo and redo go through a renumbering of every file, and a file
    // that changed since refuses the undo as a whole, before any thumbnail goes to the trash.
    void aDiskThatNumbersFilesAfresh_data() {
        QTest::addColumn<bool>("bySize");
        QTest::addColumn<QString>("change");
        QTest::newRow("renumbered") << true << "";
        QTest::newRow("renumbered, a picture grew") << true << "grew";
        QTest::newRow("renumbered, a sidecar's time moved") << true << "touched";
        QTest::newRow("renumbered, a renamed file gone") << true << "gone";
        QTest::newRow("renumbered on a disk keyed by inode") << false << "";
    }
    void aDiskThatNumbersFilesAfresh() {
        QFETCH(bool, bySize);
        QFETCH(QString, change);
        // Held in an optional so that it exists only in the rows that ask for it. It is set before
        // the run, because the journal notes the files while the run goes on, and lasts until the
        // test ends.
        std::optional<KeyedBySize> keyed;
        if (bySize) keyed.emplace();
        UndoRig rig;
        WritePicture(rig.folder(), QStringLiteral("DSC_0412.jpg"), 64, 48);
        WritePicture(rig.folder(), QStringLiteral("DSC_0415.jpg"), 64, 48);
        AddFiles(rig.folder(), {"DSC_0412.xmp", "DSC_0415.xmp"});
        const auto before = Snapshot(rig.folder());
        rig.run(opThumbs, InputsFor(opThumbs, rig.folder()));
        const auto after = Snapshot(rig.folder());
        QCOMPARE(rig.engine.lastRun().thumbnails, 2);
        // Comes after the run and before the change, so the journal's inode numbers are already
        // stale when the undo looks for its files.
        GiveEveryFileANewInode(rig.folder());
        const QString picture = rig.folder() + QStringLiteral("A_002.jpg");
        // Here the content gains one byte, while the "touched" row keeps the bytes and moves only
        // the time. Size and time are thus each shown to be enough for a refusal.
        if (change == "grew") Rewrite(picture, after.value("A_002.jpg") + "!", 0);
        if (change == "touched") Rewrite(rig.folder() + "A_001.xmp", after.value("A_001.xmp"), 1);
        if (change == "gone") QVERIFY(QFile::remove(picture));
        const auto changed = Snapshot(rig.folder());

        const RepairOutcome undone = rig.undo();
        if (!bySize || !change.isEmpty()) {
            QVERIFY(undone.refused);
            // The thumbnails themselves are unchanged, so a count of zero shows that the files to
            // rename are checked before anything is trashed.
            QCOMPARE(undone.trashed, 0);
            QCOMPARE(undone.messages.last(),
                     QStringLiteral("Отмена не выполнена: ничего не изменено."));
            QCOMPARE(Snapshot(rig.folder()), changed);
            return;
        }
        QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
        QCOMPARE(undone.trashed, 2);
        QCOMPARE(Snapshot(rig.folder()), before);
        // The undo wrote a journal record of its own, and a second renumbering puts the redo that
        // reads it to the same test.
        GiveEveryFileANewInode(rig.folder());
        const RepairOutcome redone = rig.redo();
        QVERIFY2(!redone.refused && redone.messages.isEmpty(),
                 qPrintable(redone.messages.join(u'\n')));
        QCOMPARE(redone.restored, 2);
        QCOMPARE(Snapshot(rig.folder()), after);
    }

    // A disk that stamps a renamed file with the time of the rename: the undo knows the files
    // by size and content alone there, its own renames stamp them again for the redo, and a
    // file whose bytes changed under the same size still refuses the undo.
    void aDiskThatStampsRenamedFiles_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("changed");
        QTest::newRow("rename") << int(opRename) << false;
        QTest::newRow("make thumbnails") << int(opThumbs) << false;
        QTest::newRow("rename, a sidecar rewritten") << int(opRename) << true;
    }
    void aDiskThatStampsRenamedFiles() {
        QFETCH(int, operation);
        QFETCH(bool, changed);
        const KeyedBySize keyed;
        const StampingDisk disk;
        UndoRig rig;
        WritePicture(rig.folder(), QStringLiteral("IMG_001.jpg"), 64, 48);
        WritePicture(rig.folder(), QStringLiteral("IMG_002.jpg"), 64, 48);
        AddFiles(rig.folder(), {"IMG_001.xmp", "IMG_002.xmp"});
        // Photos from a card are a day old: a rename gives them another time.
        for (const QString& name : QDir(rig.folder()).entryList(QDir::Files))
            SetTime(rig.folder() + name, std::time(nullptr) - 86400);
        const auto before = Snapshot(rig.folder());
        rig.run(operation, InputsFor(operation, rig.folder()));
        const auto after = Snapshot(rig.folder());
        QVERIFY(after != before);
        const std::optional<JournalRecord> run = NextToUndo(rig.journals(), rig.folder());
        QVERIFY(run);
        QVERIFY(run->folder.timesStamped);
        if (changed) {
            const QString sidecar = operation == opRename ? "Trip_002.xmp" : "A_002.xmp";
            QByteArray bytes = after.value(sidecar);
            bytes[0] = 'X';
            Rewrite(rig.folder() + sidecar, bytes, 0);
        }
        const auto changedFolder = Snapshot(rig.folder());

        const RepairOutcome undone = rig.undo();
        if (changed) {
            QVERIFY(undone.refused);
            QCOMPARE(Snapshot(rig.folder()), changedFolder);
            return;
        }
        QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
        QCOMPARE(Snapshot(rig.folder()), before);
        const RepairOutcome redone = rig.redo();
        QVERIFY2(!redone.refused, qPrintable(redone.messages.join(u'\n')));
        QCOMPARE(Snapshot(rig.folder()), after);
    }

    // Photos copied to a FAT card just before the run: its first rename cannot show whether
    // the disk stamps renamed files, and the times the later ones stamp must not refuse the
    // undo. Each operation that renames, undone and redone.
    void freshFilesOnADiskOfTwoSecondTimes_data() {
        QTest::addColumn<int>("operation");
        QTest::newRow("rename") << int(opRename);
        QTest::newRow("make thumbnails") << int(opThumbs);
    }
    void freshFilesOnADiskOfTwoSecondTimes() {
        QFETCH(int, operation);
        const KeyedBySize keyed;
        UndoRig rig;
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"})
            WritePicture(rig.folder(), QString::fromLatin1(name), 64, 48);
        AddFiles(rig.folder(), {"IMG_001.xmp", "IMG_002.xmp", "IMG_003.xmp"});
        const auto before = Snapshot(rig.folder());
        {
            const StampingDisk disk(StampingDisk::TwoSecondTimes);
            rig.run(operation, InputsFor(operation, rig.folder()));
            QVERIFY(disk.renames > 1);
        }
        const auto after = Snapshot(rig.folder());
        QVERIFY(after != before);
        const StampingDisk disk(StampingDisk::TwoSecondTimes);
        const RepairOutcome undone = rig.undo();
        QVERIFY2(!undone.refused && undone.messages.isEmpty(),
                 qPrintable(undone.messages.join(u'\n')));
        QCOMPARE(Snapshot(rig.folder()), before);
        const RepairOutcome redone = rig.redo();
        QVERIFY2(!redone.refused && redone.messages.isEmpty(),
                 qPrintable(redone.messages.join(u'\n')));
        QCOMPARE(Snapshot(rig.folder()), after);
    }

    // Where files are known by size and time, two of the same size and second are told apart
    // by the bytes at their ends: swapped after the run they refuse the undo, unless they are
    // the same bytes; and where even the ends are alike, nothing tells them apart.
    void filesAlikeInSizeAndTime_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<QString>("refusal");  // empty: undone
        const QByteArray head(4096, 'h'), tail(4096, 't');
        QTest::newRow("swapped sidecars")
            << QByteArray("<xmp 0412/>") << QByteArray("<xmp 0415/>") << true << "нет там";
        QTest::newRow("swapped, the same bytes")
            << QByteArray("<xmp same/>") << QByteArray("<xmp same/>") << true << "";
        QTest::newRow("not swapped, alike at both ends")
            << head + QByteArray(600, '1') + tail << head + QByteArray(600, '2') + tail << false
            << "ничем не различить";
        QTest::newRow("not swapped, other ends")
            << head + QByteArray(600, '1') + tail << QByteArray(600, '2') + head + tail << false
            << "";
    }
    void filesAlikeInSizeAndTime() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, swapped);
        QFETCH(QString, refusal);
        const KeyedBySize keyed;
        UndoRig rig;
        WriteBytes(rig.folder() + "IMG_001.xmp", first);
        WriteBytes(rig.folder() + "IMG_002.xmp", second);
        SetTime(rig.folder() + "IMG_001.xmp", 1766300000);
        SetTime(rig.folder() + "IMG_002.xmp", 1766300000);
        const auto before = Snapshot(rig.folder());
        rig.run(opRename, InputsFor(opRename, rig.folder()));
        if (swapped) {
            const QString f = rig.folder();
            QVERIFY(QFile::rename(f + "Trip_001.xmp", f + "swap"));
            QVERIFY(QFile::rename(f + "Trip_002.xmp", f + "Trip_001.xmp"));
            QVERIFY(QFile::rename(f + "swap", f + "Trip_002.xmp"));
        }
        const auto changed = Snapshot(rig.folder());

        const RepairOutcome undone = rig.undo();
        if (refusal.isEmpty()) {
            QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
            QCOMPARE(Snapshot(rig.folder()), before);
            return;
        }
        QVERIFY(undone.refused);
        QVERIFY2(undone.messages.join(u'\n').contains(refusal),
                 qPrintable(undone.messages.join(u'\n')));
        QCOMPARE(Snapshot(rig.folder()), changed);
    }

    // The kernel numbers a folder of such a disk anew when it forgets it or the disk is put
    // back: the folder is known by its path, its disk and the files the journal expects
    // there, and another folder under the path is said to be one. On a disk that keeps its
    // numbers a folder of another number is another folder.
    void aFolderNumberedAnew_data() {
        QTest::addColumn<bool>("bySize");
        QTest::addColumn<bool>("otherFolder");
        QTest::newRow("numbered afresh") << true << false;
        QTest::newRow("another folder at the path") << true << true;
        QTest::newRow("keyed by inode") << false << false;
    }
    void aFolderNumberedAnew() {
        QFETCH(bool, bySize);
        QFETCH(bool, otherFolder);
        std::optional<KeyedBySize> keyed;
        if (bySize) keyed.emplace();
        UndoRig rig;
        AddFiles(rig.folder(), {"IMG_001.jpg", "IMG_001.xmp", "IMG_002.jpg"});
        const auto before = Snapshot(rig.folder());
        rig.run(opRename, InputsFor(opRename, rig.folder()));
        const auto after = Snapshot(rig.folder());
        const std::optional<JournalRecord> run = NextToUndo(rig.journals(), rig.folder());
        QVERIFY(run);
        if (otherFolder) {
            QVERIFY(QDir().rename(rig.folder(), rig.root.path() + "/old"));
            QVERIFY(QDir().mkpath(rig.folder()));
            AddFiles(rig.folder(), {"Trip_002.jpg", "other.jpg"});
        }
        const auto changed = Snapshot(rig.folder());
        const RenumberedFolder renumbered;

        if (otherFolder) {
            const RepairOutcome refused = UndoRun(rig.journals(), *run);
            QVERIFY(refused.refused);
            QVERIFY2(refused.messages.join(u'\n').contains("другая, не та"),
                     qPrintable(refused.messages.join(u'\n')));
            QCOMPARE(Snapshot(rig.folder()), changed);
            QCOMPARE(Snapshot(rig.root.path() + "/old/"), after);
            return;
        }
        const RepairOutcome undone = rig.undo();
        if (!bySize) {
            QVERIFY(undone.refused);
            QCOMPARE(Snapshot(rig.folder()), after);
            return;
        }
        QVERIFY2(!undone.refused, qPrintable(undone.messages.join(u'\n')));
        QCOMPARE(Snapshot(rig.folder()), before);
        QVERIFY2(!rig.redo().refused, "the redo of a folder numbered anew");
        QCOMPARE(Snapshot(rig.folder()), after);
    }

    // Treats the journal as a stack: two runs are undone from the newest back and redone from the
    // oldest on, with a snapshot for each of the three states.
    void undoGoesBackOneRunAtATime() {
        UndoRig rig;
        AddFiles(rig.folder(), {"IMG_002.jpg", "IMG_005.jpg", "IMG_005.xmp", "IMG_009.jpg"});
        const auto original = Snapshot(rig.folder());
        rig.run(opOrder, InputsFor(opOrder, rig.folder()));
        const auto ordered = Snapshot(rig.folder());
        rig.run(opRename, InputsFor(opRename, rig.folder()));
        const auto renamed = Snapshot(rig.folder());

        QVERIFY(!rig.undo().refused);
        QCOMPARE(Snapshot(rig.folder()), ordered);
        QVERIFY(!rig.undo().refused);
        QCOMPARE(Snapshot(rig.folder()), original);
        // Both runs are taken back, and the undos themselves must not be offered as something to
        // undo.
        QVERIFY(!NextToUndo(rig.journals(), rig.folder()));

        QVERIFY(!rig.redo().refused);
        QCOMPARE(Snapshot(rig.folder()), ordered);
        QVERIFY(!rig.redo().refused);
        QCOMPARE(Snapshot(rig.folder()), renamed);
        QVERIFY(!NextToRedo(rig.journals(), rig.folder()));

        // A redo can be undone again; a run that changes nothing is no step, a new run that
        // changes something ends what can be redone.
        QVERIFY(!rig.undo().refused);
        QCOMPARE(Snapshot(rig.folder()), ordered);
        RunInputs nothing = InputsFor(opRename, rig.folder());
        // Every file starts with IMG_ at this point, so the prefix DSC_ matches none and the run
        // renames nothing.
        nothing.prefix = QStringLiteral("DSC_");
        rig.run(opRename, nothing);
        QVERIFY(NextToRedo(rig.journals(), rig.folder()));
        // The same rename as the one still waiting to be redone, but as a new run it has to
        // discard that redo.
        rig.run(opRename, InputsFor(opRename, rig.folder()));
        QVERIFY(!NextToRedo(rig.journals(), rig.folder()));
        QVERIFY(!rig.undo().refused);
        QCOMPARE(Snapshot(rig.folder()), ordered);
    }

    // The journal follows the folder, not its path: another folder put at the path is not
    // the one the run changed.
    void anotherFolderAtThePathIsNotUndone() {
        UndoRig rig;
        AddFiles(rig.folder(), {"IMG_001.jpg"});
        rig.run(opRename, InputsFor(opRename, rig.folder()));
        // Fetched while the original folder still exists, so that UndoRun can be handed a record
        // that NextToUndo will no longer offer.
        const std::optional<JournalRecord> record = NextToUndo(rig.journals(), rig.folder());
        QVERIFY(record);
        QVERIFY(QDir(rig.folder()).removeRecursively());
        QVERIFY(QDir().mkpath(rig.folder()));
        // Carries the very name the run gave its file, so the names alone would make the undo look
        // possible.
        AddFiles(rig.folder(), {"Trip_001.jpg"});
        QVERIFY(!NextToUndo(rig.journals(), rig.folder()));
        // The record is passed in directly, which skips the lookup: UndoRun has to recognise the
        // wrong folder by itself.
        const RepairOutcome outcome = UndoRun(rig.journals(), *record);
        QVERIFY(outcome.refused);
        QCOMPARE(Snapshot(rig.folder()).keys(), QStringList{"Trip_001.jpg"});
    }

    void aRunWithoutAJournalFolderKeepsNone() {
        UndoRig rig;
        // An empty path takes back the folder the rig's constructor had set and turns the journal
        // off, while the renaming still works.
        rig.engine.setJournalFolder(QString());
        AddFiles(rig.folder(), {"IMG_001.jpg"});
        rig.run(opRename, InputsFor(opRename, rig.folder()));
        QVERIFY(!QDir(rig.journals()).exists());
        QCOMPARE(rig.engine.lastRun().renamed, 1);
    }

    void aJournalThatCannotBeWrittenIsToldAndTheRunGoesOn() {
        UndoRig rig;
        // A plain file stands where a parent folder is needed, so the journal folder below it
        // can't be created.
        WriteBytes(rig.root.path() + "/blocker", "x");
        rig.engine.setJournalFolder(rig.root.path() + "/blocker/tolvek_jpg/");
        AddFiles(rig.folder(), {"IMG_001.jpg"});
        rig.run(opRename, InputsFor(opRename, rig.folder()));
        QCOMPARE(Snapshot(rig.folder()).keys(), QStringList{"Trip_001.jpg"});
        // One message for the whole run: the user learns that there will be no undo, and the
        // rename is done regardless.
        QCOMPARE(rig.desktop.shellMessages.size(), 1);
        QVERIFY(rig.desktop.shellMessages[0].startsWith("Журнал операции не записан"));
    }
};

// Qt Test calls initTestCase first and then the other slots in order of declaration. The moc
// output is included below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(UndoTest)
#include "test_undo.moc"
