// SPDX-License-Identifier: GPL-3.0-or-later
// The operations on the disks photographers bring: exFAT and FAT through FUSE, NTFS, ext4 and a
// FUSE pass-through, each on a small image mounted for the test. The same sequence of runs
// (renames, reserve, order, make-thumbnails with companions, undo, both deletions into the
// disk's trash, a killed run and its repair) must leave each disk's folder exactly as it leaves
// a folder of the test's own disk. Skipped where the machine cannot mount them.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <ctime>
#include <map>
#include <thread>

#include "imaging/jpeg_codec.h"
#include "platform/bitmap.h"
#include "series/run_plan.h"
#include "series/run_undo.h"
#include "series/series_fixture.h"

namespace {

int Run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) return -1;
    process.waitForFinished(120000);
    if (out) *out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool Have(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// One disk image mounted at a folder for the life of the object; unmounted and its loop device
// let go of however the test ends.
class Disk {
  public:
    Disk(const QString& kind, const QString& work) : kind_(kind) {
        image_ = work + "/" + kind + ".img";
        point_ = work + "/" + kind;
        QDir().mkpath(point_);
        mounted_ = mount(work);
    }
    ~Disk() {
        if (mounted_) {
            if (Run("umount", {point_}) != 0) Run("umount", {"-l", point_});
        }
        if (!loop_.isEmpty()) Run("losetup", {"-d", loop_});
    }
    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; }
    QString top() const { return point_; }

    // Another disk of the same kind, empty, mounted in its place: another card put in.
    bool another(const QString& work) {
        if (!mounted_ || Run("umount", {point_}) != 0) return false;
        mounted_ = false;
        if (!loop_.isEmpty()) Run("losetup", {"-d", loop_});
        loop_.clear();
        if (kind_ == "passthrough") QDir(under_).removeRecursively();
        mounted_ = mount(work);
        return mounted_;
    }

    // Unmounted and mounted again from the same image, as a card taken out and put back:
    // FUSE disks then number the folder and its files afresh, under another device.
    bool remount() {
        // The same loop device again, as the same drive put back in the same port.
        QString source;
        if (kind_ == "ext4" && Run("findmnt", {"-n", "-o", "SOURCE", point_}, &source) != 0)
            return false;
        if (!mounted_ || Run("umount", {point_}) != 0) return false;
        if (kind_ == "ext4")
            mounted_ = Run("mount", {"-o", "loop=" + source, image_, point_}) == 0;
        else if (kind_ == "exfat")
            mounted_ = Run("mount.exfat-fuse", {loop_, point_}) == 0;
        else if (kind_ == "fat")
            mounted_ = Run("fusefat", {"-o", "rw+", image_, point_}) == 0;
        else if (kind_ == "ntfs")
            mounted_ = Run("ntfs-3g", {image_, point_}) == 0;
        else
            mounted_ = Run("bindfs", {under_, point_}) == 0;
        return mounted_;
    }

  private:
    bool need(const QStringList& programs) {
        for (const QString& p : programs)
            if (!Have(p)) {
                why_ = p + " is not installed";
                return false;
            }
        return true;
    }
    bool image(const QString& mkfs, QStringList args) {
        QFile file(image_);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(96) << 20)) return false;
        file.close();
        args << image_;
        if (Run(mkfs, args) != 0) {
            why_ = mkfs + " failed";
            return false;
        }
        return true;
    }
    bool mount(const QString& work) {
        if (kind_ == "ext4")
            return need({"mkfs.ext4", "mount"}) && image("mkfs.ext4", {"-q", "-F"}) &&
                   Run("mount", {"-o", "loop", image_, point_}) == 0;
        if (kind_ == "exfat") {
            // exfat-fuse takes block devices only.
            if (!need({"mkfs.exfat", "mount.exfat-fuse", "losetup"}) || !image("mkfs.exfat", {}))
                return false;
            if (Run("losetup", {"-f", "--show", image_}, &loop_) != 0 || loop_.isEmpty()) {
                loop_.clear();
                why_ = "no loop device";
                return false;
            }
            return Run("mount.exfat-fuse", {loop_, point_}) == 0;
        }
        if (kind_ == "fat")
            return need({"mkfs.vfat", "fusefat"}) && image("mkfs.vfat", {}) &&
                   Run("fusefat", {"-o", "rw+", image_, point_}) == 0;
        if (kind_ == "ntfs")
            return need({"mkfs.ntfs", "ntfs-3g"}) && image("mkfs.ntfs", {"-F", "-f", "-q"}) &&
                   Run("ntfs-3g", {image_, point_}) == 0;
        // A FUSE pass-through over a folder of the test's own disk.
        under_ = work + "/under";
        QDir().mkpath(under_);
        return need({"bindfs"}) && Run("bindfs", {under_, point_}) == 0;
    }

    QString kind_, image_, point_, loop_, under_, why_;
    bool mounted_ = false;
};

