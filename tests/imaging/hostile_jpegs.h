// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files made to cost a decoder as much as possible for their size, and the damaged or
// odd files a folder of photos can hold. Made with the codec itself, then patched.
#pragma once

// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "imaging/picture_fixtures.h"

namespace hostile {

struct EncodeSettings {
    int width = 32;
    int height = 32;
    bool gray = false;
    bool progressive = false;
    bool fullChroma = false;          // 1x1 sampling for every component
    bool everyBitItsOwnScan = false;  // the longest scan script the standard allows
    int restartRows = 0;
    bool flat = false;  // one gray level: fast to make at any size
    std::vector<jpeg_scan_info> script{};
};

inline jpeg_scan_info Scan(std::initializer_list<int> components, int ss, int se, int ah, int al) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = static_cast<int>(components.size());
    int i = 0;
    for (int c : components) scan.component_index[i++] = c;
    scan.Ss = ss;
    scan.Se = se;
    scan.Ah = ah;
    scan.Al = al;
    return scan;
}

// A progressive script whose last scan refines every coefficient of the first component: the
// most work a scan can ask for.
inline std::vector<jpeg_scan_info> LumaRefinedLast(int components) {
    std::vector<jpeg_scan_info> script;
    script.push_back(components == 1 ? Scan({0}, 0, 0, 0, 0) : Scan({0, 1, 2}, 0, 0, 0, 0));
    for (int c = 1; c < components; ++c) script.push_back(Scan({c}, 1, 63, 0, 0));
    script.push_back(Scan({0}, 1, 63, 0, 1));
    script.push_back(Scan({0}, 1, 63, 1, 0));
    return script;
}

// The codec's own file of a textured picture.
inline QByteArray Encode(const EncodeSettings& s) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = s.gray ? 1 : 3;
    cinfo.in_color_space = s.gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (s.fullChroma)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.restart_in_rows = s.restartRows;

    // Every coefficient of every component in a scan of its own, one bit at a time: the
    // standard's successive approximation allows ten bits below the first.
    std::vector<jpeg_scan_info> script = s.script;
    if (!script.empty()) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    } else if (s.everyBitItsOwnScan) {
        const int components = cinfo.num_components;
        const int lowest = 10;
        jpeg_scan_info dc{};
        dc.comps_in_scan = components;
        for (int c = 0; c < components; ++c) dc.component_index[c] = c;
        dc.Al = lowest;
        script.push_back(dc);
        for (int bit = lowest; bit > 0; --bit) {
            dc.Ah = bit;
            dc.Al = bit - 1;
            script.push_back(dc);
        }
        for (int c = 0; c < components; ++c)
            for (int k = 1; k < 64; ++k) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = ac.Se = k;
                ac.Al = lowest;
                script.push_back(ac);
                for (int bit = lowest; bit > 0; --bit) {
                    ac.Ah = bit;
                    ac.Al = bit - 1;
                    script.push_back(ac);
                }
            }
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    } else if (s.progressive) {
        jpeg_simple_progression(&cinfo);
    }

    jpeg_start_compress(&cinfo, TRUE);
    const int channels = s.gray ? 1 : 3;
    std::vector<unsigned char> row(static_cast<size_t>(s.width) * channels);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const fixtures::Bgr p = s.flat ? fixtures::Bgr{128, 128, 128} : fixtures::Noisy(x, y);
            unsigned char* at = row.data() + static_cast<size_t>(x) * channels;
            if (s.gray) {
                at[0] = p.g;
            } else {
                at[0] = p.r;
                at[1] = p.g;
                at[2] = p.b;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return out;
}

// The file with its frame header declaring another size; the entropy data stays that of the
// real picture, so the file ends long before the declared picture does.
inline QByteArray DeclaringSize(QByteArray jpeg, int width, int height) {
    for (std::uint8_t sof : {std::uint8_t{0xC0}, std::uint8_t{0xC1}, std::uint8_t{0xC2}}) {
        const int at = fixtures::FindMarker(jpeg, sof);
        if (at < 0) continue;
        jpeg[at + 5] = static_cast<char>((height >> 8) & 0xFF);
        jpeg[at + 6] = static_cast<char>(height & 0xFF);
        jpeg[at + 7] = static_cast<char>((width >> 8) & 0xFF);
        jpeg[at + 8] = static_cast<char>(width & 0xFF);
    }
    return jpeg;
}

// The file with its last scan (and the tables just before it) repeated `times` more times.
// The codec warns about a scan that refines what is refined already, and goes on.
inline QByteArray RepeatLastScan(const QByteArray& jpeg, int times) {
    const int end = static_cast<int>(jpeg.lastIndexOf("\xFF\xD9"));
    int start = static_cast<int>(jpeg.lastIndexOf("\xFF\xDA", end));
    const int tables = static_cast<int>(jpeg.lastIndexOf("\xFF\xC4", start));
    // Tables written for this scan lie right before it, with nothing between.
    if (tables >= 0 && tables + 2 + fixtures::BigEndian16(jpeg, tables + 2) == start)
        start = tables;
    const QByteArray scan = jpeg.mid(start, end - start);
    QByteArray out = jpeg.left(end);
    for (int i = 0; i < times; ++i) out += scan;
    out += jpeg.mid(end);
    return out;
}

// Where the first scan's entropy-coded data begins.
inline int ScanDataStart(const QByteArray& jpeg) {
    int pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const std::uint8_t marker = static_cast<std::uint8_t>(jpeg.at(pos + 1));
        const int length = fixtures::BigEndian16(jpeg, pos + 2);
        if (marker == 0xDA) return pos + 2 + length;
        pos += 2 + length;
    }
    return -1;
}

// The file with its entropy-coded data overwritten by a repeating pattern that is not valid
// Huffman code, markers left out.
inline QByteArray CorruptHuffman(QByteArray jpeg) {
    const int start = ScanDataStart(jpeg);
    for (int i = start; i >= 0 && i < jpeg.size() - 2; ++i)
        jpeg[i] = static_cast<char>((i * 37 + 11) % 0xFF);  // never 0xFF
    return jpeg;
}

// The file with `segments` APP1 segments of `length` bytes each (the largest a segment can
// have by default), placed right after the start-of-image marker, as a camera places its
// EXIF block.
inline QByteArray WithHugeExif(const QByteArray& jpeg, int segments, int length = 0xFFFF) {
    QByteArray segment;
    segment.append('\xFF').append('\xE1');
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    segment.append("Exif\0\0", 6);
    segment.append(QByteArray(length - 2 - 6, 'E'));
    QByteArray out = jpeg.left(2);
    for (int i = 0; i < segments; ++i) out += segment;
    out += jpeg.mid(2);
    return out;
}

}  // namespace hostile
