// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/thumbnail.h"

#include <sys/stat.h>

#include <QCoreApplication>

#include "imaging/jpeg_files.h"
#include "imaging/jpeg_metadata.h"
#include "imaging/smooth_resize.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace {

// Whether two paths lead to one file. Comparing the paths themselves is not enough: a hard
// link, or a card that ignores letter case (where "A_007.jpg" opens "A_007.JPG"), gives one
// file two names.
// The second path is looked at first: where it leads nowhere, as a thumbnail's name mostly
// does, the first needs no look.
bool SameFile(const QString& first, const QString& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(NativePath(second).constData(), &b) == 0 &&
           ::stat(NativePath(first).constData(), &a) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

// The thumbnail's name is built from the name state, not from the picture's own name, so an
// empty suffix (or a name state left by another series) can name the picture itself. Writing
// there would replace the photo with its reduced copy.
void RefuseToReplaceThePicture(const QString& picturePath, const QString& thumbnailPath) {
    if (SameFile(picturePath, thumbnailPath))
        throw FileError(
            QCoreApplication::translate(
                "Thumbnail",
                "Миниатюра \"%1\" заменила бы само изображение. Измените метку миниатюры")
                .arg(thumbnailPath));
}

void ResizeImage(const QString& path, const ThumbnailInputs& in) {
    ThumbnailDecoder decoder;
    WriteThumbnail(PrepareThumbnail(path, in, decoder), in.thumbnails.quality);
}

void WriteThumbnail(const PreparedThumbnail& thumbnail, const QString& qualityText) {
    if (thumbnail.toWrite)
        SaveJPEGPictureFile(thumbnail.target, thumbnail.folder, thumbnail.name, qualityText,
                            thumbnail.carried);
}

void WriteThumbnailIn(int folderFd, const PreparedThumbnail& thumbnail, const QString& qualityText,
                      PendingSyncs* syncs, const std::function<void(int fd)>& beforePlaced) {
    if (thumbnail.toWrite)
        SaveJPEGPictureFileIn(folderFd, thumbnail.target, thumbnail.folder, thumbnail.name,
                              qualityText, thumbnail.carried, syncs, beforePlaced,
                              thumbnail.nameFree);
}

PreparedThumbnail PrepareThumbnail(const QString& path, const ThumbnailInputs& in,
                                   ThumbnailDecoder& decoder, const QString& freeName) {
    PreparedThumbnail result;
    const QString folder = ExtractFilePath(path);
    const QString name = ExtractFileName(path);
    if (name.isEmpty()) return result;
    const QString found = ResolvePathIgnoringCase(folder, name);
    // A number of the series that no file carries is no picture at all, and no problem.
    if (found.isEmpty()) return result;
    if (!decoder.open(found)) {
        result.problem = decoder.problem();
        return result;
    }

    const int w = decoder.width();
    const int h = decoder.height();
    // A very narrow picture (or a negative limit) leaves no column to draw; an empty
    // thumbnail file beside the picture would only mislead, so none is written. Too few
    // rows are left to the resize, which refuses them with its error.
    const std::optional<ThumbnailSize> size =
        ThumbnailSizeFor(w, h, in.thumbnailWidth, in.thumbnailHeight, in.thumbnails);
    if (!size) return result;
    const int targetW = size->width;
    const int targetH = size->height;
    const QString nameText =
        in.thumbnails.limitWidth
            ? in.basePath + in.thumbnails.suffix + in.thumbnails.pictureExtension
            : in.folder + in.prefix + in.numberText + in.thumbnails.suffix +
                  in.thumbnails.pictureExtension;

    const QString thumbnailName = ExtractFileName(nameText);
    const bool nameFree = !freeName.isEmpty() && folder + thumbnailName == freeName;
    Bitmap& target = result.target;
    target.setSize(targetW, targetH);
    if (targetW == w && targetH == h) {
        // The limits are strict, so a thumbnail never keeps the picture's size; were it to,
        // the resize's copy rule would take the whole picture.
        Bitmap source;
        if (!LoadJPEGPictureFile(source, folder, name)) return result;
        if (!nameFree) RefuseToReplaceThePicture(path, folder + thumbnailName);
        SmoothResize(source, target);
    } else {
        // The picture must decode before anything else is said about its thumbnail, as when
        // it was loaded whole.
        if (!decoder.decodeInto(&target)) {
            result.problem = decoder.problem();
            return result;
        }
        // The path as asked for is enough: where the disk ignores case it reaches the very
        // file the decoder opened, and where it does not, that name is either the picture or
        // no file at all.
        if (!nameFree) RefuseToReplaceThePicture(path, folder + thumbnailName);
        // The resize's own refusal of a destination it cannot step through.
        if (targetH < 2)
            throw GraphicsError(
                QCoreApplication::translate("Thumbnail", "Scan line index out of range"));
    }
    // Orientation and colour profile travel with the thumbnail; its pixels do not change.
    // They were read with the picture's header, in the decoder's one read of the file.
    result.carried = decoder.carried();
    result.folder = folder;
    result.name = thumbnailName;
    result.toWrite = true;
    result.nameFree = nameFree;
    return result;
}
