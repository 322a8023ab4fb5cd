// SPDX-License-Identifier: GPL-3.0-or-later
// Time of the series audit on folders of 10,000 files. Prints figures only.
//
//   bench_audit [files]
//
// Two folders: pictures with their thumbnails and sidecars and a few gaps, where
// no picture's header needs reading, and one where no picture has a thumbnail, so the audit
// reads every picture's header up to its frame. Each picture's head is camera-like: an 8 kB
// Exif block ahead of the frame header. The floor beside each figure is the least any audit
// must do: list the folder once and read the first block of every picture it looks into.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "imaging/jpeg_codec.h"
#include "platform/bitmap.h"
#include "platform/file_list.h"
#include "platform/paths.h"
#include "series/series_audit.h"
#include "test_picture.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small real picture whose frame header says 4000 x 3000, behind an 8 kB Exif block.
QByteArray CameraHead() {
    const EncodedJpeg e = EncodeJpeg(MakeTestPicture(64, 48), 90);
    QByteArray bytes(reinterpret_cast<const char*>(e.data.get()), static_cast<qsizetype>(e.size));
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    bytes[sof + 5] = static_cast<char>(3000 >> 8);
    bytes[sof + 6] = static_cast<char>(3000 & 0xFF);
    bytes[sof + 7] = static_cast<char>(4000 >> 8);
    bytes[sof + 8] = static_cast<char>(4000 & 0xFF);
    QByteArray exif(
        "\xFF\xE1\x20\x02"
        "Exif\0\0",
        10);
    exif += QByteArray(0x2002 - 8, 'e');
    return bytes.left(2) + exif + bytes.mid(2);
}

AuditInputs Inputs(const QString& folder) {
    AuditInputs in;
    in.folder = folder;
    in.prefix = QStringLiteral("IMG_");
    in.thumbnails.suffix = QStringLiteral("_sm");
    in.thumbnails.pictureExtension = QStringLiteral(".jpg");
    in.thumbnails.widthLimit = QStringLiteral("192");
    return in;
}

double AuditMs(const AuditInputs& in, int& findings) {
    QElapsedTimer timer;
    timer.start();
    const SeriesFindings found = AuditSeries(in);
    const QString report = FormatAuditReport(in, found);
    const double ms = timer.nsecsElapsed() / 1e6;
    findings = static_cast<int>(found.gaps.size() + found.missingThumbnails.size() +
                                found.orphanCompanions.size() + found.orphanThumbnails.size() +
                                found.sharedNumbers.size() + found.unreadableNames.size());
    if (report.isEmpty()) findings = -1;
    return ms;
}

// List once, then open and read the first block of each of `heads`.
double FloorMs(const QString& folder, const QStringList& heads) {
    QElapsedTimer timer;
    timer.start();
    const QStringList names = PlainFilesOf(folder);
    char block[4096];
    long long bytes = 0;
    for (const QString& name : heads) {
        const int fd = ::open(NativePath(folder + name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        bytes += ::pread(fd, block, sizeof block, 0);
        ::close(fd);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return names.isEmpty() && bytes < 0 ? -1 : ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(10, QString(argv[1]).toInt()) : 10000;
    const QByteArray head = CameraHead();

    // Picture, thumbnail and sidecar for most numbers, every 50th number missing. Past 999 the
    // numbers come round again with a suffix, as pictures merged from two cards do.
    QTemporaryDir kept;
    QTemporaryDir bare;
    if (!kept.isValid() || !bare.isValid()) return 1;
    const QString keptFolder = kept.path() + '/';
    const QString bareFolder = bare.path() + '/';
    int written = 0;
    for (int i = 0; written < files; ++i) {
        const QString base = QStringLiteral("IMG_%1").arg(i % 999 + 1, 3, 10, QLatin1Char('0')) +
                             (i >= 999 ? QStringLiteral("_%1").arg(i / 999) : QString());
        if (i % 50 == 49) continue;
        written += WriteFile(keptFolder + base + ".jpg", head);
        if (written < files) written += WriteFile(keptFolder + base + "_sm.jpg", "thumbnail");
        if (written < files) written += WriteFile(keptFolder + base + ".xmp", "sidecar");
    }
    // No thumbnails: every picture's header is read.
    QStringList barePictures;
    for (int i = 0; i < files; ++i) {
        const QString name =
            QStringLiteral("IMG_%1_%2.jpg").arg(i % 999 + 1, 3, 10, QLatin1Char('0')).arg(i / 999);
        WriteFile(bareFolder + name, head);
        barePictures.append(name);
    }

    std::printf("series audit, %d files per folder, %u cores (median of 7 runs, warm cache)\n",
                files, std::thread::hardware_concurrency());
    std::printf("%-28s %10s %10s %8s %10s\n", "folder", "audit ms", "floor ms", "ratio",
                "findings");
    struct Case {
        const char* name;
        QString folder;
        QStringList heads;  // the pictures the audit reads a header of
    };
    for (const Case& c : {Case{"with thumbnails (no header)", keptFolder, {}},
                          Case{"no thumbnails (10k headers)", bareFolder, barePictures}}) {
        std::vector<double> ours, floor;
        int findings = 0;
        for (int run = 0; run < 7; ++run) {
            ours.push_back(AuditMs(Inputs(c.folder), findings));
            floor.push_back(FloorMs(c.folder, c.heads));
        }
        const double a = Median(ours), f = Median(floor);
        std::printf("%-28s %10.1f %10.1f %8.2f %10d\n", c.name, a, f, a / f, findings);
    }
    return 0;
}