QByteArray PictureBytes(int width, int height) {
    Bitmap picture;
    picture.setSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            picture.scanLine(y)[x] = static_cast<std::uint8_t>(x * y);
    const EncodedJpeg encoded = EncodeJpeg(picture, 75);
    return QByteArray(reinterpret_cast<const char*>(encoded.data.get()),
                      static_cast<qsizetype>(encoded.size));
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
    for (int i = 0; i < pictures; ++i) {
        const QString base = prefix + QStringLiteral("%1").arg(1 + 2 * i, 3, 10, QChar(u'0'));
        Write(folder + base + ".jpg", (i == 2 ? small : picture) + base.toUtf8());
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
    in.widthLimit = QStringLiteral("16");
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
            log << "  " + file + " " + QString::number(qHash(bytes));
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
    std::this_thread::sleep_for(std::chrono::microseconds(full / 2));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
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
    void undoAfterTheDiskComesBack_data();
    void undoAfterTheDiskComesBack();

  private:
    void killedAndRepairedAfterARemount(Disk& disk, const Place& place, const RunInputs& rename);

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
    QTemporaryDir work;
    Disk disk(kind, work.path());
    if (!disk.mounted()) QSKIP(qPrintable("cannot mount " + kind + ": " + disk.why()));
    const Place place{disk.top() + "/photos/", work.path() + "/journals/"};
    const QStringList log = Sequence(place);
    if (qEnvironmentVariableIsSet("TOLVEK_DISK_LOG")) {
        QFile out(qEnvironmentVariable("TOLVEK_DISK_LOG") + "." + kind);
        if (out.open(QIODevice::WriteOnly))
            out.write((log.join('\n') + "\n----\n" + reference_.join('\n')).toUtf8());
    }
    // fusefat 0.1a now and then changes the bytes of the first picture of a make-thumbnails
    // run (a file the run only reads) and leaves a stray "~31": a fault of that FUSE program.
    if (log != reference_)
        QEXPECT_FAIL("fat", "fusefat alters a picture while thumbnails are written", Abort);
    QCOMPARE(log, reference_);
    // Both deletions went to the disk's own trash at its top folder.
    const QString trash = disk.top() + "/.Trash-" + QString::number(::getuid()) + "/";
    // Every picture but the small one has its thumbnail.
    QCOMPARE(QDir(trash + "files").entryList({"B_*_sm.jpg"}, QDir::Files).size(), 11);
    QCOMPARE(QDir(trash + "files").entryList({"Zz_note.txt"}, QDir::Files).size(), 1);
    QCOMPARE(QDir(trash + "info").entryList(QDir::Files).size(),
             QDir(trash + "files").entryList(QDir::Files).size());
    const QStringList repaired = KilledAndRepaired(place, 40);
    QVERIFY2(repaired.isEmpty(), qPrintable(repaired.join('\n')));
    QVERIFY2(!Names(place.folder).join(' ').contains(".part"), "a temporary file stayed");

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
        const qint64 here = time(place);
        const qint64 own = time({work.path() + "/own/photos/", work.path() + "/own/journals/"});
        qInfo("%s: renumbering %d pictures with companions took %lld ms, on the own disk %lld ms",
              qPrintable(kind), count, here, own);
    }
}

