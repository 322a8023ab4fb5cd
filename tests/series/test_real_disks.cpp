// SPDX-License-Identifier: GPL-3.0-or-later
// The operations on the disks photographers bring: exFAT and FAT through FUSE, NTFS, ext4 and a
// FUSE pass-through, each on a small image mounted for the test. The same sequence of runs
// (renames, reserve, order, make-thumbnails with companions, undo, both deletions into the
// disk's trash, a killed run and its repair) must leave each disk's folder exactly as it leaves
// a folder of the test's own disk. Skipped where the machine cannot mount them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <thread>

#include "child_process.h"
#include "imaging/jpeg_codec.h"
#include "mounted_disk.h"
#include "platform/bitmap.h"
#include "platform/folder_calls.h"
#include "platform/folder_changes.h"
#include "series/run_plan.h"
#include "series/run_repair.h"
#include "series/series_fixture.h"

namespace {

// Whether a file system is mounted at `point` (a path without links), as this process's mount
// table says; read without a call on the mount itself, which may be wedged.
bool MountedAt(const QString& point) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray wanted = QFile::encodeName(point);
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4] == wanted) return true;
    }
    return false;
}

// Whether process `pid` is still there and has not ended (a zombie has).
bool Alive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name >= 0 && line.size() > name + 2 && line[name + 2] != 'Z';
}

// Waits up to `seconds` for `done()`; whether it came.
template <typename Done>
bool Within(int seconds, const Done& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > qint64(seconds) * 1000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The visible files of a folder by name, with their bytes.
std::map<QString, QByteArray> Contents(const QString& folder) {
    std::map<QString, QByteArray> contents;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(folder + name);
        contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<?>");
    }
    return contents;
}

QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct Place {
    QString folder;    // the photos, ending in "/"
    QString journals;  // the runs' journals
};

// A disk of one kind mounted in a fresh folder of the test's own disk, which also keeps the
// journals of the runs on it.
struct OnDisk {
    explicit OnDisk(const QString& kind, int seconds = 0)
        : disk(kind, work.path(), seconds),
          place{disk.top() + "/photos/", work.path() + "/journals/"} {}
    QString whyNot() const { return "cannot mount " + disk.kind() + ": " + disk.why(); }
    QTemporaryDir work;
    Disk disk;
    Place place;
};

// Declares `name`, the disk OnDisk(...) makes, or skips the test where the machine cannot
// mount that kind.
#define MOUNT_OR_SKIP(name, ...) \
    OnDisk name(__VA_ARGS__);    \
    if (!name.disk.mounted()) QSKIP(qPrintable(name.whyNot()))

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
             qPrintable(path));
}

void Lay(const QString& folder, int pictures, const QString& prefix) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray picture = PictureBytes(40, 30);
    // One picture too small for a thumbnail: the plan must tell it from the others.
    const QByteArray small = PictureBytes(8, 6);
    // Each picture larger than a cluster of every disk here (16 KiB on FAT), and its own bytes
    // to the end: the decoder stops at the picture's end marker.
    QByteArray tail(20 << 10, 0);
    for (qsizetype k = 0; k < tail.size(); ++k) tail[k] = char(k * 7 + k / 251);
    for (int i = 0; i < pictures; ++i) {
        const QString base = prefix + QStringLiteral("%1").arg(1 + 2 * i, 3, 10, QChar(u'0'));
        Write(folder + base + ".jpg", (i == 2 ? small : picture) + tail + base.toUtf8());
        Write(folder + base + ".xmp", "<xmp " + base.toUtf8() + "/>");
    }
    Write(folder + "Zz_note.txt", "note");
}

// One run as the window starts it; its messages are kept.
QStringList Operate(const Place& place, int index, RunInputs in, bool deleteStep = false) {
    in.folder = place.folder;
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    FileList list;
    ScriptedDesktop desktop;
    desktop.confirmAnswers = {true};
    RecordingView view;
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(place.journals);
    list.setFolder(place.folder);
    try {
        engine.run(index, in, view);
        if (deleteStep) engine.deleteListed(index, in, view);
    } catch (const AppError& error) {
        desktop.errors.append(error.message());
    }
    return desktop.shellMessages + desktop.errors;
}

