// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bitmap.h"

#include <sys/mman.h>

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/errors.h"

namespace {

using PixelStore = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

// Large pictures are asked for in huge pages: a 12-megapixel bitmap is some 9000 small
// pages, and taking the fault for each one costs more than decoding into them. Only a hint;
// where the system declines, the pages stay small.
void AskForHugePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(huge - 1);
    if (end > begin) {
        if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) {
            // Small pages then; the picture is the same.
        }
    }
#else
    (void)start;
    (void)bytes;
#endif
}

int BytesPerPixel(PixelFormat format) { return format == PixelFormat::Gray8 ? 1 : 3; }

// Row size in bytes, padded to 4; 64-bit so that a huge width cannot wrap.
std::int64_t PaddedRow(int width, PixelFormat format) {
    const std::int64_t bytes = static_cast<std::int64_t>(width) * BytesPerPixel(format);
    return (bytes + 3) & ~std::int64_t{3};
}

// The pixel store of a width x height picture, zeroed. Memory trouble becomes the
// program's own error so that it reaches the error box like any other.
PixelStore ZeroedRows(int width, int height, PixelFormat format) {
    const std::int64_t stride = PaddedRow(width, format);
    if (stride > std::numeric_limits<int>::max() ||
        (height > 0 && stride > std::numeric_limits<std::int64_t>::max() / height))
        throw GraphicsError(QCoreApplication::translate("Bitmap", "Out of memory"));
    const std::int64_t total = stride * height;
    if (static_cast<std::uint64_t>(total) > PixelStore().max_size())
        throw GraphicsError(QCoreApplication::translate("Bitmap", "Out of memory"));
    try {
        return PixelStore(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        throw GraphicsError(QCoreApplication::translate("Bitmap", "Out of memory"));
    }
}

}  // namespace

void* AllocateZeroedPixels(std::size_t bytes) {
    void* pixels = std::calloc(bytes, 1);
    if (pixels == nullptr) throw std::bad_alloc();
    if (bytes >= (std::size_t{8} << 20)) AskForHugePages(pixels, bytes);
    return pixels;
}

void FreePixels(void* pixels) noexcept { std::free(pixels); }

void Bitmap::setSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    data_ = ZeroedRows(width, height, format_);
    width_ = width;
    height_ = height;
}

int Bitmap::rowStride() const { return static_cast<int>(PaddedRow(width_, format_)); }

void Bitmap::setPixelFormat(PixelFormat format) {
    if (format == format_) return;
    PixelStore converted = ZeroedRows(width_, height_, format);
    const int fromStride = rowStride();
    const int toStride = static_cast<int>(PaddedRow(width_, format));
    // Row order is the same bottom-up in both formats, so rows map one to one.
    for (int r = 0; r < height_; ++r) {
        const std::uint8_t* from = data_.data() + static_cast<std::size_t>(r) * fromStride;
        std::uint8_t* to = converted.data() + static_cast<std::size_t>(r) * toStride;
        if (format == PixelFormat::Bgr24) {
            for (int x = 0; x < width_; ++x) {
                to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = from[x];
            }
        } else {
            // ITU-R BT.601 luma in 8.8 fixed point; weights sum to 256 so gray stays gray.
            for (int x = 0; x < width_; ++x) {
                const unsigned b = from[3 * x], g = from[3 * x + 1], rd = from[3 * x + 2];
                to[x] = static_cast<std::uint8_t>((rd * 77 + g * 150 + b * 29 + 128) >> 8);
            }
        }
    }
    data_ = std::move(converted);
    format_ = format;
}

std::uint8_t* Bitmap::scanLine(int row) {
    return const_cast<std::uint8_t*>(static_cast<const Bitmap&>(*this).scanLine(row));
}

const std::uint8_t* Bitmap::scanLine(int row) const {
    if (row < 0 || row >= height_)
        throw GraphicsError(QCoreApplication::translate("Bitmap", "Scan line index out of range"));
    return data_.data() + static_cast<std::size_t>(height_ - 1 - row) * rowStride();
}

void Bitmap::assign(const Bitmap& other) {
    if (&other == this) return;
    // Fresh zeroed pages taken whole and copied in one pass.
    PixelStore copy = ZeroedRows(other.width_, other.height_, other.format_);
    if (!copy.empty()) std::memcpy(copy.data(), other.data_.data(), copy.size());
    data_ = std::move(copy);
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
}
