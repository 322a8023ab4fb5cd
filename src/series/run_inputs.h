// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's controls give a run: the folder, the series' names and the thumbnails'
// settings, as the planners, the engine and the thumbnail pass read them.
#pragma once

#include <QString>

#include "imaging/thumbnail_settings.h"

// What the window's controls hold at the moment of a run.
struct RunInputs {
    QString folder;         // the folder of the reference file, ending in the separator
    QString referenceName;  // the reference file's name (box 1)
    QString prefix;         // the part of the names the operation works on (box 2)
    QString newPrefix;      // what a rename puts in its place (box 3)
    QString reserveCount = QStringLiteral("1");  // how many numbers a reserve frees
    bool reserveBefore = true;                   // free them before the reference file, else after
    ThumbnailSettings thumbnails;
    // The delete operations move what they remove to the desktop's trash where it has one.
    bool deleteToTrash = true;
};
