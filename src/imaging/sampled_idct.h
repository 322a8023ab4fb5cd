// SPDX-License-Identifier: GPL-3.0-or-later
// The codec's floating-point inverse DCT, in registers twice as wide as the library's own, for
// only the rows of each block that a thumbnail samples: the first pass runs on the whole block,
// the second on the rows asked for, eight rows of any blocks at once. The rows come out byte
// for byte as the library's SIMD transform makes them: the same operations on the same
// single-precision values in the same order, and its rounding of the result. Whether the
// library loaded really transforms so is tried on a bank of blocks before the first use
// (SampledIdctMatches); where it does not, or where the build or the processor has no such
// registers, the caller transforms the block whole with the codec's own.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "imaging/inverse_dct_hook.h"

// The transform's entry points are compiled for the wide registers themselves, so that the
// passes inline into them.
#if defined(__x86_64__) && defined(__SSE2__)
#define TOLVEK_SAMPLED_IDCT_TARGET [[gnu::target("avx2")]]
#else
#define TOLVEK_SAMPLED_IDCT_TARGET
#endif

// Blocks through the transform, the rows asked for of each. The first pass runs on each block
// as it is added; the second waits until eight rows of any blocks are there, or flush().
class SampledIdct {
  public:
    // Whether this build and this processor have the transform (x86-64 with AVX2).
    static bool usable();

    // Dequantizes `coef` with `table` (the component's dct_table of the float method). The
    // eight samples of each row of the block whose bit is set in `rows` (bit i: row i) go to
    // out[i] + column by the next flush() at the latest; the other rows are left as they are.
    // Only where usable().
    TOLVEK_SAMPLED_IDCT_TARGET void add(const float* table, const JCOEF* coef, JSAMPARRAY out,
                                        JDIMENSION column, unsigned rows);
    // Writes the rows still waiting.
    TOLVEK_SAMPLED_IDCT_TARGET void flush();
    // Forgets them, as after a decode given up half-way.
    void discard() { count_ = 0; }

  private:
    float pending_[DCTSIZE][DCTSIZE] = {};
    JSAMPLE* to_[DCTSIZE] = {};
    int count_ = 0;
};

// Whether SampledIdct gives what `full` gives for every row of a bank of blocks, from quiet
// ones to the most extreme coefficients and tables; `cinfo` is a started decompression that
// `full` belongs to. The answer for the last transforms asked about is kept, so that the
// trial runs once a process.
bool SampledIdctMatches(j_decompress_ptr cinfo, InverseDctFunction full);
