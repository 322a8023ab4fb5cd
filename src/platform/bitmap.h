// SPDX-License-Identifier: GPL-3.0-or-later
// The picture passed between loading, resizing and saving: 24-bit BGR rows padded to
// 4 bytes and stored bottom-up, or 8-bit gray (256 levels) as a JPEG gray file decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

enum class PixelFormat { Gray8, Bgr24 };

// Pixel memory that arrives zeroed from the system. A full-size picture is tens of
// megabytes of fresh pages; filling them with zeros first would touch every page once
// before the decoder writes it again.
void* AllocateZeroedPixels(std::size_t bytes);  // raises std::bad_alloc
void FreePixels(void* pixels) noexcept;

template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        return static_cast<T*>(AllocateZeroedPixels(count * sizeof(T)));
    }
    void deallocate(T* pixels, std::size_t) noexcept { FreePixels(pixels); }
    // The bytes are already zero: value-initialising them would be that second pass. This
    // holds because a pixel store is always made at its full size and never grown.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class V>
    void construct(U* at, V&& value) {
        ::new (static_cast<void*>(at)) U(std::forward<V>(value));
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept {
        return true;
    }
};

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
    std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> data_;  // rows bottom-up
};
