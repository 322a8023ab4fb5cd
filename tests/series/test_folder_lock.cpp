// SPDX-License-Identifier: GPL-3.0-or-later
// Two copies of the program on one folder: while one runs, the other waits a little for it,
// then says the folder is busy and changes nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>

#include "platform/folder_lock.h"
#include "safety_fixture.h"
#include "series/run_repair.h"
#include "series_fixture.h"

namespace {

// Another process that holds the folder's lock for `holdMs`; started once it holds it.
class OtherInstance {
  public:
    // The pipe makes the start an ordered one: the child writes its byte only after its lock
    // object is built, and the parent's read waits for that byte. Without it the run under test
    // could reach the folder before the child does.
    OtherInstance(const QString& folder, int holdMs) {
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        // Fork copies unwritten stdio buffers into the child; emptying them first leaves no test
        // output that could be printed twice.
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            // Never destroyed in the normal way: the child leaves through _exit, which runs no
            // destructors, so the folder is let go when the process ends.
            const FolderLock lock(folder, 0);
            (void)!::write(ready[1], "x", 1);
            ::usleep(useconds_t(holdMs) * 1000);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent's own write end is closed by now, so a child that dies early gives a read of
        // 0 and a failed comparison, not an endless wait.
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
    }
    // Kills a child that is still sleeping, so the long hold does not have to be sat out, then
    // reaps it.
    ~OtherInstance() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

}  // namespace

class FolderLockTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

  private slots:
    void initTestCase() { qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8()); }

    // Held longer than a run waits: busy, nothing changed, not one refusal per file.
    void aSecondRunWaitsOrSaysTheFolderIsBusy_data() {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("busy");
        QTest::newRow("let go while the run waits") << 300 << false;
        // The extra 2000 ms keep the child holding the folder until the run has given up, even if
        // the run starts a little late.
        QTest::newRow("held past the wait") << FolderLock::DefaultWaitMs + 2000 << true;
    }
    void aSecondRunWaitsOrSaysTheFolderIsBusy() {
        QFETCH(int, holdMs);
        QFETCH(bool, busy);
        QTemporaryDir root;
        const QString folder = root.path() + "/photos/";
        QVERIFY(QDir().mkpath(folder));
        AddFiles(folder, {"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"});
        const auto before = Snapshot(folder);

        EngineOn on(folder, root.path() + "/state/");
        SeriesEngine& engine = on.engine;
        ScriptedDesktop& desktop = on.desktop;
        RecordingView& view = on.view;
        // Started last, so that building the engine and the files uses up none of the hold time.
        const OtherInstance other(folder, holdMs);
        QString error;
        try {
            engine.run(opRename, InputsFor(opRename, folder), view);
        } catch (const AppError& e) {
            error = e.message();
        }
        // Refusals of single files would be collected here; the list stays empty in both rows.
        QCOMPARE(desktop.shellMessages, QStringList());
        if (busy) {
            QVERIFY2(error.contains(QStringLiteral("занята")), qPrintable(error));
            QCOMPARE(Snapshot(folder), before);
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(Snapshot(folder).keys(),
                     (QStringList{"Trip_001.jpg", "Trip_002.jpg", "Trip_003.jpg"}));
        }
    }

    // Undo is a run on the folder too.
    void anUndoWhileAnotherRunHoldsTheFolderIsRefused() {
        QTemporaryDir root;
        const QString folder = root.path() + "/photos/";
        const QString journals = root.path() + "/state/";
        QVERIFY(QDir().mkpath(folder));
        AddFiles(folder, {"IMG_001.jpg", "IMG_002.jpg"});
        EngineOn on(folder, journals);
        SeriesEngine& engine = on.engine;
        RecordingView& view = on.view;
        // This run ends before the other process takes the folder, so there is a finished run to
        // undo.
        engine.run(opRename, InputsFor(opRename, folder), view);
        const auto renamed = Snapshot(folder);
        const std::optional<JournalRecord> last = NextToUndo(journals, folder);
        QVERIFY(last);
        const OtherInstance other(folder, FolderLock::DefaultWaitMs + 2000);
        // A busy folder comes back in the outcome here, while engine.run reports it by throwing
        // AppError.
        const RepairOutcome outcome = UndoRun(journals, *last);
        QVERIFY(outcome.refused);
        QVERIFY(outcome.messages.join(' ').contains(QStringLiteral("занята")));
        QCOMPARE(Snapshot(folder), renamed);
    }
};

QTEST_GUILESS_MAIN(FolderLockTest)
#include "test_folder_lock.moc"
