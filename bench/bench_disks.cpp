// SPDX-License-Identifier: GPL-3.0-or-later
// Renumbering on the disks photographers bring, against each disk's safest floor. Each disk the
// real-disk test mounts (ext4, exFAT and FAT through FUSE, NTFS, a FUSE pass-through) is
// mounted on a small image; on each, 1,000 camera pictures with a sidecar each (sizes differing
// as camera files do) are renumbered by the make-thumbnails operation with the prefix "A_",
// no thumbnail limits, journal on, as the window starts it. The floor is the cheapest loop that
// makes the same renames without ever replacing a file on that disk: the no-replace rename
// where the disk has it (ext4), a link and an unlink where it has links but not that (NTFS,
// the pass-through), a look at the target and a plain rename where it has neither (exFAT,
// FAT). Run and floor go in turns, each in a process of its own on a folder laid afresh; the
// medians are printed (with the part of the run's time before its thumbnail pass), and the
// system calls of one more of each counted with strace, less
// those of a process that does nothing. Needs root and /dev/fuse; skips with a line where it
// cannot mount. fusefat takes longer for each call the more entries the folder holds (a
// claimed name costs it 45 ms at 200 files): it renumbers 200 pictures unless told.
//
//   bench_disks [rounds] [pictures] [disks: ext4 exfat fat ntfs passthrough]

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "mounted_disk.h"
#include "platform/file_list.h"
#include "scripted_desktop.h"
#include "series/series_engine.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The pictures IMG_001.jpg, IMG_003.jpg, ... with a sidecar IMG_001.xmp each, and a note, as
// the real-disk test lays them, but each picture and each sidecar of a size of its own.
bool Lay(const QString& folder, int pictures) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray picture = PictureBytes(40, 30);
    QByteArray tail(20 << 10, 0);
    for (qsizetype k = 0; k < tail.size(); ++k) tail[k] = char(k * 7 + k / 251);
    for (int i = 0; i < pictures; ++i) {
        const QString base = QStringLiteral("IMG_%1").arg(1 + 2 * i, 3, 10, QChar(u'0'));
        if (!WriteFile(folder + base + ".jpg",
                       picture + tail.left(tail.size() - 2 * i) + base.toUtf8()) ||
            !WriteFile(folder + base + ".xmp",
                       "<xmp " + base.toUtf8() + " " + QByteArray(i, 'r') + "/>"))
            return false;
    }
    const bool noted = WriteFile(folder + "Zz_note.txt", "note");
    ::sync();
    return noted;
}

// The renames the renumbering makes: each picture, in the order of the folder list, and its
// sidecar, to A_ and its number.
std::vector<std::pair<QByteArray, QByteArray>> Renames(const QString& folder) {
    std::vector<std::pair<QByteArray, QByteArray>> renames;
    // Read as names alone, so that the floor's process looks at no entry.
    QStringList pictures;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (name.startsWith("IMG_") && name.endsWith(".jpg")) pictures.append(name);
        }
        ::closedir(d);
    }
    std::sort(pictures.begin(), pictures.end());
    for (int i = 0; i < pictures.size(); ++i) {
        const QString base = pictures[i].chopped(4);
        const QString to = QStringLiteral("A_%1").arg(i + 1, 3, 10, QChar(u'0'));
        for (const char* ext : {".jpg", ".xmp"})
            renames.emplace_back(QFile::encodeName(base + ext), QFile::encodeName(to + ext));
    }
    return renames;
}

