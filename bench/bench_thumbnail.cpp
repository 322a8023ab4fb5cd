// SPDX-License-Identifier: GPL-3.0-or-later
// Time of one picture's thumbnail, split into decode, resize and encode, next to the codec's
// own decoder on the same file and to its decode of each block's first coefficient only (the
// entropy decoding every thumbnail needs, the limit of any decoder). Prints figures only.
//
//   bench_thumbnail [picture.jpg] [runs]
//
// Without a picture a 4000 x 3000 gradient with noise is made in a temporary folder.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "codec_floor.h"
#include "imaging/jpeg_files.h"
#include "imaging/smooth_resize.h"
#include "imaging/thumbnail.h"
#include "platform/bitmap.h"
#include "platform/mul_div.h"
#include "test_picture.h"

namespace {

// Loads one JPEG once, then times decoding, resizing and encoding it separately, and the whole job
// both as those steps in sequence and through ResizeImage. BestMs keeps the shortest of several
// repeats, since other work on the machine can only lengthen one. The steps feed each other: the
// first load supplies the resize's input, and the last resize leaves the bitmap that the encode
// timing saves. Files made here go to a temporary folder.
double BestMs(int runs, const std::function<void()>& work) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    const QString work = scratch.path() + '/';

    QString path = args.size() > 1 ? QFileInfo(args[1]).absoluteFilePath() : QString();
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    // The picture is worked on in the scratch folder: its thumbnail is written beside it.
    if (path.isEmpty())
        SaveJPEGPictureFile(MakeTestPicture(4000, 3000), work, "picture.jpg", "90");
    else if (!QFile::copy(path, work + "picture.jpg"))
        return 1;
    path = work + "picture.jpg";
    const QString folder = QFileInfo(path).absolutePath() + '/';
    const QString name = QFileInfo(path).fileName();

    Bitmap source;
    if (!LoadJPEGPictureFile(source, folder, name)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    const int thumbW = 192;
    const int thumbH = MulDiv(thumbW, source.height(), source.width());

    const double decodeMs = BestMs(runs, [&] {
        Bitmap picture;
        LoadJPEGPictureFile(picture, folder, name);
    });
    Bitmap target;
    const double resizeMs = BestMs(runs, [&] {
        target.setSize(thumbW, thumbH);
        SmoothResize(source, target);
    });
    const double encodeMs =
        BestMs(runs, [&] { SaveJPEGPictureFile(target, work, "thumb.jpg", "75"); });

    ThumbnailInputs in;
    in.thumbnailWidth = thumbW;
    in.thumbnails.limitWidth = true;
    in.thumbnails.suffix = "_sm";
    in.thumbnails.pictureExtension = ".jpg";
    in.thumbnails.quality = "75";
    in.basePath = work + "whole";
    const double streamedMs = BestMs(runs, [&] { ResizeImage(path, in); });
    const double dcOnlyMs = BestMs(runs, [&] {
        std::vector<unsigned char> row;
        DecodeWithCodec(path, true, row);
    });
    const double dcOnlyInMemoryMs = BestMs(runs, [&] {
        std::vector<unsigned char> row;
        DecodeWithCodec(path, true, row, true);
    });
    const double wholeMs = BestMs(runs, [&] {
        Bitmap picture;
        LoadJPEGPictureFile(picture, folder, name);
        Bitmap reduced;
        reduced.setSize(thumbW, thumbH);
        SmoothResize(picture, reduced);
        SaveJPEGPictureFile(reduced, work, "whole_sm.jpg", "75");
    });

    // The codec's decoder streams its default output row by row; for a BMP it holds the whole
    // picture in memory first, as the program's decode does.
    double djpegMs = -1;
    double djpegBmpMs = -1;
    if (!QStandardPaths::findExecutable("djpeg").isEmpty()) {
        djpegMs = BestMs(runs, [&] {
            QProcess::execute("djpeg", {"-dct", "float", "-outfile", "/dev/null", path});
        });
        djpegBmpMs = BestMs(runs, [&] {
            QProcess::execute("djpeg", {"-dct", "float", "-bmp", "-outfile", "/dev/null", path});
        });
    }

    std::printf("picture %d x %d, %.1f MB file, thumbnail %d x %d, best of %d runs\n",
                source.width(), source.height(), QFileInfo(path).size() / 1e6, thumbW, thumbH,
                runs);
    std::printf("%-34s %10s\n", "step", "ms");
    std::printf("%-34s %10.2f\n", "decode (read + full-size decode)", decodeMs);
    std::printf("%-34s %10.3f\n", "smooth resize", resizeMs);
    std::printf("%-34s %10.3f\n", "encode + write thumbnail", encodeMs);
    std::printf("%-34s %10.2f\n", "load + resize + save, whole", wholeMs);
    std::printf("%-34s %10.2f\n", "ResizeImage (streamed decode)", streamedMs);
    std::printf("%-34s %10.2f\n", "DC-only decode (entropy limit)", dcOnlyMs);
    std::printf("%-34s %10.2f\n", "streamed / DC-only", streamedMs / dcOnlyMs);
    std::printf("%-34s %10.2f\n", "DC-only, file read whole first", dcOnlyInMemoryMs);
    std::printf("%-34s %10.2f\n", "streamed / that", streamedMs / dcOnlyInMemoryMs);
    if (djpegMs >= 0) {
        std::printf("%-34s %10.2f\n", "djpeg -dct float (own process)", djpegMs);
        std::printf("%-34s %10.2f\n", "djpeg -dct float -bmp (same)", djpegBmpMs);
    } else {
        std::printf("%-34s %10s\n", "djpeg -dct float", "absent");
    }
    return 0;
}
