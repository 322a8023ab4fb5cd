// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/service_commands.h"

#include <QCoreApplication>

#include "imaging/jpeg_codec.h"
#include "imaging/whole_file.h"
#include "platform/bitmap.h"
#include "platform/error_reason.h"
#include "platform/errors.h"

// Reads the whole file into memory and then decodes those bytes, so a read failure raises
// FileError before the decoder runs, and a normal return means both steps succeeded.
void DecodeJpegFileOnce(const QString& path) {
    const FileBytes file = ReadWholeFile(path);
    if (!file.ok)
        throw FileError(
            QCoreApplication::translate("ServiceCommands", "Cannot open file \"%1\". %2")
                .arg(AbsolutePathForMessage(path), SystemReason(file.error)));
    // Decoded at full size and dropped: the command only proves the file decodes.
    Bitmap picture;
    const DecodeResult result = DecodeJpeg(file.bytes, picture);
    // Every status but Decoded raises; a messageCode of 53, say, gives "JPEG error #53".
    if (result.status != DecodeStatus::Decoded)
        throw JpegError(QCoreApplication::translate("ServiceCommands", "JPEG error #%1")
                            .arg(result.messageCode));
}