RunInputs Inputs(const QString& prefix) {
    RunInputs in;
    in.prefix = prefix;
    return in;
}

RunInputs Thumbs(const QString& prefix) {
    RunInputs in = Inputs(prefix);
    in.thumbnails.widthLimit = QStringLiteral("16");
    return in;
}

// The thumbnails a make-thumbnails run would write, as the window shows them beforehand.
QStringList PlannedThumbnails(const Place& place, RunInputs in) {
    in.folder = place.folder;
    ProgramState state;
    FileList list;
    ScriptedDesktop desktop;
    SeriesEngine engine(state, list, desktop);
    list.setFolder(place.folder);
    return engine.plan(opThumbs, in).thumbnails;
}

// The whole sequence; each step's messages and the folder after it, for comparison.
QStringList Sequence(const Place& place) {
    QStringList log;
    const auto step = [&](const QString& name, const QStringList& messages) {
        log << name + ": " + messages.join(" | ");
        for (const auto& [file, bytes] : Contents(place.folder))
            log << "  " + file + " " +
                       QString::fromLatin1(
                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    Lay(place.folder, 12, "img_");
    RunInputs caseOnly = Inputs("img_");
    caseOnly.newPrefix = "IMG_";
    step("case-only rename", Operate(place, opRename, caseOnly));
    RunInputs rename = Inputs("IMG_");
    rename.newPrefix = "Trip_";
    step("rename", Operate(place, opRename, rename));
    RunInputs reserve = Inputs("Trip_");
    reserve.referenceName = "Trip_011.jpg";
    reserve.reserveCount = "3";
    step("reserve", Operate(place, opReserve, reserve));
    step("order", Operate(place, opOrder, Inputs("Trip_")));
    step("plan of thumbnails", PlannedThumbnails(place, Thumbs("A_")));
    step("make thumbnails", Operate(place, opThumbs, Thumbs("A_")));
    const auto last = NextToUndo(place.journals, place.folder);
    step("undo", last ? UndoRun(place.journals, *last).messages : QStringList{"nothing to undo"});
    step("make thumbnails again", Operate(place, opThumbs, Thumbs("B_")));
    step("delete thumbnails", Operate(place, opDelThumbs, Inputs("B_"), true));
    step("delete group", Operate(place, opDelGroup, Inputs("Zz"), true));
    return log;
}

// Every file of the folder dated a day back, as photos on a card are: a disk that stamps a
// renamed file with the time of the rename then shows another time.
void DayOld(const QString& folder) {
    // Both times: fusefat keeps neither when one of them is left out.
    const time_t dayBack = std::time(nullptr) - 86400;
    const struct timespec times[2] = {{dayBack, 0}, {dayBack, 0}};
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(folder + name).constData(), times, 0), 0);
}

// The kernel forgets the folder and its files (they are looked up afresh, and FUSE disks give
// them new numbers) when nothing holds them and the caches are dropped.
bool ForgetFolders() {
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    return drop.open(QIODevice::WriteOnly) && drop.write("2\n") == 2;
}

// Kills the make-thumbnails run `pid` half-way by the time the run took alone (`full`, in
// microseconds), but never before its first rename into `folder`: on a busy machine, or under
// the sanitizers, the run may not have begun by then.
void KillHalfWay(pid_t pid, const QString& folder, qint64 full) {
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (::waitpid(pid, &status, WNOHANG) == 0 && waited.elapsed() < 60000 &&
           (QDir(folder).entryList({"A_*"}, QDir::Files).isEmpty() ||
            waited.nsecsElapsed() / 1000 < full / 2))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// A make-thumbnails run killed half-way, then finished by the start-up repair.
QStringList KilledAndRepaired(const Place& place, int pictures) {
    Lay(place.folder, pictures, "IMG_");
    QElapsedTimer timer;
    timer.start();
    Operate(place, opThumbs, Thumbs("A_"));
    const qint64 full = timer.nsecsElapsed() / 1000;
    const std::map<QString, QByteArray> whole = Contents(place.folder);
    QDir(place.journals).removeRecursively();
    Lay(place.folder, pictures, "IMG_");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120);
        Operate(place, opThumbs, Thumbs("A_"));
        ::_exit(0);
    }
    KillHalfWay(pid, place.folder, full);
    QStringList messages;
    for (const JournalRecord& record : UnfinishedRuns(place.journals))
        messages += FinishRun(place.journals, record).messages;
    if (Contents(place.folder) != whole) messages << "the repaired folder differs";
    return messages;
}

}  // namespace

