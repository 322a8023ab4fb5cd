// SPDX-License-Identifier: GPL-3.0-or-later
// The codec's own decode of a whole picture, the floor the thumbnail benchmarks measure against:
// in full with the float transform, or at an eighth of the size, where the codec takes only each
// block's DC coefficient into pixels and what remains is the entropy decoding every thumbnail
// needs (the limit of any decoder).
#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdio>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

// Decodes `path` into `row`, one scan line at a time; false when it cannot be opened.
inline bool DecodeWithCodec(const QString& path, bool dcOnly, std::vector<unsigned char>& row) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) return false;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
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
