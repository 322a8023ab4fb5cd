// SPDX-License-Identifier: GPL-3.0-or-later
// Every run, undo, redo and deletion killed at each of its system calls that change the disk
// or the journal, one kill per trial; then the next start answers its question both ways, and
// in a second pass that repair is killed at each of its own such calls and started again.
// Each trial must end as the whole step or as the folder before it, with a trash that holds
// each file it took together with its record, no question left, and nothing written anywhere
// but the folder, the journals and the trash.
//
// The engine runs in a child process (engine_driver) under strace, which counts the calls of
// an uninterrupted step and then kills the step at the Nth call of one of them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "safety_fixture.h"
#include "series/run_journal.h"
#include "series/run_repair.h"

extern char** environ;

namespace {

// The calls that change a disk: those of the folder, the journal and the trash alike.
const QStringList ChangeCalls = {
    "rename", "renameat", "renameat2", "link",      "linkat",    "unlink",    "unlinkat",
    "mkdir",  "mkdirat",  "write",     "pwrite64",  "writev",    "fsync",     "fdatasync",
    "open",   "openat",   "creat",     "ftruncate", "fallocate", "symlinkat", "sync_file_range",
    "mknod",  "mknodat"};

bool OpensForWriting(const QString& call, const QString& line) {
    if (call != u"open" && call != u"openat") return true;
    return line.contains("O_WRONLY") || line.contains("O_RDWR") || line.contains("O_CREAT");
}

struct KillPoint {
    QString call;
    int nth = 0;  // counted over that call of the step's main thread
    QString text() const { return QStringLiteral("%1#%2").arg(call).arg(nth); }
};

// The change calls of the main thread of a traced step, in the order made.
std::vector<KillPoint> PointsOf(const QString& log) {
    QFile file(log);
    std::vector<KillPoint> points;
    if (!file.open(QIODevice::ReadOnly)) return points;
    QString main;
    std::map<QString, int> seen;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const qsizetype blank = line.indexOf(u' ');
        if (blank <= 0) continue;
        const QString pid = line.left(blank);
        if (main.isEmpty()) main = pid;
        if (pid != main) continue;
        const QString rest = line.mid(blank + 1).trimmed();
        const qsizetype paren = rest.indexOf(u'(');
        if (paren <= 0 || rest.startsWith(u'<')) continue;
        const QString call = rest.left(paren);
        if (!ChangeCalls.contains(call)) continue;
        const int nth = ++seen[call];
        if (OpensForWriting(call, rest)) points.push_back({call, nth});
    }
    return points;
}

QString DriverPath() { return QStringLiteral(ENGINE_DRIVER); }

// Under AddressSanitizer every process is several times slower: there the repair of every
// fifth state a kill leaves is killed in turn, not of each one.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t SecondPassStride = 5;
#else
constexpr std::size_t SecondPassStride = 1;
#endif

// One trial's private place: the folder, a home of its own with its XDG folders (the journals
// and the trash live there), and a file outside that nothing may touch.
struct Place {
    QTemporaryDir root;
    QString disk;  // how the driver's disk answers (see engine_driver): empty for the own disk
    QString folder() const { return root.path() + "/photos/"; }
    QString home() const { return root.path() + "/home"; }
    QString journals() const { return home() + "/state/tolvek_jpg/"; }
    QString trash() const { return home() + "/data/Trash/"; }
    Place() {
        for (const char* sub :
             {"photos", "home/state", "home/data", "home/config", "home/cache", "outside"})
            QDir().mkpath(root.path() + '/' + sub);
        QFile outside(root.path() + "/outside/doc.txt");
        if (outside.open(QIODevice::WriteOnly)) outside.write("untouched");
    }

    struct Exit {
        bool killed = false;  // by the kill the trial placed
        int code = -1;
        QString errors;
    };

