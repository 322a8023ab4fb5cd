// SPDX-License-Identifier: GPL-3.0-or-later
// Time of the renaming operations on folders of growing size. Prints figures only.
//
//   bench_rename [sizes...]        (default: 1000 3000 10000)
//
// Each folder holds N pictures and a sidecar for every second one (N + N/2 files); the
// files are tiny, so the figures are the cost of listing and renaming. Rename, reserve and
// order work on IMG_001.jpg... with the filter "*.*". The renumbering pass of
// make-thumbnails works on camera names DSC_00001.JPG with DSC_00001.JPG.xmp sidecars, and
// on the same names in ".jpg"; it is timed to its last rename (an empty thumbnail label
// ends the run before its thumbnail pass). The check counts from IMG_001 through every
// number of the series. The floor reads the folder once and renames each file once,
// nothing else, on the folder rename gets. Each figure is the best of three runs on fresh
// folders.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vector>

#include "platform/desktop.h"
#include "platform/errors.h"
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
    void progress(const QString& phase, int done, int total, const QString&) override {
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
    try {
        engine.New_list(index, in, view);
    } catch (const AppError&) {
        // make-thumbnails without a label stops right after its renumbering pass
    }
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

bool MakeCameraFolder(const QString& folder, int pictures, const QString& extension) {
    for (int i = 0; i < pictures; ++i) {
        const QString base = QStringLiteral("DSC_%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        if (!Touch(folder + base + extension)) return false;
        if (i % 2 == 0 && !Touch(folder + base + extension + ".xmp")) return false;
    }
    return true;
}

// The floor: one reading of the folder and one no-replace rename per file, nothing else.
Figures Floor(const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray native = QFile::encodeName(folder);
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY);
    std::vector<QByteArray> names;
    if (DIR* dir = fdopendir(dup(fd))) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
    }
    Figures figures;
    for (const QByteArray& name : names)
        if (renameat2(fd, name.constData(), fd, ("Trip_" + name.mid(4)).constData(),
                      RENAME_NOREPLACE) != 0)
            ++figures.refused;
    close(fd);
    figures.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return figures;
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
            const char* extension = ".JPG";
        };
        for (const Case c :
             {Case{"floor", -1}, Case{"rename", opRename}, Case{"reserve", opReserve},
              Case{"order", opOrder}, Case{"renumber", opThumbs},
              Case{"renumber jpg", opThumbs, ".jpg"}, Case{"check", opCheck}}) {
            // The best of three runs on fresh folders: the machine is shared.
            Figures f;
            for (int attempt = 0; attempt < 3; ++attempt) {
                QTemporaryDir dir;
                if (!dir.isValid()) return 1;
                const QString folder = dir.path() + u'/';
                RunInputs in;
                in.Ed_putch = folder;
                in.Ed_change = QStringLiteral("IMG_");
                bool made = false;
                switch (c.index) {
                    case -1:
                    case opRename:
                        in.Ed_new = QStringLiteral("Trip_");
                        made = MakeSeries(folder, n, 1, 1);
                        break;
                    case opCheck:
                        in.Ed_name = QStringLiteral("IMG_001.jpg");  // counts every number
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
                        in.Ed_label.clear();  // no thumbnail pass: only the renumbering is timed
                        made = MakeCameraFolder(folder, n, QString::fromLatin1(c.extension));
                        break;
                }
                if (!made) return 1;
                const Figures run = c.index < 0 ? Floor(folder) : Run(folder, c.index, in);
                if (attempt == 0 || run.ms < f.ms) f = run;
            }
            std::printf("%-12s %9d %8d %11.1f %14.2f %9d\n", c.name, n, files, f.ms,
                        f.ms * 1000.0 / files, f.refused);
            std::fflush(stdout);
        }
    }
    return 0;
}
