// SPDX-License-Identifier: GPL-3.0-or-later
// Time and memory of the renaming operations with the journal kept, against the bare rename
// of the same names. Prints figures only.
//
//   bench_rename [sizes...]          (default: 10000 100000)
//   bench_rename --once <op> <size>  one run of one operation, nothing else (for tracing its
//                                    system calls); op is rename, reserve, order or renumber
//
// Each folder holds N pictures and a companion for every second one (N + N/2 files); the
// files are tiny, so the figures are the cost of listing, planning, journaling and renaming.
// Rename, reserve and order work on IMG_001.jpg... with the filter "*.*". The renumbering
// of make-thumbnails works on camera names DSC_00001.JPG with DSC_00001.JPG.xmp companions,
// and on the same names in ".jpg"; it is timed to its last rename (an empty thumbnail label
// ends the run before its thumbnail pass). The check counts from IMG_001 through every
// number of the series.
//
// The bare rename is a plain loop of renameat over the very renames the run made, on a fresh
// copy of the same folder, timed in the same round as the run; the ratio is the median of
// the rounds' ratios. The peak is the resident peak of the run alone.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/int_conv.h"
#include "platform/paths.h"
#include "scripted_desktop.h"
#include "series/run_record.h"
#include "series/series_engine.h"

namespace {

// Notes when the renumbering pass reports its last picture, so that the pass is timed
// apart from the thumbnail pass after it.
class TimingView : public RunView {
  public:
    explicit TimingView(const QElapsedTimer& timer) : timer_(timer) {}
    void setNewText(const QString&) override {}
    void showCheckResult() override {}
    void widthMin(int) override {}
    void progress(const QString& phase, int done, int total, const QString&) override {
        if (phase == QLatin1String("renumber") && done == total) passEnd = timer_.nsecsElapsed();
    }
    qint64 passEnd = -1;

  private:
    const QElapsedTimer& timer_;
};

bool Touch(const QString& path) {
    const int fd = ::open(NativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, "x", 1) == 1;
    return ::close(fd) == 0 && written;
}

// The resident peak of the process since the last reset, in MiB; 0 when unknown.
double PeakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

// Lets the next PeakMiB() see only what comes after.
void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct Run {
    double ms = 0;
    double peakMiB = 0;
    int refused = 0;
    std::vector<std::pair<QByteArray, QByteArray>> made;  // plain names, in order
};

// Runs operation `index` on `folder` as the window would, with a journal; the time of
// run, or of its renumbering pass for make-thumbnails.
Run RunOperation(const QString& folder, const QString& journals, int index, const RunInputs& in,
                 bool marked = false) {
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    ScriptedDesktop desktop;
    FileList list;
    list.setFolder(folder);
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(journals);
    QElapsedTimer timer;
    TimingView view(timer);
    ResetPeak();
    // Marks in a trace where the run begins and ends.
    if (marked) {
        [[maybe_unused]] const ssize_t put = ::write(2, "run begins\n", 11);
    }
    timer.start();
    try {
        engine.run(index, in, view);
    } catch (const AppError&) {
        // make-thumbnails without a label stops right after its renumbering pass
    }
    if (marked) {
        [[maybe_unused]] const ssize_t put = ::write(2, "run ends\n", 9);
    }
    const qint64 end = index == opThumbs ? view.passEnd : timer.nsecsElapsed();
    Run run;
    run.ms = static_cast<double>(end) / 1e6;
    run.peakMiB = PeakMiB();
    run.refused = static_cast<int>(desktop.shellMessages.size());
    const RunTally& tally = engine.lastRun();
    for (std::size_t i = 0; i < tally.asked.size(); ++i)
        if (tally.made[i] && tally.asked[i].source != tally.asked[i].target)
            run.made.emplace_back(NativePath(ExtractFileName(tally.asked[i].source)),
                                  NativePath(ExtractFileName(tally.asked[i].target)));
    return run;
}

// The bare rename: the same renames as a plain loop of renameat, nothing else.
double BareRename(const QString& folder,
                  const std::vector<std::pair<QByteArray, QByteArray>>& renames) {
    const int fd = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY);
    QElapsedTimer timer;
    timer.start();
    for (const auto& [from, to] : renames) ::renameat(fd, from.constData(), fd, to.constData());
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    ::close(fd);
    return ms;
}

// A folder of the series IMG_ with numbers first, first + step, ..., each second one with a
// companion.
bool MakeSeries(const QString& folder, int pictures, int first, int step) {
    for (int i = 0; i < pictures; ++i) {
        const QString base = QStringLiteral("IMG_") + FormatNumber3(first + i * step);
        if (!Touch(folder + base + ".jpg")) return false;
        if (i % 2 == 0 && !Touch(folder + base + ".xmp")) return false;
    }
    return true;
}