    // Runs the driver with `args`, under strace when `log` or `kill` asks for it.
    Exit drive(const QStringList& args, const QString& log = {},
               const KillPoint* kill = nullptr) const {
        std::vector<std::string> argv;
        if (!log.isEmpty() || kill) {
            argv = {"strace",
                    "-f",
                    "-qq",
                    "-s",
                    "0",
                    "-o",
                    log.isEmpty() ? "/dev/null" : log.toStdString()};
            argv.push_back("-e");
            argv.push_back("trace=" + ChangeCalls.join(u',').toStdString());
            if (kill) {
                argv.push_back("-e");
                argv.push_back(QStringLiteral("inject=%1:signal=KILL:when=%2")
                                   .arg(kill->call)
                                   .arg(kill->nth)
                                   .toStdString());
            }
        }
        argv.push_back(DriverPath().toStdString());
        for (const QString& a : args) argv.push_back(a.toStdString());

        std::vector<std::string> env;
        const QStringList overridden = {
            "HOME",           "XDG_DATA_HOME",      "XDG_STATE_HOME", "XDG_CONFIG_HOME",
            "XDG_CACHE_HOME", "TOLVEK_JPG_THREADS", "ASAN_OPTIONS",   "TOLVEK_DRIVER_DISK"};
        for (char** e = environ; *e; ++e) {
            const QString entry = QString::fromLocal8Bit(*e);
            if (!overridden.contains(entry.section(u'=', 0, 0))) env.emplace_back(*e);
        }
        env.push_back("HOME=" + home().toStdString());
        env.push_back("XDG_DATA_HOME=" + (home() + "/data").toStdString());
        env.push_back("XDG_STATE_HOME=" + (home() + "/state").toStdString());
        env.push_back("XDG_CONFIG_HOME=" + (home() + "/config").toStdString());
        env.push_back("XDG_CACHE_HOME=" + (home() + "/cache").toStdString());
        env.push_back("TOLVEK_JPG_THREADS=1");
        if (!disk.isEmpty()) env.push_back("TOLVEK_DRIVER_DISK=" + disk.toStdString());
        // The leak check stops the world through ptrace, which the tracer already holds.
        env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=0");

        std::vector<char*> argp, envp;
        for (std::string& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        const std::string errors = (root.path() + "/driver.err").toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        const int spawned =
            posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Exit exit;
        if (spawned != 0) {
            exit.errors = QStringLiteral("cannot start %1").arg(argp[0]);
            return exit;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        exit.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        QFile err(QString::fromStdString(errors));
        if (err.open(QIODevice::ReadOnly)) exit.errors = QString::fromUtf8(err.readAll()).trimmed();
        QFile::remove(QString::fromStdString(errors));
        return exit;
    }
};

struct State {
    QMap<QString, QByteArray> folder;
    QMap<QString, QByteArray> trashFiles;  // files/ of the trash
    QStringList trashRecords;              // info/ of the trash, less ".trashinfo"
    QStringList outside;                   // every other path under the trial's root

    QList<QByteArray> trashBytes() const {
        QList<QByteArray> bytes = trashFiles.values();
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    }
};

State StateOf(const Place& place) {
    State s;
    s.folder = Snapshot(place.folder());
    s.trashFiles = Snapshot(place.trash() + "files/");
    for (const QString& name : QDir(place.trash() + "info/").entryList(QDir::Files | QDir::Hidden))
        s.trashRecords << (name.endsWith(".trashinfo") ? name.chopped(10)
                                                       : name + " (no .trashinfo)");
    s.trashRecords.sort();
    const QString root = place.root.path() + '/';
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(root.size());
        if (path.startsWith("photos/") || path.startsWith("home/state/tolvek_jpg/") ||
            path.startsWith("home/data/Trash/files/") || path.startsWith("home/data/Trash/info/"))
            continue;
        QFile file(root + path);
        s.outside << path + (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly)
                                 ? ' ' + QString::fromUtf8(file.readAll().toHex())
                                 : QString());
    }
    s.outside.removeAll("home/data/Trash");
    s.outside.removeAll("home/data/Trash/files");
    s.outside.removeAll("home/data/Trash/info");
    s.outside.removeAll("home/state/tolvek_jpg");
    s.outside.sort();
    return s;
}

QString Names(const QMap<QString, QByteArray>& m) { return m.keys().join(u' '); }

