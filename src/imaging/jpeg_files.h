// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing JPEG files through libjpeg-turbo.
#pragma once

#include <QString>
#include <functional>

#include "imaging/jpeg_metadata.h"

class Bitmap;
class OutputFile;
class PendingSyncs;

// Decodes folder + name into `bitmap` (BGR 24-bit, or 8-bit gray for a gray file). False on
// every failure, with `bitmap` untouched; never raises. A missing exact name falls back to the
// one file of the folder whose name equals it ignoring case.
bool LoadJPEGPictureFile(Bitmap& bitmap, const QString& folder, const QString& name);

// Writes `bitmap` as a baseline JFIF file folder + name with the quality in `qualityText`
// (integer syntax, clamped to 1..100), carrying `carried` over into it. The folder is never
// made: where it is missing nothing is written. Raises ConversionError, FileError or JpegError.
void SaveJPEGPictureFile(const Bitmap& bitmap, const QString& folder, const QString& name,
                         const QString& qualityText, const CarriedMetadata& carried = {});

// The same into the folder behind `folderFd` (`folder` names it in messages), whatever its
// path leads to by now. With `syncs` the file is put in place at once and its sync is left to
// them; without, it is on the disk when this returns. `beforePlaced` is handed the new
// file just before it takes its name. With `nameFree` the name is known to be free: it is
// taken only while it still is, and NameTaken is raised otherwise (see OutputFile).
void SaveJPEGPictureFileIn(int folderFd, const Bitmap& bitmap, const QString& folder,
                           const QString& name, const QString& qualityText,
                           const CarriedMetadata& carried = {}, PendingSyncs* syncs = nullptr,
                           const std::function<void(int fd)>& beforePlaced = {},
                           bool nameFree = false);
