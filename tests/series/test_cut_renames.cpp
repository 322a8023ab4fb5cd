// SPDX-License-Identifier: GPL-3.0-or-later
// Renames that leave a file, for a moment, between two names (a temporary name on a disk that
// ignores case, both names of a link, a placeholder that claims the new name), cut short at
// every call they make to the folder, just before it and just after it. Then the start-up
// repair runs with each answer, itself cut short at every call of its own and carried on
// by the next start. Every trial must end as the whole run or as the untouched folder, with
// every byte of every picture and nothing left under a name of the program's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <map>

#include "platform/fixture.h"
#include "platform/folder_calls.h"
#include "platform/folder_index.h"
#include "series/run_repair.h"
#include "series/series_fixture.h"

namespace {

// A disk as the test's row describes it, on a folder of the test's own disk: without the
// no-replace rename, without links, or ignoring letter case as the kernel's FAT does (a
// plain rename onto the source's own name in other letters succeeds and changes nothing).
// The process ends at call `cutAt` (counted from 1), before or after making it.
struct CuttingDisk : FolderCalls {
    bool flag = true, links = true, ignoresCase = false;
    bool stamps = false;  // a renamed file takes the time of the rename, as FAT through FUSE
    int cutAt = 0;
    bool cutAfter = false;
    int calls = 0;

    template <typename Call>
    int call(Call&& make) {
        ++calls;
        if (calls == cutAt && !cutAfter) ::_exit(0);
        const int result = make();
        if (calls == cutAt) ::_exit(0);
        return result;
    }
    static QString spelling(int fd, const char* name) {
        return fixture::SpellingIgnoringCase(fd, name);
    }
    bool taken(int fd, const char* name) const {
        return ignoresCase && !spelling(fd, name).isEmpty();
    }
    int stamped(int result, int fd, const char* to) const {
        // An hour on, so that the time surely differs from the one the file was made with.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 3600, 0}};
        if (result == 0 && stamps) ::utimensat(fd, to, times, AT_SYMLINK_NOFOLLOW);
        return result;
    }
    int renameNoReplace(int fd, const char* from, const char* to) override {
        return call([&] {
            if (!flag) return EINVAL;
            if (taken(fd, to)) return EEXIST;
            return stamped(FolderCalls::renameNoReplace(fd, from, to), fd, to);
        });
    }
    int rename(int fd, const char* from, const char* to) override {
        return call([&] {
            if (ignoresCase &&
                QString::fromUtf8(from).compare(QString::fromUtf8(to), Qt::CaseInsensitive) == 0)
                return 0;
            return stamped(FolderCalls::rename(fd, from, to), fd, to);
        });
    }
    int link(int fd, const char* from, const char* to) override {
        return call([&] {
            if (!links) return EPERM;
            if (taken(fd, to)) return EEXIST;
            return FolderCalls::link(fd, from, to);
        });
    }
    int unlink(int fd, const char* name) override {
        return call([&] { return FolderCalls::unlink(fd, name); });
    }
    int createEmpty(int fd, const char* name) override {
        return call([&] { return taken(fd, name) ? EEXIST : FolderCalls::createEmpty(fd, name); });
    }
    int stat(int fd, const char* name, struct stat& st) override {
        return call([&] {
            const int error = FolderCalls::stat(fd, name, st);
            if (error != ENOENT || !ignoresCase) return error;
            const QString found = spelling(fd, name);
            return found.isEmpty() ? error : FolderCalls::stat(fd, found.toUtf8().constData(), st);
        });
    }
};

using Contents = std::map<QString, QByteArray>;

// Every entry of the folder, hidden ones too, with its bytes.
Contents Read(const QString& folder) {
    Contents contents;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(folder + name);
        contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<?>");
    }
    return contents;
}

void Lay(const QString& folder, const QString& prefix) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Larger than a cluster of any card.
    QFile file(folder + prefix + QStringLiteral("001.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(9000, 'p') + "end");
}

// Forks; the child runs `work` with the disk in the kernel's place and ends. Whether it was
// cut short before the end of `work`.
template <typename Work>
bool InChild(CuttingDisk disk, Work&& work) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        const ScopedFolderCalls calls(disk);
        try {
            work();
        } catch (...) {
        }
        ::_exit(7);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return !WIFEXITED(status) || WEXITSTATUS(status) != 7;
}

struct Run {
    QString folder, journals;
    RunInputs inputs;

    void operate() const {
        ProgramState state;
        state.dialogFilter = QStringLiteral("*.*");
        FileList list;
        ScriptedDesktop desktop;
        RecordingView view;
        SeriesEngine engine(state, list, desktop);
        engine.setJournalFolder(journals);
        list.setFolder(folder);
        engine.run(opRename, inputs, view);
    }
};

enum class Answer { finish, takeBack, leave };

// The start-up repair with one answer (an undo that was itself cut short is carried on, as
// the question for it offers).
void Repair(const QString& journals, Answer answer) {
    for (const JournalRecord& record : UnfinishedRuns(journals)) {
        if (answer == Answer::leave)
            LeaveRun(journals, record);
        else if (answer == Answer::finish || record.operation == QLatin1String("undo"))
            FinishRun(journals, record);
        else
            UndoUnfinishedRun(journals, record);
    }
}

}  // namespace

