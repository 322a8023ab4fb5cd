// One picture file through the thumbnail's whole road: load it as the program loads a
// picture, shrink it as a thumbnail, write the thumbnail. Whatever the bytes, this must end
// without a fault and within the decoder's bounds.
#include <unistd.h>

#include <QDir>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/jpeg_files.h"
#include "imaging/smooth_resize.h"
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
    if (targetW <= 0 || targetH < 0) return 0;
    Bitmap target;
    target.setSize(targetW, targetH);
    try {
        SmoothResize(source, target);
        // The quality follows the input, so that the encoder's whole range is walked too.
        const int quality = 1 + static_cast<int>(size % 100);
        SaveJPEGPictureFile(target, folder, QStringLiteral("A_001_sm.jpg"),
                            QString::number(quality));
    } catch (const GraphicsError&) {
        // Too few rows for the resize: its own refusal.
    }
    return 0;
}
