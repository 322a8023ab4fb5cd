// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/smooth_resize.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/mul_div.h"

namespace {

// Whether every position step * i (i < count), kept in 32 bits as the loop keeps it, has its
// whole part inside 0 .. size - 1. Only an empty source or sides beyond 65536 pixels can
// fail it; without the check such a call would read outside the source.
bool SamplesInside(int step, int count, int size) {
    if (count <= 0) return true;
    if (size <= 0) return false;
    // The whole part of a 16.16 position never reaches 65536.
    if (size > 65536) return true;
    // Below 2^32 the positions grow with i, so the last one is the largest; at or above it
    // the whole part would already be 65536 or more.
    const std::uint64_t last =
        std::uint64_t{static_cast<std::uint32_t>(step)} * static_cast<std::uint32_t>(count - 1);
    return (last >> 16) <= static_cast<std::uint64_t>(size - 1);
}

}  // namespace

void SmoothResize(Bitmap& src, Bitmap& dst) {
    src.setPixelFormat(PixelFormat::Bgr24);
    dst.setPixelFormat(PixelFormat::Bgr24);

    const int srcW = src.width();
    const int srcH = src.height();
    const int dstW = dst.width();
    const int dstH = dst.height();
    if (srcW == dstW && srcH == dstH) {
        dst.assign(src);
        return;
    }

    // Both rows are asked for before any pixel is computed, so a destination of fewer than
    // two rows is refused with nothing written.
    std::uint8_t* const dstTop = dst.scanLine(0);
    const std::int32_t dstRowStep = static_cast<std::int32_t>(dst.scanLine(1) - dstTop);

    // MulDiv(..., 0) gives -1 for a destination of width 0; the loop then never uses it.
    const int xstep = MulDiv(srcW - 1, 65536, dstW);
    const int ystep = MulDiv(srcH - 1, 65536, dstH);
    if (!SamplesInside(xstep, dstW, srcW) || !SamplesInside(ystep, dstH, srcH))
        throw GraphicsError(
            QCoreApplication::translate("SmoothResize", "Scan line index out of range"));

    const std::uint32_t xAdvance = static_cast<std::uint32_t>(xstep);
    const std::uint32_t yAdvance = static_cast<std::uint32_t>(ystep);
    const int lastCol = srcW - 1;
    const int lastRow = srcH - 1;

    std::uint32_t sy = 0;
    for (int y = 0; y < dstH; ++y, sy += yAdvance) {
        const int y0 = static_cast<int>(sy >> 16);
        const int y1 = y0 < lastRow ? y0 + 1 : y0;
        const std::uint8_t* const top = src.scanLine(y0);
        const std::uint8_t* const bottom = src.scanLine(y1);

        // Upper and lower weights sum to 65537, so a byte v comes back as v * 65537 >> 16 = v.
        const std::uint32_t wy0 = ((~sy) & 0xFFFFu) + 1;
        const std::uint32_t wy1 = (sy & 0xFFFFu) + 1;

        std::uint8_t* out = dstTop + static_cast<std::ptrdiff_t>(y) * dstRowStep;
        std::uint32_t sx = 0;
        for (int x = 0; x < dstW; ++x, sx += xAdvance, out += 3) {
            const int x0 = static_cast<int>(sx >> 16);
            const int x1 = x0 < lastCol ? x0 + 1 : x0;
            const std::uint32_t fx = sx & 0xFFFFu;

            // MulDiv(fx, w, 65536) for non-negative operands; fx * w + 32768 stays below 2^32
            // since fx < 65536 and w <= 65536.
            const std::uint32_t wTR = (fx * wy0 + 32768u) >> 16;
            const std::uint32_t wTL = wy0 - wTR;
            const std::uint32_t wBR = (fx * wy1 + 32768u) >> 16;
            const std::uint32_t wBL = wy1 - wBR;

            const std::uint8_t* const tl = top + 3 * x0;
            const std::uint8_t* const tr = top + 3 * x1;
            const std::uint8_t* const bl = bottom + 3 * x0;
            const std::uint8_t* const br = bottom + 3 * x1;
            // All three sums before any store: a byte store may alias the source rows as far
            // as the compiler knows, and would make it read them again one byte at a time.
            const auto blend = [&](int c) {
                return static_cast<std::uint8_t>(
                    (tl[c] * wTL + tr[c] * wTR + bl[c] * wBL + br[c] * wBR) >> 16);
            };
            const std::uint8_t red = blend(2);
            const std::uint8_t green = blend(1);
            const std::uint8_t blue = blend(0);
            out[2] = red;
            out[1] = green;
            out[0] = blue;
        }
    }
}