bool MakeCameraFolder(const QString& folder, int pictures, const QString& extension) {
    for (int i = 0; i < pictures; ++i) {
        const QString base = QStringLiteral("DSC_%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        if (!Touch(folder + base + extension)) return false;
        if (i % 2 == 0 && !Touch(folder + base + extension + ".xmp")) return false;
    }
    return true;
}

struct Case {
    const char* name;
    int index;
    const char* extension = ".JPG";
    double target = 0;  // the ratio to the bare rename it must keep within, 0 for none
};

const Case Cases[] = {
    {"rename", opRename, ".JPG", 1.3},       {"reserve", opReserve, ".JPG", 1.3},
    {"order", opOrder, ".JPG", 1.3},         {"renumber", opThumbs, ".JPG", 1.6},
    {"renumber jpg", opThumbs, ".jpg", 1.6}, {"check", opCheck},
};

// Fills `folder` for case `c` of `n` pictures and sets the run's inputs.
bool Prepare(const Case& c, int n, const QString& folder, RunInputs& in) {
    in = RunInputs();
    in.folder = folder;
    in.prefix = QStringLiteral("IMG_");
    switch (c.index) {
        case opRename:
            in.newPrefix = QStringLiteral("Trip_");
            return MakeSeries(folder, n, 1, 1);
        case opCheck:
            in.referenceName = QStringLiteral("IMG_001.jpg");  // counts every number
            return MakeSeries(folder, n, 1, 1);
        case opReserve:
            in.referenceName = QStringLiteral("IMG_001.jpg");
            // Far enough up that no new name meets an old one.
            in.reserveCount = QString::number(n * 10);
            return MakeSeries(folder, n, 1, 1);
        case opOrder:
            return MakeSeries(folder, n, 2, 2);  // every number after a gap
        default:
            in.prefix = QStringLiteral("A_");
            in.thumbnails.suffix.clear();  // no thumbnail pass: only the renumbering is timed
            return MakeCameraFolder(folder, n, QString::fromLatin1(c.extension));
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int RunOnce(const QString& op, int n) {
    for (const Case& c : Cases) {
        if (op != QLatin1String(c.name)) continue;
        QTemporaryDir dir, journals;
        const QString folder = dir.path() + u'/';
        RunInputs in;
        if (!dir.isValid() || !journals.isValid() || !Prepare(c, n, folder, in)) return 1;
        const Run run = RunOperation(folder, journals.path() + u'/', c.index, in, true);
        std::printf("%s %d: %.1f ms, %zu renames, peak %.1f MiB\n", c.name, n, run.ms,
                    run.made.size(), run.peakMiB);
        return 0;
    }
    std::fprintf(stderr, "unknown operation\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(QString::fromLocal8Bit(argv[2]), QString(argv[3]).toInt());
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(QString(argv[i]).toInt());
    if (sizes.empty()) sizes = {10000, 100000};
    constexpr int Rounds = 3;

    std::printf(
        "renaming operations, journal kept (%d cores; files = pictures + half as many "
        "companions; median of %d rounds)\n",
        QThread::idealThreadCount(), Rounds);
    std::printf("%-12s %9s %8s %10s %10s %8s %7s %9s %8s\n", "operation", "pictures", "files",
                "run ms", "bare ms", "ratio", "target", "peak MiB", "refused");
    for (const int n : sizes) {
        const int files = n + (n + 1) / 2;
        for (const Case& c : Cases) {
            std::vector<double> runMs, bareMs, ratios, peaks;
            int refused = 0;
            for (int round = 0; round < Rounds; ++round) {
                QTemporaryDir dir, copy, journals;
                if (!dir.isValid() || !copy.isValid() || !journals.isValid()) return 1;
                const QString folder = dir.path() + u'/';
                RunInputs in, same;
                if (!Prepare(c, n, folder, in) || !Prepare(c, n, copy.path() + u'/', same))
                    return 1;
                const Run run = RunOperation(folder, journals.path() + u'/', c.index, in);
                runMs.push_back(run.ms);
                peaks.push_back(run.peakMiB);
                refused = run.refused;
                if (c.index == opCheck) continue;
                const double bare = BareRename(copy.path() + u'/', run.made);
                bareMs.push_back(bare);
                ratios.push_back(bare > 0 ? run.ms / bare : 0);
            }
            if (c.index == opCheck)
                std::printf("%-12s %9d %8d %10.1f %10s %8s %7s %9.1f %8d\n", c.name, n, files,
                            Median(runMs), "-", "-", "-", Median(peaks), refused);
            else
                std::printf("%-12s %9d %8d %10.1f %10.1f %7.2fx %6.1fx %9.1f %8d\n", c.name, n,
                            files, Median(runMs), Median(bareMs), Median(ratios), c.target,
                            Median(peaks), refused);
            std::fflush(stdout);
        }
    }
    std::printf("peak memory target at 100000 pictures: 128 MiB\n");
    return 0;
}
