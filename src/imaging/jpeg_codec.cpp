// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/jpeg_codec.h"

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "imaging/codec_errors.h"
#include "imaging/decode_limits.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

// libjpeg ends a fatal error by calling error_exit, which must not return. It jumps back to
// the setjmp of the small stage function that made the codec call. Those stage functions
// hold only raw pointers and integers, so the jump skips no destructor, and no C++
// exception ever unwinds through the codec's C frames. The codec objects themselves live in
// holders whose destructors call jpeg_destroy_*, on success and failure alike.

namespace {

// Rows handed to the codec per call; the codec's own row group is at most 4 at full size.
constexpr int RowBatch = 16;

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    CodecErrors errors{};
    DecoderLimits limits{};

    Decompressor() {
        InstallErrors(errors);
        cinfo.err = &errors.pub;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }  // harmless if never created
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

bool ReadHeaderStage(Decompressor* d, const unsigned char* data, unsigned long size) {
    if (setjmp(d->errors.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    // The header's own tables are small; LimitDecoder sets the picture's budget after it.
    d->cinfo.mem->max_memory_to_use = static_cast<long>(MinDecoderWorkingBytes);
    jpeg_mem_src(&d->cinfo, data, size);
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

bool StartStage(Decompressor* d) {
    if (setjmp(d->errors.jump)) return false;
    jpeg_start_decompress(&d->cinfo);
    return true;
}

// `top` is the address of the picture's top row, `step` the signed distance to the next.
bool ReadRowsStage(Decompressor* d, unsigned char* top, std::ptrdiff_t step) {
    if (setjmp(d->errors.jump)) return false;
    JSAMPROW rows[RowBatch];
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const JDIMENSION first = d->cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowBatch, d->cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = top + static_cast<std::ptrdiff_t>(first + i) * step;
        jpeg_read_scanlines(&d->cinfo, rows, count);
    }
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

struct Compressor {
    jpeg_compress_struct cinfo{};
    CodecErrors errors{};
    unsigned char* buffer = nullptr;  // malloc'ed by the codec's memory destination
    unsigned long size = 0;

    Compressor() {
        InstallErrors(errors);
        cinfo.err = &errors.pub;
    }
    ~Compressor() {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// Bytes to write as marker segments right after the JFIF header; a null pointer writes none.
struct MarkerBytes {
    const unsigned char* exif = nullptr;
    unsigned int exifSize = 0;
    const unsigned char* icc = nullptr;
    unsigned int iccSize = 0;
};

bool EncodeStage(Compressor* c, const unsigned char* top, std::ptrdiff_t step, int width,
                 int height, int quality, MarkerBytes markers) {
    if (setjmp(c->errors.jump)) return false;
    jpeg_compress_struct* cinfo = &c->cinfo;
    jpeg_create_compress(cinfo);
    cinfo->mem->max_memory_to_use = static_cast<long>(MaxPictureBytes);
    jpeg_mem_dest(cinfo, &c->buffer, &c->size);

    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    // Spelled out rather than left to the defaults: components 1, 2, 3, luminance sampled
    // 2x2 with table 0, both chroma components 1x1 with table 1.
    jpeg_set_colorspace(cinfo, JCS_YCbCr);
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->optimize_coding = FALSE;
    cinfo->progressive_mode = FALSE;
    cinfo->restart_interval = 0;
    cinfo->restart_in_rows = 0;
    cinfo->write_JFIF_header = TRUE;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->write_Adobe_marker = FALSE;

    jpeg_start_compress(cinfo, TRUE);
    if (markers.exif) jpeg_write_marker(cinfo, JPEG_APP0 + 1, markers.exif, markers.exifSize);
    if (markers.icc) jpeg_write_icc_profile(cinfo, markers.icc, markers.iccSize);
    JSAMPROW rows[RowBatch];
    while (cinfo->next_scanline < cinfo->image_height) {
        const JDIMENSION first = cinfo->next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowBatch, cinfo->image_height - first);
        // The codec only reads the rows it is given.
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] =
                const_cast<unsigned char*>(top + static_cast<std::ptrdiff_t>(first + i) * step);
        jpeg_write_scanlines(cinfo, rows, count);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

std::ptrdiff_t RowStep(const Bitmap& picture) {
    return picture.height() > 1 ? picture.scanLine(1) - picture.scanLine(0)
                                : -static_cast<std::ptrdiff_t>(picture.rowStride());
}

}  // namespace

void FreeDeleter::operator()(unsigned char* p) const { std::free(p); }

DecodeResult DecodeJpeg(const QByteArray& bytes, Bitmap& picture) {
    Decompressor d;
    DecodeResult result;
    const auto fail = [&](DecodeStatus status, int code) {
        result.status = status;
        result.messageCode = code;
        return result;
    };

    if (!ReadHeaderStage(&d, reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long>(bytes.size())))
        return fail(DecodeStatus::CodecError, d.errors.pub.msg_code);

    jpeg_decompress_struct& cinfo = d.cinfo;
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
    const bool colour = cinfo.num_components == 3 &&
                        (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    if (!gray && !colour) return fail(DecodeStatus::Unsupported, JERR_CONVERSION_NOTIMPL);

    cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    cinfo.dct_method = JDCT_FLOAT;
    // Full size, every gray level: no quantising, no dithering.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.quantize_colors = FALSE;

    const long long width = cinfo.image_width;
    const long long height = cinfo.image_height;
    const long long rowBytes = ((width * (gray ? 1 : 3)) + 3) & ~3LL;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || rowBytes * height > MaxPictureBytes ||
        !DeclaredSizeCredible(bytes.size(), width, height, gray ? 1 : 3))
        return fail(DecodeStatus::TooLarge, JERR_OUT_OF_MEMORY);
    // The work its scans would cost, refused before any of it is done, as the streaming
    // decoder refuses it.
    long long visits = SingleScanVisits(cinfo);
    int scans = 1;
    if (jpeg_has_multiple_scans(&cinfo)) {
        ScanScript script(cinfo);
        script.feed(reinterpret_cast<const unsigned char*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size()));
        visits = script.visits();
        scans = script.scans();
    }
    if (!DecodeWorkAdmitted(visits, scans, bytes.size()))
        return fail(DecodeStatus::CodecError, TooManyScansCode);
    LimitDecoder(cinfo, d.limits, rowBytes * height);

    Bitmap decoded;
    try {
        decoded.setPixelFormat(gray ? PixelFormat::Gray8 : PixelFormat::Bgr24);
        decoded.setSize(static_cast<int>(width), static_cast<int>(height));
    } catch (const GraphicsError&) {
        return fail(DecodeStatus::TooLarge, JERR_OUT_OF_MEMORY);
    }

    if (!StartStage(&d)) return fail(DecodeStatus::CodecError, d.errors.pub.msg_code);
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != (gray ? 1 : 3))
        return fail(DecodeStatus::Unsupported, JERR_CONVERSION_NOTIMPL);

    if (height > 0) {
        if (!ReadRowsStage(&d, decoded.scanLine(0), RowStep(decoded)))
            return fail(DecodeStatus::CodecError, d.errors.pub.msg_code);
    }

    picture = std::move(decoded);
    result.status = DecodeStatus::Decoded;
    return result;
}

EncodedJpeg EncodeJpeg(const Bitmap& picture, int quality, const CarriedMetadata& carried) {
    EncodedJpeg result;
    Compressor c;
    const unsigned char* top = picture.height() > 0 ? picture.scanLine(0) : nullptr;
    const QByteArray exif = MinimalExifOrientation(carried.orientation);
    MarkerBytes markers;
    if (!exif.isEmpty()) {
        markers.exif = reinterpret_cast<const unsigned char*>(exif.constData());
        markers.exifSize = static_cast<unsigned int>(exif.size());
    }
    if (!carried.iccProfile.isEmpty()) {
        markers.icc = reinterpret_cast<const unsigned char*>(carried.iccProfile.constData());
        markers.iccSize = static_cast<unsigned int>(carried.iccProfile.size());
    }
    if (!EncodeStage(&c, top, RowStep(picture), picture.width(), picture.height(), quality,
                     markers)) {
        result.messageCode = c.errors.pub.msg_code;
        return result;
    }
    result.data.reset(c.buffer);
    c.buffer = nullptr;
    result.size = c.size;
    result.ok = true;
    return result;
}
