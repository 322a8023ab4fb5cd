// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing JPEG files through libjpeg-turbo.
#pragma once

#include <QString>
#include <functional>

#include "imaging/jpeg_metadata.h"

struct stat;

class Bitmap;

// Decodes folder + name into `bitmap` (BGR 24-bit, or 8-bit gray for a gray file). False on
// every failure, with `bitmap` untouched; never raises. A missing exact name falls back to the
// one file of the folder whose name equals it ignoring case.
bool LoadJPEGPictureFile(Bitmap& bitmap, const QString& folder, const QString& name);

// Writes `bitmap` as a baseline JFIF file folder + name with the quality in `qualityText`
// (integer syntax, clamped to 1..100), carrying `carried` over into it. Raises
// ConversionError, FileError or JpegError. `beforePlaced` hears the new file's status just
// before it takes its name.
void SaveJPEGPictureFile(const Bitmap& bitmap, const QString& folder, const QString& name,
                         const QString& qualityText, const CarriedMetadata& carried = {},
                         const std::function<void(const struct stat&)>& beforePlaced = {});
