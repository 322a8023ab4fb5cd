// SPDX-License-Identifier: GPL-3.0-or-later
// What one picture may cost the decoder: memory, the number of scans it will follow, and how
// large the picture's file may be next to the picture it declares. Every decoding path calls
// these, so that a small hostile file costs no more than a photo.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

// Memory one decode may hold: the decoded picture the caller keeps plus the codec's own
// working memory (where a progressive or multi-scan file keeps its coefficients).
inline constexpr long long DecodeMemoryBudget = 512LL << 20;
// The codec always gets at least this much, whatever the caller holds: enough for the row
// buffers of the widest baseline picture.
inline constexpr long long MinDecoderWorkingBytes = 64LL << 20;

// Encoders write about ten scans; each scan of a progressive file walks the whole
// coefficient store again, so thousands of tiny scans cost minutes.
inline constexpr int MaxDecoderScans = 100;
// The work one decode may cost, in coefficient visits: every scan walks each block of its
// components over its band of coefficients, and every byte of the file is Huffman-decoded,
// which costs as much as WorkPerFileByte visits in a picture of one scan and
// WorkPerScanByte in one of several (whose refinement scans decode bit by bit). At this
// bound a picture takes about a second and a half on one core of a current machine: a
// progressive photo of 50 megapixels passes, and any baseline photo.
inline constexpr long long MaxDecodeWork = 640LL << 20;
inline constexpr long long WorkPerFileByte = 3;
inline constexpr long long WorkPerScanByte = 10;
// While it decodes, the visits alone are held to the same bound, in case the file holds
// scans that its reading before the decode did not see.
inline constexpr long long MaxCoefficientVisits = MaxDecodeWork;

// The message number a decode ends with when its scans go past either bound; it lies far
// past every number of the codec's own.
inline constexpr int TooManyScansCode = 1000;
static_assert(TooManyScansCode > JMSG_LASTMSGCODE);

// No camera writes a JPEG this large; a larger file is refused before a byte is read.
inline constexpr long long MaxPictureFileBytes = 256LL << 20;

// Above this many declared samples (width x height x components) a picture is larger than
// any camera's, and its file must be large enough to hold it: even one flat colour takes more
// than a byte of file for every SamplesPerFileByte samples.
inline constexpr long long SamplesWithoutEvidence = 256LL << 20;
inline constexpr long long SamplesPerFileByte = 512;

struct DecoderLimits {
    jpeg_progress_mgr progress{};  // first: the codec's pointer to it is a pointer to us
    int scansCounted = 0;
    long long coefficientVisits = 0;
};

// Call after jpeg_read_header and before jpeg_start_decompress. Holds the codec's working
// memory to what the budget leaves beside `heldBytes` (the caller's own output memory, 0 for
// a decoder that streams rows), and stops the decode with TooManyScansCode past
// MaxDecoderScans scans or MaxCoefficientVisits. Past its memory the codec stops with
// JERR_NO_BACKING_STORE. `limits` must outlive the decompression.
void LimitDecoder(jpeg_decompress_struct& cinfo, DecoderLimits& limits, long long heldBytes);

// The scans of a file, read from its marker segments before anything is decoded: fed the
// file's bytes from its start, it finds every scan header the codec will meet (markers
// inside entropy-coded data stand out as the codec finds them) and adds up their work.
class ScanScript {
  public:
    // `header` is the codec after jpeg_read_header: its components give the blocks.
    explicit ScanScript(const jpeg_decompress_struct& header);
    // The next bytes of the file; false once the end-of-picture marker has been seen.
    bool feed(const unsigned char* bytes, std::size_t count);
    int scans() const { return scans_; }
    long long visits() const { return visits_; }

  private:
    void scanHeaderRead();

    const jpeg_decompress_struct& header_;
    enum class State { Data, Marker, LengthHigh, LengthLow, Skip, ScanHeader, Ended };
    State state_ = State::Data;
    int marker_ = 0;
    long long remaining_ = 0;
    unsigned char scanHeader_[256] = {};
    int scanHeaderSize_ = 0;
    int scans_ = 0;
    long long visits_ = 0;
};

// The work of a picture of one scan: every block, every coefficient.
long long SingleScanVisits(const jpeg_decompress_struct& header);

// Whether a decode of `visits` over a file of `fileBytes` stays within MaxDecodeWork, with
// no more than MaxDecoderScans scans.
bool DecodeWorkAdmitted(long long visits, int scans, long long fileBytes);

// Whether a file of `fileBytes` is worth reading as a picture at all.
bool PictureFileSizeAdmitted(long long fileBytes);

// Whether a file of `fileBytes` can hold the picture its header declares. Without this a tiny
// file declaring a gigapixel is decoded in full, the codec filling in every missing row:
// gigabytes and seconds for a few hundred bytes.
bool DeclaredSizeCredible(long long fileBytes, long long width, long long height, int components);
