// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/decode_limits.h"

#include <algorithm>

namespace {

// The coefficients the scan now being read will walk: every block of each of its components,
// over the scan's band of coefficients.
long long ScanVisits(const jpeg_decompress_struct& d) {
    const long long band = d.progressive_mode ? d.Se - d.Ss + 1 : DCTSIZE2;
    long long blocks = 0;
    for (int i = 0; i < d.comps_in_scan; ++i)
        blocks += static_cast<long long>(d.cur_comp_info[i]->width_in_blocks) *
                  d.cur_comp_info[i]->height_in_blocks;
    return blocks * std::max(band, 1LL);
}

extern "C" {
// Called by the codec between its steps; a scan is charged when it is first seen, before its
// data is taken in.
static void CountScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto& d = *reinterpret_cast<j_decompress_ptr>(cinfo);
    auto& limits = *reinterpret_cast<DecoderLimits*>(d.progress);
    if (d.input_scan_number != limits.scansCounted) {
        limits.scansCounted = d.input_scan_number;
        limits.coefficientVisits += ScanVisits(d);
    }
    if (d.input_scan_number > MaxDecoderScans || limits.coefficientVisits > MaxCoefficientVisits) {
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
    limits.scansCounted = 0;
    limits.coefficientVisits = 0;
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
