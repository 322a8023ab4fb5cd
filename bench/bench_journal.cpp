// SPDX-License-Identifier: GPL-3.0-or-later
// What the run's journal costs: whole runs of rename, reserve, order and the renumbering pass
// on folders of N files, each made twice from scratch and run without and with the journal,
// side by side in one process. Prints figures only.
//
//   bench_journal [files] [rounds] [operation]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/file_list.h"
#include "series/operation_run.h"

namespace {

class QuietView : public RunView {
  public:
    void setNewText(const QString&) override {}
    void showCheckResult() override {}
    void widthMin(int) override {}
    void progress(const QString&, int, int, const QString&) override {}
};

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
    state.List_filter = QStringLiteral("*.*");
    ScriptedDesktop desktop;
    FileList list;
    list.setFolder(folder);
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(journalFolder);
    RunInputs in;
    in.Ed_putch = folder;
    in.Ed_change = operation == opThumbs ? QStringLiteral("A_") : QStringLiteral("IMG_");
    in.Ed_new = QStringLiteral("Trip_");
    in.Ed_name = QStringLiteral("IMG_003.jpg");
    in.Ed_num = QStringLiteral("2");
    in.Ed_volW = QStringLiteral("192");
    QuietView view;
    QElapsedTimer timer;
    timer.start();
    engine.New_list(operation, in, view);
    return timer.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(10, QString(argv[1]).toInt()) : 10000;
    const int rounds = argc > 2 ? std::max(1, QString(argv[2]).toInt()) : 3;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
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
