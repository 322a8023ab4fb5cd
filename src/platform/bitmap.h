// The picture passed between loading, resizing and saving: 24-bit BGR rows padded to
// 4 bytes and stored bottom-up, or 8-bit gray (256 levels) as a JPEG gray file decodes.
#pragma once

#include <cstdint>
#include <vector>

enum class PixelFormat { Gray8, Bgr24 };

class Bitmap {
public:
    Bitmap() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat pixelFormat() const { return format_; }

    // New size; the pixels are zeroed. A negative side counts as 0.
    void setSize(int width, int height);
    void setWidth(int width) { setSize(width, height_); }
    void setHeight(int height) { setSize(width_, height); }

    // Changes the pixel format; Gray8 to Bgr24 keeps every pixel's colour.
    void setPixelFormat(PixelFormat format);

    // Bytes per row: width * bytes per pixel, padded to a multiple of 4.
    int rowStride() const;

    // Address of row `row`, 0 being the top row. Raises GraphicsError
    // "Scan line index out of range" for a row outside 0 .. height - 1.
    std::uint8_t* scanLine(int row);
    const std::uint8_t* scanLine(int row) const;

    // This bitmap becomes an exact copy of `other`: size, format and pixels.
    void assign(const Bitmap& other);

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Bgr24;
    std::vector<std::uint8_t> data_;  // rows bottom-up
};
