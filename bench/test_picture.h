// SPDX-License-Identifier: GPL-3.0-or-later
// A camera-sized picture for the benchmarks: gradients with noise, so that it encodes to a
// file of a photo's size rather than to a few bytes of flat colour.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/bitmap.h"

inline Bitmap MakeTestPicture(int width, int height) {
    Bitmap picture;
    picture.setSize(width, height);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 27) - 16;
            row[3 * x] = static_cast<std::uint8_t>(std::clamp(x * 255 / width + noise, 0, 255));
            row[3 * x + 1] =
                static_cast<std::uint8_t>(std::clamp(y * 255 / height + noise, 0, 255));
            row[3 * x + 2] = static_cast<std::uint8_t>(
                std::clamp((x + y) * 255 / (width + height) - noise, 0, 255));
        }
    }
    return picture;
}
