// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/thumbnail_settings.h"

#include "platform/mul_div.h"

// Works in whole pixels from the picture's own sides, so rounding happens once per computed side.
std::optional<ThumbnailSize> ThumbnailSizeFor(int width, int height, int widthLimit,
                                              int heightLimit, const ThumbnailSettings& settings) {
    if (width <= 0 || height <= 0) return std::nullopt;
    ThumbnailSize size;
    if (settings.limitWidth) {
        // A zero width limit ends here, even with a height limit set.
        if (!(width > widthLimit && widthLimit != 0)) return std::nullopt;
        size.width = widthLimit;
        size.height = MulDiv(widthLimit, height, width);
        // The capped width follows the picture's proportions, not the uncapped size's.
        if (settings.limitHeight && heightLimit != 0 && size.height > heightLimit) {
            size.height = heightLimit;
            // For 1000x333 under 100 and 20, the height 33 becomes 20 and the width 60; scaling
            // from 100x33 would give 61.
            size.width = MulDiv(heightLimit, width, height);
        }
    } else {
        if (!(height > heightLimit && heightLimit != 0)) return std::nullopt;
        size.height = heightLimit;
        size.width = MulDiv(heightLimit, width, height);
    }
    // Height 0 passes: 3000x5 brought to width 160 gives 160x0.
    if (size.width <= 0 || size.height < 0) return std::nullopt;
    return size;
}