class TestRealDisks : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void operationsAsOnOwnDisk_data();
    void operationsAsOnOwnDisk();
    void unpluggedMidRunStopsWithOneMessage_data();
    void unpluggedMidRunStopsWithOneMessage();
    void unpluggedBeforeADeletionStopsWithOneMessage_data();
    void unpluggedBeforeADeletionStopsWithOneMessage();
    void killBetweenLinkAndUnlinkIsRepaired_data();
    void killBetweenLinkAndUnlinkIsRepaired();
    void undoAfterTheDiskComesBack_data();
    void undoAfterTheDiskComesBack();
    void watchdogEndsAWedgedDisk();
    void watchdogOutlivesAKilledTest();

  private:
    QStringList reference_;
    QTemporaryDir work_;
};

void TestRealDisks::initTestCase() {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("mounting disk images needs the superuser and /dev/fuse");
    // Journals and the home trash on the test's own disk, apart from the mounted ones.
    qputenv("XDG_DATA_HOME", QFile::encodeName(work_.path() + "/data"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(work_.path() + "/state"));
    QDir().mkpath(work_.path() + "/data");
    reference_ = Sequence({work_.path() + "/own/photos/", work_.path() + "/own/journals/"});
}

void TestRealDisks::operationsAsOnOwnDisk_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"exfat", "fat", "ntfs", "ext4", "passthrough"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestRealDisks::operationsAsOnOwnDisk() {
    QFETCH(QString, kind);
    MOUNT_OR_SKIP(on, kind);
    const QStringList log = Sequence(on.place);
    if (qEnvironmentVariableIsSet("TOLVEK_DISK_LOG")) {
        QFile out(qEnvironmentVariable("TOLVEK_DISK_LOG") + "." + kind);
        if (out.open(QIODevice::WriteOnly))
            out.write((log.join('\n') + "\n----\n" + reference_.join('\n')).toUtf8());
    }
    if (log != reference_) {
        // Where the disk first parts from the own disk, to read in the test's output.
        qsizetype at = 0;
        while (at < log.size() && at < reference_.size() && log[at] == reference_[at]) ++at;
        qWarning("first difference at line %lld:\n%s\n---- on the own disk:\n%s", qlonglong(at),
                 qPrintable(log.mid(at, 6).join('\n')),
                 qPrintable(reference_.mid(at, 6).join('\n')));
    }
    QCOMPARE(log, reference_);
    // Both deletions went to the disk's own trash at its top folder.
    const QString trash = on.disk.top() + "/.Trash-" + QString::number(::getuid()) + "/";
    // Every picture but the small one has its thumbnail.
    QCOMPARE(QDir(trash + "files").entryList({"B_*_sm.jpg"}, QDir::Files).size(), 11);
    QCOMPARE(QDir(trash + "files").entryList({"Zz_note.txt"}, QDir::Files).size(), 1);
    QCOMPARE(QDir(trash + "info").entryList(QDir::Files).size(),
             QDir(trash + "files").entryList(QDir::Files).size());
    const QStringList repaired = KilledAndRepaired(on.place, 40);
    QVERIFY2(repaired.isEmpty(), qPrintable(repaired.join('\n')));
    QVERIFY2(!Names(on.place.folder).join(' ').contains(".part"), "a temporary file stayed");

    // The time of renumbering pictures here, against the same on the test's own disk.
    const int count = qEnvironmentVariableIntValue("TOLVEK_DISK_PICTURES");
    if (count > 0) {
        const auto time = [&](const Place& where) {
            Lay(where.folder, count, "IMG_");
            QElapsedTimer timer;
            timer.start();
            Operate(where, opThumbs, Inputs("A_"));
            return timer.elapsed();
        };
        const qint64 here = time(on.place);
        const qint64 own =
            time({on.work.path() + "/own/photos/", on.work.path() + "/own/journals/"});
        qInfo("%s: renumbering %d pictures with companions took %lld ms, on the own disk %lld ms",
              qPrintable(kind), count, here, own);
    }
}

void TestRealDisks::unpluggedMidRunStopsWithOneMessage_data() { operationsAsOnOwnDisk_data(); }

// The disk goes away after the third rename of a run over 40 pictures: its FUSE program ends,
// or a disk of the kernel's own is unmounted under the run.
void TestRealDisks::unpluggedMidRunStopsWithOneMessage() {
    QFETCH(QString, kind);
    MOUNT_OR_SKIP(on, kind);
    Lay(on.place.folder, 40, "IMG_");
    struct Unplugging : FolderCalls {
        const Disk* disk = nullptr;
        int renames = 0;
        void unplug() {
            if (++renames != 3) return;
            if (const pid_t daemon = disk->daemon()) {
                ::kill(daemon, SIGKILL);
                for (int i = 0; i < 100 && ::kill(daemon, 0) == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                Run("umount", {"-l", disk->top()});
            }
        }
        int renameNoReplace(int fd, const char* from, const char* to) override {
            const int error = FolderCalls::renameNoReplace(fd, from, to);
            if (error == 0) unplug();
            return error;
        }
        int rename(int fd, const char* from, const char* to) override {
            const int error = FolderCalls::rename(fd, from, to);
            if (error == 0) unplug();
            return error;
        }
        int unlink(int fd, const char* name) override {
            const int error = FolderCalls::unlink(fd, name);
            if (error == 0) unplug();
            return error;
        }
    } calls;
    calls.disk = &on.disk;
    const ScopedFolderCalls scoped(calls);
    RunInputs rename = Inputs("IMG_");
    rename.newPrefix = "Trip_";
    const QStringList messages = Operate(on.place, opRename, rename);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.front().startsWith("Операция остановлена: диск") &&
                 messages.front().contains("(диск отключён)"),
             qPrintable(messages.front()));
}

void TestRealDisks::unpluggedBeforeADeletionStopsWithOneMessage_data() {
    operationsAsOnOwnDisk_data();
}

// The disk goes away while the user looks at the list of files to delete.
void TestRealDisks::unpluggedBeforeADeletionStopsWithOneMessage() {
    QFETCH(QString, kind);
    MOUNT_OR_SKIP(on, kind);
    const QString folder = on.place.folder;
    Lay(folder, 20, "IMG_");
    struct Unplugging : ScriptedDesktop {
        Disk* disk = nullptr;
        bool confirmDeletion(const QString&, const std::vector<DeletionItem>&,
                             DeletionMode) override {
            if (const pid_t daemon = disk->daemon()) {
                ::kill(daemon, SIGKILL);
                for (int i = 0; i < 100 && ::kill(daemon, 0) == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                Run("umount", {"-l", disk->top()});
            }
            return true;
        }
    } desktop;
    desktop.disk = &on.disk;
    FolderChanges changes(folder);
    QVERIFY(!DeleteMatching(changes, folder + "IMG_*.*", desktop, DeletionMode::forGood));
    QCOMPARE(desktop.shellMessages.size(), 1);
    QVERIFY2(desktop.shellMessages.front().startsWith("Операция остановлена: диск") &&
                 desktop.shellMessages.front().contains("(диск отключён)"),
             qPrintable(desktop.shellMessages.front()));
}

void TestRealDisks::killBetweenLinkAndUnlinkIsRepaired_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("finish");
    // The disks here that rename by link and unlink; the others need no link.
    for (const char* kind : {"ntfs", "passthrough"})
        for (const bool finish : {true, false})
            QTest::newRow(
                qPrintable(QString::fromLatin1(kind) + (finish ? ", finished" : ", taken back")))
                << QString::fromLatin1(kind) << finish;
}

// A rename run killed right after the link of its second picture, where the disk renames by
// link and unlink: the picture bears both names until the start-up repair, which ends with
// each file under one name, as the whole run or the untouched folder.
void TestRealDisks::killBetweenLinkAndUnlinkIsRepaired() {
    QFETCH(QString, kind);
    QFETCH(bool, finish);
    MOUNT_OR_SKIP(on, kind);
    RunInputs rename = Inputs("IMG_");
    rename.newPrefix = "Trip_";
    Lay(on.place.folder, 6, "IMG_");
    const std::map<QString, QByteArray> untouched = Contents(on.place.folder);
    Operate(on.place, opRename, rename);
    const std::map<QString, QByteArray> whole = Contents(on.place.folder);
    QDir(on.place.journals).removeRecursively();
    Lay(on.place.folder, 6, "IMG_");

    struct KilledAfterLink : FolderCalls {
        int links = 0;
        int link(int fd, const char* from, const char* to) override {
            const int error = FolderCalls::link(fd, from, to);
            if (error == 0 && ++links == 2) ::_exit(0);
            return error;
        }
    };
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        KilledAfterLink calls;
        const ScopedFolderCalls scoped(calls);
        Operate(on.place, opRename, rename);
        ::_exit(3);  // the run needed no second link
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        QSKIP(qPrintable(kind + " renames without links"));
    QCOMPARE(Contents(on.place.folder).size(), untouched.size() + 1);  // one file, two names
    for (const JournalRecord& record : UnfinishedRuns(on.place.journals)) {
        const RepairOutcome outcome = finish ? FinishRun(on.place.journals, record)
                                             : UndoUnfinishedRun(on.place.journals, record);
        QVERIFY2(!outcome.refused && outcome.messages.isEmpty(),
                 qPrintable(outcome.messages.join('\n')));
    }
    QVERIFY(UnfinishedRuns(on.place.journals).empty());
    QCOMPARE(Contents(on.place.folder), finish ? whole : untouched);
}

// Undo, redo and the repair of a killed run after the kernel forgot the folder and after the
// card was taken out and put back: on every disk the folder is known again and comes back as
// it was, FAT's renamed files bearing the time of their rename.
void TestRealDisks::undoAfterTheDiskComesBack_data() { operationsAsOnOwnDisk_data(); }

void TestRealDisks::undoAfterTheDiskComesBack() {
    QFETCH(QString, kind);
    MOUNT_OR_SKIP(on, kind);
    Lay(on.place.folder, 12, "DSC_");
    DayOld(on.place.folder);
    const std::map<QString, QByteArray> original = Contents(on.place.folder);
    RunInputs rename = Inputs("DSC_");
    rename.newPrefix = "A_";
    QCOMPARE(Operate(on.place, opRename, rename), QStringList{});
    const std::map<QString, QByteArray> renamed = Contents(on.place.folder);
    QVERIFY(renamed != original);

    const auto undoes = [&](const char* after) {
        const auto last = NextToUndo(on.place.journals, on.place.folder);
        QVERIFY2(last, after);
        const RepairOutcome outcome = UndoRun(on.place.journals, *last);
        QVERIFY2(!outcome.refused && outcome.messages.isEmpty(),
                 qPrintable(QString(after) + ": " + outcome.messages.join('\n')));
    };
    const auto redoes = [&](const char* after) {
        const auto last = NextToRedo(on.place.journals, on.place.folder);
        QVERIFY2(last, after);
        const RepairOutcome outcome = UndoRun(on.place.journals, *last);
        QVERIFY2(!outcome.refused && outcome.messages.isEmpty(),
                 qPrintable(QString(after) + ": " + outcome.messages.join('\n')));
    };
    if (!ForgetFolders()) QSKIP("the caches cannot be dropped here");
    undoes("the caches dropped");
    QCOMPARE(Contents(on.place.folder), original);
    QVERIFY(on.disk.remount());
    redoes("the disk put back");
    QCOMPARE(Contents(on.place.folder), renamed);
    QVERIFY(on.disk.remount());
    undoes("the disk put back again");
    QCOMPARE(Contents(on.place.folder), original);

    // A run killed half-way, the disk put back before the next start: the repair finishes it.
    QDir(on.place.journals).removeRecursively();
    Lay(on.place.folder, 40, "DSC_");
    DayOld(on.place.folder);
    QElapsedTimer timer;
    timer.start();
    Operate(on.place, opThumbs, Thumbs("A_"));
    const qint64 full = timer.nsecsElapsed() / 1000;
    const std::map<QString, QByteArray> whole = Contents(on.place.folder);
    QDir(on.place.journals).removeRecursively();
    Lay(on.place.folder, 40, "DSC_");
    DayOld(on.place.folder);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120);
        Operate(on.place, opThumbs, Thumbs("A_"));
        ::_exit(0);
    }
    KillHalfWay(pid, on.place.folder, full);
    QVERIFY(on.disk.remount());
    for (const JournalRecord& record : UnfinishedRuns(on.place.journals)) {
        const RepairOutcome outcome = FinishRun(on.place.journals, record);
        QVERIFY2(!outcome.refused, qPrintable(outcome.messages.join('\n')));
    }
    QVERIFY(UnfinishedRuns(on.place.journals).empty());
    QCOMPARE(Contents(on.place.folder), whole);
}

