// Time of the renaming operations on folders of growing size. Prints figures only.
//
//   bench_rename [sizes...]        (default: 1000 3000 10000)
//
// Each folder holds N pictures and a sidecar for every second one (N + N/2 files); the
// files are tiny, so the figures are the cost of listing and renaming. Rename, reserve and
// order work on IMG_001.jpg... with the filter "*.*"; the renumbering pass of
// make-thumbnails on camera names DSC_00001.JPG with DSC_00001.JPG.xmp sidecars (the files
// are not pictures) is timed to its last rename, without the thumbnail pass.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vector>

#include "platform/desktop.h"
#include "platform/file_list.h"
#include "platform/int_conv.h"
#include "series/operation_run.h"

namespace {

// Notes when the renumbering pass reports its last picture, so that the pass is timed
// apart from the thumbnail pass after it.
class TimingView : public RunView {
  public:
    explicit TimingView(const QElapsedTimer& timer) : timer_(timer) {}
    void setNewText(const QString&) override {}
    void showCheckResult() override {}
    void widthMin(int) override {}
    void progress(const QString& phase, int done, int total) override {
        if (phase == QLatin1String("renumber") && done == total) passEnd = timer_.nsecsElapsed();
    }
    qint64 passEnd = -1;

  private:
    const QElapsedTimer& timer_;
};

bool Touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

struct Figures {
    double ms = 0;
    int refused = 0;
};

// Runs operation `index` on `folder` as the window would; the time of New_list, or of its
// renumbering pass for make-thumbnails.
Figures Run(const QString& folder, int index, const RunInputs& in) {
    ProgramState state;
    state.List_filter = QStringLiteral("*.*");
    ScriptedDesktop desktop;
    FileList list;
    list.setFolder(folder);
    SeriesEngine engine(state, list, desktop);
    QElapsedTimer timer;
    TimingView view(timer);
    timer.start();
    engine.New_list(index, in, view);
    const qint64 end = index == opThumbs ? view.passEnd : timer.nsecsElapsed();
    Figures figures;
    figures.ms = static_cast<double>(end) / 1e6;
    figures.refused = static_cast<int>(desktop.shellMessages.size());
    return figures;
}

// A folder of the series IMG_ with numbers first, first + step, ..., each second one with a
// sidecar.
bool MakeSeries(const QString& folder, int pictures, int first, int step) {
    for (int i = 0; i < pictures; ++i) {
        const QString base = QStringLiteral("IMG_") + FormatNumber3(first + i * step);
        if (!Touch(folder + base + ".jpg")) return false;
        if (i % 2 == 0 && !Touch(folder + base + ".xmp")) return false;
    }
    return true;
}

bool MakeCameraFolder(const QString& folder, int pictures) {
    for (int i = 0; i < pictures; ++i) {
        const QString base = QStringLiteral("DSC_%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        if (!Touch(folder + base + ".JPG")) return false;
        if (i % 2 == 0 && !Touch(folder + base + ".JPG.xmp")) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(QString(argv[i]).toInt());
    if (sizes.empty()) sizes = {1000, 3000, 10000};

    std::printf("renaming operations (%d cores; files = pictures + half as many sidecars)\n",
                QThread::idealThreadCount());
    std::printf("%-12s %9s %8s %11s %14s %9s\n", "operation", "pictures", "files", "run ms",
                "us per file", "refused");
    for (const int n : sizes) {
        const int files = n + (n + 1) / 2;
        struct Case {
            const char* name;
            int index;
        };
        for (const Case c : {Case{"rename", opRename}, Case{"reserve", opReserve},
                             Case{"order", opOrder}, Case{"renumber", opThumbs}}) {
            QTemporaryDir dir;
            if (!dir.isValid()) return 1;
            const QString folder = dir.path() + u'/';
            RunInputs in;
            in.Ed_putch = folder;
            in.Ed_change = QStringLiteral("IMG_");
            bool made = false;
            switch (c.index) {
                case opRename:
                    in.Ed_new = QStringLiteral("Trip_");
                    made = MakeSeries(folder, n, 1, 1);
                    break;
                case opReserve:
                    in.Ed_name = QStringLiteral("IMG_001.jpg");
                    // Far enough up that no new name meets an old one.
                    in.Ed_num = QString::number(n * 10);
                    made = MakeSeries(folder, n, 1, 1);
                    break;
                case opOrder:
                    made = MakeSeries(folder, n, 2, 2);  // every number after a gap
                    break;
                default:
                    in.Ed_change = QStringLiteral("A_");
                    in.Ed_volW = QStringLiteral("192");
                    made = MakeCameraFolder(folder, n);
                    break;
            }
            if (!made) return 1;
            const Figures f = Run(folder, c.index, in);
            std::printf("%-12s %9d %8d %11.1f %14.2f %9d\n", c.name, n, files, f.ms,
                        f.ms * 1000.0 / files, f.refused);
            std::fflush(stdout);
        }
    }
    return 0;
}