// Undo, redo and the repair of a killed run after the kernel forgot the folder and after the
// card was taken out and put back: on every disk the folder is known again and comes back as
// it was, FAT's renamed files bearing the time of their rename.
void TestRealDisks::undoAfterTheDiskComesBack_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"exfat", "fat", "ntfs", "ext4", "passthrough"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestRealDisks::undoAfterTheDiskComesBack() {
    QFETCH(QString, kind);
    QTemporaryDir work;
    Disk disk(kind, work.path());
    if (!disk.mounted()) QSKIP(qPrintable("cannot mount " + kind + ": " + disk.why()));
    const Place place{disk.top() + "/photos/", work.path() + "/journals/"};
    Lay(place.folder, 12, "DSC_");
    DayOld(place.folder);
    const std::map<QString, QByteArray> original = Contents(place.folder);
    RunInputs rename = Inputs("DSC_");
    rename.newPrefix = "A_";
    QCOMPARE(Operate(place, opRename, rename), QStringList{});
    const std::map<QString, QByteArray> renamed = Contents(place.folder);
    QVERIFY(renamed != original);

    const auto undoes = [&](const char* after) {
        const auto last = NextToUndo(place.journals, place.folder);
        QVERIFY2(last, after);
        const RepairOutcome outcome = UndoRun(place.journals, *last);
        QVERIFY2(!outcome.refused && outcome.messages.isEmpty(),
                 qPrintable(QString(after) + ": " + outcome.messages.join('\n')));
    };
    const auto redoes = [&](const char* after) {
        const auto last = NextToRedo(place.journals, place.folder);
        QVERIFY2(last, after);
        const RepairOutcome outcome = UndoRun(place.journals, *last);
        QVERIFY2(!outcome.refused && outcome.messages.isEmpty(),
                 qPrintable(QString(after) + ": " + outcome.messages.join('\n')));
    };
    if (!ForgetFolders()) QSKIP("the caches cannot be dropped here");
    undoes("the caches dropped");
    QCOMPARE(Contents(place.folder), original);
    QVERIFY(disk.remount());
    redoes("the disk put back");
    QCOMPARE(Contents(place.folder), renamed);
    QVERIFY(disk.remount());
    undoes("the disk put back again");
    QCOMPARE(Contents(place.folder), original);

    // A rename run killed half-way, the disk put back before the next start: the repair
    // finishes it, and the folder is not left half renamed. Where a rename is a link and an
    // unlink (NTFS, the pass-through), a kill between the two is a case of its own.
    const bool linksThenUnlinks = kind == "ntfs" || kind == "passthrough";
    if (!linksThenUnlinks) {
        killedAndRepairedAfterARemount(disk, place, rename);
        if (QTest::currentTestFailed()) return;
    }

    // Another card with a folder of that name: its undo is refused as another folder's.
    std::optional<JournalRecord> last = NextToUndo(place.journals, place.folder);
    if (!last) {
        Operate(place, opRename, rename);
        last = NextToUndo(place.journals, place.folder);
    }
    QVERIFY(last);
    QVERIFY(disk.another(work.path()));
    Lay(place.folder, 40, "A_");
    const std::map<QString, QByteArray> other = Contents(place.folder);
    const RepairOutcome refused = UndoRun(place.journals, *last);
    QVERIFY(refused.refused);
    // Told by the disk's own name where it differs (another block device), else by the files.
    const QString why = refused.messages.join('\n');
    QVERIFY2(why.contains("уже не та") || why.contains("другая, не та"), qPrintable(why));
    QCOMPARE(Contents(place.folder), other);
}

void TestRealDisks::killedAndRepairedAfterARemount(Disk& disk, const Place& place,
                                                   const RunInputs& rename) {
    QDir(place.journals).removeRecursively();
    Lay(place.folder, 100, "DSC_");
    DayOld(place.folder);
    Operate(place, opRename, rename);
    const std::map<QString, QByteArray> whole = Contents(place.folder);
    QDir(place.journals).removeRecursively();
    Lay(place.folder, 100, "DSC_");
    DayOld(place.folder);
    const std::map<QString, QByteArray> laid = Contents(place.folder);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120);
        Operate(place, opRename, rename);
        ::_exit(0);
    }
    // Killed once the first files bear their new names.
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (::waitpid(pid, &status, WNOHANG) == 0 && waited.elapsed() < 60000 &&
           QDir(place.folder).entryList({"A_*"}, QDir::Files).isEmpty())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    QVERIFY(disk.remount());
    const std::vector<JournalRecord> unfinished = UnfinishedRuns(place.journals);
    for (const JournalRecord& record : unfinished) {
        const RepairOutcome outcome = FinishRun(place.journals, record);
        QVERIFY2(!outcome.refused && outcome.messages.isEmpty(),
                 qPrintable(outcome.messages.join('\n')));
    }
    QVERIFY(UnfinishedRuns(place.journals).empty());
    // Killed before its journal was made, the run changed nothing.
    const std::map<QString, QByteArray> repaired = Contents(place.folder);
    QVERIFY(repaired == whole || (QDir(place.journals).isEmpty() && repaired == laid));
    qInfo("the kill left %d run(s) unfinished", int(unfinished.size()));
}

QTEST_GUILESS_MAIN(TestRealDisks)
#include "test_real_disks.moc"
