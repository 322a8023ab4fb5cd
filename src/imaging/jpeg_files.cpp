// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/jpeg_files.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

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

namespace {

void Save(const Bitmap& bitmap, const QString& qualityText, const CarriedMetadata& carried,
          const std::function<std::unique_ptr<OutputFile>()>& open, PendingSyncs* syncs,
          const std::function<void(int fd)>& beforePlaced = {}) {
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

    const std::unique_ptr<OutputFile> file = open();
    if (source->width() == 0 || source->height() == 0) {
        file->close(syncs, beforePlaced);
        return;
    }
    const EncodedJpeg encoded = EncodeJpeg(*source, quality, carried);
    if (!encoded.ok)
        throw JpegError(
            QCoreApplication::translate("JpegFiles", "JPEG error #%1").arg(encoded.messageCode));
    file->writeAll(encoded.data.get(), encoded.size);
    file->close(syncs, beforePlaced);
}

}  // namespace

void SaveJPEGPictureFile(const Bitmap& bitmap, const QString& folder, const QString& name,
                         const QString& qualityText, const CarriedMetadata& carried) {
    // No folder is made for the file: a missing one means no file, silently, as a folder
    // that could not be made did; without a folder text nothing is aimed at.
    if (folder.isEmpty())
        throw FileError(QCoreApplication::translate("Paths", "Unable to create directory"));
    if (!DirectoryExists(folder)) return;
    Save(
        bitmap, qualityText, carried, [&] { return std::make_unique<OutputFile>(folder + name); },
        nullptr);
}

void SaveJPEGPictureFileIn(int folderFd, const Bitmap& bitmap, const QString& folder,
                           const QString& name, const QString& qualityText,
                           const CarriedMetadata& carried, PendingSyncs* syncs,
                           const std::function<void(int fd)>& beforePlaced, bool nameFree) {
    Save(
        bitmap, qualityText, carried,
        [&] { return std::make_unique<OutputFile>(folderFd, folder, name, nameFree); }, syncs,
        beforePlaced);
}
