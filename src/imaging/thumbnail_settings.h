// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnails' settings as the window's controls hold them: one record that a run, the
// audit and the making of one thumbnail all carry, so that each setting has one name.
#pragma once

#include <QString>
#include <optional>

#include "platform/int_conv.h"

struct ThumbnailSettings {
    QString widthLimit;        // the limits in pixels, as typed; empty for none
    QString heightLimit;       // (a text that is no whole number fails where it is converted)
    bool limitWidth = true;    // the width limit governs, capped by the height limit when this
    bool limitHeight = false;  // is ticked too; without limitWidth the height limit governs
    QString suffix = QStringLiteral("_sm");  // put after a picture's name for its thumbnail
    QString pictureExtension = QStringLiteral(".jpg");  // the pictures that get thumbnails
    QString quality = QStringLiteral("75");             // the thumbnails' JPEG quality, as typed

    bool operator==(const ThumbnailSettings&) const = default;
};

// A limit's text in pixels, 0 for an empty one; raises ConversionError for any other text that
// is no whole number.
inline int LimitPixels(const QString& limit) { return limit.isEmpty() ? 0 : StrToInt(limit); }

// A thumbnail's size in pixels.
struct ThumbnailSize {
    int width = 0;
    int height = 0;
    bool operator==(const ThumbnailSize&) const = default;
};

// The size of the thumbnail of a picture of width x height under the limits in pixels (0 for
// none), or nothing when the picture gets none. With limitWidth the picture must be wider than
// the width limit and is brought to it, then down to the height limit when limitHeight is ticked
// and it is still taller; otherwise it must be taller than the height limit and is brought to
// it. The other side follows the picture's proportions, rounded to nearest. A size without a
// column (a very narrow picture, a negative limit) is no thumbnail; one of fewer than two rows
// still is, and the resize refuses it.
std::optional<ThumbnailSize> ThumbnailSizeFor(int width, int height, int widthLimit,
                                              int heightLimit, const ThumbnailSettings& settings);
