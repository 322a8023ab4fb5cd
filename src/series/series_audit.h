// SPDX-License-Identifier: GPL-3.0-or-later
// The audit of one series: what is out of order in a folder of numbered pictures, found by
// reading the folder once and the pictures' headers only, with nothing changed on disk.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "imaging/thumbnail_settings.h"

// The series as the operations take it, from the window's controls.
struct AuditInputs {
    QString folder;  // ending in the separator
    QString prefix;
    ThumbnailSettings thumbnails;  // the quality is not read
};

struct NumberRange {
    int first = 0;
    int last = 0;
};

struct SharedNumber {
    int number = 0;
    QStringList pictures;  // two or more, sorted
};

struct PictureWithoutThumbnail {
    QString name;
    int width = 0;
    int height = 0;
};

struct SeriesFindings {
    bool folderFound = false;
    int seriesFiles = 0;  // the names of the prefix
    int pictures = 0;     // the JPEG pictures among them, thumbnails apart
    std::vector<NumberRange> gaps;
    std::vector<SharedNumber> sharedNumbers;
    QStringList orphanThumbnails;
    std::vector<PictureWithoutThumbnail> missingThumbnails;
    QStringList orphanCompanions;
    QStringList unreadableNames;

    bool clean() const {
        return gaps.empty() && sharedNumbers.empty() && orphanThumbnails.empty() &&
               missingThumbnails.empty() && orphanCompanions.empty() && unreadableNames.empty();
    }
};

// Audits the series. The names of the prefix are those the operations list for it (the mask
// prefix + "*"), numbers are read as the operations read them, and a gap is a number from 001
// (000 and below when such names exist) up to the highest that no name of the series holds.
// A thumbnail is a name ending in the thumbnails' suffix + picture extension; a picture is any
// other ".jpg" name; any other name is a companion of the picture whose name less extension it
// starts with (followed by "." or nothing). A picture needs a thumbnail when a make-thumbnails
// run would write one for it (its frame size against the limits by the run's rules). Raises
// ConversionError for a limit text that is not a whole number, as the run does.
SeriesFindings AuditSeries(const AuditInputs& in);

// The report for the user, in Russian: one section per kind of finding, or a line saying
// that there are none.
QString FormatAuditReport(const AuditInputs& in, const SeriesFindings& findings);
