// SPDX-License-Identifier: GPL-3.0-or-later
// Time of whole make-thumbnails runs on folders of growing size. Prints figures only.
//
//   bench_renumber [pictures-for-the-thumbnail-run]
//
// First whole runs over folders of N files named like camera pictures, half of them with a
// sidecar, whose contents are not pictures (so the thumbnail pass loads nothing, but still
// looks each number up), showing how the run grows with the folder. Then a real run: M
// 4000 x 3000 pictures renumbered with a 192-pixel-wide thumbnail each. The renumbering
// pass alone is timed by bench_rename.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "imaging/jpeg_files.h"
#include "platform/bitmap.h"
#include "platform/desktop.h"
#include "platform/file_list.h"
#include "scripted_desktop.h"
#include "series/series_engine.h"
#include "test_picture.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the make-thumbnails operation on `folder`; the milliseconds it took, or -1.
double RunThumbs(const QString& folder, int& refusals) {
    ProgramState state;
    ScriptedDesktop desktop;
    FileList list;
    list.setFolder(folder);
    SeriesEngine engine(state, list, desktop);
    RunInputs in;
    in.folder = folder;
    in.prefix = QStringLiteral("A_");
    in.thumbnails.widthLimit = QStringLiteral("192");
    QuietView view;
    QElapsedTimer timer;
    timer.start();
    engine.run(opThumbs, in, view);
    const double ms = timer.nsecsElapsed() / 1e6;
    refusals = static_cast<int>(desktop.shellMessages.size());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int realPictures = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 10;

    std::printf("renumbering pass (files are not pictures)\n");
    std::printf("%8s %10s %12s %14s %10s\n", "pictures", "files", "run ms", "ms / picture",
                "refused");
    for (const int n : {250, 1000, 2000}) {
        QTemporaryDir dir;
        if (!dir.isValid()) return 1;
        const QString folder = dir.path() + '/';
        int files = 0;
        for (int i = 0; i < n; ++i) {
            const QString base = QStringLiteral("DSC_%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            files += WriteFile(folder + base + ".JPG", "x");
            if (i % 2 == 0) files += WriteFile(folder + base + ".JPG.xmp", "x");
        }
        int refused = 0;
        const double ms = RunThumbs(folder, refused);
        std::printf("%8d %10d %12.1f %14.3f %10d\n", n, files, ms, ms / n, refused);
    }

    std::printf("\nwhole run with thumbnails (4000 x 3000 pictures, 192 wide thumbnails)\n");
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString folder = dir.path() + '/';
    SaveJPEGPictureFile(MakeTestPicture(4000, 3000), folder, "DSC_0001.JPG", "90");
    for (int i = 1; i < realPictures; ++i)
        QFile::copy(folder + "DSC_0001.JPG",
                    folder + QStringLiteral("DSC_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')));
    int refused = 0;
    const double ms = RunThumbs(folder, refused);
    const int thumbnails =
        static_cast<int>(QDir(folder).entryList({QStringLiteral("*_sm.jpg")}, QDir::Files).size());
    std::printf("%8s %12s %14s %12s\n", "pictures", "run ms", "ms / picture", "thumbnails");
    std::printf("%8d %12.1f %14.1f %12d\n", realPictures, ms, ms / realPictures, thumbnails);
    return 0;
}