// A handful of pictures with companions, an upper-case extension, a stray file and an old
// thumbnail.
void Lay(const Place& place) {
    WritePicture(place.folder(), "IMG_002.jpg", 40, 30);
    WritePicture(place.folder(), "IMG_003.JPG", 44, 30);
    WritePicture(place.folder(), "IMG_005.jpg", 48, 32);
    WritePicture(place.folder(), "IMG_005_sm.jpg", 20, 14);
    // Written without the test macros, which the trials' threads must not use: each file
    // holds its own name, the note's made as long as the first sidecar's, so that where files
    // are keyed by size the two are told apart by their content.
    for (const QString name : {"IMG_002.xmp", "IMG_005.jpg.xmp", "notes.txt"}) {
        QFile file(place.folder() + name);
        if (file.open(QIODevice::WriteOnly)) file.write(name.leftJustified(11, u'.').toUtf8());
    }
}

struct Scenario {
    QString name;
    std::vector<QStringList> setup;  // steps before the one killed, each whole
    QStringList step;
    bool journalled = true;  // false: a deletion, settled at the next start without a question
    QString disk;            // empty: the own disk; else as engine_driver's disks answer
};

std::vector<Scenario> Scenarios() {
    std::vector<Scenario> all;
    const QStringList runs = {"rename", "reserve", "order", "thumbs"};
    for (const QString& run : runs) all.push_back({run, {}, {"run", run, "@"}, true, {}});
    all.push_back({"thumbs over thumbnails",
                   {{"run", "thumbs", "@"}},
                   {"run", "thumbs-narrow", "@"},
                   true,
                   {}});
    all.push_back(
        {"delete thumbnails", {{"run", "thumbs", "@"}}, {"delete", "thumbs", "@"}, false, {}});
    all.push_back({"delete group", {}, {"delete", "group", "@"}, false, {}});
    const std::size_t ran = all.size() - 2;
    for (std::size_t i = 0; i < ran; ++i) {
        std::vector<QStringList> done = all[i].setup;
        done.push_back(all[i].step);
        all.push_back({"undo " + all[i].name, done, {"undo", "@"}, true, {}});
        done.push_back({"undo", "@"});
        all.push_back({"redo " + all[i].name, done, {"redo", "@"}, true, {}});
    }
    // Disks that key files by size and time: renames by a link and an unlink, or over a
    // claimed name; the runs and their undo.
    for (const QString disk : {"links", "claims"}) {
        const QStringList thumbs = {"run", "thumbs", "@"};
        all.push_back({"rename on " + disk, {}, {"run", "rename", "@"}, true, disk});
        all.push_back({"thumbs on " + disk, {}, thumbs, true, disk});
        all.push_back({"undo thumbs on " + disk, {thumbs}, {"undo", "@"}, true, disk});
    }
    return all;
}

QStringList InFolder(QStringList args, const Place& place) {
    for (QString& a : args)
        if (a == u"@") a = place.folder();
    return args;
}

enum class Answer { Finish, Undo };

struct Trial {
    const Scenario* scenario = nullptr;
    KillPoint kill;
    Answer answer = Answer::Finish;
    std::optional<KillPoint> repairKill;
};

struct TrialResult {
    QByteArray cut;             // the state the kill left, the same for kills that leave the same
    bool killed = false;        // the step died at its kill point
    bool asked = false;         // the next start had a question about it
    bool repairKilled = false;  // the repair died at its own kill point
    // Among the failures: a name in the folder that neither its start nor its end holds (a
    // file left under a temporary name, a placeholder), a change outside the folder, its
    // journals and the trash, and a question still asked after three starts.
    bool stranded = false;
    bool outside = false;
    bool questionLeft = false;
    QStringList failures;
    std::vector<KillPoint> repairPoints;  // the first repair's change calls (first pass)
};

struct Expected {
    State before, after;
    QSet<QByteArray> userFiles;  // every file the fixture gave the folder
    QSet<QString> messages;      // what the whole step tells the user
};

