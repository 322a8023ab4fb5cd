// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/inverse_dct_hook.h"

#include <dlfcn.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/codec_errors.h"

#ifdef TOLVEK_JPEGINT_HEADER
// The codec's private header, taken only from the folder of the jpeglib.h in use (CMake
// checks that): a private header of another version compiles but reads the wrong fields.
#include TOLVEK_JPEGINT_HEADER
#endif

namespace {

constexpr int ProbeWidth = 32;
constexpr int ProbeHeight = 16;
constexpr int ProbeComponents = 3;

struct Probe {
    InverseDctFunction own[MAX_COMPONENTS] = {};
    int blocks[MAX_COMPONENTS] = {};
    bool strayCall = false;
};

extern "C" {
static void CountingIdct(j_decompress_ptr cinfo, jpeg_component_info* info, JCOEFPTR coef,
                         JSAMPARRAY out, JDIMENSION column) {
    Probe* probe = static_cast<Probe*>(cinfo->client_data);
    const std::ptrdiff_t ci = info - cinfo->comp_info;
    if (ci < 0 || ci >= cinfo->num_components || info->component_index != ci || !probe->own[ci]) {
        probe->strayCall = true;
        return;
    }
    ++probe->blocks[ci];
    // Over whatever the buffer held, so that a slot that transforms nothing cannot pass on
    // the samples of the decode before.
    for (int r = 0; r < DCTSIZE; ++r) std::memset(out[r] + column, 0x55, DCTSIZE);
    probe->own[ci](cinfo, info, coef, out, column);
}
}

// A picture of two 4:2:0 MCUs with detail in every block, encoded by the library itself.
bool EncodeProbe(CodecErrors& errors, unsigned char** bytes, unsigned long* size) {
    jpeg_compress_struct c{};
    c.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, bytes, size);
    c.image_width = ProbeWidth;
    c.image_height = ProbeHeight;
    c.input_components = ProbeComponents;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    JSAMPLE row[ProbeWidth * ProbeComponents];
    for (int y = 0; y < ProbeHeight; ++y) {
        for (int x = 0; x < ProbeWidth; ++x)
            for (int k = 0; k < ProbeComponents; ++k)
                row[x * ProbeComponents + k] = static_cast<JSAMPLE>(
                    (x * 37 + y * 91 + k * 53 + (x * y * (k + 3)) % 29) & 0xFF);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// The probe picture's pixels, through `replace` when it is given.
bool DecodeProbe(CodecErrors& errors, const unsigned char* bytes, unsigned long size,
                 InverseDctReplacer replace, Probe* probe, std::vector<JSAMPLE>& pixels) {
    jpeg_decompress_struct d{};
    d.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes, size);
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_FLOAT;
    d.out_color_space = JCS_RGB;
    d.client_data = probe;
    jpeg_start_decompress(&d);
    if (replace) {
        for (int ci = 0; ci < d.num_components && ci < MAX_COMPONENTS; ++ci)
            probe->own[ci] = replace(&d, ci, CountingIdct);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(d.output_width) * d.output_components;
    pixels.assign(rowBytes * d.output_height, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {pixels.data() + rowBytes * d.output_scanline};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

#ifdef TOLVEK_JPEGINT_HEADER
// Whether `p` is code of the library that holds the codec's entry points: a slot of the table
// as this build knows it holds one of the library's functions, or the table lies elsewhere.
bool InCodecLibrary(const void* p) {
    Dl_info codec{};
    Dl_info found{};
    return p && dladdr(reinterpret_cast<const void*>(&jpeg_start_decompress), &codec) != 0 &&
           dladdr(p, &found) != 0 && found.dli_fbase == codec.dli_fbase;
}

InverseDctFunction ReplaceInTable(j_decompress_ptr cinfo, int component,
                                  InverseDctFunction filter) {
    InverseDctFunction own = cinfo->idct->inverse_DCT[component];
    if (!InCodecLibrary(reinterpret_cast<const void*>(own))) return nullptr;
    cinfo->idct->inverse_DCT[component] = filter;
    return own;
}
#endif

}  // namespace

bool InverseDctHookWorks(InverseDctReplacer replace) {
    CodecErrors errors{};
    InstallErrors(errors);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    if (!EncodeProbe(errors, &bytes, &size)) {
        std::free(bytes);
        return false;
    }
    std::vector<JSAMPLE> plain;
    std::vector<JSAMPLE> hooked;
    Probe unused;
    Probe probe;
    const bool decoded = DecodeProbe(errors, bytes, size, nullptr, &unused, plain) &&
                         DecodeProbe(errors, bytes, size, replace, &probe, hooked);
    std::free(bytes);
    // Two MCUs of four luma blocks and one block of each chroma component.
    const int expected[ProbeComponents] = {8, 2, 2};
    bool counted = !probe.strayCall;
    for (int ci = 0; ci < ProbeComponents; ++ci)
        counted = counted && probe.blocks[ci] == expected[ci];
    return decoded && counted && plain == hooked;
}

#ifdef TOLVEK_JPEGINT_HEADER
bool ReplaceCoefficientLoop(j_decompress_ptr cinfo, CoefficientLoop loop) {
    if (!InverseDctHookAvailable() || jpeg_has_multiple_scans(cinfo) || !cinfo->coef ||
        cinfo->coef->coef_arrays != nullptr ||
        !InCodecLibrary(reinterpret_cast<const void*>(cinfo->coef->decompress_data)) ||
        !cinfo->entropy || !cinfo->inputctl)
        return false;
    cinfo->coef->decompress_data = loop;
    return true;
}

bool DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
    return (*cinfo->entropy->decode_mcu)(cinfo, blocks) != FALSE;
}

void EndOfScan(j_decompress_ptr cinfo) { (*cinfo->inputctl->finish_input_pass)(cinfo); }

bool InverseDctHookAvailable() {
    static const bool works = InverseDctHookWorks(ReplaceInTable);
    return works;
}

InverseDctFunction ReplaceInverseDct(j_decompress_ptr cinfo, int component,
                                     InverseDctFunction filter) {
    return InverseDctHookAvailable() ? ReplaceInTable(cinfo, component, filter) : nullptr;
}
#else
bool InverseDctHookAvailable() { return false; }
bool ReplaceCoefficientLoop(j_decompress_ptr, CoefficientLoop) { return false; }
bool DecodeMcu(j_decompress_ptr, JBLOCKROW*) { return false; }
void EndOfScan(j_decompress_ptr) {}

InverseDctFunction ReplaceInverseDct(j_decompress_ptr, int, InverseDctFunction) { return nullptr; }
#endif
