// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures and files for the imaging tests: synthetic bitmaps, 24-bit BMP bytes for the
// reference encoder, and runs of the codec's own command-line encoder and decoder.
#pragma once

#include <jpeglib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bitmap.h"

namespace fixtures {

struct Bgr {
    std::uint8_t b, g, r;
};

inline Bitmap MakeBitmap(int width, int height, const std::function<Bgr(int, int)>& pixel) {
    Bitmap bitmap;
    bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            row[3 * x] = p.b;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.r;
        }
    }
    return bitmap;
}

// Deterministic texture with edges and noise, so that codec or resize faults show up.
inline Bgr Noisy(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return {static_cast<std::uint8_t>((x * 7 + (h & 31)) & 255),
            static_cast<std::uint8_t>((y * 5 + ((h >> 8) & 63)) & 255),
            static_cast<std::uint8_t>(((x + y) * 3 + ((h >> 16) & 15)) & 255)};
}

inline Bitmap NoisyBitmap(int width, int height) { return MakeBitmap(width, height, Noisy); }

inline Bitmap GrayBitmap(int width, int height) {
    Bitmap bitmap;
    bitmap.setPixelFormat(PixelFormat::Gray8);
    bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.scanLine(y)[x] = static_cast<std::uint8_t>((x * 11 + y * 29 + x * y) & 255);
    return bitmap;
}

// Whether two bitmaps hold the same size, format and visible pixels (padding ignored).
inline bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat())
        return false;
    const int bytes = a.width() * (a.pixelFormat() == PixelFormat::Gray8 ? 1 : 3);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), bytes) != 0) return false;
    return true;
}

inline void PutLE(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::uint32_t GetLE(const QByteArray& in, int at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(in.at(at + i));
    return value;
}

// A 24-bit bottom-up BMP of the bitmap, without resolution, as the reference encoder reads.
inline QByteArray BmpBytes(const Bitmap& bitmap) {
    const int stride = bitmap.rowStride();
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(stride) * bitmap.height();
    QByteArray out;
    out.append("BM");
    PutLE(out, 54 + imageBytes, 4);
    PutLE(out, 0, 4);
    PutLE(out, 54, 4);
    PutLE(out, 40, 4);
    PutLE(out, static_cast<std::uint32_t>(bitmap.width()), 4);
    PutLE(out, static_cast<std::uint32_t>(bitmap.height()), 4);
    PutLE(out, 1, 2);
    PutLE(out, 24, 2);
    PutLE(out, 0, 4);  // no compression
    PutLE(out, imageBytes, 4);
    PutLE(out, 0, 4);  // horizontal pixels per metre
    PutLE(out, 0, 4);  // vertical pixels per metre
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    for (int y = bitmap.height() - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(bitmap.scanLine(y)), stride);
    return out;
}

// A 24-bit BMP as the reference decoder writes it.
inline std::optional<Bitmap> BitmapFromBmp(const QByteArray& bmp) {
    if (bmp.size() < 54 || !bmp.startsWith("BM") || GetLE(bmp, 28, 2) != 24) return std::nullopt;
    const int offset = static_cast<int>(GetLE(bmp, 10, 4));
    const int width = static_cast<int>(GetLE(bmp, 18, 4));
    const int height = static_cast<int>(GetLE(bmp, 22, 4));
    Bitmap bitmap;
    bitmap.setSize(width, height);
    const int stride = bitmap.rowStride();
    if (bmp.size() < offset + static_cast<qsizetype>(stride) * height) return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.scanLine(height - 1 - y), bmp.constData() + offset + y * stride,
                    static_cast<size_t>(stride));
    return bitmap;
}

// A binary PGM ("P5") as the reference decoder writes it for a gray file.
inline std::optional<Bitmap> BitmapFromPgm(const QByteArray& pgm) {
    if (!pgm.startsWith("P5")) return std::nullopt;
    int pos = 2;
    int values[3] = {0, 0, 0};
    for (int& v : values) {
        while (pos < pgm.size() && std::isspace(static_cast<unsigned char>(pgm.at(pos)))) ++pos;
        while (pos < pgm.size() && std::isdigit(static_cast<unsigned char>(pgm.at(pos))))
            v = v * 10 + (pgm.at(pos++) - '0');
    }
    ++pos;  // the single blank after the maximum value
    const int width = values[0], height = values[1];
    if (values[2] != 255 || pgm.size() < pos + static_cast<qsizetype>(width) * height)
        return std::nullopt;
    Bitmap bitmap;
    bitmap.setPixelFormat(PixelFormat::Gray8);
    bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.scanLine(y), pgm.constData() + pos + y * width,
                    static_cast<size_t>(width));
    return bitmap;
}

inline bool HaveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a program with `input` on its standard input; its standard output, or nothing when it
// failed. The codec's tools exit with 2 after warnings, which `warningsAllowed` accepts.
inline std::optional<QByteArray> RunTool(const QString& program, const QStringList& args,
                                         const QByteArray& input, bool warningsAllowed = false) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
    if (process.exitCode() != 0 && !(warningsAllowed && process.exitCode() == 2))
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The reference encoder's file for the bitmap, settings as the program's own save.
inline std::optional<QByteArray> CjpegBytes(const Bitmap& bitmap, int quality,
                                            const QStringList& extra = {}) {
    QStringList args{"-dct", "float", "-quality", QString::number(quality), "-baseline"};
    args += extra;
    return RunTool("cjpeg", args, BmpBytes(bitmap));
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A four-component file, which the reference encoder cannot make from a BMP.
inline QByteArray FourComponentJpeg(int width, int height, J_COLOR_SPACE stored) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * 4; ++i) row[static_cast<size_t>(i)] = (i * 13 + y * 7) & 255;
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return out;
}

// Position of the marker 0xFF `code` in a JPEG file's marker segments, or -1.
inline int FindMarker(const QByteArray& jpeg, std::uint8_t code) {
    int pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (static_cast<std::uint8_t>(jpeg.at(pos)) != 0xFF) return -1;
        const std::uint8_t marker = static_cast<std::uint8_t>(jpeg.at(pos + 1));
        if (marker == code) return pos;
        if (marker == 0xDA) return -1;  // entropy-coded data follows: no more headers
        const int length = (static_cast<std::uint8_t>(jpeg.at(pos + 2)) << 8) |
                           static_cast<std::uint8_t>(jpeg.at(pos + 3));
        pos += 2 + length;
    }
    return -1;
}

inline int BigEndian16(const QByteArray& bytes, int at) {
    return (static_cast<std::uint8_t>(bytes.at(at)) << 8) |
           static_cast<std::uint8_t>(bytes.at(at + 1));
}

// The width and height in a JPEG file's frame header, or nothing.
inline std::optional<std::pair<int, int>> JpegSize(const QByteArray& jpeg) {
    for (std::uint8_t sof : {std::uint8_t{0xC0}, std::uint8_t{0xC1}, std::uint8_t{0xC2}}) {
        const int at = FindMarker(jpeg, sof);
        if (at >= 0) return std::make_pair(BigEndian16(jpeg, at + 7), BigEndian16(jpeg, at + 5));
    }
    return std::nullopt;
}

}  // namespace fixtures
