#include "imaging/decode_limits.h"

#include <algorithm>

namespace {

extern "C" {
static void CountScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxDecoderScans) {
        cinfo->err->msg_code = TooManyScansCode;
        (*cinfo->err->error_exit)(cinfo);
    }
}
}

}  // namespace

void LimitDecoder(jpeg_decompress_struct& cinfo, DecoderLimits& limits, long long heldBytes) {
    const long long working =
        std::max(MinDecoderWorkingBytes, DecodeMemoryBudget - std::max(0LL, heldBytes));
    cinfo.mem->max_memory_to_use = static_cast<long>(working);
    limits.progress.progress_monitor = CountScans;
    cinfo.progress = &limits.progress;
}

bool PictureFileSizeAdmitted(long long fileBytes) {
    return fileBytes >= 0 && fileBytes <= MaxPictureFileBytes;
}

bool DeclaredSizeCredible(long long fileBytes, long long width, long long height, int components) {
    if (width <= 0 || height <= 0 || components <= 0) return true;
    // A JPEG header holds each side in 16 bits, so the product cannot overflow.
    const long long samples = width * height * components;
    if (samples <= SamplesWithoutEvidence) return true;
    return fileBytes >= samples / SamplesPerFileByte;
}
