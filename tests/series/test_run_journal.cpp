// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>

#include "child_process.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "series/run_journal.h"

namespace {

// A file that cannot be opened reads as empty, so the content checks that follow fail instead of
// passing on old data.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Append mode creates a missing file, so the tests also use this to write a whole journal. A
// failed QVERIFY marks the test as failed but returns only from this helper. The bytes are flushed
// when file goes out of scope.
void Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}

// A complete header with its last newline, so that a row can go on directly with plan lines or
// stop at any point behind it.
const QByteArray Head =
    "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 generation 0\n";

// A journal file held as a run holds it, through its own opening of the file.
struct HeldJournal {
    // The flock lock belongs to this opening of the file, not to the process. Another opening
    // conflicts with it even within the same program, and closing the descriptor gives the lock
    // up.
    int fd;
    explicit HeldJournal(const QString& path)
        : fd(::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC)) {
        ::flock(fd, LOCK_EX);
    }
    ~HeldJournal() { ::close(fd); }
};

}  // namespace

// The tests either write a journal with RunJournal or lay out its text by hand, then read it back.
// The inner braces matter: they destroy a RunJournal before its file is opened for writing again,
// and a journal destroyed without end() stands for a run that was killed. Each test works in a
// temporary folder of its own.
class RunJournalTest : public QObject {
    Q_OBJECT

