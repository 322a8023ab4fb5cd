// SPDX-License-Identifier: GPL-3.0-or-later
// One picture file through the thumbnail's whole road: load it as the program loads a
// picture, shrink it as a thumbnail, write the thumbnail. Whatever the bytes, this must end
// without a fault and within the decoder's bounds. The same file also goes through the
// thumbnail pass's streaming decoder, which must give the very pixels the resize of the whole
// picture gives.
#include <unistd.h>

#include <QDir>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "imaging/jpeg_files.h"
#include "imaging/smooth_resize.h"
#include "imaging/thumbnail_decoder.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/mul_div.h"

namespace {

// A folder of our own for the two files, on a memory file system where there is one; it goes
// when the process ends normally.
QString WorkFolder() {
    static const QString folder = [] {
        const QString base =
            QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString path = base + QStringLiteral("/fuzz_load_resize_save.%1/").arg(::getpid());
        QDir().mkpath(path);
        // Kept apart from the folder's text, which is gone by the time exit handlers run.
        static const std::string* const removeAtExit = new std::string(path.toStdString());
        std::atexit([] { std::filesystem::remove_all(*removeAtExit); });
        return path;
    }();
    return folder;
}

bool WritePicture(const QString& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The streaming decoder's thumbnail of the file, compared row by row with the resize of the
// whole picture; a difference is a fault.
void CompareWithStreamed(const QString& path, const Bitmap& resized) {
    ThumbnailDecoder decoder;
    Bitmap streamed;
    streamed.setSize(resized.width(), resized.height());
    if (!decoder.open(path) || !decoder.decodeInto(&streamed)) std::abort();
    if (streamed.pixelFormat() != PixelFormat::Bgr24) std::abort();
    const std::size_t rowBytes = static_cast<std::size_t>(resized.width()) * 3;
    for (int row = 0; row < resized.height(); ++row)
        if (std::memcmp(streamed.scanLine(row), resized.scanLine(row), rowBytes) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString folder = WorkFolder();
    if (!WritePicture(folder + QStringLiteral("A_001.jpg"), data, size)) std::abort();

    Bitmap source;
    if (!LoadJPEGPictureFile(source, folder, QStringLiteral("A_001.jpg"))) return 0;

    // The thumbnail's size rule with a small width limit, so that large pictures shrink and
    // small ones are stretched a little: both directions of the resize are walked.
    const int w = source.width();
    const int h = source.height();
    int targetW = w > 48 ? 48 : w + 5;
    int targetH = w > 48 ? MulDiv(48, h, w) : h + 3;
    // Some inputs also take a reduction of a few pixels each way, so that small pictures are
    // compared with the streaming decoder too.
    if (size % 3 == 0 && w > 6 && h > 6 && w <= 256 && h <= 256) {
        targetW = w - 1 - static_cast<int>(size % 5);
        targetH = h - 1 - static_cast<int>(size % 4);
    }
    if (targetW <= 0 || targetH < 0) return 0;
    Bitmap target;
    target.setSize(targetW, targetH);
    try {
        SmoothResize(source, target);
        // A thumbnail is never larger than its picture, nor the picture's own size: the
        // streaming decoder answers for those reductions.
        if (targetH >= 2 && targetW <= w && targetH <= h && !(targetW == w && targetH == h))
            CompareWithStreamed(folder + QStringLiteral("A_001.jpg"), target);
        // The quality follows the input, so that the encoder's whole range is walked too.
        const int quality = 1 + static_cast<int>(size % 100);
        SaveJPEGPictureFile(target, folder, QStringLiteral("A_001_sm.jpg"),
                            QString::number(quality));
    } catch (const GraphicsError&) {
        // Too few rows for the resize: its own refusal.
    }
    return 0;
}
