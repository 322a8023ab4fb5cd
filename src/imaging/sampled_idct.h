// SPDX-License-Identifier: GPL-3.0-or-later
// The codec's floating-point inverse DCT of one block, in registers twice as wide as the
// library's own, storing only the rows of it that a thumbnail samples. The rows come out byte
// for byte as the library's SIMD transform makes them: the same operations on the same
// single-precision values in the same order, and its rounding of the result. Whether the library
// loaded really transforms so is tried on a bank of blocks before the first use
// (SampledRowsIdctMatches); where it does not, or where the build or the processor has no such
// registers, the caller transforms the block whole with the codec's own.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "imaging/inverse_dct_hook.h"

// Whether this build and this processor have the transform (x86-64 with AVX2).
bool SampledRowsIdctUsable();

// Dequantizes `coef` with `table` (the component's dct_table of the float method), and writes
// the eight samples of each row of the block whose bit is set in `rows` (bit i: row i) at
// out[i] + column. The other rows are left as they are. Only where SampledRowsIdctUsable().
void SampledRowsIdct(const float* table, const JCOEF* coef, JSAMPARRAY out, JDIMENSION column,
                     unsigned rows);

// Whether SampledRowsIdct gives what `full` gives for every row of a bank of blocks, from
// quiet ones to the most extreme coefficients and tables; `cinfo` is a started decompression
// that `full` belongs to. The answer for the last transform asked about is kept, so that the
// trial runs once a process.
bool SampledRowsIdctMatches(j_decompress_ptr cinfo, InverseDctFunction full);