// A FUSE daemon that stops answering while a call waits on it: once the mount's time is up the
// watchdog ends the daemon, which ends the call, and lets go of the mount, the test still
// running and stuck in nothing.
void TestRealDisks::watchdogEndsAWedgedDisk() {
    constexpr int limit = 3;
    MOUNT_OR_SKIP(on, QStringLiteral("passthrough"), limit);
    // Found before the daemon stops: resolving the mount's own path would wait on it.
    const QString point = QFileInfo(on.work.path()).canonicalFilePath() + "/passthrough";
    const pid_t daemon = on.disk.daemon();
    QVERIFY(daemon > 0 && MountedAt(point));
    // Whatever the outcome, no stopped daemon outlives the test.
    struct Stopped {
        pid_t pid;
        ~Stopped() {
            if (Alive(pid)) ::kill(pid, SIGKILL);
        }
    } const stopped{daemon};
    QCOMPARE(::kill(daemon, SIGSTOP), 0);
    // A name never looked up: the kernel must ask the daemon.
    const QByteArray unseen = QFile::encodeName(point + "/never-looked-up");
    const child::Outcome call = child::Run(
        [&] {
            struct stat info {};
            return ::stat(unseen.constData(), &info) == 0 ? 0 : errno;
        },
        limit + 15);
    QVERIFY2(call.exited, "the call on the wedged disk never returned");
    // It waited on the daemon until the daemon's end cut it off.
    QCOMPARE(call.code, ECONNABORTED);
    QVERIFY2(Within(10, [&] { return !Alive(daemon) && !MountedAt(point); }),
             Alive(daemon) ? "the daemon is still there" : "the disk is still mounted");
}

