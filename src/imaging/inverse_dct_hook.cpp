// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/inverse_dct_hook.h"

#ifdef TOLVEK_JPEGINT_HEADER
// The codec's private header, taken only from the folder of the jpeglib.h in use (CMake
// checks that): a private header of another version compiles but reads the wrong fields.
#include TOLVEK_JPEGINT_HEADER

bool InverseDctHookAvailable() { return true; }

InverseDctFunction ReplaceInverseDct(j_decompress_ptr cinfo, int component,
                                     InverseDctFunction filter) {
    InverseDctFunction own = cinfo->idct->inverse_DCT[component];
    cinfo->idct->inverse_DCT[component] = filter;
    return own;
}
#else
bool InverseDctHookAvailable() { return false; }

InverseDctFunction ReplaceInverseDct(j_decompress_ptr, int, InverseDctFunction) { return nullptr; }
#endif