// The safest loop of the disk `kind` over the renames; false when one fails. With `claim`, on
// a disk without links, the loop that makes the run's own promise there: the new name made
// first, so that no file another program writes at it meanwhile is replaced, then the
// rename over it.
bool Floor(int dir, const QString& kind,
           const std::vector<std::pair<QByteArray, QByteArray>>& renames, bool claim) {
    for (const auto& [from, to] : renames) {
        const char* f = from.constData();
        const char* t = to.constData();
        if (claim) {
            if (::mknodat(dir, t, S_IFREG | 0666, 0) != 0 || ::renameat(dir, f, dir, t) != 0)
                return false;
        } else if (kind == "ext4") {
            if (::renameat2(dir, f, dir, t, RENAME_NOREPLACE) != 0) return false;
        } else if (kind == "ntfs" || kind == "passthrough") {
            if (::linkat(dir, f, dir, t, 0) != 0 || ::unlinkat(dir, f, 0) != 0) return false;
        } else {
            struct stat st {};
            if (::fstatat(dir, t, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
            if (::renameat(dir, f, dir, t) != 0) return false;
        }
    }
    return true;
}

// One side in the child process: prints the milliseconds its work took, or -1.
int Child(const QStringList& args) {
    const QString mode = args.value(1);
    const QString folder = args.value(2);
    if (mode == "--idle") {
        std::printf("0\n");
        return 0;
    }
    QElapsedTimer timer;
    if (mode == "--floor") {
        const auto renames = Renames(folder);
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        timer.start();
        const bool ok =
            dir >= 0 && Floor(dir, args.value(3), renames, args.value(4) == QLatin1String("claim"));
        std::printf("%.3f\n", ok ? timer.nsecsElapsed() / 1e6 : -1.0);
        return 0;
    }
    // The time at which the thumbnail pass begins: the renaming is over.
    struct PassWatch : QuietView {
        QElapsedTimer* timer = nullptr;
        qint64 renamed = -1;
        void progress(const QString& phase, int, int, const QString&) override {
            if (renamed < 0 && phase == u"thumbnails") renamed = timer->nsecsElapsed();
        }
    };
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    FileList list;
    ScriptedDesktop desktop;
    desktop.confirmAnswers = {true};
    PassWatch view;
    view.timer = &timer;
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(args.value(3));
    list.setFolder(folder);
    RunInputs in;
    in.folder = folder;
    in.prefix = QStringLiteral("A_");
    timer.start();
    engine.run(opThumbs, in, view);
    const double ms = timer.nsecsElapsed() / 1e6;
    const bool ok = desktop.shellMessages.isEmpty() && desktop.errors.isEmpty() &&
                    QFile::exists(folder + "A_001.xmp");
    std::printf("%.3f %.3f\n", ok ? ms : -1.0, view.renamed / 1e6);
    return 0;
}

struct Counted {
    long long total = 0;
    std::vector<std::pair<long long, QString>> byCall;  // most first
};

// What `strace -c` wrote to `path`.
Counted ReadCounts(const QString& path) {
    Counted c;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return c;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        bool number = false;
        if (f.size() < 5) continue;
        const long long calls = f[3].toLongLong(&number);
        if (!number) continue;
        if (f.last() == "total")
            c.total = calls;
        else
            c.byCall.emplace_back(calls, QString::fromLatin1(f.last()));
    }
    std::sort(c.byCall.rbegin(), c.byCall.rend());
    return c;
}

// This program again as `args`, under strace counting its calls into `counts` when given;
// the milliseconds it printed, or -1; and those of the run's renaming, when it printed them.
double Spawn(const QStringList& args, const QString& counts = {}, double* renaming = nullptr) {
    QProcess child;
    const QString self = QCoreApplication::applicationFilePath();
    if (counts.isEmpty())
        child.start(self, args);
    else
        child.start("strace", QStringList{"-f", "-c", "-o", counts, self} + args);
    if (!child.waitForStarted(10000) || !child.waitForFinished(600000)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    const QStringList printed =
        QString::fromLatin1(child.readAllStandardOutput()).simplified().split(u' ');
    bool ok = false;
    const double ms = printed.value(0).toDouble(&ok);
    if (renaming) *renaming = printed.value(1, QStringLiteral("-1")).toDouble();
    return ok ? ms : -1;
}

QString Load() {
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2)
                                          : QStringLiteral("?");
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Mount {
    std::unique_ptr<Disk> disk;
    QString folder, journals;
    int pictures = 0;
    std::vector<double> run, floor, renaming;
    std::vector<double> claimFloor;  // disks without links: the floor that claims each name
    bool hasLinks() const { return disk->kind() != "exfat" && disk->kind() != "fat"; }
};

// One timed side on `m`, on a folder laid afresh; false when it failed.
bool Trial(Mount& m, bool run, const QString& counts = {}, bool claim = false) {
    if (!Lay(m.folder, m.pictures)) return false;
    QDir(m.journals).removeRecursively();
    QDir().mkpath(m.journals);
    const QStringList args = run ? QStringList{"--run", m.folder, m.journals}
                                 : QStringList{"--floor", m.folder, m.disk->kind(),
                                               claim ? QStringLiteral("claim") : QString()};
    double renaming = -1;
    const double ms = Spawn(args, counts, &renaming);
    if (ms < 0) return false;
    if (counts.isEmpty()) (run ? m.run : claim ? m.claimFloor : m.floor).push_back(ms);
    if (counts.isEmpty() && run) m.renaming.push_back(renaming);
    return true;
}

void Report(Mount& m, const QString& work, long long idle) {
    const QString runCounts = work + "/run.strace", floorCounts = work + "/floor.strace";
    const bool counted =
        Have("strace") && Trial(m, true, runCounts) && Trial(m, false, floorCounts);
    const double run = Median(m.run), floor = Median(m.floor);
    const int renames = 2 * m.pictures;
    std::printf("%-12s %8d %10.1f %10.1f %10.1f %7.2fx", qPrintable(m.disk->kind()), m.pictures,
                run, Median(m.renaming), floor, floor > 0 ? run / floor : 0.0);
    if (!counted) {
        std::printf("   (calls not counted: no strace)\n");
        return;
    }
    const Counted r = ReadCounts(runCounts), f = ReadCounts(floorCounts);
    std::printf(" %10.2f %10.2f\n", double(r.total - idle) / renames,
                double(f.total - idle) / renames);
    QString top;
    for (std::size_t k = 0; k < r.byCall.size() && k < 10; ++k)
        top += QStringLiteral(" %1 %2")
                   .arg(r.byCall[k].second)
                   .arg(double(r.byCall[k].first) / renames, 0, 'f', 2);
    std::printf("             run's calls per rename:%s\n", qPrintable(top));
    if (!m.claimFloor.empty())
        std::printf("             floor that claims each name, as the run does: %.1f ms, %.2fx\n",
                    Median(m.claimFloor), run / Median(m.claimFloor));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1).startsWith("--")) return Child(args);
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    const int pictures = args.size() > 2 ? std::max(1, args[2].toInt()) : 1000;
    QStringList kinds = args.mid(3);
    if (kinds.isEmpty()) kinds = QStringList{"ext4", "exfat", "fat", "ntfs", "passthrough"};
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
        std::printf("disks: skipped, mounting the disks needs root and /dev/fuse\n");
        return 0;
    }
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    qputenv("XDG_STATE_HOME", QFile::encodeName(work.path() + "/state"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.path() + "/data"));
    // Room on the slowest disk for every round, and more.
    qputenv("TOLVEK_DISK_SECONDS", QByteArray::number(600 + rounds * pictures));
    std::vector<Mount> mounts;
    for (const QString& kind : kinds) {
        Mount m;
        m.disk = std::make_unique<Disk>(kind, work.path());
        if (!m.disk->mounted()) {
            std::printf("disks: %s skipped, cannot mount: %s\n", qPrintable(kind),
                        qPrintable(m.disk->why()));
            continue;
        }
        m.pictures = kind == "fat" && args.size() <= 2 ? 200 : pictures;
        m.folder = m.disk->top() + "/photos/";
        m.journals = work.path() + "/journals-" + kind + "/";
        mounts.push_back(std::move(m));
    }
    std::printf("Cores: %ld, load %s\n", ::sysconf(_SC_NPROCESSORS_ONLN), qPrintable(Load()));
    for (int r = 0; r < rounds; ++r)
        for (Mount& m : mounts) {
            // Run and floor in turns, the first of each round taking the other side.
            for (const bool run : {r % 2 == 0, r % 2 != 0})
                if (!Trial(m, run))
                    std::printf("disks: %s: a %s failed\n", qPrintable(m.disk->kind()),
                                run ? "run" : "floor");
            if (!m.hasLinks() && !Trial(m, false, {}, true))
                std::printf("disks: %s: a floor that claims failed\n", qPrintable(m.disk->kind()));
        }
    const QString idleCounts = work.path() + "/idle.strace";
    const long long idle =
        Have("strace") && Spawn({"--idle"}, idleCounts) >= 0 ? ReadCounts(idleCounts).total : 0;
    std::printf(
        "renumbering pictures with a sidecar each (two renames a picture), make-thumbnails"
        " \"A_\", journal on; medians of %d\n",
        rounds);
    std::printf("%-12s %8s %10s %10s %10s %8s %10s %10s\n", "disk", "pictures", "run ms",
                "renaming", "floor ms", "ratio", "calls/ren", "floor c/r");
    for (Mount& m : mounts) Report(m, work.path(), idle);
    std::printf("load %s\n", qPrintable(Load()));
    return 0;
}
