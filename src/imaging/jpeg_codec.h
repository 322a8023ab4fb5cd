// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG codec (libjpeg-turbo) behind two plain calls: decode file bytes into a bitmap,
// encode a 24-bit bitmap into baseline JFIF bytes. Neither raises; failures carry the
// codec's message number.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <memory>

#include "imaging/jpeg_metadata.h"

class Bitmap;

// A decoded picture whose bitmap would take more bytes than this is refused before any
// pixel memory is taken; the codec's own working memory is bounded in decode_limits.h.
inline constexpr long long MaxPictureBytes = 1LL << 31;

enum class DecodeStatus {
    Decoded,
    CodecError,   // the codec gave up (or hit a decode limit); messageCode says why
    Unsupported,  // four components (CMYK, YCCK) or another layout without gray or BGR output
    TooLarge,     // the picture would not fit the memory bound, or its file cannot hold it
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::CodecError;
    int messageCode = 0;  // the codec's message number, also set for Unsupported and TooLarge
};

// Decodes at full size with the floating-point inverse DCT and the codec's smooth
// upsampling: colour files to Bgr24, gray files to Gray8 with all 256 levels. `picture` is
// replaced only when the result is Decoded.
DecodeResult DecodeJpeg(const QByteArray& bytes, Bitmap& picture);

struct FreeDeleter {
    void operator()(unsigned char* p) const;
};

struct EncodedJpeg {
    std::unique_ptr<unsigned char, FreeDeleter> data;
    std::size_t size = 0;
    bool ok = false;
    int messageCode = 0;  // when not ok
};

// Encodes a Bgr24 bitmap of at least 1x1 as baseline JFIF 1.01: YCbCr with Y sampled 2x2,
// the standard tables scaled to `quality` (1..100, kept within baseline), the floating-point
// forward DCT, standard Huffman tables, no density. Carried metadata follows the JFIF header:
// the orientation as a minimal Exif block, the profile split over APP2 chunks; without it the
// file is exactly the plain encoding.
EncodedJpeg EncodeJpeg(const Bitmap& picture, int quality, const CarriedMetadata& carried = {});
