// SPDX-License-Identifier: GPL-3.0-or-later
// What the run's journal costs: whole runs of rename, reserve, order and the renumbering pass
// on folders of N files, each made twice from scratch and run without and with the journal,
// side by side in one process; and the start-up's look at twenty full journals (one of the
// largest real runs each) beside a plain read of the same files. Prints figures only.
//
//   bench_journal [files] [rounds] [operation|startup]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/file_list.h"
#include "scripted_desktop.h"
#include "series/run_journal.h"
#include "series/run_repair.h"
#include "series/series_engine.h"

namespace {

// A camera series: every other number missing (so order has work), half with a sidecar.
void MakeSeries(const QString& folder, int files) {
    int made = 0;
    for (int i = 0; made < files; ++i) {
        const QString base = QStringLiteral("IMG_%1").arg(2 * i + 3, 3, 10, QLatin1Char('0'));
        for (const QString& name : {base + ".jpg", base + ".xmp"}) {
            if (made == files || (name.endsWith(".xmp") && i % 2)) continue;
            QFile file(folder + name);
            if (file.open(QIODevice::WriteOnly)) file.write("x");
            ++made;
        }
    }
}

double Run(int operation, int files, const QString& journalFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    MakeSeries(folder, files);
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    ScriptedDesktop desktop;
    FileList list;
    list.setFolder(folder);
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(journalFolder);
    RunInputs in;
    in.folder = folder;
    in.prefix = operation == opThumbs ? QStringLiteral("A_") : QStringLiteral("IMG_");
    in.newPrefix = QStringLiteral("Trip_");
    in.referenceName = QStringLiteral("IMG_003.jpg");
    in.reserveCount = QStringLiteral("2");
    in.thumbnails.widthLimit = QStringLiteral("192");
    QuietView view;
    QElapsedTimer timer;
    timer.start();
    engine.run(operation, in, view);
    return timer.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Twenty journals of `files` renames each, every one made, as the journal folder keeps them.
void MakeFullJournals(const QString& journalFolder, int files) {
    std::vector<JournalRename> plan;
    plan.reserve(std::size_t(files));
    for (int i = 0; i < files; ++i)
        plan.push_back({std::uint64_t(1000000 + i),
                        QStringLiteral("IMG_%1.jpg").arg(i + 1, 6, 10, QChar('0')),
                        QStringLiteral("Trip_%1.jpg").arg(i + 1, 6, 10, QChar('0')),
                        1700000000000000000LL + i});
    for (int j = 0; j < RunJournal::KeptJournals; ++j) {
        RunJournal journal(journalFolder, QStringLiteral("rename"),
                           {QStringLiteral("/photos/%1/").arg(j), 1, std::uint64_t(j + 2)}, plan);
        for (int i = 0; i < files; ++i) journal.done(i);
        journal.end();
    }
}

// Every byte of the journal folder read, the floor of any look that reads them all.
double ReadAll(const QString& journalFolder) {
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (const QString& name : QDir(journalFolder).entryList(QDir::Files)) {
        QFile file(journalFolder + '/' + name);
        if (file.open(QIODevice::ReadOnly)) bytes += file.readAll().size();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return bytes > 0 ? ms : -1;
}

void StartUp(int files, int rounds) {
    QTemporaryDir journals;
    MakeFullJournals(journals.path(), files);
    qint64 size = 0;
    for (const QFileInfo& info : QDir(journals.path()).entryInfoList(QDir::Files))
        size += info.size();
    std::vector<double> look, floor;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const std::size_t unfinished = UnfinishedRuns(journals.path()).size();
        look.push_back(timer.nsecsElapsed() / 1e6);
        floor.push_back(ReadAll(journals.path()));
        if (unfinished != 0) std::printf("unexpected unfinished runs\n");
    }
    std::printf(
        "start-up over %d journals of %d renames (%.1f MB): %.2f ms; reading them all: "
        "%.2f ms (ratio %.4f)\n",
        RunJournal::KeptJournals, files, size / 1e6, Median(look), Median(floor),
        Median(look) / Median(floor));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(10, QString(argv[1]).toInt()) : 10000;
    const int rounds = argc > 2 ? std::max(1, QString(argv[2]).toInt()) : 3;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (only == QLatin1String("startup")) {
        std::printf("%u cores\n", std::thread::hardware_concurrency());
        StartUp(files, rounds);
        return 0;
    }
    QTemporaryDir journals;
    std::printf(
        "%u cores; %d files; median of %d rounds, runs without and with the journal "
        "alternating\n",
        std::thread::hardware_concurrency(), files, rounds);
    std::printf("%-10s %12s %12s %8s\n", "operation", "off ms", "on ms", "on/off");
    const std::pair<int, const char*> operations[] = {
        {opRename, "rename"}, {opReserve, "reserve"}, {opOrder, "order"}, {opThumbs, "renumber"}};
    for (const auto& [operation, name] : operations) {
        if (!only.isEmpty() && only != QLatin1String(name)) continue;
        std::vector<double> off, on;
        for (int r = 0; r < rounds; ++r) {
            off.push_back(Run(operation, files, QString()));
            on.push_back(Run(operation, files, journals.path()));
        }
        const double a = Median(off), b = Median(on);
        std::printf("%-10s %12.1f %12.1f %8.3f\n", name, a, b, b / a);
        std::fflush(stdout);
    }
    return 0;
}
