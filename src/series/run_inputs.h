// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's controls give a run: the folder, the series' names and the thumbnails'
// settings, as the planners, the engine and the thumbnail pass read them.
#pragma once

#include <QString>

// What the window's controls hold at the moment of a run.
struct RunInputs {
    QString folder;         // the folder of the reference file, ending in the separator
    QString referenceName;  // the reference file's name (box 1)
    QString prefix;         // the part of the names the operation works on (box 2)
    QString newPrefix;      // what a rename puts in its place (box 3)
    QString reserveCount = QStringLiteral("1");  // how many numbers a reserve frees
    bool reserveBefore = true;                   // free them before the reference file, else after
    QString widthLimit;  // the thumbnails' limits in pixels, as typed; empty for none
    QString heightLimit;
    QString pictureExtension = QStringLiteral(".jpg");  // the pictures the thumbnail pass takes
    QString thumbnailSuffix =
        QStringLiteral("_sm");               // put after a picture's name for its thumbnail
    QString quality = QStringLiteral("75");  // the thumbnails' JPEG quality, as typed
    bool limitWidth = true;                  // whether each limit applies
    bool limitHeight = false;
    // The delete operations move what they remove to the desktop's trash where it has one.
    bool deleteToTrash = true;
};