// A whole-trash check: every entry of files/ has its record and every record its entry.
void CheckTrashWhole(const State& s, QStringList& failures) {
    QStringList files = s.trashFiles.keys();
    files.sort();
    if (files != s.trashRecords)
        failures << QStringLiteral("trash entries [%1] but records [%2]")
                        .arg(files.join(u' '), s.trashRecords.join(u' '));
}

void CheckEqual(const State& got, const State& want, const char* which, QStringList& failures) {
    if (got.folder != want.folder)
        failures << QStringLiteral("folder [%1], not the %2 [%3]")
                        .arg(Names(got.folder), which, Names(want.folder));
}

// What a repair starts from: the folder, the trash and the journals' lines, with what differs
// from one trial's place to another's (its path, inode numbers, times) left out.
QByteArray CutState(const Place& place) {
    const auto hash = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    };
    QByteArray state;
    const State s = StateOf(place);
    for (auto it = s.folder.begin(); it != s.folder.end(); ++it)
        state += it.key().toUtf8() + ' ' + hash(it.value()) + '\n';
    for (auto it = s.trashFiles.begin(); it != s.trashFiles.end(); ++it)
        state += "trash " + it.key().toUtf8() + ' ' + hash(it.value()) + '\n';
    state += "records " + s.trashRecords.join(u' ').toUtf8() + '\n';
    const QByteArray root = place.root.path().toUtf8();
    const auto digits = [](const QByteArray& f) {
        return !f.isEmpty() &&
               std::all_of(f.begin(), f.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (const QString& name : QDir(place.journals()).entryList(QDir::Files, QDir::Name)) {
        QFile file(place.journals() + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        state += "journal\n";
        for (QByteArray line : file.readAll().split('\n')) {
            if (line.startsWith("folder ")) continue;
            QList<QByteArray> fields = line.replace(root, "@").split(' ');
            for (QByteArray& f : fields)
                if (digits(f)) f = "#";
            state += fields.join(' ') + '\n';
        }
    }
    return state;
}

TrialResult RunTrial(const Trial& t, const Expected& x) {
    TrialResult r;
    Place place;
    place.disk = t.scenario->disk;
    if (!place.root.isValid()) {
        r.failures << "no temporary folder: " + place.root.errorString();
        return r;
    }
    Lay(place);
    if (Snapshot(place.folder()).size() != 7) {
        r.failures << "the fixture could not be laid";
        return r;
    }
    for (const QStringList& step : t.scenario->setup)
        if (const Place::Exit e = place.drive(InFolder(step, place)); e.code != 0) {
            r.failures << "setup failed: " + e.errors;
            return r;
        }
    const Place::Exit step = place.drive(InFolder(t.scenario->step, place), {}, &t.kill);
    r.killed = step.killed;
    r.cut = CutState(place);
    const QString answer = t.answer == Answer::Finish ? "finish" : "undo";
    // A repair tells no more than the whole step would have.
    const auto told = [&](const QString& errors) {
        for (const QString& line : errors.split(u'\n', Qt::SkipEmptyParts))
            if (!x.messages.contains(line)) r.failures << "the repair says: " + line;
    };
    {
        r.asked = !UnfinishedRuns(place.journals()).empty();
        const QString log = place.root.path() + "/repair.log";
        if (r.asked || !t.scenario->journalled) {
            const Place::Exit first = t.repairKill
                                          ? place.drive({"repair", answer}, {}, &*t.repairKill)
                                          : place.drive({"repair", answer}, log);
            r.repairKilled = first.killed;
            if (!t.repairKill) r.repairPoints = PointsOf(log);
            QFile::remove(log);
            if (!first.killed) told(first.errors);
            // Start after start, as long as a question is left; a deletion is settled
            // unasked at the start after a killed one.
            if (first.killed && !t.scenario->journalled)
                told(place.drive({"repair", answer}).errors);
            for (int start = 0; start < 3 && !UnfinishedRuns(place.journals()).empty(); ++start)
                told(place.drive({"repair", answer}).errors);
        }
        r.questionLeft = !UnfinishedRuns(place.journals()).empty();
        if (r.questionLeft) r.failures << "a question is left";
        for (const JournalRecord& j : ReadJournals(place.journals()))
            if (j.operation == u"delete") r.failures << "a deletion's journal is left";
    }
    const State s = StateOf(place);
    CheckTrashWhole(s, r.failures);
    r.outside = s.outside != x.before.outside;
    if (r.outside) r.failures << "outside changed: " + s.outside.join(u' ');
    for (const QString& name : s.folder.keys())
        r.stranded =
            r.stranded || (!x.before.folder.contains(name) && !x.after.folder.contains(name));

    if (!t.scenario->journalled) {
        // A deletion keeps no journal: what it took is in the trash whole, the rest in place.
        QList<QByteArray> gone;
        for (auto it = x.before.folder.begin(); it != x.before.folder.end(); ++it)
            if (s.folder.value(it.key()) != it.value()) {
                if (s.folder.contains(it.key())) r.failures << "changed in place: " + it.key();
                gone << it.value();
            }
        for (const QString& name : s.folder.keys())
            if (!x.before.folder.contains(name)) r.failures << "new in the folder: " + name;
        QList<QByteArray> trash = x.before.trashBytes() + gone;
        std::sort(trash.begin(), trash.end());
        if (s.trashBytes() != trash)
            r.failures << QStringLiteral("trash [%1] does not hold what left the folder")
                              .arg(s.trashFiles.keys().join(u' '));
        return r;
    }

    const bool whole = s.folder == x.after.folder;
    const bool untouched = s.folder == x.before.folder;
    if (!r.asked) {
        // No question: the step ended, or had not begun to change anything.
        if (!whole && !untouched)
            r.failures << QStringLiteral(
                              "no question, and the folder [%1] is neither the whole "
                              "step's [%2] nor as before [%3]")
                              .arg(Names(s.folder), Names(x.after.folder), Names(x.before.folder));
        else if (s.trashBytes() != (whole ? x.after : x.before).trashBytes())
            r.failures << "no question, and the trash holds [" + s.trashFiles.keys().join(u' ') +
                              "]";
        return r;
    }
    if (t.answer == Answer::Finish) {
        CheckEqual(s, x.after, "whole step's", r.failures);
        if (s.trashBytes() != x.after.trashBytes())
            r.failures << QStringLiteral("trash [%1], not the whole step's [%2]")
                              .arg(s.trashFiles.keys().join(u' '),
                                   x.after.trashFiles.keys().join(u' '));
        return r;
    }
    CheckEqual(s, x.before, "one before the step", r.failures);
    // Taken back, the trash keeps what it held and may gain only what the step itself wrote.
    QList<QByteArray> rest = s.trashBytes();
    for (const QByteArray& b : x.before.trashBytes())
        if (!rest.removeOne(b)) r.failures << "a file left the trash for good";
    for (const QByteArray& b : rest)
        if (x.userFiles.contains(b)) r.failures << "a file of the user's is in the trash";
    return r;
}

// Runs `work` on every index of `count` over a few threads; each trial is a process tree of its
// own.
template <typename Work>
void Parallel(std::size_t count, Work work) {
    bool ok = false;
    int jobs = qEnvironmentVariableIntValue("TOLVEK_SWEEP_JOBS", &ok);
    if (!ok || jobs < 1) jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < jobs; ++i)
        threads.emplace_back([&] {
            for (std::size_t k; (k = next++) < count;) work(k);
        });
    for (std::thread& th : threads) th.join();
}

}  // namespace

