// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/decode_limits.h"

#include <algorithm>
#include <cstring>

namespace {

// The coefficients the scan now being read will walk: every block of each of its components,
// over the scan's band of coefficients.
long long ScanVisits(const jpeg_decompress_struct& d) {
    // A progressive scan with Ss 1 and Se 5 has a band of 5; a sequential scan walks all 64.
    const long long band = d.progressive_mode ? d.Se - d.Ss + 1 : DCTSIZE2;
    long long blocks = 0;
    for (int i = 0; i < d.comps_in_scan; ++i)
        blocks += static_cast<long long>(d.cur_comp_info[i]->width_in_blocks) *
                  d.cur_comp_info[i]->height_in_blocks;
    // A band of at least 1 keeps a header with Se below Ss from lowering the total.
    return blocks * std::max(band, 1LL);
}

extern "C" {
// Called by the codec between its steps; a scan is charged when it is first seen, before its
// data is taken in.
static void CountScans(j_common_ptr cinfo) {
    // The cast below holds only for a decompressor.
    if (!cinfo->is_decompressor) return;
    auto& d = *reinterpret_cast<j_decompress_ptr>(cinfo);
    auto& limits = *reinterpret_cast<DecoderLimits*>(d.progress);
    if (d.input_scan_number != limits.scansCounted) {
        limits.scansCounted = d.input_scan_number;
        limits.coefficientVisits += ScanVisits(d);
    }
    if (d.input_scan_number > MaxDecoderScans || limits.coefficientVisits > MaxCoefficientVisits) {
        // Set by hand because error_exit jumps away at once, and the caller reads the reason from
        // msg_code.
        cinfo->err->msg_code = TooManyScansCode;
        (*cinfo->err->error_exit)(cinfo);
    }
}
}

}  // namespace

// Only a reference is kept, and each scan header reads the components through it, so the codec
// object must outlive the script.
ScanScript::ScanScript(const jpeg_decompress_struct& header) : header_(header) {}

// All progress lives in members, so a marker, a length or a segment may be split between two calls
// at any byte.
bool ScanScript::feed(const unsigned char* bytes, std::size_t count) {
    const unsigned char* p = bytes;
    const unsigned char* end = bytes + count;
    while (p < end) {
        switch (state_) {
            case State::Data: {
                const void* ff = std::memchr(p, 0xFF, static_cast<std::size_t>(end - p));
                if (!ff) return true;
                p = static_cast<const unsigned char*>(ff) + 1;
                state_ = State::Marker;
                break;
            }
            case State::Marker: {
                const int code = *p++;
                // The state stays Marker, so FF FF DA reads the same as FF DA.
                if (code == 0xFF) break;  // fill byte
                // A stuffed zero, a restart marker, TEM or SOI: no segment follows.
                if (code == 0x00 || (code >= 0xD0 && code <= 0xD8) || code == 0x01) {
                    state_ = State::Data;
                } else if (code == 0xD9) {
                    state_ = State::Ended;
                    return false;
                } else {
                    marker_ = code;
                    state_ = State::LengthHigh;
                }
                break;
            }
            case State::LengthHigh:
                remaining_ = static_cast<long long>(*p++) << 8;
                state_ = State::LengthLow;
                break;
            case State::LengthLow:
                // The length counts its own two bytes: 00 0C gives 12 - 2 = 10 bytes still to
                // come. A length of 2 or less has no body.
                remaining_ = (remaining_ | *p++) - 2;
                if (remaining_ <= 0) {
                    state_ = State::Data;
                } else if (marker_ == 0xDA) {
                    scanHeaderSize_ = 0;
                    state_ = State::ScanHeader;
                } else {
                    state_ = State::Skip;
                }
                break;
            case State::Skip: {
                // Takes no more than this buffer holds; the rest of the segment is skipped on the
                // next call.
                const long long take = std::min<long long>(remaining_, end - p);
                p += take;
                remaining_ -= take;
                if (remaining_ == 0) state_ = State::Data;
                break;
            }
            case State::ScanHeader:
                // Bytes past the array are counted off but not stored, so a header too long for it
                // fails the completeness test in scanHeaderRead.
                if (scanHeaderSize_ < static_cast<int>(sizeof scanHeader_))
                    scanHeader_[scanHeaderSize_++] = *p;
                ++p;
                if (--remaining_ == 0) {
                    scanHeaderRead();
                    state_ = State::Data;
                }
                break;
            case State::Ended:
                return false;
        }
    }
    return true;
}

// Ns, Ns pairs of component and tables, Ss, Se, Ah/Al; a header the codec will refuse is
// charged as a full scan of every component.
void ScanScript::scanHeaderRead() {
    ++scans_;
    const int n = scanHeaderSize_ > 0 ? scanHeader_[0] : 0;
    // Three components need 1 + 6 + 3 = 10 bytes, which puts Ss at index 7 and Se at index 8.
    const bool whole = n >= 1 && scanHeaderSize_ >= 1 + 2 * n + 3;
    long long blocks = 0;
    for (int ci = 0; ci < header_.num_components; ++ci) {
        const jpeg_component_info& info = header_.comp_info[ci];
        // For an incomplete header this starts true and the loop below does not run, so each
        // component is charged.
        bool inScan = !whole;
        for (int k = 0; whole && k < n; ++k)
            inScan = inScan || scanHeader_[1 + 2 * k] == info.component_id;
        if (inScan) blocks += static_cast<long long>(info.width_in_blocks) * info.height_in_blocks;
    }
    long long band = DCTSIZE2;
    if (whole && header_.progressive_mode) {
        const int ss = scanHeader_[1 + 2 * n];
        const int se = scanHeader_[2 + 2 * n];
        band = std::max(1, se - ss + 1);
    }
    visits_ += blocks * band;
}

long long SingleScanVisits(const jpeg_decompress_struct& header) {
    long long blocks = 0;
    for (int ci = 0; ci < header.num_components; ++ci)
        blocks += static_cast<long long>(header.comp_info[ci].width_in_blocks) *
                  header.comp_info[ci].height_in_blocks;
    // A 64x48 picture with 2x2 luma sampling has 48 + 12 + 12 = 72 blocks, so 4608 visits.
    return blocks * DCTSIZE2;
}

bool DecodeWorkAdmitted(long long visits, int scans, long long fileBytes) {
    const long long perByte = scans > 1 ? WorkPerScanByte : WorkPerFileByte;
    // A 10 MiB file of several scans uses 100 Mi of the 640 Mi for its bytes alone, leaving 540 Mi
    // for visits.
    return scans <= MaxDecoderScans && visits + std::max(0LL, fileBytes) * perByte <= MaxDecodeWork;
}

void LimitDecoder(jpeg_decompress_struct& cinfo, DecoderLimits& limits, long long heldBytes) {
    // With 500 MiB held the budget leaves 12 MiB, which is raised to the 64 MiB minimum.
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
    // Sizes of zero or less are not judged here, and past this line the division works on a
    // positive count.
    if (width <= 0 || height <= 0 || components <= 0) return true;
    // A JPEG header holds each side in 16 bits, so the product cannot overflow.
    const long long samples = width * height * components;
    if (samples <= SamplesWithoutEvidence) return true;
    // For example, 20000 x 20000 x 3 is 1.2 billion samples, which needs a file of at least
    // 2,343,750 bytes.
    return fileBytes >= samples / SamplesPerFileByte;
}