  private slots:
    void escapedNamesComeBackToTheirBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("plain") << QByteArray("IMG_001.jpg") << QByteArray("IMG_001.jpg");
        // Blanks separate the fields of a line, and a percent sign starts an escape, so neither
        // may stand in a name as it is. Here "%c" becomes "%25c".
        QTest::newRow("blank and percent") << QByteArray("a b%c") << QByteArray("a%20b%25c");
        QTest::newRow("cyrillic") << QByteArray("\xd0\xaf.jpg") << QByteArray("%D0%AF.jpg");
        // File names are bytes and need not be valid UTF-8. A detour through QString would lose
        // such bytes, so they must survive the round trip as they are.
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe\x80.jpg") << QByteArray("%FF%FE%80.jpg");
        // A raw newline in a name would end the journal line early. 0x7F is a control character
        // too, although it lies above the printable ones.
        QTest::newRow("control and newline")
            << QByteArray("a\nb\tc\x7f") << QByteArray("a%0Ab%09c%7F");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void escapedNamesComeBackToTheirBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, escaped);
        QCOMPARE(EscapeBytes(bytes), escaped);
        // Compared as an optional, so a refusal is not mistaken for an empty name, which is a
        // valid result in the last row.
        QCOMPARE(UnescapeBytes(escaped), std::optional<QByteArray>(bytes));
    }

    void malformedEscapesAreRefused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("lone percent") << QByteArray("a%");
        QTest::newRow("one digit") << QByteArray("a%4");
        QTest::newRow("not hex") << QByteArray("a%GG");
        // This and the next row could be read without doubt, but EscapeBytes does not write them,
        // so they count as damage.
        QTest::newRow("raw blank") << QByteArray("a b");
        QTest::newRow("raw high byte") << QByteArray("a\xd0\xaf");
    }
    void malformedEscapesAreRefused() {
        QFETCH(QByteArray, text);
        QVERIFY(!UnescapeBytes(text));
    }

    void aJournalReadsBackAsWritten() {
        QTemporaryDir dir;
        // The path has both Cyrillic letters and a blank, so the folder line has to escape it,
        // while the slashes stay readable.
        const FolderId folder{QStringLiteral("/photos/трип 1/"), 2049, 77, 5};
        // The leading number identifies the file and the trailing one is its time. The time in the
        // first entry has 19 digits, more than a double holds exactly, so any detour through
        // floating point would show. The other two leave it out, which is written as 0.
        const std::vector<JournalRename> plan{{11, "IMG_001.jpg", "A_001.jpg", 1766382000123456789},
                                              {12, "IMG_001.JPG.xmp", "A_001.JPG.xmp"},
                                              {13, "x y.jpg", "A_002.jpg"}};
        QString path;
        {
            RunJournal journal(dir.path(), QStringLiteral("thumbs"), folder, plan,
                               {{QStringLiteral("Ed_label"), QStringLiteral("_sm")}});
            path = journal.path();
            // Calls count the plan from 0 and the file counts it from 1: done(0) is written as
            // "done 1" and refused(1) as "refused 2".
            journal.done(0);
            journal.refused(1);
            // A rename that was not in the plan. It is read back among the renames made, but does
            // not move the position within the plan.
            journal.extra({14, "z.jpg", "A_003.jpg"});
            // Announces the thumbnail before it exists; the thumb line follows when it has been
            // made. Both lines survive reading, the first in coming and the second in thumbnails.
            journal.write(JournalLine::making, QStringLiteral("A_001_sm.jpg"));
            journal.write(JournalLine::thumb, JournalThumbnail{QStringLiteral("A_001_sm.jpg")});
            journal.write(JournalLine::replaced, JournalThumbnail{QStringLiteral("A_002_sm.jpg")});
            journal.end();
        }
        // The text itself is checked, not only the round trip, because a writer and a reader that
        // changed together would still agree with each other while older journals became
        // unreadable.
        const QByteArray text = ReadAll(path);
        QVERIFY(
            text.startsWith("tolvek_jpg journal 1\noperation thumbs\n"
                            "folder /photos/%D1%82%D1%80%D0%B8%D0%BF%201/ device 2049 "
                            "inode 77 generation 5\n"));
        QVERIFY(text.contains("\nplan 11 1766382000123456789 IMG_001.jpg A_001.jpg\n"));
        QVERIFY(text.contains("\nplan 13 0 x%20y.jpg A_002.jpg\nstart\ndone 1\nrefused 2\n"));

        const std::optional<JournalRecord> record = ReadJournal(path);
        QVERIFY(record);
        QCOMPARE(record->operation, QStringLiteral("thumbs"));
        QCOMPARE(record->folder.path, folder.path);
        QVERIFY(record->folder == folder);
        QCOMPARE(record->params.value(QStringLiteral("Ed_label")), QStringLiteral("_sm"));
        QCOMPARE(record->planned, plan);
        // The refused second entry is missing here, and so is the third, for which there is no
        // outcome line.
        QCOMPARE(record->made, (std::vector<JournalRename>{plan[0], {14, "z.jpg", "A_003.jpg"}}));
        // A refusal counts as an attempt. Entries 0 and 1 have their outcome, so going on starts
        // at index 2.
        QCOMPARE(record->firstUntried(), 2);
        QCOMPARE(record->coming, QStringList{"A_001_sm.jpg"});
        QCOMPARE(NamesOf(record->thumbnails), QStringList{"A_001_sm.jpg"});
        QCOMPARE(NamesOf(record->replaced), QStringList{"A_002_sm.jpg"});
        QVERIFY(record->ended);
        QVERIFY(!record->unfinished());
    }

    // Where the disk numbers its files afresh each file is kept by its size and the hash of
    // its ends, and the folder by the disk's lasting name; a disk seen to stamp renamed files
    // is said so. Journals of such disks written before the hash are read as they were.
    void aJournalKeyedByContentReadsBackAsWritten() {
        QTemporaryDir dir;
        // The disk name contains a blank and shares the folder line with other fields, so it is
        // escaped like a file name.
        const FolderId folder{"/media/card/DCIM/", 2049, 77, 0, FileKeying::content,
                              "fuseblk /dev/sdb1"};
        // The file number is 0 because it identifies nothing on such a disk. Time, size and hash
        // follow the names. The second entry has a hash of 0, meaning none, and is therefore
        // written with its size alone.
        const std::vector<JournalRename> plan{
            {0, "DSC_0412.jpg", "A_001.jpg", 1766382000000000000, 5000000, 0x0123456789abcdef},
            {0, "DSC_0412.xmp", "A_001.xmp", 5, 310, 0}};
        const FileKey thumbnail{0, 7, 900, 0xfedcba9876543210};
        QString path;
        {
            RunJournal journal(dir.path(), QStringLiteral("thumbs"), folder, plan);
            path = journal.path();
            // Called after the start and before the first outcome, so "stamped" must appear
            // between those lines.
            journal.timesStamped();
            journal.done(0);
            journal.write(JournalLine::thumb, {QStringLiteral("A_001_sm.jpg"), thumbnail});
            journal.end();
        }
        const QByteArray text = ReadAll(path);
        QVERIFY(
            text.contains("\nfolder /media/card/DCIM/ device 2049 inode 77 generation 0 "
                          "keys content fuseblk%20/dev/sdb1\n"));
        // A key is the size, a colon and sixteen lower-case hex digits. The leading zero of
        // 0123456789abcdef has to be kept, since a shorter hash is refused on reading.
        QVERIFY(text.contains(
            "\nplan 5000000:0123456789abcdef 1766382000000000000 DSC_0412.jpg A_001.jpg\n"
            "plan 310 5 DSC_0412.xmp A_001.xmp\nstart\nstamped\ndone 1\n"
            "thumb A_001_sm.jpg 900:fedcba9876543210 7\n"));
        const std::optional<JournalRecord> record = ReadJournal(path);
        QVERIFY(record);
        QCOMPARE(record->folder.keying, FileKeying::content);
        QCOMPARE(record->folder.disk, folder.disk);
        // The folder passed to the journal did not have this flag; it can only come from the
        // "stamped" line.
        QVERIFY(record->folder.timesStamped);
        QCOMPARE(record->planned, plan);
        QCOMPARE(record->thumbnails,
                 (std::vector<JournalThumbnail>{{QStringLiteral("A_001_sm.jpg"), thumbnail}}));

        // An undo on that disk knows from its first line that times tell nothing there.
        {
            // The flag travels in the folder record: the new journal writes it directly behind the
            // folder line, before anything has been renamed.
            RunJournal undo(dir.path(), QStringLiteral("undo"), record->folder, {});
            QVERIFY(ReadAll(undo.path()).contains("keys content fuseblk%20/dev/sdb1\nstamped\n"));
            // The undo journal is still open and has no end here, and its outline must be readable
            // all the same.
            QVERIFY(ReadJournal(undo.path(), JournalPart::Outline)->folder.timesStamped);
        }
        // A disk seen to keep the times of renamed files is said so too, and its undo knows.
        {
            // The same for the opposite finding, in a folder of its own. The two flags exclude
            // each other, so the check also asks that timesStamped is not set.
            QTemporaryDir other;
            RunJournal journal(other.path(), QStringLiteral("rename"), folder, plan);
            journal.done(0);
            journal.timesKept();
            journal.end();
            const std::optional<JournalRecord> kept = ReadJournal(journal.path());
            QVERIFY(kept && kept->folder.timesKept && !kept->folder.timesStamped);
            RunJournal undo(other.path(), QStringLiteral("undo"), kept->folder, {});
            QVERIFY(ReadAll(undo.path()).contains("keys content fuseblk%20/dev/sdb1\nkept\n"));
            QVERIFY(ReadJournal(undo.path(), JournalPart::Outline)->folder.timesKept);
        }

        // Written by hand, because this older form of the folder line, with "keys size" and no
        // disk, has to stay readable.
        QFile old(dir.filePath("old.journal"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(
            "tolvek_jpg journal 1\noperation order\n"
            "folder /f/ device 1 inode 2 generation 0 keys size\n"
            "plan 123 4 a b\nstart\ndone 1\nend\n");
        old.close();
        const std::optional<JournalRecord> older = ReadJournal(old.fileName());
        QVERIFY(older);
        QCOMPARE(older->folder.keying, FileKeying::size);
        QVERIFY(older->folder.disk.isEmpty());
        // With keys by size the first number of a plan line is the size and not a file number:
        // "plan 123 4 a b" gives number 0, time 4 and size 123.
        QCOMPARE(older->planned, (std::vector<JournalRename>{{0, "a", "b", 4, 123}}));
    }

    void malformedKeysAreRefused_data() {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("key");
        // The "-" fills the place of the disk name, without which a folder line keyed by content
        // is refused, as a later row shows.
        const QByteArray content = "folder /f/ device 1 inode 2 generation 0 keys content -";
        QTest::newRow("short hash") << content << QByteArray("12:abc");
        QTest::newRow("no hash after the colon") << content << QByteArray("12:");
        // A hash of 0 stands for "no hash" and is written as the bare size, so sixteen zeros
        // cannot come from a proper writer.
        QTest::newRow("hash of zero") << content << QByteArray("12:0000000000000000");
        QTest::newRow("capital hex") << content << QByteArray("12:0123456789ABCDEF");
        QTest::newRow("long hash") << content << QByteArray("12:0123456789abcdef0");
        QTest::newRow("no size") << content << QByteArray(":0123456789abcdef");
        // A hash is accepted only where the folder line says "keys content". This key is well
        // formed and is refused because of the line above it.
        QTest::newRow("hash in a journal keyed by size")
            << QByteArray("folder /f/ device 1 inode 2 generation 0 keys size")
            << QByteArray("12:0123456789abcdef");
        QTest::newRow("hash in a journal keyed by inode")
            << QByteArray("folder /f/ device 1 inode 2 generation 0")
            << QByteArray("12:0123456789abcdef");
        // In this row and the next the fault is in the folder line; the key itself is fine.
        QTest::newRow("content without the disk")
            << QByteArray("folder /f/ device 1 inode 2 generation 0 keys content")
            << QByteArray("12");
        QTest::newRow("disk badly escaped")
            << QByteArray("folder /f/ device 1 inode 2 generation 0 keys content a%2")
            << QByteArray("12");
    }
    void malformedKeysAreRefused() {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, key);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.journal"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("tolvek_jpg journal 1\noperation order\n" + folder + "\nplan " + key +
                   " 0 a b\nstart\nend\n");
        file.close();
        QVERIFY(!ReadJournal(path));
        // The same journal with a key as written is read.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("tolvek_jpg journal 1\noperation order\n" + folder +
                   "\nplan 12 0 a b\nstart\nend\n");
        file.close();
        // The control run: with a plain key the journal must be readable, which proves that the
        // key caused the refusal. The two rows whose folder line is bad stay refused.
        QCOMPARE(bool(ReadJournal(path)), !folder.endsWith("content") && !folder.endsWith("%2"));
    }

    // A kill leaves a journal without its end, perhaps with its last line cut short; a
    // repair reopens it and goes on after an empty line.
    void aRunCutShortReadsAsUnfinished() {
        QTemporaryDir dir;
        const std::vector<JournalRename> plan{{1, "a", "b"}, {2, "c", "d"}, {3, "e", "f"}};
        QString path;
        {
            // The scope ends without end(), which leaves the file as a killed run would.
            RunJournal journal(dir.path(), QStringLiteral("order"), {"/f/", 1, 2}, plan);
            path = journal.path();
            journal.done(0);
        }
        // A fragment of "done" without its newline. It must neither count as an outcome nor make
        // the journal unreadable.
        Append(path, "don");
        std::optional<JournalRecord> record = ReadJournal(path);
        QVERIFY(record);
        QVERIFY(record->unfinished());
        // Only the whole line "done 1" counts, so the next entry to try is index 1.
        QCOMPARE(record->firstUntried(), 1);
        {
            // Opening by path continues an existing journal. The new line must not run into the
            // fragment, or "done 2" would be lost and firstUntried would stay at 1.
            RunJournal again(path);
            again.done(1);
            again.end();
        }
        record = ReadJournal(path);
        QVERIFY(record);
        QCOMPARE(record->firstUntried(), 2);
        QVERIFY(record->ended);

        // The mark is added behind the end line, and the journal has to remain readable with it.
        MarkJournalLeft(path);
        QVERIFY(ReadJournal(path)->left);
    }

    // The steps of the rename under way read back in order; an outcome line closes them.
    void stepsReadBackUntilTheRenameEnds() {
        QTemporaryDir dir;
        const std::vector<JournalRename> plan{{1, "img 1.jpg", "IMG 1.jpg"}, {2, "c", "d"}};
        QString path;
        {
            RunJournal journal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2}, plan);
            path = journal.path();
            // A rename that changes only the case goes through a temporary name. The struct holds
            // source, target and temporary name in that order, but the line puts the temporary
            // name in the middle.
            journal.step({RenameStep::Kind::throughTemporary, "img 1.jpg", "IMG 1.jpg", ".t1"});
            journal.step({RenameStep::Kind::claim, "img 1.jpg", ".t1", {}});
        }
        QVERIFY(
            ReadAll(path).contains("\nvia img%201.jpg .t1 IMG%201.jpg\nclaiming img%201.jpg "
                                   ".t1\n"));
        std::optional<JournalRecord> record = ReadJournal(path);
        QVERIFY(record);
        // No outcome has been written yet, so both steps are still open, oldest first. Their order
        // shows how far the rename had got.
        QCOMPARE(record->openSteps,
                 (std::vector<RenameStep>{
                     {RenameStep::Kind::throughTemporary, "img 1.jpg", "IMG 1.jpg", ".t1"},
                     {RenameStep::Kind::claim, "img 1.jpg", ".t1", {}}}));
        {
            RunJournal again(path);
            // The outcome of the first entry closes both of its steps, so only the link step that
            // follows is open afterwards.
            again.done(0);
            again.step({RenameStep::Kind::link, "c", "d", {}});
        }
        record = ReadJournal(path);
        QVERIFY(record);
        QCOMPARE(record->openSteps,
                 (std::vector<RenameStep>{{RenameStep::Kind::link, "c", "d", {}}}));
    }

    void malformedStepsAreRefused_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("via without its temporary name") << QByteArray("via a b");
        // The temporary name has to be a plain entry of the folder too, like the source and the
        // target.
        QTest::newRow("via into another folder") << QByteArray("via a ../t b");
        QTest::newRow("link with a path") << QByteArray("linking a /etc/passwd");
        // Claiming a name for itself is meaningless, so the line is damage although both names are
        // valid.
        QTest::newRow("claim of the name itself") << QByteArray("claiming a a");
        QTest::newRow("claim with a field more") << QByteArray("claiming a b c");
        QTest::newRow("raw blank escaped wrong") << QByteArray("linking a%2 b");
    }
    void malformedStepsAreRefused() {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.journal"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Everything around the line is well formed and it stands after "start", where steps
        // belong. The refusal can therefore come only from the line itself.
        file.write(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 "
            "generation 0\nplan 1 0 a b\nstart\n" +
            line + "\nend\n");
        file.close();
        QVERIFY(!ReadJournal(path));
    }

    // The start-up looks at the head and the last lines of a journal only; what it makes of
    // them must be what the whole journal says.
    void theOutlineTellsWhatTheWholeJournalTells_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray plan = "plan 1 0 a b\nplan 2 0 c d\n";
        // Here the cut goes through a plan line. Such a run had not started, so nothing in the
        // folder had been renamed by it.
        QTest::newRow("cut inside the plan") << Head + "plan 1 0 a b\npla";
        QTest::newRow("cut after the plan") << Head + plan;
        // An unfinished "sta" must not be taken for the start line, neither by the full reading
        // nor by the outline.
        QTest::newRow("cut inside the start") << Head + plan + "sta";
        QTest::newRow("started") << Head + plan + "start\n";
        QTest::newRow("a rename made") << Head + plan + "start\ndone 1\n";
        QTest::newRow("a line cut short") << Head + plan + "start\ndone 1\ndon";
        // The fragment is followed by an empty line and a further outcome, as when a journal is
        // reopened. The fragment is then no longer the last line, yet it must still be tolerated.
        QTest::newRow("a repair went on") << Head + plan + "start\ndone 1\ndon\n\nrefused 2\n";
        QTest::newRow("ended") << Head + plan + "start\ndone 1\ndone 2\nend\n";
        QTest::newRow("left") << Head + plan + "start\nleft\n";
        // The flag comes before any plan line here, as in an undo journal on a disk already known
        // to stamp times.
        QTest::newRow("cut after a stamped header") << Head + "stamped\n";
        QTest::newRow("stamped during the run") << Head + plan + "start\ndone 1\nstamped\n";
        // These 3000 lines come to about 47 kB, which puts the header far away from the last
        // lines.
        QByteArray longPlan = Head;
        for (int i = 1; i <= 3000; ++i) longPlan += "plan " + QByteArray::number(i) + " 0 a b\n";
        QTest::newRow("a long plan cut") << longPlan;
        QTest::newRow("a long plan started") << longPlan + "start\n";
        // About 29 kB of done lines separate the start line from the end of the file. A reader of
        // the last lines sees no "start" there and has to conclude from the outcomes that the run
        // had started.
        QByteArray longRun = longPlan + "start\n";
        for (int i = 1; i <= 3000; ++i) longRun += "done " + QByteArray::number(i) + '\n';
        QTest::newRow("a long run cut") << longRun;
    }
    void theOutlineTellsWhatTheWholeJournalTells() {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.journal"));
        Append(path, text);
        const std::optional<JournalRecord> whole = ReadJournal(path);
        const std::optional<JournalRecord> outline = ReadJournal(path, JournalPart::Outline);
        // Both readings must succeed before they are compared. The fields below are the ones the
        // outline has to get right; the plan and the outcomes are not among them.
        QVERIFY(whole && outline);
        QCOMPARE(outline->started, whole->started);
        QCOMPARE(outline->ended, whole->ended);
        QCOMPARE(outline->left, whole->left);
        QCOMPARE(outline->operation, whole->operation);
        QVERIFY(outline->folder == whole->folder);
    }

    // What the question about a run cut short says, counted without reading the journal in.
    void theCountsOfAJournal() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.journal"));
        // Entry 1 is reported done twice and must count once. The replaced line is no additional
        // thumbnail, so the two thumb lines give 2.
        Append(path, Head +
                         "plan 1 0 a b\nplan 2 0 c d\nplan 3 0 e f\nstart\ndone 1\ndone 1\n"
                         "refused 2\nthumb a_sm.jpg\nreplaced a_sm.jpg 5 6\nthumb c_sm.jpg\n");
        std::optional<JournalCounts> counts = CountJournal(path);
        QVERIFY(counts);
        QCOMPARE(counts->planned, 3);
        QCOMPARE(counts->renamed, 1);
        QCOMPARE(counts->thumbnails, 2);
        QVERIFY(counts->changed);

        const QString idle = dir.filePath(QStringLiteral("y.journal"));
        // Nothing was changed: the single rename was refused, and "done 7" points beyond a plan of
        // one entry. Counting skips that line, whereas ReadJournal refuses the whole journal for
        // it.
        Append(idle, Head + "plan 1 0 a b\nstart\nrefused 1\ndone 7\nend\n");
        counts = CountJournal(idle);
        QVERIFY(counts);
        QCOMPARE(counts->renamed, 0);
        QVERIFY(!counts->changed);
    }

    // A run's journal outlives any number of later runs while the run goes on, and after it
    // was cut short, until the next start has asked about it.
    void aJournalInUseIsNotPruned() {
        QTemporaryDir dir;
        QString cutShort;
        {
            // Destroyed without an end, so this is the run that was cut short. It is made first
            // and is thus the oldest, the one that plain pruning by age would remove before all
            // others.
            RunJournal killed(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2}, {{1, "a", "b"}});
            cutShort = killed.fileName();
        }
        // Remains open until the test returns, which makes it the run still going on.
        RunJournal longRun(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2}, {{1, "a", "b"}});
        // Each of these is ended at once and may be pruned, so only the newest KeptJournals of
        // them remain.
        for (int i = 0; i < RunJournal::KeptJournals + 3; ++i)
            RunJournal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2}, {}).end();
        QVERIFY(QFile::exists(longRun.path()));
        const std::vector<JournalRecord> kept = ReadJournals(dir.path());
        // The two unfinished journals come on top of the limit instead of using up places in it.
        QCOMPARE(int(kept.size()), RunJournal::KeptJournals + 2);
        QCOMPARE(kept[0].fileName, cutShort);
        QCOMPARE(kept[1].fileName, longRun.fileName());

        // Once marked as left, the journal has lost its protection, and making one more run is
        // enough to remove it.
        MarkJournalLeft(dir.filePath(cutShort));
        RunJournal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2}, {}).end();
        QVERIFY(!QFile::exists(dir.filePath(cutShort)));
    }

    // A journal another run holds is waited for a bounded time, then the reason is told.
    void aJournalHeldElsewhereIsWaitedForABoundedTime() {
        QTemporaryDir dir;
        QString path;
        {
            RunJournal journal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2},
                               {{1, "a", "b"}});
            path = journal.path();
        }
        // The journal above is closed by now. It has to be, because HeldJournal waits without
        // limit for its lock and would wait for this very test.
        const QByteArray before = ReadAll(path);
        const HeldJournal held(path);
        // The watchdog guards the suite against a wait without end; it times nothing.
        const child::Outcome outcome = child::Run(
            [&] {
                // The exit codes tell the outcomes apart: 0 for a refusal that says the journal is
                // busy, 1 if it was opened in spite of the lock, 2 for a refusal with another
                // reason.
                try {
                    RunJournal again(path);
                } catch (const FileError& error) {
                    return error.message().contains(QStringLiteral("занят")) ? 0 : 2;
                }
                return 1;
            },
            30);
        // Checked before the code, which says nothing about a child that was ended by a signal.
        QVERIFY2(outcome.exited, qPrintable(QStringLiteral("signal %1").arg(outcome.signal)));
        QCOMPARE(outcome.code, 0);
        // The waiting side must not have added anything, not even the empty line that reopening
        // may write.
        QCOMPARE(ReadAll(path), before);
    }

    // A journal folder that is a link: nothing is written through it, and it is said why.
    void aLinkedJournalFolderIsRefused() {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        const QString link = dir.filePath(QStringLiteral("journals"));
        QVERIFY(QDir().mkpath(elsewhere));
        QString made;
        {
            // A real journal in the target folder, so that reopening through the link is refused
            // because of the link and not because the file is missing.
            RunJournal journal(elsewhere, QStringLiteral("rename"), {"/f/", 1, 2}, {{1, "a", "b"}});
            made = journal.fileName();
        }
        QVERIFY(QFile::link(elsewhere, link));
        const QStringList before = QDir(elsewhere).entryList(QDir::Files);
        try {
            RunJournal journal(link, QStringLiteral("rename"), {"/f/", 1, 2}, {});
            QFAIL("a journal was written through the link");
        } catch (const FileError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("символическая ссылка")),
                     qPrintable(error.message()));
        }
        // Reopening an existing journal takes another constructor than making a new one, so the
        // link has to be refused there as well.
        QVERIFY_THROWS_EXCEPTION(FileError, RunJournal(link + '/' + made));
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files), before);
        QVERIFY(ReadJournals(link).empty());
        QVERIFY(JournalFolderProblem(link).contains(QStringLiteral("символическая ссылка")));
        QVERIFY(JournalFolderProblem(elsewhere).isEmpty());
        // A folder that does not exist yet is no problem to report, unlike one that is a link.
        QVERIFY(JournalFolderProblem(dir.filePath(QStringLiteral("none yet"))).isEmpty());
    }

    // A journal folder the program may write but not list hides its journals: that is said,
    // not taken for a folder without any.
    void anUnlistableJournalFolderIsTold() {
        QTemporaryDir dir;
        // Others may pass through the temporary folder but not list it. Without that, the child
        // below could not reach the journals folder after giving up its rights.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ExeOther | QFileDevice::ExeGroup));
        const QString journals = dir.filePath(QStringLiteral("journals"));
        QVERIFY(QDir().mkpath(journals));
        // Puts a journal into the folder, so that there is something to be hidden.
        RunJournal(journals, QStringLiteral("rename"), {"/f/", 1, 2}, {}).end();
        // Write and search, no reading; the superuser is checked as anyone else would be.
        QCOMPARE(::chmod(NativePath(journals).constData(), 0333), 0);
        const child::Outcome outcome = child::Run([&] {
            // The superuser can list a folder whatever its mode says, so the child becomes an
            // ordinary user first. The group goes first, because after setuid the right to change
            // it is gone. Doing this in a child leaves the rights of the suite alone.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
            // The list alone looks just like that of an empty folder, which is why the reason has
            // to come from JournalFolderProblem.
            if (!ReadJournals(journals).empty()) return 4;
            return JournalFolderProblem(journals).contains(QStringLiteral("не удаётся прочитать"))
                       ? 0
                       : 2;
        });
        ::chmod(NativePath(journals).constData(), 0700);
        // The mode was put back before this check, since a failing QCOMPARE returns at once and
        // QTemporaryDir has to list the folder in order to remove it.
        QCOMPARE(outcome.code, 0);
    }

    // A line longer than any journal writes is damage, and is not read in to find its end.
    void anEndlessLineIsNoJournal() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.journal"));
        // The middle line is 8 MiB long. The header and the end are valid, so only its length is
        // wrong.
        Append(path, Head + "plan 1 0 a b\nstart\n" + QByteArray(8 << 20, 'x') + "\nend\n");
        // Runs in a child so that the peak is that of these two readings and not of the whole
        // suite.
        const child::Outcome outcome =
            child::Run([&] { return !ReadJournal(path) && !CountJournal(path) ? 0 : 1; });
        QCOMPARE(outcome.code, 0);
        // The bound is 6 MiB, less than the 8 MiB line, so a reader that takes the line in whole
        // exceeds it. Where peaks cannot be measured, only the refusal is checked.
        if (child::PeaksMeasured)
            QVERIFY2(outcome.peakKiB < 6 * 1024, qPrintable(QString::number(outcome.peakKiB)));
    }

    void garbageIsNoJournal_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("other file") << QByteArray("hello\n");
        QTest::newRow("newer version") << QByteArray("tolvek_jpg journal 2\noperation order\n");
        // An unknown line in the middle is damage. Only a line cut short by a kill is tolerated,
        // and this one has its newline and is followed by further lines.
        QTest::newRow("bad line inside") << QByteArray(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 generation 0\n"
            "plan 1 0 a b\nbogus\nstart\nend\n");
        // The plan has one entry, so "done 2" refers to nothing.
        QTest::newRow("done beyond the plan") << QByteArray(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 generation 0\n"
            "plan 1 0 a b\nstart\ndone 2\nend\n");
        QTest::newRow("no folder") << QByteArray("tolvek_jpg journal 1\noperation order\nstart\n");
        // Every name a journal gives is one entry of the run's folder, never a way out of it.
        QTest::newRow("a planned name with a separator") << QByteArray(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 generation 0\n"
            "plan 1 0 ../x b\nstart\nend\n");
        // The rule holds for names that come after the start too, and ".." is refused although it
        // has no separator.
        QTest::newRow("an unplanned rename to the parent") << QByteArray(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 generation 0\n"
            "plan 1 0 a b\nstart\nextra 1 0 c ..\nend\n");
        // The journal named by an undo is held to the same rule as the pictures: one plain name,
        // no path.
        QTest::newRow("an undo of a journal elsewhere") << QByteArray(
            "tolvek_jpg journal 1\noperation undo\nfolder /f/ device 1 inode 2 generation 0\n"
            "undoes ../x.journal\nplan 1 0 a b\nstart\nend\n");
        // Well formed all through, but larger than any run writes: never read in.
        QByteArray huge =
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 "
            "generation 0\nplan 1 0 a b\nstart\n";
        // Empty lines are allowed in a journal, so they serve as filling. They bring the text to
        // MaxJournalBytes + 1, and the end line is added on top; only the size speaks against it.
        huge += QByteArray(MaxJournalBytes - huge.size() + 1, '\n');
        QTest::newRow("larger than any run") << huge + "end\n";
    }
    void garbageIsNoJournal() {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.journal"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QVERIFY(!ReadJournal(path));
        // A damaged journal is left out of the folder's list as well, instead of appearing as an
        // empty record.
        QVERIFY(ReadJournals(dir.path()).empty());
    }

    void theFolderKeepsTheNewestJournals() {
        QTemporaryDir dir;
        QStringList made;
        // Each journal is ended before the next is made, so none is protected and the five oldest
        // have to go.
        for (int i = 0; i < RunJournal::KeptJournals + 5; ++i) {
            RunJournal journal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2}, {});
            journal.end();
            made << journal.fileName();
        }
        const std::vector<JournalRecord> kept = ReadJournals(dir.path());
        QCOMPARE(int(kept.size()), RunJournal::KeptJournals);
        // Indexes 0 to 4 were pruned, so made[5] is the oldest left. The list runs from oldest to
        // newest.
        QCOMPARE(kept.front().fileName, made[5]);
        QCOMPARE(kept.back().fileName, made.back());
    }

    void journalsLiveInTheStateFolder() {
        // qgetenv returns a null array for an unset variable and a merely empty one for a variable
        // set to nothing; the last line of the test relies on the difference.
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/somewhere/state");
        QCOMPARE(DefaultJournalFolder(), QStringLiteral("/somewhere/state/tolvek_jpg/"));
        // A relative path would depend on the current folder, so it is ignored and the place under
        // the home folder is used, as when the variable is not set.
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(DefaultJournalFolder(), QDir::homePath() + "/.local/state/tolvek_jpg/");
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(DefaultJournalFolder(), QDir::homePath() + "/.local/state/tolvek_jpg/");
        if (!saved.isNull()) qputenv("XDG_STATE_HOME", saved);
    }

    // A disk that fills up under a run: the run stops with what that means for the folder
    // and what the next start offers, not the system's bare words.
    void aJournalThatCannotGoOnSaysTheFolderIsPartlyDone() {
        QTemporaryDir dir;
        // The file size limit and the ignored signal apply to a whole process, so they are set in
        // a child and end with it.
        const child::Outcome outcome = child::Run([&] {
            RunJournal journal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2},
                               {{1, "a", "b", 0}, {2, "c", "d", 0}});
            ::signal(SIGXFSZ, SIG_IGN);
            // SIGXFSZ would kill the process when it goes past the limit. With the signal ignored
            // the write fails with an error instead, much as on a full disk.
            const rlim_t size = rlim_t(QFileInfo(journal.path()).size());
            // Leaves room for 8 more bytes. "done 1" with its newline takes 7 and fits, the second
            // outcome does not, so the journal fails after a rename has been recorded.
            const rlimit limit{size + 8, size + 8};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                journal.done(0);
                journal.done(1);
                journal.end();
            } catch (const FileError& error) {
                const QString text = error.message();
                // The message has to name three things: that the folder is partly done, that the
                // next start will ask, and that the choice is to finish or to undo.
                return text.contains(QStringLiteral("частично")) &&
                               text.contains(QStringLiteral("следующем запуске")) &&
                               text.contains(QStringLiteral("завершить операцию или отменить"))
                           ? 0
                           : 2;
            }
            return 1;
        });
        QCOMPARE(outcome.code, 0);
    }

    void aJournalThatCannotBeMadeRaises() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("plain"));
        // A plain file stands where a parent folder is needed, so making the journal folder fails
        // even for the superuser.
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY_THROWS_EXCEPTION(
            FileError, RunJournal(file + "/sub", QStringLiteral("rename"), {"/f/", 1, 2}, {}));
    }
};

QTEST_GUILESS_MAIN(RunJournalTest)
#include "test_run_journal.moc"