class CrashSweep : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("strace").isEmpty())
            QSKIP("strace is not installed (make deps installs it)");
        Place place;
        if (place.drive({"--version"}, place.root.path() + "/probe.log").code != 2)
            QSKIP("strace cannot trace here (ptrace is not allowed)");
    }

    void everyKillEndsWhole_data() {
        QTest::addColumn<int>("scenario");
        const std::vector<Scenario> all = Scenarios();
        for (std::size_t i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].name)) << int(i);
    }

    void everyKillEndsWhole() {
        QFETCH(int, scenario);
        const std::vector<Scenario> all = Scenarios();
        const Scenario& sc = all[std::size_t(scenario)];

        // The step uninterrupted, traced: what it leaves and where it can be cut.
        Expected x;
        std::vector<KillPoint> points;
        {
            Place place;
            place.disk = sc.disk;
            Lay(place);
            for (const QByteArray& b : Snapshot(place.folder())) x.userFiles.insert(b);
            for (const QStringList& step : sc.setup)
                QCOMPARE(place.drive(InFolder(step, place)).code, 0);
            x.before = StateOf(place);
            const QString log = place.root.path() + "/step.log";
            const Place::Exit e = place.drive(InFolder(sc.step, place), log);
            QVERIFY2(e.code == 0, qPrintable(e.errors));
            for (const QString& line : e.errors.split(u'\n', Qt::SkipEmptyParts))
                x.messages.insert(line);
            points = PointsOf(log);
            QFile::remove(log);
            x.after = StateOf(place);
            QVERIFY2(x.after.folder != x.before.folder, "the step changes nothing");
            QVERIFY(UnfinishedRuns(place.journals()).empty());
        }
        QVERIFY(!points.empty());

        std::vector<Trial> first;
        for (const KillPoint& p : points)
            for (const Answer a : {Answer::Finish, Answer::Undo}) {
                if (!sc.journalled && a == Answer::Undo) continue;
                first.push_back({&sc, p, a, std::nullopt});
            }
        std::vector<TrialResult> results(first.size());
        Parallel(first.size(), [&](std::size_t k) { results[k] = RunTrial(first[k], x); });

        // The second pass: each repair of the first killed at each of its own change calls.
        // Kills that leave the same state start the same repair: it is cut once for all of them.
        std::vector<Trial> second;
        QSet<QByteArray> cuts;
        std::size_t distinct = 0;
        for (std::size_t k = 0; k < first.size(); ++k) {
            const QByteArray cut = results[k].cut + char('0' + int(first[k].answer));
            if (cuts.contains(cut)) continue;
            cuts.insert(cut);
            if (distinct++ % SecondPassStride != 0) continue;
            for (const KillPoint& p : results[k].repairPoints) {
                Trial t = first[k];
                t.repairKill = p;
                second.push_back(t);
            }
        }
        std::vector<TrialResult> secondResults(second.size());
        Parallel(second.size(), [&](std::size_t k) { secondResults[k] = RunTrial(second[k], x); });

        int killed = 0, asked = 0, repairsKilled = 0, wrong = 0;
        int stranded = 0, outside = 0, questionsLeft = 0;
        QStringList failures;
        const auto tally = [&](const Trial& t, const TrialResult& r) {
            killed += r.killed;
            asked += r.asked;
            repairsKilled += r.repairKilled;
            stranded += r.stranded;
            outside += r.outside;
            questionsLeft += r.questionLeft;
            if (r.failures.isEmpty()) return;
            ++wrong;
            if (failures.size() < 40)
                failures << QStringLiteral("%1, %2%3: %4")
                                .arg(t.kill.text(), t.answer == Answer::Finish ? "finish" : "undo",
                                     t.repairKill ? ", repair killed at " + t.repairKill->text()
                                                  : QString(),
                                     r.failures.join("; "));
        };
        for (std::size_t k = 0; k < first.size(); ++k) tally(first[k], results[k]);
        for (std::size_t k = 0; k < second.size(); ++k) tally(second[k], secondResults[k]);
        qInfo(
            "%s: %zu kill points, %zu trials (%d killed, %d asked), %zu states after a kill "
            "and an answer, %zu repairs killed (%d died there); wrong %d (stranded %d, outside "
            "%d, questions left %d)",
            qPrintable(sc.name), points.size(), first.size() + second.size(), killed, asked,
            distinct, second.size(), repairsKilled, wrong, stranded, outside, questionsLeft);
        QVERIFY2(wrong == 0, qPrintable(failures.join('\n')));
    }
};

QTEST_GUILESS_MAIN(CrashSweep)
#include "test_crash_sweep.moc"
