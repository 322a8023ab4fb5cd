#include "imaging/thumbnail.h"

#include <sys/stat.h>

#include "imaging/jpeg_files.h"
#include "imaging/jpeg_metadata.h"
#include "imaging/smooth_resize.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/mul_div.h"
#include "platform/paths.h"

namespace {

// Whether two paths lead to one file. Comparing the paths themselves is not enough: a hard
// link, or a card that ignores letter case (where "A_007.jpg" opens "A_007.JPG"), gives one
// file two names.
bool SameFile(const QString& first, const QString& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(NativePath(first).constData(), &a) == 0 &&
           ::stat(NativePath(second).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The thumbnail's name is built from the name state, not from the picture's own name, so an
// empty label (or a name state left by another series) can name the picture itself. Writing
// there would replace the photo with its reduced copy.
void RefuseToReplaceThePicture(const QString& picturePath, const QString& thumbnailPath) {
    if (SameFile(picturePath, thumbnailPath))
        throw FileError(
            QStringLiteral(
                "Миниатюра \"%1\" заменила бы само изображение. Измените метку миниатюры")
                .arg(thumbnailPath));
}

}  // namespace

void ResizeImage(const QString& path, const ThumbnailInputs& in) {
    Bitmap source;
    const QString folder = ExtractFilePath(path);
    if (!LoadJPEGPictureFile(source, folder, ExtractFileName(path))) return;

    const int w = source.width();
    const int h = source.height();
    int targetW = 0;
    int targetH = 0;
    QString nameText;
    if (in.CB_max_W) {
        if (!(w > in.Thumb_W && in.Thumb_W != 0)) return;
        targetW = in.Thumb_W;
        targetH = MulDiv(in.Thumb_W, h, w);
        // The capped width follows the source's proportions, not the uncapped target's.
        if (in.CB_max_H && in.Thumb_H != 0 && targetH > in.Thumb_H) {
            targetH = in.Thumb_H;
            targetW = MulDiv(in.Thumb_H, w, h);
        }
        nameText = in.Base_path + in.Ed_label + in.CB_type;
    } else {
        if (!(h > in.Thumb_H && in.Thumb_H != 0)) return;
        targetH = in.Thumb_H;
        targetW = MulDiv(in.Thumb_H, w, h);
        nameText = in.Folder_path + in.Ed_change + in.Num_text + in.Ed_label + in.CB_type;
    }

    // A very narrow picture (or a negative limit) leaves no column to draw; an empty
    // thumbnail file beside the picture would only mislead, so none is written. Too few
    // rows are left to the resize, which refuses them with its error.
    if (targetW <= 0 || targetH < 0) return;

    const QString thumbnailName = ExtractFileName(nameText);
    // The path as asked for is enough: where the disk ignores case it reaches the very file the
    // loader opened, and where it does not, that name is either the picture or no file at all.
    RefuseToReplaceThePicture(path, folder + thumbnailName);

    Bitmap target;
    target.setSize(targetW, targetH);
    SmoothResize(source, target);
    const CarriedMetadata carried = ReadPictureMetadata(folder, ExtractFileName(path));
    SaveJPEGPictureFile(target, folder, thumbnailName, in.Ed_Quality, carried);
}