class TestCutRenames : public QObject {
    Q_OBJECT

  private slots:
    void everyCutEndsWholeOrUntouched_data();
    void everyCutEndsWholeOrUntouched();
};

void TestCutRenames::everyCutEndsWholeOrUntouched_data() {
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("links");
    QTest::addColumn<bool>("ignoresCase");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("stamps");
    QTest::newRow("new spelling, kernel's FAT") << true << false << true << "img_"
                                                << "IMG_" << false;
    QTest::newRow("new spelling, FAT through FUSE") << false << false << true << "img_"
                                                    << "IMG_" << false;
    QTest::newRow("link, then unlink (NTFS, sshfs)") << false << true << false << "A_"
                                                     << "B_" << false;
    QTest::newRow("claim, then rename (exFAT)") << false << false << false << "A_"
                                                << "B_" << false;
    // Files known by their content, and the times of renamed ones telling nothing.
    QTest::newRow("new spelling, FAT through FUSE stamping renamed files")
        << false << false << true << "img_"
        << "IMG_" << true;
    QTest::newRow("claim, then rename, FAT through FUSE stamping renamed files")
        << false << false << true << "A_"
        << "B_" << true;
}

void TestCutRenames::everyCutEndsWholeOrUntouched() {
    QFETCH(bool, flag);
    QFETCH(bool, links);
    QFETCH(bool, ignoresCase);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, stamps);
    KeyAllDisksBySize(stamps);
    const auto restore = qScopeGuard([] { KeyAllDisksBySize(false); });
    // On a memory disk where there is one: the thousands of syncs of the journals then cost
    // nothing on a busy machine.
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir root(QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                           ? shm + QStringLiteral("/test_cut_renames-XXXXXX")
                           : QDir::tempPath() + QStringLiteral("/test_cut_renames-XXXXXX"));
    QVERIFY(root.isValid());
    TestTrash trash;
    const QString folder = root.path() + "/photos/";
    CuttingDisk disk;  // the disk as the row has it: each trial takes a copy of its own
    disk.flag = flag;
    disk.links = links;
    disk.ignoresCase = ignoresCase;
    disk.stamps = stamps;
    RunInputs inputs;
    inputs.folder = folder;
    inputs.prefix = from;
    inputs.newPrefix = to;
    const Run run{folder, root.path() + "/journals/", inputs};

    Lay(folder, from);
    const Contents untouched = Read(folder);
    InChild(disk, [&] { run.operate(); });
    const Contents whole = Read(folder);
    QVERIFY(whole != untouched);
    QCOMPARE(whole.size(), untouched.size());

    int trials = 0;
    for (int cut = 1;; ++cut) {
        bool cutShort = false;
        for (const bool after : {false, true})
            for (const Answer answer : {Answer::finish, Answer::takeBack, Answer::leave})
                for (int repairCut = 1;; ++repairCut) {
                    QDir(run.journals).removeRecursively();
                    Lay(folder, from);
                    CuttingDisk cutting = disk;
                    cutting.cutAt = cut;
                    cutting.cutAfter = after;
                    cutShort = InChild(cutting, [&] { run.operate(); }) || cutShort;
                    const bool asked = !UnfinishedRuns(run.journals).empty();
                    const Contents left = Read(folder);
                    // The repair cut short just before or after one of its calls, then the
                    // next start's repair.
                    CuttingDisk repairing = disk;
                    repairing.cutAt = (repairCut + 1) / 2;
                    repairing.cutAfter = repairCut % 2 == 0;
                    const bool repairCutShort =
                        InChild(repairing, [&] { Repair(run.journals, answer); });
                    {
                        CuttingDisk nextStart = disk;
                        const ScopedFolderCalls calls(nextStart);
                        Repair(run.journals, answer);
                    }
                    ++trials;
                    const QString where = QStringLiteral("cut %1 call %2, %3 cut %4 call %5")
                                              .arg(after ? "after" : "before")
                                              .arg(cut)
                                              .arg(answer == Answer::finish     ? "finishing"
                                                   : answer == Answer::takeBack ? "taking back"
                                                                                : "leaving")
                                              .arg(repairing.cutAfter ? "after" : "before")
                                              .arg(repairing.cutAt);
                    const Contents now = Read(folder);
                    // Left as it is, the one picture is under one of its two names.
                    if (asked && answer == Answer::leave)
                        QVERIFY2(now == whole || now == untouched, qPrintable(where));
                    else if (asked)
                        QVERIFY2(now == (answer == Answer::finish ? whole : untouched),
                                 qPrintable(where));
                    else
                        QVERIFY2(now == left && (now == whole || now == untouched),
                                 qPrintable(where));
                    QVERIFY2(UnfinishedRuns(run.journals).empty(),
                             qPrintable(where + ": the question would come again"));
                    if (!repairCutShort) break;
                }
        if (!cutShort) break;
    }
    qInfo("%d trials", trials);
}

QTEST_GUILESS_MAIN(TestCutRenames)
#include "test_cut_renames.moc"