// The test process killed while a disk is mounted for it: the watchdog it leaves behind ends
// the daemon and lets go of the mount.
void TestRealDisks::watchdogOutlivesAKilledTest() {
    QTemporaryDir work;
    const QString point = QFileInfo(work.path()).canonicalFilePath() + "/passthrough";
    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    std::fflush(nullptr);
    const pid_t owner = ::fork();
    if (owner == 0) {
        ::close(channel[0]);
        ::alarm(60);
        const Disk disk(QStringLiteral("passthrough"), work.path());
        const pid_t daemon = disk.mounted() ? disk.daemon() : -1;
        if (::write(channel[1], &daemon, sizeof daemon) != sizeof daemon) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(channel[1]);
    pid_t daemon = 0;
    pollfd told{channel[0], POLLIN, 0};
    const bool heard =
        ::poll(&told, 1, 30000) == 1 && ::read(channel[0], &daemon, sizeof daemon) == sizeof daemon;
    ::close(channel[0]);
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    if (heard && daemon < 0) QSKIP("cannot mount a pass-through");
    QVERIFY2(heard && daemon > 0, "the disk's owner told no daemon");
    const bool cleared = Within(10, [&] { return !Alive(daemon) && !MountedAt(point); });
    if (!cleared) {
        // Nothing left behind for the next test, even so.
        ::kill(daemon, SIGKILL);
        Run("umount", {"-l", point});
    }
    QVERIFY2(cleared, Alive(daemon) ? "the daemon is still there" : "the disk is still mounted");
}

QTEST_GUILESS_MAIN(TestRealDisks)
#include "test_real_disks.moc"
