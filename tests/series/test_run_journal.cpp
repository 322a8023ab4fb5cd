// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/resource.h>

#include <QtTest>

#include "child_process.h"
#include "platform/errors.h"
#include "series/run_journal.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}

}  // namespace

class RunJournalTest : public QObject {
    Q_OBJECT

  private slots:
    void escapedNamesComeBackToTheirBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("plain") << QByteArray("IMG_001.jpg") << QByteArray("IMG_001.jpg");
        QTest::newRow("blank and percent") << QByteArray("a b%c") << QByteArray("a%20b%25c");
        QTest::newRow("cyrillic") << QByteArray("\xd0\xaf.jpg") << QByteArray("%D0%AF.jpg");
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe\x80.jpg") << QByteArray("%FF%FE%80.jpg");
        QTest::newRow("control and newline")
            << QByteArray("a\nb\tc\x7f") << QByteArray("a%0Ab%09c%7F");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void escapedNamesComeBackToTheirBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, escaped);
        QCOMPARE(EscapeBytes(bytes), escaped);
        QCOMPARE(UnescapeBytes(escaped), std::optional<QByteArray>(bytes));
    }

    void malformedEscapesAreRefused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("lone percent") << QByteArray("a%");
        QTest::newRow("one digit") << QByteArray("a%4");
        QTest::newRow("not hex") << QByteArray("a%GG");
        QTest::newRow("raw blank") << QByteArray("a b");
        QTest::newRow("raw high byte") << QByteArray("a\xd0\xaf");
    }
    void malformedEscapesAreRefused() {
        QFETCH(QByteArray, text);
        QVERIFY(!UnescapeBytes(text));
    }

    void aJournalReadsBackAsWritten() {
        QTemporaryDir dir;
        const FolderId folder{QStringLiteral("/photos/трип 1/"), 2049, 77, 5};
        const std::vector<JournalRename> plan{{11, "IMG_001.jpg", "A_001.jpg", 1766382000123456789},
                                              {12, "IMG_001.JPG.xmp", "A_001.JPG.xmp"},
                                              {13, "x y.jpg", "A_002.jpg"}};
        QString path;
        {
            RunJournal journal(dir.path(), QStringLiteral("thumbs"), folder, plan,
                               {{QStringLiteral("Ed_label"), QStringLiteral("_sm")}});
            path = journal.path();
            journal.done(0);
            journal.refused(1);
            journal.extra({14, "z.jpg", "A_003.jpg"});
            journal.thumbnailComing(QStringLiteral("A_001_sm.jpg"));
            journal.thumbnail(QStringLiteral("A_001_sm.jpg"), false);
            journal.thumbnail(QStringLiteral("A_002_sm.jpg"), true);
            journal.end();
        }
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
        QCOMPARE(record->made, (std::vector<JournalRename>{plan[0], {14, "z.jpg", "A_003.jpg"}}));
        QCOMPARE(record->firstUntried(), 2);
        QCOMPARE(record->coming, QStringList{"A_001_sm.jpg"});
        QCOMPARE(record->thumbnails, QStringList{"A_001_sm.jpg"});
        QCOMPARE(record->replacedThumbnails, QStringList{"A_002_sm.jpg"});
        QVERIFY(record->ended);
        QVERIFY(!record->unfinished());
    }

    // A kill leaves a journal without its end, perhaps with its last line cut short; a
    // repair reopens it and goes on after an empty line.
    void aRunCutShortReadsAsUnfinished() {
        QTemporaryDir dir;
        const std::vector<JournalRename> plan{{1, "a", "b"}, {2, "c", "d"}, {3, "e", "f"}};
        QString path;
        {
            RunJournal journal(dir.path(), QStringLiteral("order"), {"/f/", 1, 2}, plan);
            path = journal.path();
            journal.done(0);
        }
        Append(path, "don");
        std::optional<JournalRecord> record = ReadJournal(path);
        QVERIFY(record);
        QVERIFY(record->unfinished());
        QCOMPARE(record->firstUntried(), 1);
        {
            RunJournal again(path);
            again.done(1);
            again.end();
        }
        record = ReadJournal(path);
        QVERIFY(record);
        QCOMPARE(record->firstUntried(), 2);
        QVERIFY(record->ended);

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
            journal.step({RenameStep::Kind::throughTemporary, "img 1.jpg", "IMG 1.jpg", ".t1"});
            journal.step({RenameStep::Kind::claim, "img 1.jpg", ".t1", {}});
        }
        QVERIFY(
            ReadAll(path).contains("\nvia img%201.jpg .t1 IMG%201.jpg\nclaiming img%201.jpg "
                                   ".t1\n"));
        std::optional<JournalRecord> record = ReadJournal(path);
        QVERIFY(record);
        QCOMPARE(record->openSteps,
                 (std::vector<RenameStep>{
                     {RenameStep::Kind::throughTemporary, "img 1.jpg", "IMG 1.jpg", ".t1"},
                     {RenameStep::Kind::claim, "img 1.jpg", ".t1", {}}}));
        {
            RunJournal again(path);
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
        QTest::newRow("via into another folder") << QByteArray("via a ../t b");
        QTest::newRow("link with a path") << QByteArray("linking a /etc/passwd");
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
        file.write(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 "
            "generation 0\nplan 1 0 a b\nstart\n" +
            line + "\nend\n");
        file.close();
        QVERIFY(!ReadJournal(path));
    }

    void garbageIsNoJournal_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("other file") << QByteArray("hello\n");
        QTest::newRow("newer version") << QByteArray("tolvek_jpg journal 2\noperation order\n");
        QTest::newRow("bad line inside") << QByteArray(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 generation 0\n"
            "plan 1 0 a b\nbogus\nstart\nend\n");
        QTest::newRow("done beyond the plan") << QByteArray(
            "tolvek_jpg journal 1\noperation order\nfolder /f/ device 1 inode 2 generation 0\n"
            "plan 1 0 a b\nstart\ndone 2\nend\n");
        QTest::newRow("no folder") << QByteArray("tolvek_jpg journal 1\noperation order\nstart\n");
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
        QVERIFY(ReadJournals(dir.path()).empty());
    }

    void theFolderKeepsTheNewestJournals() {
        QTemporaryDir dir;
        QStringList made;
        for (int i = 0; i < RunJournal::KeptJournals + 5; ++i) {
            RunJournal journal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2}, {});
            journal.end();
            made << journal.fileName();
        }
        const std::vector<JournalRecord> kept = ReadJournals(dir.path());
        QCOMPARE(int(kept.size()), RunJournal::KeptJournals);
        QCOMPARE(kept.front().fileName, made[5]);
        QCOMPARE(kept.back().fileName, made.back());
    }

    void journalsLiveInTheStateFolder() {
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/somewhere/state");
        QCOMPARE(DefaultJournalFolder(), QStringLiteral("/somewhere/state/tolvek_jpg/"));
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
        const child::Outcome outcome = child::Run([&] {
            RunJournal journal(dir.path(), QStringLiteral("rename"), {"/f/", 1, 2},
                               {{1, "a", "b", 0}, {2, "c", "d", 0}});
            ::signal(SIGXFSZ, SIG_IGN);
            const rlim_t size = rlim_t(QFileInfo(journal.path()).size());
            const rlimit limit{size + 8, size + 8};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                journal.done(0);
                journal.done(1);
                journal.end();
            } catch (const FileError& error) {
                const QString text = error.message();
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
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY_THROWS_EXCEPTION(
            FileError, RunJournal(file + "/sub", QStringLiteral("rename"), {"/f/", 1, 2}, {}));
    }
};

QTEST_GUILESS_MAIN(RunJournalTest)
#include "test_run_journal.moc"
