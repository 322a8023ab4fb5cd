// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that reaches into the codec's private inverse-DCT table, so that the streaming
// decoder can transform only the blocks it reads. Where the build found no matching private
// header, the hook is absent and every block is transformed: slower, the same bytes.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

using InverseDctFunction = void (*)(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY,
                                    JDIMENSION);

// Whether this build can replace the codec's inverse DCT.
bool InverseDctHookAvailable();

// After jpeg_start_decompress: puts `filter` in place of component `component`'s inverse DCT
// and gives back the codec's own, or does nothing and gives null without the hook.
InverseDctFunction ReplaceInverseDct(j_decompress_ptr cinfo, int component,
                                     InverseDctFunction filter);
