// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail phase over folders of camera pictures, side by side in one run: our pass with
// one worker and with all, the floor (a plain full decode of every file with the codec's
// floating-point transform, nothing else), vipsthumbnail and ImageMagick's convert
// -thumbnail. Each runs as a child process, so that its wall time, CPU time and peak memory
// are its own. Prints figures only.
//
//   bench_thumbnail_pass [corpus folder] [runs]
//
// The corpus folder holds the sets main12, mp24, prog12, s444, s422 and gray12 (sets that are
// missing are left out); the default is corpus/ under the current folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "codec_floor.h"
#include "series/thumbnail_pass.h"

// Runs this program again as its own child to measure each job, so main has two roles: with
// --child it does one job and answers by its exit status, otherwise it drives the comparison. The
// driver gathers sets of pictures, fills a fresh folder of links for each set, and describes each
// competitor as a Contender whose run() yields Figures. Start launches a process and Wait reaps
// it, while Spawn and SpawnTogether put the clock around the two. After the interleaved rounds
// Median picks the run to print. The report reads contenders by position, so the order in which
// they are added matters.
extern char** environ;

namespace {

// Shared by our pass, vipsthumbnail and convert, so that they all make thumbnails of the same
// width.
constexpr int ThumbWidth = 192;

struct Figures {
    double wall = 0;     // seconds
    double cpu = 0;      // seconds, user + system
    double peakMiB = 0;  // the largest resident set of the child(ren)
    bool ok = true;
};

// A negative pid means that the process could not be started; Wait turns that into a failed result
// instead of waiting.
struct Child {
    pid_t pid = -1;
};

// Launches the command without waiting. An empty threads or memoryMiB leaves that variable out of
// the child's environment altogether, even when this process has inherited one. command[0] must be
// a path, because posix_spawn, unlike posix_spawnp, does not look along PATH.
Child Start(const QStringList& command, const QByteArray& threads = QByteArray(),
            const QByteArray& memoryMiB = QByteArray()) {
    // The encoded strings own the bytes that argv points to, so args is filled completely before
    // any pointer is taken and lives until the spawn call has returned.
    std::vector<QByteArray> args;
    for (const QString& a : command) args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    // The spawn call finds the end of both arrays, argv here and envp below, by a null pointer.
    argv.push_back(nullptr);

    // Inherited copies of the two variables are dropped before new ones are added, so that a name
    // cannot appear twice and a setting in the caller's shell does not reach the children. The
    // lengths 19 and 22 take in the '=', so a longer name with the same beginning is kept.
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e)
        if (qstrncmp(*e, "TOLVEK_JPG_THREADS=", 19) != 0 &&
            qstrncmp(*e, "TOLVEK_JPG_MEMORY_MIB=", 22) != 0)
            env.emplace_back(*e);
    if (!threads.isEmpty()) env.push_back("TOLVEK_JPG_THREADS=" + threads);
    if (!memoryMiB.isEmpty()) env.push_back("TOLVEK_JPG_MEMORY_MIB=" + memoryMiB);
    std::vector<char*> envp;
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Descriptors 1 and 2 are reopened on /dev/null in the child alone: its output stays out of
    // the table, while this process goes on printing.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child child;
    // On failure posix_spawn leaves the pid unspecified, so it is set back to -1, the value Wait
    // tests for.
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The child's CPU time and peak memory; wall time is the caller's to take.
Figures Wait(const Child& child) {
    // Reaps the child, so it may be called once for each Child. wait4 is used because it hands
    // back the resource usage of this one process, where getrusage would give a sum over all
    // children reaped so far.
    Figures f;
    if (child.pid < 0) {
        f.ok = false;
        return f;
    }
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait before the child has ended; the call is then simply
    // repeated.
    while (wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    f.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB.
    f.peakMiB = usage.ru_maxrss / 1024.0;
    // A child killed by a signal counts as failed, just like one that exits with a status other
    // than 0.
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// The clock starts before the launch, so the wall time includes process creation and program start
// as well as the work itself.
Figures Spawn(const QStringList& command, const QByteArray& threads = QByteArray(),
              const QByteArray& memoryMiB = QByteArray()) {
    QElapsedTimer timer;
    timer.start();
    Figures f = Wait(Start(command, threads, memoryMiB));
    f.wall = timer.nsecsElapsed() / 1e9;
    return f;
}

// Several children at once: the wall time of all of them, their CPU and their peaks summed.
Figures SpawnTogether(const std::vector<QStringList>& commands) {
    QElapsedTimer timer;
    timer.start();
    std::vector<Child> children;
    // All are launched before the first wait; waiting inside this loop would run them one after
    // another.
    for (const QStringList& c : commands) children.push_back(Start(c));
    Figures total;
    // Waiting in launch order is enough: a child that ends early keeps its exit status and usage
    // until it is reaped, and the clock is read only after the last one.
    for (const Child& c : children) {
        const Figures f = Wait(c);
        total.cpu += f.cpu;
        // Each peak may fall at a different moment, so the sum is an upper limit of what the
        // children held together, not a measured total.
        total.peakMiB += f.peakMiB;
        total.ok = total.ok && f.ok;
    }
    total.wall = timer.nsecsElapsed() / 1e9;
    return total;
}

// Returns full paths. The folder must end in '/', since the names are simply appended to it.
QStringList Pictures(const QString& folder) {
    QStringList names = QDir(folder).entryList({"A_*.jpg"}, QDir::Files);
    names.removeIf([](const QString& n) { return n.endsWith("_sm.jpg"); });
    // A fixed order lets several floor processes list the folder independently and still agree on
    // which picture has which index.
    names.sort();
    for (QString& n : names) n = folder + n;
    return names;
}

// Called before the runs that write thumbnails, so that a round does not start with the output of
// the one before. The linked pictures, named like A_001.jpg, match neither pattern.
void RemoveThumbnails(const QString& folder) {
    for (const QString& n : QDir(folder).entryList({"*_sm.jpg", "*_vips.jpg"}, QDir::Files))
        QFile::remove(folder + n);
}

// --- children -------------------------------------------------------------------------------

class Quiet : public ThumbnailPassEvents {
  public:
    void progress(int, int, const QString&) override {}
    void pictureSkipped(const QString&, const QString&) override {}
};

// Body of the "ours" child. The number of workers is not an argument: the parent puts
// TOLVEK_JPG_THREADS into the environment and ThumbnailWorkerCount() is asked here, in the child.
int RunOurs(const QString& folder) {
    std::vector<ThumbnailJob> jobs;
    for (const QString& path : Pictures(folder)) {
        ThumbnailJob job;
        job.path = path;
        job.inputs.thumbnailWidth = ThumbWidth;
        job.inputs.thumbnails.limitWidth = true;
        job.inputs.thumbnails.suffix = "_sm";
        job.inputs.thumbnails.pictureExtension = ".jpg";
        job.inputs.thumbnails.quality = "75";
        // Cuts the four characters of ".jpg": "A_001.jpg" gives the base "A_001", beside the
        // picture.
        job.inputs.basePath = path.chopped(4);
        jobs.push_back(job);
    }
    // Taken before the jobs are moved into the pass, as the vector can't be relied on for its size
    // afterwards.
    const std::size_t count = jobs.size();
    ThumbnailPass pass(std::move(jobs), ThumbnailWorkerCount());
    Quiet quiet;
    pass.run(quiet);
    // A pass that did not reach every job exits with 1, which the parent shows as "(failed)".
    return pass.reached() == static_cast<int>(count) ? 0 : 1;
}

// Decodes every `share`-th picture from the `part`-th on (all of them by default). At an
// eighth of the size the codec takes only each block's DC coefficient into pixels, so that
// what remains is the entropy decoding every thumbnail needs: the limit of any decoder.
int RunFloor(const QString& folder, int part, int share, bool dcOnly = false) {
    std::vector<unsigned char> row;
    const QStringList pictures = Pictures(folder);
    for (qsizetype i = part; i < pictures.size(); i += share) {
        const QString& path = pictures[i];
        if (!DecodeWithCodec(path, dcOnly, row)) return 1;
    }
    return 0;
}

// --- the table ------------------------------------------------------------------------------

struct Contender {
    Contender(QString n, std::function<Figures()> r) : name(std::move(n)), run(std::move(r)) {}
    QString name;
    std::function<Figures()> run;
    std::vector<Figures> results;
};

// Takes its runs by value, so sorting leaves the stored results as they were. CPU time and memory
// come from the same run as the median wall time and are not medians themselves. With an even
// count the slower of the two middle runs is taken: of 4 runs, index 2. One failed run marks the
// whole result as failed.
Figures Median(std::vector<Figures> runs) {
    if (runs.empty()) return Figures{0, 0, 0, false};
    std::sort(runs.begin(), runs.end(),
              [](const Figures& a, const Figures& b) { return a.wall < b.wall; });
    Figures m = runs[runs.size() / 2];
    for (const Figures& r : runs) m.ok = m.ok && r.ok;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    // The child's arguments are --child, the job, the folder and, for the floor, optionally part
    // and share. This comes before QCoreApplication is created, so that the children do not pay
    // for setting it up.
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0) {
        const QString folder = QFile::decodeName(argv[3]);
        if (qstrcmp(argv[2], "ours") == 0) return RunOurs(folder);
        if (qstrcmp(argv[2], "floor") == 0)
            return RunFloor(folder, argc >= 6 ? std::atoi(argv[4]) : 0,
                            argc >= 6 ? std::max(1, std::atoi(argv[5])) : 1);
        if (qstrcmp(argv[2], "dc") == 0) return RunFloor(folder, 0, 1, true);
        // An unknown job gives a status other than 0, so the parent reports it as failed.
        return 2;
    }

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The path is made absolute because links to these files are created in a temporary folder,
    // where a relative target would be resolved from the wrong place.
    const QString corpus =
        QFileInfo(args.size() > 1 ? args[1] : QStringLiteral("corpus")).absoluteFilePath() + '/';
    // Text that is not a number converts to 0 and is raised to 1, so each contender has at least
    // one result.
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int workers = ThumbnailWorkerCount();
    const QString vips = QStandardPaths::findExecutable("vipsthumbnail");
    // The distribution's own ImageMagick, whatever else may stand first on the search path.
    const QString convert = QFileInfo::exists("/usr/bin/convert")
                                ? QStringLiteral("/usr/bin/convert")
                                : QStandardPaths::findExecutable("convert");

    // getloadavg returns the number of values it filled in, or -1; the zeros stand for values it
    // did not supply.
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("Load average of the machine at the start: %.2f %.2f %.2f\n", load[0], load[1],
                    load[2]);
    std::printf(
        "Thumbnail phase, %d px wide, quality 75; %d cores (%d usable), our pass with 1 and "
        "%d workers; median wall of %d runs\n",
        ThumbWidth, cores, ThumbnailWorkerCount(), workers, runs);
    if (vips.isEmpty()) std::printf("vipsthumbnail not found: left out\n");
    if (convert.isEmpty()) std::printf("convert not found: left out\n");

    // The corpus sets as they are, compared with the peers; then larger folders of the same
    // pictures (at least eight a worker), and progressive ones made from them losslessly.
    struct Set {
        QString name;
        QStringList files;  // full paths
        // The number of links to make, which may be above or below the number of files: files are
        // reused in turn or the last ones left out.
        qsizetype pictures = 0;
        // Whether vipsthumbnail and convert take part.
        bool peers = false;
        // Adds the run with the memory bound of a 4 GiB machine, and the report lines that read
        // its result.
        bool progressive = false;
    };
    std::vector<Set> sets;
    const auto corpusFiles = [&](const QString& set) {
        QStringList files = QDir(corpus + set).entryList({"*.jpg"}, QDir::Files, QDir::Name);
        for (QString& f : files) f = corpus + set + '/' + f;
        return files;
    };
    for (const QString set : {"main12", "mp24", "prog12", "s444", "s422", "gray12"}) {
        const QStringList files = corpusFiles(set);
        // A missing folder gives an empty list too. Leaving it out here also keeps the division
        // below from dividing by zero.
        if (files.isEmpty()) continue;
        // A set smaller than the pool is taken more than once, so that every worker has a
        // picture of its own.
        const qsizetype repeats = (workers + files.size() - 1) / files.size();
        // The repeats are rounded up: 16 workers and 5 files give (16 + 4) / 5 = 4, so 20
        // pictures; 8 workers and 12 files give 1, so 12.
        sets.push_back({set, files, repeats * files.size(), true, set == "prog12"});
    }
    for (const QString set : {"main12", "mp24"})
        if (!corpusFiles(set).isEmpty())
            sets.push_back({QStringLiteral("%1, 8 a worker").arg(set), corpusFiles(set),
                            qsizetype{8} * workers, false, false});
    // Holds the files made by jpegtran. It is declared outside the set loop because the links of
    // later sets point into it, and it is deleted with its contents when main returns.
    QTemporaryDir made;
    const QString jpegtran = QStandardPaths::findExecutable("jpegtran");
    // Returns just the files that jpegtran converted successfully; if it fails on all of them, the
    // list is empty and the set is not added.
    const auto madeProgressive = [&](const QString& set, const QString& into) {
        QStringList out;
        QDir().mkpath(made.path() + '/' + into);
        for (const QString& f : corpusFiles(set)) {
            const QString target = made.path() + '/' + into + '/' + QFileInfo(f).fileName();
            if (Spawn({jpegtran, "-progressive", "-copy", "none", "-outfile", target, f}).ok)
                out << target;
        }
        return out;
    };
    if (!jpegtran.isEmpty() && made.isValid()) {
        const QStringList prog24 = madeProgressive("mp24", "prog24");
        const QStringList prog12 = madeProgressive("main12", "prog12");
        if (!prog24.isEmpty()) {
            // The same files serve a short and a long folder, so that the two show how the pass
            // does with few pictures and with many.
            sets.push_back({"progressive 24 MP (made by jpegtran)", prog24, 8, false, true});
            sets.push_back({"progressive 24 MP (made by jpegtran)", prog24, 30, false, true});
        }
        if (!prog12.isEmpty())
            sets.push_back({"progressive 12 MP (made by jpegtran)", prog12, 40, false, true});
    } else {
        std::printf("jpegtran not found: no progressive 24 MP folders\n");
    }

    // The memory bound of a pass on this machine and on one of 4 GiB.
    const std::size_t boundHere = PassMemoryBound(workers);
    qputenv("TOLVEK_JPG_MEMORY_MIB", "4096");
    const std::size_t bound4GiB = PassMemoryBound(workers);
    qunsetenv("TOLVEK_JPG_MEMORY_MIB");
    std::printf("Memory bound of a pass with %d workers: %.0f MiB here, %.0f MiB on 4 GiB\n",
                workers, boundHere / 1048576.0, bound4GiB / 1048576.0);

    // The figures the goals are stated in, gathered for the end.
    QStringList summary;
    for (const Set& set : sets) {
        const QStringList& files = set.files;
        // Each set has its own folder, removed with its links and thumbnails at the end of the
        // turn.
        QTemporaryDir scratch;
        if (!scratch.isValid()) return 1;
        const QString folder = scratch.path() + '/';
        const qsizetype pictures = set.pictures;
        // Needed for the heading alone: 30 pictures from 12 files give (30 + 11) / 12 = 3, so a
        // file appears up to three times.
        const qsizetype repeats = (pictures + files.size() - 1) / files.size();
        QStringList linked;
        for (qsizetype i = 0; i < pictures; ++i) {
            const QString name = QStringLiteral("A_%1.jpg").arg(i + 1, 3, 10, QChar('0'));
            // With 12 files the thirteenth picture, A_013.jpg, is a link to the first file again.
            // The links give every picture a name of its own without copying data.
            QFile::link(files[i % files.size()], folder + name);
            linked << folder + name;
        }
        // Workers beyond the number of pictures have nothing to do: with 12 workers and 8 pictures
        // the ratios below are taken over 8.
        const int used = static_cast<int>(std::min<qsizetype>(workers, pictures));

        // The first five entries are read by index in the report: 0 floor, 1 one worker, 2 floor
        // processes together, 3 all workers, 4 DC-only. A new contender belongs after them, and
        // after the bounded run at 5.
        std::vector<Contender> contenders;
        contenders.push_back({"floor: full float decode", [&] {
                                  return Spawn({self, "--child", "floor", folder});
                              }});
        contenders.push_back({"ours, 1 worker", [&] {
                                  RemoveThumbnails(folder);
                                  return Spawn({self, "--child", "ours", folder}, "1");
                              }});
        contenders.push_back(
            {QStringLiteral("floor, %1 processes at once (MiB summed)").arg(used), [&] {
                 // Process j starts at picture j and steps by the number of processes, so together
                 // they decode the same folder that the single floor process does.
                 std::vector<QStringList> commands;
                 for (int j = 0; j < used; ++j)
                     commands.push_back({self, "--child", "floor", folder, QString::number(j),
                                         QString::number(used)});
                 return SpawnTogether(commands);
             }});
        contenders.push_back(
            {QStringLiteral("ours, %1 workers").arg(used), [&] {
                 RemoveThumbnails(folder);
                 return Spawn({self, "--child", "ours", folder}, QByteArray::number(workers));
             }});
        contenders.push_back({"entropy limit: DC-only decode", [&] {
                                  return Spawn({self, "--child", "dc", folder});
                              }});
        // Must come before the peers: a set can be progressive and have peers as well, and the
        // report expects this run at index 5.
        if (set.progressive)
            contenders.push_back(
                {QStringLiteral("ours, %1 workers, bound of a 4 GiB machine").arg(used), [&] {
                     RemoveThumbnails(folder);
                     return Spawn({self, "--child", "ours", folder}, QByteArray::number(workers),
                                  "4096");
                 }});
        if (set.peers && !vips.isEmpty())
            contenders.push_back({"vipsthumbnail", [&] {
                                      RemoveThumbnails(folder);
                                      // All pictures go to one vipsthumbnail process, so its
                                      // start-up cost is paid once, whereas convert below starts
                                      // anew for each picture.
                                      QStringList command{vips};
                                      command << linked << "-s"
                                              << QStringLiteral("%1x").arg(ThumbWidth) << "-o"
                                              << "%s_vips.jpg[Q=75]";
                                      return Spawn(command);
                                  }});
        if (set.peers && !convert.isEmpty())
            contenders.push_back({"convert -thumbnail (a process each)", [&] {
                                      Figures total;
                                      for (const QString& path : linked) {
                                          const Figures f = Spawn(
                                              {convert, path, "-thumbnail",
                                               QStringLiteral("%1x").arg(ThumbWidth), "-quality",
                                               "75", path.chopped(4) + "_sm.jpg"});
                                          // These processes run one after another, so wall and CPU
                                          // times add up, but the peak is the largest single one,
                                          // unlike the sum in SpawnTogether.
                                          total.wall += f.wall;
                                          total.cpu += f.cpu;
                                          total.peakMiB = std::max(total.peakMiB, f.peakMiB);
                                          total.ok = total.ok && f.ok;
                                      }
                                      return total;
                                  }});

        // Rounds interleave the contenders, so that a busy moment of the machine does not
        // fall on one of them alone.
        for (int r = 0; r < runs; ++r)
            for (Contender& c : contenders) c.results.push_back(c.run());

        // The single floor process is the base of the "x floor" column; its own row therefore
        // shows 1.00 unless its time is zero.
        const Figures floor = Median(contenders.front().results);
        if (repeats > 1)
            std::printf("\n%s: %lld pictures (%lld files, up to %lld times each)\n",
                        qPrintable(set.name), static_cast<long long>(pictures),
                        static_cast<long long>(files.size()), static_cast<long long>(repeats));
        else
            std::printf("\n%s: %lld pictures\n", qPrintable(set.name),
                        static_cast<long long>(pictures));
        std::printf("  %-44s %9s %9s %10s %9s %10s\n", "", "wall s", "CPU s", "ms/picture",
                    "x floor", "peak MiB");
        for (const Contender& c : contenders) {
            const Figures m = Median(c.results);
            std::printf("  %-44s %9.3f %9.3f %10.1f %9.2f %10.1f%s\n", qPrintable(c.name), m.wall,
                        m.cpu, 1000.0 * m.wall / pictures,
                        floor.wall > 0 ? m.wall / floor.wall : 0.0, m.peakMiB,
                        m.ok ? "" : "  (failed)");
        }
        // What the machine gives to that many processes now, beside what our pool makes of it.
        const Figures one = Median(contenders[1].results);
        const Figures floorTogether = Median(contenders[2].results);
        const Figures all = Median(contenders[3].results);
        if (all.wall > 0 && floorTogether.wall > 0)
            std::printf(
                "  speed-up of %d workers over 1: %.2fx (%.2f x workers); the floor in %d "
                "processes over 1: %.2fx\n",
                used, one.wall / all.wall, one.wall / all.wall / used, used,
                floor.wall / floorTogether.wall);
        // The share of the workers' wall time spent on the processor: what is left is time a
        // worker waited (for a picture, for memory, for the disk) or stood idle at the end.
        if (all.wall > 0)
            std::printf("  %d workers busy %.0f%% of their wall time (CPU %.2f s of %.2f s)\n",
                        used, 100.0 * all.cpu / (all.wall * used), all.cpu, all.wall * used);
        const Figures dc = Median(contenders[4].results);
        if (dc.wall > 0 && floor.wall > 0) {
            std::printf("  ours, 1 worker: %.2f x the floor, %.2f x the DC-only decode\n",
                        one.wall / floor.wall, one.wall / dc.wall);
            if (!set.progressive)
                summary << QStringLiteral("%1, %2 pictures: 1 worker %3 x the DC-only decode")
                               .arg(set.name)
                               .arg(pictures)
                               .arg(one.wall / dc.wall, 0, 'f', 2);
        }
        // The marker %3 stands twice in the text; one arg() call fills both places, so there is
        // one argument fewer than there are markers.
        if (set.progressive && all.wall > 0 && floorTogether.wall > 0)
            summary << QStringLiteral(
                           "%1, %2 pictures: %3 workers on the bound here %4 x workers, %5 x "
                           "the wall of the floor in %3 processes")
                           .arg(set.name)
                           .arg(pictures)
                           .arg(used)
                           .arg(one.wall / all.wall / used, 0, 'f', 2)
                           .arg(all.wall / floorTogether.wall, 0, 'f', 2);
        if (set.progressive) {
            // Index 5 exists only for progressive sets, hence the test around this block.
            const Figures small = Median(contenders[5].results);
            std::printf(
                "  peak memory of %d workers: %.0f MiB within the bound of %.0f MiB here; %.0f "
                "MiB within %.0f MiB with the bound of 4 GiB (%.2fx over 1 worker)\n",
                used, all.peakMiB, boundHere / 1048576.0, small.peakMiB, bound4GiB / 1048576.0,
                small.wall > 0 ? one.wall / small.wall : 0.0);
            if (small.wall > 0 && floorTogether.wall > 0)
                summary << QStringLiteral(
                               "%1, %2 pictures: %3 workers on the bound of a 4 GiB machine %4 "
                               "x workers, %5 x the wall of the floor in %3 processes, peak %6 "
                               "MiB of %7")
                               .arg(set.name)
                               .arg(pictures)
                               .arg(used)
                               .arg(one.wall / small.wall / used, 0, 'f', 2)
                               .arg(small.wall / floorTogether.wall, 0, 'f', 2)
                               .arg(small.peakMiB, 0, 'f', 0)
                               .arg(bound4GiB / 1048576.0, 0, 'f', 0);
        }
    }
    std::printf("\nSummary (%d cores, %d workers; ratios of runs interleaved in this one run)\n",
                cores, workers);
    // The lines were collected during the loop and appear in the order of the sets.
    for (const QString& line : summary) std::printf("  %s\n", qPrintable(line));
    // Printed again so that it can be set against the load at the start; this figure also contains
    // the load the benchmark itself has made.
    if (getloadavg(load, 3) > 0)
        std::printf("Load average of the machine at the end: %.2f %.2f %.2f\n", load[0], load[1],
                    load[2]);
    return 0;
}
