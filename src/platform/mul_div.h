// SPDX-License-Identifier: GPL-3.0-or-later
// a * b / c with a 64-bit product, rounded to nearest, halves away from zero; c == 0 gives -1.
#pragma once

#include <cstdint>

inline int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = (c < 0 ? -static_cast<std::int64_t>(c) : c) / 2;
    // Round the magnitude, then restore the sign of the quotient.
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t mp = p < 0 ? -p : p;
    const std::int64_t mc = c < 0 ? -static_cast<std::int64_t>(c) : c;
    const std::int64_t q = (mp + half) / mc;
    const std::int64_t r = negative ? -q : q;
    if (r > INT32_MAX || r < INT32_MIN) return -1;
    return static_cast<int>(r);
}
