// SPDX-License-Identifier: GPL-3.0-or-later
// Making the thumbnail of one picture: the size rules and the thumbnail name rule.
#pragma once

#include <QString>

#include "imaging/jpeg_metadata.h"
#include "imaging/thumbnail_decoder.h"
#include "imaging/thumbnail_settings.h"
#include "imaging/whole_file.h"
#include "platform/bitmap.h"

class PendingSyncs;

// What the thumbnail of one picture of a series is made with.
struct ThumbnailInputs {
    // The settings but for the limits' texts, which are not read here: the limits come
    // converted, in pixels, 0 for none.
    ThumbnailSettings thumbnails;
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;
    QString basePath;  // name base for the width-first rule
    QString folder;    // name parts for the height-only rule
    QString prefix;
    QString numberText;
};

// Loads the picture at `path`; when it exceeds the governing limit, writes its reduced copy
// beside it. A picture that cannot be loaded gives nothing and no error; resize and save
// errors pass to the caller.
void ResizeImage(const QString& path, const ThumbnailInputs& in);

// ResizeImage in two steps, so that pictures can be decoded and resized side by side while
// their thumbnails are still written one after another, in order.
struct PreparedThumbnail {
    bool toWrite = false;                           // `target` is to be saved as folder + name
    PictureProblem problem = PictureProblem::None;  // why a picture present gave no pixels
    QString folder;
    QString name;
    Bitmap target;
    CarriedMetadata carried;  // the picture's orientation and colour profile
    // Nothing bore the name when the caller read the folder: the write takes it only while it
    // is still free (see SaveJPEGPictureFileIn).
    bool nameFree = false;
};

// Everything of ResizeImage but the save, touching nothing outside the call and `decoder`.
// Raises what the resize raises, and the refusal of a thumbnail that would be the picture.
// `freeName` is a thumbnail path the caller knows that nothing bears, not even under a name
// equal to it ignoring case: a thumbnail of that path cannot be the picture, its name is not
// looked at, and it is prepared to be written only while the name is still free.
PreparedThumbnail PrepareThumbnail(const QString& path, const ThumbnailInputs& in,
                                   ThumbnailDecoder& decoder, const QString& freeName = {});

// Raises the refusal of a thumbnail at `thumbnailPath` when that is the picture itself.
void RefuseToReplaceThePicture(const QString& picturePath, const QString& thumbnailPath);

// Saves a prepared thumbnail (nothing when there is none) with the quality text.
void WriteThumbnail(const PreparedThumbnail& thumbnail, const QString& qualityText);

// The same into the folder behind `folderFd`, which `thumbnail.folder` names, leaving the
// file's sync to `syncs` (see SaveJPEGPictureFileIn).
void WriteThumbnailIn(int folderFd, const PreparedThumbnail& thumbnail, const QString& qualityText,
                      PendingSyncs* syncs, const std::function<void(int fd)>& beforePlaced = {});
