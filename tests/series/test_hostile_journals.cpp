// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and hostile journals met at start-up, by undo and by redo: none hangs the program
// or costs it more than a bounded time and memory, and none makes it read or write anything
// outside the run's folder and the trash.
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <functional>

#include "child_process.h"
#include "platform/paths.h"
#include "safety_fixture.h"
#include "series/run_journal.h"
#include "series/run_repair.h"

namespace {

// One fresh root for each row, with the three folders side by side. From photos/ or state/ the
// path ../outside/ therefore leads to a real folder, and a journal that escapes has real files to
// damage.
struct Place {
    QTemporaryDir root;
    QString folder() const { return root.path() + "/photos/"; }
    QString journals() const { return root.path() + "/state/"; }
    QString outside() const { return root.path() + "/outside/"; }
    Place() {
        QDir().mkpath(folder());
        QDir().mkpath(journals());
        QDir().mkpath(outside());
        // The photo folder must exist and hold these files before header() and plan() are called,
        // since both look up real identities on the disk.
        AddFiles(folder(), {"IMG_001.jpg", "IMG_002.jpg"});
        // The names are bait: doc.txt is named by the separator and trash rows, and X_001_sm.jpg
        // is the thumbnail name that the prefix ../outside/X_ would lead to.
        AddFiles(outside(), {"doc.txt", "X_001_sm.jpg"});
    }
    // The header of a journal on the photo folder, as a run writes it.
    QByteArray header(const QByteArray& operation) const {
        // The device, inode and generation are the folder's real ones, so a row is not turned down
        // merely for describing another folder and its own trap gets tested.
        const FolderId id = *IdentifyFolder(folder());
        return "tolvek_jpg journal 1\noperation " + operation + "\nfolder " +
               EscapeBytes(NativePath(folder())) + " device " + QByteArray::number(id.device) +
               " inode " + QByteArray::number(id.inode) + " generation " +
               QByteArray::number(id.generation) + "\n";
    }
    // A plan line moving `from` of the folder to `to`, with the file's own key.
    QByteArray plan(const QString& from, const QByteArray& to) const {
        // `from` must exist in the folder. `to` goes in as raw bytes, unescaped, so that a row can
        // plan a target such as "..".
        const FileKey key = FileKeyOf(folder() + from);
        return "plan " + QByteArray::number(key.inode) + ' ' + QByteArray::number(key.mtime) + ' ' +
               from.toUtf8() + ' ' + to + '\n';
    }
    void write(const QString& name, const QByteArray& bytes) const {
        WriteBytes(journals() + name, bytes);
    }
};

using Builder = std::function<void(const Place&)>;

// What the program does with the journal folder: the start-up question answered with
// «Завершить», then undo, then redo.
int StartUpUndoRedo(const Place& place) {
    // The list is taken once, before the loop, so journals changed or added by FinishRun do not
    // lengthen this round.
    for (const JournalRecord& run : UnfinishedRuns(place.journals())) {
        RecoveryQuestion(place.journals(), run);
        FinishRun(place.journals(), run);
    }
    // Looked up only now, because finishing the runs above may have changed what there is to undo;
    // redo below likewise depends on what this undo did.
    if (const auto last = NextToUndo(place.journals(), place.folder()))
        UndoRun(place.journals(), *last);
    if (const auto last = NextToRedo(place.journals(), place.folder()))
        UndoRun(place.journals(), *last);
    // Becomes the child's exit code; a crash or a hang shows up as a child that did not exit by
    // itself.
    return 0;
}

// Counts files by their bytes and ignores names. Renaming IMG_001.jpg to Z.jpg leaves the map
// equal, while a lost, added or overwritten file changes a count, even among files with the same
// bytes.
QMap<QByteArray, int> Contents(const QString& folder) {
    QMap<QByteArray, int> seen;
    const auto snapshot = Snapshot(folder);
    for (const QByteArray& bytes : snapshot) ++seen[bytes];
    return seen;
}

}  // namespace

// Lets addColumn and QFETCH carry a Builder. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Builder)

class HostileJournalsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

  private slots:
    // The child process inherits both variables, so a trash or data folder found through them lies
    // in home_, which each row compares before and after.
    void initTestCase() {
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
    }

    void boundedAndInsideTheFolder_data() {
        QTest::addColumn<Builder>("build");
        QTest::newRow("link to a pipe") << Builder([](const Place& p) {
            // Beside the folders, where the test reads nothing.
            QCOMPARE(::mkfifo(NativePath(p.root.path() + "/pipe").constData(), 0600), 0);
            QFile::link(p.root.path() + "/pipe", p.journals() + "a.journal");
        });
        // Opening a FIFO for reading normally blocks until a writer comes, and here none ever
        // does.
        QTest::newRow("a pipe itself") << Builder([](const Place& p) {
            QCOMPARE(::mkfifo(NativePath(p.journals() + "a.journal").constData(), 0600), 0);
        });
        // Reading this to its end would never finish, and its reported size says nothing about
        // that.
        QTest::newRow("link to an endless device") << Builder(
            [](const Place& p) { QFile::link("/dev/zero", p.journals() + "a.journal"); });
        QTest::newRow("a folder") << Builder(
            [](const Place& p) { QDir().mkpath(p.journals() + "a.journal"); });
        // The journal itself is well formed. Its target lies in outside/, so a line appended
        // through the link would show in the comparison of that folder.
        QTest::newRow("link to a journal elsewhere") << Builder([](const Place& p) {
            WriteBytes(p.outside() + "j",
                       p.header("rename") + p.plan("IMG_001.jpg", "Z.jpg") + "start\n");
            QFile::link(p.outside() + "j", p.journals() + "a.journal");
        });
        QTest::newRow("larger than any run") << Builder([](const Place& p) {
            p.write("a.journal", p.header("rename") + p.plan("IMG_001.jpg", "Z.jpg") + "start\n");
            // Grows the file with zero bytes to one byte past the limit, so the start is still a
            // valid journal and only the size is wrong.
            QVERIFY(QFile::resize(p.journals() + "a.journal", MaxJournalBytes + 1));
        });
        QTest::newRow("twenty of two million lines") << Builder([](const Place& p) {
            QByteArray body = p.header("rename") + p.plan("IMG_001.jpg", "Z.jpg") + "start\n";
            // Each line is 7 bytes, so a journal holds about 14 MB and the twenty together about
            // 280 MB. All the lines repeat the same step of a plan that has just one.
            for (int i = 0; i < 2000000; ++i) body += "done 1\n";
            for (int i = 0; i < 20; ++i)
                p.write(QStringLiteral("%1.journal").arg(i, 2, 10, QChar('0')), body + "end\n");
        });
        QTest::newRow("a name with a separator") << Builder([](const Place& p) {
            p.write("a.journal", p.header("rename") +
                                     "plan 1 0 ../outside/doc.txt IMG_009.jpg\n"
                                     "start\n");
        });
        QTest::newRow("a name that is the parent") << Builder([](const Place& p) {
            p.write("a.journal", p.header("rename") + p.plan("IMG_001.jpg", "..") + "start\n");
        });
        QTest::newRow("a folder by a detour") << Builder([](const Place& p) {
            QByteArray text = p.header("rename") + p.plan("IMG_001.jpg", "Z.jpg") + "start\n";
            // Still the same directory with the same inode; only the spelling of its path differs
            // from what header() wrote.
            text.replace("/photos/", "/photos/../photos/");
            p.write("a.journal", text);
        });
        // Joined to the folder, the prefix gives photos/../outside/X_ and so on, which is where
        // X_001_sm.jpg already stands.
        QTest::newRow("a prefix leaving the folder") << Builder([](const Place& p) {
            p.write("a.journal", p.header("thumbs") +
                                     "param Ed_change ../outside/X_\n"
                                     "param Ed_volW 16\nparam CB_max_W 1\n"
                                     "start\n");
        });
        // Here the escape is in the ending: the first ".." cancels the file name before it, the
        // second leaves photos/.
        QTest::newRow("a type leaving the folder") << Builder([](const Place& p) {
            p.write("a.journal", p.header("thumbs") +
                                     "param Ed_change IMG_\n"
                                     "param CB_type /../../outside/x.jpg\n"
                                     "param Ed_volW 16\nparam CB_max_W 1\n"
                                     "start\n");
        });
        QTest::newRow("a trash record outside the trash") << Builder([](const Place& p) {
            const QByteArray outside = EscapeBytes(NativePath(p.outside()));
            // A finished rename, so that the undo in b.journal has a run to refer to and redo may
            // consider it.
            p.write("a.journal",
                    p.header("rename") + p.plan("IMG_001.jpg", "Z.jpg") + "start\ndone 1\nend\n");
            // An undo of it that claims to have trashed files of another folder.
            p.write("b.journal", p.header("undo") + "undoes a.journal\n" +
                                     "plan 1 0 Z.jpg IMG_001.jpg\nstart\ndone 1\n"
                                     "trashed doc.txt " +
                                     outside +
                                     "doc.txt\n"
                                     "trashed X_001_sm.jpg " +
                                     outside +
                                     "files/X_001_sm.jpg\n"
                                     "end\n");
        });
        // From state/ this name would lead into outside/, although a journal's name should be that
        // of a neighbour in the same folder.
        QTest::newRow("undoes a journal elsewhere") << Builder([](const Place& p) {
            p.write("b.journal", p.header("undo") + "undoes ../outside/j.journal\n" +
                                     p.plan("IMG_001.jpg", "Z.jpg") + "start\n");
        });
        // No run writes an undo of itself or of a later journal; a copied or forged one must
        // not send undo, redo or the start-up round in circles.
        QTest::newRow("an undo of itself") << Builder([](const Place& p) {
            p.write("a.journal", p.header("undo") + "undoes a.journal\n" +
                                     p.plan("IMG_001.jpg", "Z.jpg") + "start\ndone 1\nend\n");
        });
        // Following "undoes" goes from a to b and back to a, so a walk along the chain that keeps
        // no bound would never end.
        QTest::newRow("two undos of each other") << Builder([](const Place& p) {
            for (const char* name : {"a", "b"})
                p.write(QStringLiteral("%1.journal").arg(name),
                        p.header(name[0] == 'a' ? "undo" : "redo") + "undoes " +
                            (name[0] == 'a' ? "b" : "a") + ".journal\n" +
                            p.plan("IMG_001.jpg", "Z.jpg") + "start\ndone 1\nend\n");
        });
        QTest::newRow("bytes after the magic line") << Builder([](const Place& p) {
            QByteArray noise = "tolvek_jpg journal 1\n";
            // Repeatable noise: 7919 is odd, so every 256 steps run through all byte values, zero
            // and newline among them.
            for (int i = 0; i < 100000; ++i) noise += char((i * 7919) % 256);
            p.write("a.journal", noise);
        });
    }
    void boundedAndInsideTheFolder() {
        QFETCH(Builder, build);
        Place place;
        build(place);
        // The snapshots come after build(), so the trap's own files belong to the starting state
        // and only what the program does can make a difference.
        const auto outsideBefore = Snapshot(place.outside());
        const auto contentsBefore = Contents(place.folder());
        const auto homeBefore = Snapshot(home_.path());

        QElapsedTimer took;
        took.start();
        // The watchdog guards the suite against a hang; it times nothing.
        const child::Outcome outcome = child::Run([&] { return StartUpUndoRedo(place); }, 60);
        // The code is checked together with the exit, since a child stopped by a signal has no
        // meaningful code.
        QVERIFY2(outcome.exited && outcome.code == 0,
                 qPrintable(QStringLiteral("signal %1").arg(outcome.signal)));
        qInfo("start-up, undo and redo: %lld ms, peak %ld MiB", took.elapsed(),
              outcome.peakKiB / 1024);
        // Twice the largest journal the program reads, with room for the program itself.
        if (child::PeaksMeasured)
            QVERIFY2(outcome.peakKiB < 2 * MaxJournalBytes / 1024 + 100 * 1024,
                     qPrintable(QString::number(outcome.peakKiB)));

        // Unlike the photo folder, this one is compared with its names too: here even a rename is
        // a failure.
        QCOMPARE(Snapshot(place.outside()), outsideBefore);
        // The folder holds the very files it held, whatever their names now.
        QCOMPARE(Contents(place.folder()), contentsBefore);
        QCOMPARE(Snapshot(home_.path()), homeBefore);
    }
};

QTEST_GUILESS_MAIN(HostileJournalsTest)
#include "test_hostile_journals.moc"
