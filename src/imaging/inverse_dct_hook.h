// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that reaches into the codec's private inverse-DCT table, so that the streaming
// decoder can transform only the blocks it reads. Where the build found no matching private
// header, or the library loaded keeps its table otherwise than the header it was built
// against, the hook is absent and every block is transformed: slower, the same bytes.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

using InverseDctFunction = void (*)(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY,
                                    JDIMENSION);

// Whether the inverse DCT can be replaced: the build has the hook, and it works with the
// library loaded (tried once, on the first call).
bool InverseDctHookAvailable();

// After jpeg_start_decompress: puts `filter` in place of component `component`'s inverse DCT
// and gives back the codec's own, or does nothing and gives null without the hook.
InverseDctFunction ReplaceInverseDct(j_decompress_ptr cinfo, int component,
                                     InverseDctFunction filter);

// The trial behind InverseDctHookAvailable(), with the replacing done by `replace`: a small
// picture the library encodes is decoded once as the library decodes it and once with every
// component's inverse DCT replaced by a filter that counts its blocks and hands them on. The
// hook works when the filter saw each block of its own component once and the pixels agree.
using InverseDctReplacer = InverseDctFunction (*)(j_decompress_ptr, int, InverseDctFunction);
bool InverseDctHookWorks(InverseDctReplacer replace);

// The codec's loop over the blocks of a picture of one scan, taken over: after
// jpeg_start_decompress, `loop` decodes each row of MCUs in place of the codec's own (which
// decodes and transforms every block), through DecodeMcu and EndOfScan below. False, and
// nothing done, without the hook or for a picture of several scans.
using CoefficientLoop = int (*)(j_decompress_ptr, JSAMPIMAGE);
bool ReplaceCoefficientLoop(j_decompress_ptr cinfo, CoefficientLoop loop);
// The next MCU's coefficients into `blocks` (one pointer per block of the MCU, each block
// zeroed where its coefficients are read; the codec only writes into them). False when the
// codec would have to wait for data.
bool DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks);
// Tells the codec that the loop has read the scan's last row of MCUs.
void EndOfScan(j_decompress_ptr cinfo);
