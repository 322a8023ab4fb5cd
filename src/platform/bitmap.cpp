#include "platform/bitmap.h"

#include <cstring>
#include <limits>
#include <new>

#include "platform/errors.h"

namespace {

int BytesPerPixel(PixelFormat format) { return format == PixelFormat::Gray8 ? 1 : 3; }

// Row size in bytes, padded to 4; 64-bit so that a huge width cannot wrap.
std::int64_t PaddedRow(int width, PixelFormat format) {
    const std::int64_t bytes = static_cast<std::int64_t>(width) * BytesPerPixel(format);
    return (bytes + 3) & ~std::int64_t{3};
}

// The pixel store of a width x height picture, zeroed. Memory trouble becomes the
// program's own error so that it reaches the error box like any other.
std::vector<std::uint8_t> ZeroedRows(int width, int height, PixelFormat format) {
    const std::int64_t stride = PaddedRow(width, format);
    if (stride > std::numeric_limits<int>::max() ||
        (height > 0 && stride > std::numeric_limits<std::int64_t>::max() / height))
        throw GraphicsError(QStringLiteral("Out of memory"));
    const std::int64_t total = stride * height;
    if (static_cast<std::uint64_t>(total) > std::vector<std::uint8_t>().max_size())
        throw GraphicsError(QStringLiteral("Out of memory"));
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        throw GraphicsError(QStringLiteral("Out of memory"));
    }
}

}  // namespace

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
    std::vector<std::uint8_t> converted = ZeroedRows(width_, height_, format);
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
        throw GraphicsError(QStringLiteral("Scan line index out of range"));
    return data_.data() + static_cast<std::size_t>(height_ - 1 - row) * rowStride();
}

void Bitmap::assign(const Bitmap& other) {
    if (&other == this) return;
    try {
        data_ = other.data_;
    } catch (const std::bad_alloc&) {
        throw GraphicsError(QStringLiteral("Out of memory"));
    }
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
}
