// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/jpeg_files.h"

#include <algorithm>
#include <exception>

#include "imaging/jpeg_codec.h"
#include "imaging/whole_file.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/int_conv.h"
#include "platform/paths.h"

bool LoadJPEGPictureFile(Bitmap& bitmap, const QString& folder, const QString& name) {
    if (name.isEmpty()) return false;
    try {
        const QString path = ResolvePathIgnoringCase(folder, name);
        if (path.isEmpty()) return false;
        const FileBytes file = ReadWholeFile(path);
        if (!file.ok) return false;
        Bitmap decoded;
        if (DecodeJpeg(file.bytes, decoded).status != DecodeStatus::Decoded) return false;
        bitmap = std::move(decoded);
        return true;
    } catch (const std::exception&) {
        // A load only ever answers; whatever went wrong, the caller goes on without a picture.
        return false;
    }
}

void SaveJPEGPictureFile(const Bitmap& bitmap, const QString& folder, const QString& name,
                         const QString& qualityText, const CarriedMetadata& carried,
                         const std::function<void(const struct stat&)>& beforePlaced) {
    // A folder that cannot be made means no thumbnail, silently; an empty folder text
    // raises inside ForceDirectories.
    if (!ForceDirectories(folder)) return;

    // The codec takes three components only, so a gray picture goes in as its 24-bit copy.
    Bitmap converted;
    const Bitmap* source = &bitmap;
    if (bitmap.pixelFormat() != PixelFormat::Bgr24) {
        converted.assign(bitmap);
        converted.setPixelFormat(PixelFormat::Bgr24);
        source = &converted;
    }

    // Converted before the file is touched, so a bad quality text leaves no file behind.
    const int quality = std::clamp(StrToInt(qualityText), 1, 100);

    OutputFile file(folder + name);
    if (source->width() == 0 || source->height() == 0) {
        file.close();
        return;
    }
    const EncodedJpeg encoded = EncodeJpeg(*source, quality, carried);
    if (!encoded.ok) throw JpegError(QStringLiteral("JPEG error #%1").arg(encoded.messageCode));
    file.writeAll(encoded.data.get(), encoded.size);
    file.close(beforePlaced);
}
