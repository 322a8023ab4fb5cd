// SPDX-License-Identifier: GPL-3.0-or-later
// The codec's own decode of a whole picture, the floor the thumbnail benchmarks measure against:
// in full with the float transform, or at an eighth of the size, where the codec takes only each
// block's DC coefficient into pixels and what remains is the entropy decoding every thumbnail
// needs (the limit of any decoder).
#pragma once

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

// Decodes `path` into `row`, one scan line at a time; false when it cannot be opened. The
// codec reads the file through its stdio source, 4 KiB at a time; with `inMemory` the file is
// read whole first and decoded from memory, so that the codec's Huffman decoding never nears
// the end of its data (and takes its fast way throughout).
inline bool DecodeWithCodec(const QString& path, bool dcOnly, std::vector<unsigned char>& row,
                            bool inMemory = false) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) return false;
    std::vector<unsigned char> whole;
    if (inMemory) {
        std::fseek(file, 0, SEEK_END);
        whole.resize(static_cast<std::size_t>(std::max(0L, std::ftell(file))));
        std::fseek(file, 0, SEEK_SET);
        if (whole.empty() || std::fread(whole.data(), 1, whole.size(), file) != whole.size()) {
            std::fclose(file);
            return false;
        }
    }
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    if (inMemory)
        jpeg_mem_src(&cinfo, whole.data(), static_cast<unsigned long>(whole.size()));
    else
        jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    if (dcOnly) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&cinfo);
    row.resize(static_cast<std::size_t>(cinfo.output_width) *
               static_cast<std::size_t>(cinfo.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return true;
}
