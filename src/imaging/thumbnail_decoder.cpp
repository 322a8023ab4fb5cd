// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/thumbnail_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

// jpeglib.h needs size_t and FILE declared first.
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <optional>
#include <vector>

#include "imaging/codec_errors.h"
#include "imaging/coefficient_pool.h"
#include "imaging/decode_limits.h"
#include "imaging/inverse_dct_hook.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_metadata.h"
#include "imaging/leased_coefficients.h"
#include "imaging/sampled_idct.h"
#include "imaging/whole_file.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/mul_div.h"
#include "platform/paths.h"

// How it works. The codec hands out its samples before upsampling and colour conversion
// (raw data), one row of blocks (an iMCU row) per call, into a ring of three such rows that we
// own. Its inverse DCT is routed through SelectiveIdct, which transforms only the blocks that
// hold a sample the resize reads; for a picture of one scan the codec's loop over the MCUs is
// replaced by DecodeGroupBlocks, which makes the same choice without a call for every block
// and leaves the blocks it does not read unzeroed. For each source row the resize samples, the
// pixels of the sampled columns are then upsampled and converted with the codec's own arithmetic
// into a short "compact" row, and each thumbnail row is blended from two compact rows exactly as
// SmoothResize blends two full rows. Layouts whose upsampling is not repeated here go through
// the codec's ordinary row output instead, with the unsampled rows dropped.
//
// libjpeg ends a fatal error by calling error_exit, which jumps back to the setjmp of the
// small stage function that made the codec call. Stage functions hold only plain data, so the
// jump skips no destructor.

namespace {

// The file is read through this buffer; at its end the codec sees an end-of-picture marker
// and a warning, just as with a file held whole in memory. The codec's fast Huffman decoding
// wants a few KiB of data ahead of it and falls back to a slower way near the end of each
// piece, so that larger pieces keep more of a picture on the fast way (and a 12 MP file
// takes a handful of reads).
constexpr std::size_t ReadChunk = 512 * 1024;
// The scan headers of a picture of several scans are looked through in pieces of this size.
constexpr std::size_t ScriptChunk = 64 * 1024;

struct FileSource {
    jpeg_source_mgr pub;  // first, so that the codec's pointer to it is a pointer to us
    int fd = -1;
    unsigned char* buffer = nullptr;
    bool started = false;
};

extern "C" {
static void InitSource(j_decompress_ptr) {}
static void TermSource(j_decompress_ptr) {}

static boolean FillInput(j_decompress_ptr cinfo) {
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t got;
    do {
        got = ::read(src->fd, src->buffer, ReadChunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0) ERREXIT(cinfo, JERR_FILE_READ);
    if (got == 0) {
        if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
        src->pub.next_input_byte = endOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->started = true;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

static void SkipInput(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) return;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}
}

// Rows of blocks kept at once for each component: the one being decoded and the two before
// it, enough for the upsampling's neighbouring rows.
constexpr int RingGroups = 3;

struct ComponentRing {
    int hSamp = 1;
    int vSamp = 1;
    int rowsPerGroup = 8;
    std::size_t rowBytes = 0;
    int availableRows = 0;  // samples decoded so far, counted from the top
    int sampleWidth = 0;    // downsampled_width
    int sampleHeight = 0;   // downsampled_height
    std::vector<std::uint8_t> samples;
    std::vector<JSAMPROW> rows;  // RingGroups * rowsPerGroup pointers into `samples`
    // Per row of blocks, the rows of samples read in it (bit i: row i of the block); per
    // column of blocks, whether any sample in it is read.
    std::vector<char> blockRowNeeded;
    std::vector<char> blockColNeeded;
    InverseDctFunction idct = nullptr;
    bool sampledIdct = false;        // blocks through the State's SampledIdct, not through `idct`
    JSAMPARRAY groupBase = nullptr;  // the rows handed to the codec for the current group
    // The marks of the rows of blocks of the current group (vSamp of them), and of the
    // columns, for the inverse DCT to look up.
    const unsigned char* groupRows = nullptr;
    const char* columns = nullptr;
    std::size_t columnCount = 0;

    const std::uint8_t* row(int r) const {
        return rows[static_cast<std::size_t>(r % (RingGroups * rowsPerGroup))];
    }
};

// Where a block of the MCU lies: its component, and its row and column of blocks within the
// MCU (the row counted from the top of the group, for a scan of one component).
struct McuBlock {
    jpeg_component_info* info;
    ComponentRing* ring;
    int y;
    int x;
};

// The blocks of each MCU of a picture of one scan, worked out before its first row: bit
// `blkn` of a column's mask says whether block `blkn` of that column of MCUs is in a column of
// blocks that the thumbnail reads.
struct McuPlan {
    McuBlock blocks[D_MAX_BLOCKS_IN_MCU];
    int count = 0;
    std::vector<std::uint16_t> columns;  // one mask per column of MCUs
};

// Which samples one thumbnail reads, worked out as SmoothResize walks its positions.
struct Sampling {
    std::vector<int> columns;      // the distinct source columns read, in order
    std::vector<int> rows;         // the distinct source rows read, in order
    std::vector<int> left, right;  // per thumbnail column: index into `columns`
    std::vector<std::uint32_t> fx;
    std::vector<int> upper, lower;  // per thumbnail row: index into `rows`
    std::vector<std::uint32_t> sy;
};

// A sampled column of a picture whose chroma is half as wide: the two chroma columns the
// codec's upsampling blends for it, and the rounding it adds for that side of the pair.
struct ChromaTap {
    std::int32_t luma;
    std::int32_t near;
    std::int32_t far;
    std::int32_t bias;
};

enum class Layout { Gray, Colour444, Colour422, Colour420, Ordinary };

}  // namespace

struct ThumbnailDecoder::State {
    jpeg_decompress_struct cinfo{};
    CodecErrors errors{};
    FileSource source{};
    bool created = false;
    int fd = -1;
    PictureProblem problem = PictureProblem::None;
    Layout layout = Layout::Ordinary;
    int channels = 3;

    CoefficientPool* pool = nullptr;
    std::unique_ptr<CoefficientPool> ownPool;  // for a decoder that shares no pool
    LeasedCoefficients coefficients;
    DecoderLimits limits;
    long long fileBytes = 0;
    std::vector<unsigned char> readBuffer = std::vector<unsigned char>(ReadChunk);
    ComponentRing comp[3];
    ReadBlocks readBlocks[3];  // the blocks read of each component, from its ring's marks
    QString path;              // of the picture open, for a second decode keeping every coefficient
    JDIMENSION group = 0;      // the iMCU row being decoded
    Sampling sampling;
    std::vector<ChromaTap> taps;        // per sampled column, for the layouts of half-wide chroma
    std::vector<std::uint8_t> compact;  // CompactRows rows of columns.size() * channels bytes
    std::vector<std::uint8_t> scanline;
    std::optional<CarriedMetadataReader> carriedReader;  // fed while the head is read
    CarriedMetadata carried;
    std::vector<char> segment;  // the payload of the head segment being read
    // The file's scan headers are read through this one, beside the codec's own buffer.
    std::vector<unsigned char> scriptBuffer;
    long long blocksTransformed = 0;
    SampledIdct sampledIdct;  // rows of the group being decoded wait here for their second pass
    // A picture of one scan: the MCU's blocks that are read, and the one block every other
    // block of it is decoded into and that nothing reads.
    JBLOCK mcuBlocks[D_MAX_BLOCKS_IN_MCU];
    JBLOCK unreadBlock;
    McuPlan mcuPlan;

    void closePicture() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
            created = false;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

namespace {

using State = ThumbnailDecoder::State;

// At most two compact rows are alive at once (see Emit); four leave room.
constexpr int CompactRows = 4;

extern "C" {
// Transforms a block only when it holds a sample that will be read, and where it can, only
// the rows of it that are read; the rest is left as whatever the ring held, and nothing
// reads it.
static void SelectiveIdct(j_decompress_ptr cinfo, jpeg_component_info* info, JCOEFPTR coef,
                          JSAMPARRAY out, JDIMENSION column) {
    State* s = static_cast<State*>(cinfo->client_data);
    ComponentRing& c = s->comp[info->component_index];
    // The row first: it is the same for every block of the row, so that this test is
    // foreseen and only the blocks of rows read meet the irregular test of the column.
    const std::size_t inGroup = static_cast<std::size_t>(out - c.groupBase) / DCTSIZE;
    if (inGroup >= static_cast<std::size_t>(c.vSamp)) return;
    const unsigned rows = c.groupRows[inGroup];
    if (rows == 0) return;
    const std::size_t blockCol = column / DCTSIZE;
    if (blockCol >= c.columnCount || !c.columns[blockCol]) return;
    if (c.sampledIdct)
        s->sampledIdct.add(static_cast<const float*>(info->dct_table), coef, out, column, rows);
    else
        c.idct(cinfo, info, coef, out, column);
    ++s->blocksTransformed;
}
}

// A block cleared for the codec to write its coefficients into: in plain stores, which for
// so few bytes are quicker than the string instruction a call of memset may become.
inline void ZeroBlock(JCOEF* coef) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i* to = reinterpret_cast<__m128i*>(coef);
    // Written out, so that the compiler does not make a memset of a loop again.
    _mm_storeu_si128(to + 0, zero);
    _mm_storeu_si128(to + 1, zero);
    _mm_storeu_si128(to + 2, zero);
    _mm_storeu_si128(to + 3, zero);
    _mm_storeu_si128(to + 4, zero);
    _mm_storeu_si128(to + 5, zero);
    _mm_storeu_si128(to + 6, zero);
    _mm_storeu_si128(to + 7, zero);
#else
    std::memset(coef, 0, sizeof(JBLOCK));
#endif
}

void Transform(State& s, const McuBlock& b, JCOEF* coef, JSAMPARRAY out, JDIMENSION column,
               unsigned rows) {
    if (b.ring->sampledIdct)
        s.sampledIdct.add(static_cast<const float*>(b.info->dct_table), coef, out, column, rows);
    else
        b.ring->idct(&s.cinfo, b.info, coef, out, column);
    ++s.blocksTransformed;
}

// One row of MCUs of a picture of one scan, as the codec's own loop would decode it, but with
// only the blocks that hold a sample the thumbnail reads zeroed before and transformed after
// (SelectiveIdct's choice, without a call for each block); every other block is decoded into
// one block that nothing reads, the codec only writing into it.
void DecodeMcuRow(State& s, JSAMPIMAGE output, int yoffset, bool lastGroup) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    const McuPlan& plan = s.mcuPlan;
    JBLOCKROW blocks[D_MAX_BLOCKS_IN_MCU];
    unsigned rowsOf[D_MAX_BLOCKS_IN_MCU];
    JSAMPARRAY outOf[D_MAX_BLOCKS_IN_MCU];
    unsigned rowMask = 0;
    for (int blkn = 0; blkn < plan.count; ++blkn) {
        const McuBlock& b = plan.blocks[blkn];
        const int inGroup = yoffset + b.y;
        const bool inPicture = !lastGroup || inGroup < b.info->last_row_height;
        rowsOf[blkn] = inPicture && inGroup < b.ring->vSamp ? b.ring->groupRows[inGroup] : 0;
        outOf[blkn] = output[b.info->component_index] + inGroup * DCTSIZE;
        if (rowsOf[blkn]) rowMask |= 1u << blkn;
        blocks[blkn] = &s.unreadBlock;
    }
    const JDIMENSION columns = cinfo.MCUs_per_row;
    for (JDIMENSION col = 0; col < columns; ++col) {
        const unsigned read = plan.columns[col] & rowMask;
        for (unsigned m = read; m; m &= m - 1) {
            const int blkn = __builtin_ctz(m);
            ZeroBlock(s.mcuBlocks[blkn]);
            blocks[blkn] = &s.mcuBlocks[blkn];
        }
        // The file source never suspends.
        if (!DecodeMcu(&cinfo, blocks)) ERREXIT(&cinfo, JERR_CANT_SUSPEND);
        for (unsigned m = read; m; m &= m - 1) {
            const int blkn = __builtin_ctz(m);
            const McuBlock& b = plan.blocks[blkn];
            const JDIMENSION column = col * static_cast<JDIMENSION>(b.info->MCU_sample_width) +
                                      static_cast<JDIMENSION>(b.x * DCTSIZE);
            Transform(s, b, s.mcuBlocks[blkn], outOf[blkn], column, rowsOf[blkn]);
            blocks[blkn] = &s.unreadBlock;
        }
    }
}

int DecodeGroupBlocks(State& s, JSAMPIMAGE output) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    const bool lastGroup = cinfo.input_iMCU_row + 1 == cinfo.total_iMCU_rows;
    const jpeg_component_info* only = cinfo.cur_comp_info[0];
    // A scan of one component has a block to its MCU, and as many rows of them as the
    // component's rows of blocks in the group.
    const int mcuRows = cinfo.comps_in_scan > 1 ? 1
                        : lastGroup             ? only->last_row_height
                                                : only->v_samp_factor;
    for (int yoffset = 0; yoffset < mcuRows; ++yoffset) DecodeMcuRow(s, output, yoffset, lastGroup);
    ++cinfo.output_iMCU_row;
    if (++cinfo.input_iMCU_row < cinfo.total_iMCU_rows) return JPEG_ROW_COMPLETED;
    EndOfScan(&cinfo);
    return JPEG_SCAN_COMPLETED;
}

// The plan of DecodeGroupBlocks, from the scan's components and the rings' marks of columns.
bool PlanMcus(State& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    McuPlan& plan = s.mcuPlan;
    plan.count = 0;
    plan.columns.assign(cinfo.MCUs_per_row, 0);
    if (cinfo.blocks_in_MCU > D_MAX_BLOCKS_IN_MCU || cinfo.blocks_in_MCU > 16) return false;
    for (int ci = 0; ci < cinfo.comps_in_scan; ++ci) {
        jpeg_component_info* info = cinfo.cur_comp_info[ci];
        ComponentRing& c = s.comp[info->component_index];
        for (int y = 0; y < info->MCU_height; ++y) {
            for (int x = 0; x < info->MCU_width; ++x) {
                const int blkn = plan.count++;
                plan.blocks[blkn] = {info, &c, y, x};
                for (JDIMENSION col = 0; col < cinfo.MCUs_per_row; ++col) {
                    const int useful =
                        col + 1 < cinfo.MCUs_per_row ? info->MCU_width : info->last_col_width;
                    const std::size_t blockCol =
                        static_cast<std::size_t>(col) * info->MCU_width + x;
                    if (x < useful && blockCol < c.blockColNeeded.size() &&
                        c.blockColNeeded[blockCol])
                        plan.columns[col] |= static_cast<std::uint16_t>(1u << blkn);
                }
            }
        }
    }
    return plan.count == cinfo.blocks_in_MCU;
}

extern "C" {
static int DecodeGroupWithin(j_decompress_ptr cinfo, JSAMPIMAGE output) {
    return DecodeGroupBlocks(*static_cast<State*>(cinfo->client_data), output);
}

// The next byte of the head; the file source never suspends, and past the file's end it
// gives an end-of-picture marker.
static int NextHeadByte(j_decompress_ptr cinfo) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

// APP1 and APP2 segments as the codec reads the head: the orientation and the profile are
// taken from them in the same one read of the file, within the head scanner's bounds.
static boolean ReadCarriedSegment(j_decompress_ptr cinfo) {
    State* s = static_cast<State*>(cinfo->client_data);
    const int high = NextHeadByte(cinfo);
    const long length = ((high << 8) | NextHeadByte(cinfo)) - 2;
    if (length <= 0) return TRUE;
    const int marker = cinfo->unread_marker;
    if (!s->carriedReader->wants(marker, length)) {
        (*cinfo->src->skip_input_data)(cinfo, length);
        return TRUE;
    }
    // Into the decoder's own buffer: a read error jumps out of here and skips no destructor.
    s->segment.resize(static_cast<std::size_t>(length));
    for (long i = 0; i < length; ++i)
        s->segment[static_cast<std::size_t>(i)] = static_cast<char>(NextHeadByte(cinfo));
    s->carriedReader->take(
        marker, QByteArray::fromRawData(s->segment.data(), static_cast<qsizetype>(length)));
    return TRUE;
}
}

// The one place where a decoder is made and pointed at a file; limits on what the codec may
// spend belong here.
bool OpenStage(State* s) {
    if (setjmp(s->errors.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = static_cast<long>(MaxPictureBytes);
    s->source.pub.init_source = InitSource;
    s->source.pub.fill_input_buffer = FillInput;
    s->source.pub.skip_input_data = SkipInput;
    s->source.pub.resync_to_restart = jpeg_resync_to_restart;
    s->source.pub.term_source = TermSource;
    s->source.pub.bytes_in_buffer = 0;
    s->source.pub.next_input_byte = nullptr;
    s->source.fd = s->fd;
    s->source.buffer = s->readBuffer.data();
    s->source.started = false;
    s->cinfo.src = &s->source.pub;
    s->cinfo.client_data = s;
    s->carriedReader.emplace();
    jpeg_set_marker_processor(&s->cinfo, JPEG_APP0 + 1, ReadCarriedSegment);
    jpeg_set_marker_processor(&s->cinfo, JPEG_APP0 + 2, ReadCarriedSegment);
    jpeg_read_header(&s->cinfo, TRUE);
    return true;
}

bool StartStage(State* s) {
    if (setjmp(s->errors.jump)) return false;
    jpeg_start_decompress(&s->cinfo);
    return true;
}

bool ReadGroupStage(State* s, JSAMPIMAGE planes, JDIMENSION lines) {
    if (setjmp(s->errors.jump)) return false;
    jpeg_read_raw_data(&s->cinfo, planes, lines);
    return true;
}

bool ReadRowStage(State* s, JSAMPROW row) {
    if (setjmp(s->errors.jump)) return false;
    jpeg_read_scanlines(&s->cinfo, &row, 1);
    return true;
}

bool FinishStage(State* s) {
    if (setjmp(s->errors.jump)) return false;
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// The codec's YCbCr to RGB tables (16 fractional bits, as its colour converter builds them).
struct YccTables {
    int crR[256], cbB[256];
    std::int32_t crG[256], cbG[256];
    YccTables() {
        constexpr int Bits = 16;
        constexpr std::int32_t Half = std::int32_t{1} << (Bits - 1);
        const auto fix = [](double x) {
            return static_cast<std::int32_t>(x * (std::int32_t{1} << Bits) + 0.5);
        };
        for (int i = 0; i < 256; ++i) {
            const std::int32_t x = i - 128;
            crR[i] = static_cast<int>((fix(1.40200) * x + Half) >> Bits);
            cbB[i] = static_cast<int>((fix(1.77200) * x + Half) >> Bits);
            crG[i] = -fix(0.71414) * x;
            cbG[i] = -fix(0.34414) * x + Half;
        }
    }
};

const YccTables& Ycc() {
    static const YccTables tables;
    return tables;
}

inline std::uint8_t Clamp255(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Works out the samples SmoothResize reads for a source of srcW x srcH and a destination of
// dstW x dstH (at least two rows), with its positions built by the same repeated additions.
void PlanSampling(Sampling& p, int srcW, int srcH, int dstW, int dstH) {
    const auto walk = [](int srcSize, int dstSize, std::vector<int>& distinct,
                         std::vector<int>& first, std::vector<int>& second,
                         std::vector<std::uint32_t>& position) {
        const std::uint32_t step = static_cast<std::uint32_t>(MulDiv(srcSize - 1, 65536, dstSize));
        distinct.clear();
        first.resize(static_cast<std::size_t>(dstSize));
        second.resize(static_cast<std::size_t>(dstSize));
        position.resize(static_cast<std::size_t>(dstSize));
        std::uint32_t at = 0;
        for (int i = 0; i < dstSize; ++i, at += step) {
            const int a = static_cast<int>(at >> 16);
            const int b = a < srcSize - 1 ? a + 1 : a;
            // Positions only grow, so the distinct samples come in order.
            if (distinct.empty() || distinct.back() != a) distinct.push_back(a);
            first[static_cast<std::size_t>(i)] = static_cast<int>(distinct.size()) - 1;
            if (distinct.back() != b) distinct.push_back(b);
            second[static_cast<std::size_t>(i)] = static_cast<int>(distinct.size()) - 1;
            position[static_cast<std::size_t>(i)] = at;
        }
    };
    walk(srcW, dstW, p.columns, p.left, p.right, p.fx);
    for (std::uint32_t& f : p.fx) f &= 0xFFFFu;
    walk(srcH, dstH, p.rows, p.upper, p.lower, p.sy);
}

// The chroma sample and its neighbour that the codec's smooth upsampling blends for full-size
// position `at` (horizontally or, for 4:2:0, vertically).
inline int NearChroma(int at) { return at >> 1; }
inline int FarChroma(int at, int samples) {
    const int j = at >> 1;
    return (at & 1) ? std::min(j + 1, samples - 1) : std::max(j - 1, 0);
}

void MarkBlocks(ComponentRing& c, const std::vector<int>& cols, const std::vector<int>& rows,
                bool halfWidth, bool halfHeight) {
    std::fill(c.blockColNeeded.begin(), c.blockColNeeded.end(), 0);
    std::fill(c.blockRowNeeded.begin(), c.blockRowNeeded.end(), 0);
    // A column of blocks is marked as read; a row of blocks with the rows of it read.
    const auto markColumn = [&c](int sample) {
        const std::size_t b = static_cast<std::size_t>(sample) / DCTSIZE;
        if (b < c.blockColNeeded.size()) c.blockColNeeded[b] = 1;
    };
    const auto markRow = [&c](int sample) {
        const std::size_t b = static_cast<std::size_t>(sample) / DCTSIZE;
        if (b < c.blockRowNeeded.size())
            c.blockRowNeeded[b] = static_cast<char>(
                static_cast<unsigned char>(c.blockRowNeeded[b]) | (1u << (sample % DCTSIZE)));
    };
    for (int x : cols) {
        if (halfWidth) {
            markColumn(NearChroma(x));
            markColumn(FarChroma(x, c.sampleWidth));
        } else {
            markColumn(x);
        }
    }
    for (int y : rows) {
        if (halfHeight) {
            markRow(NearChroma(y));
            markRow(FarChroma(y, c.sampleHeight));
        } else {
            markRow(y);
        }
    }
}

Layout ChooseLayout(const jpeg_decompress_struct& cinfo) {
    if (cinfo.num_components == 1) return Layout::Gray;
    if (cinfo.num_components != 3 || cinfo.jpeg_color_space != JCS_YCbCr) return Layout::Ordinary;
    const jpeg_component_info* c = cinfo.comp_info;
    for (int i = 1; i < 3; ++i)
        if (c[i].h_samp_factor != 1 || c[i].v_samp_factor != 1) return Layout::Ordinary;
    const int h = c[0].h_samp_factor;
    const int v = c[0].v_samp_factor;
    if (h == 1 && v == 1) return Layout::Colour444;
    // The codec upsamples a chroma row of two samples or fewer without smoothing.
    if (c[1].downsampled_width <= 2) return Layout::Ordinary;
    if (h == 2 && v == 1) return Layout::Colour422;
    if (h == 2 && v == 2) return Layout::Colour420;
    return Layout::Ordinary;
}

// Source row `r` as the pixels of its sampled columns, upsampled and converted from the ring.
void ConvertRow(State& s, int r, std::uint8_t* out) {
    const std::vector<int>& cols = s.sampling.columns;
    const ComponentRing& yc = s.comp[0];
    const std::uint8_t* yRow = yc.row(r);
    if (s.layout == Layout::Gray) {
        for (std::size_t k = 0; k < cols.size(); ++k) out[k] = yRow[cols[k]];
        return;
    }
    const YccTables& t = Ycc();
    const ComponentRing& cb = s.comp[1];
    const ComponentRing& cr = s.comp[2];
    const auto put = [&](std::uint8_t*& o, int y, int cbv, int crv) {
        o[0] = Clamp255(y + t.cbB[cbv]);
        o[1] = Clamp255(y + static_cast<int>((t.cbG[cbv] + t.crG[crv]) >> 16));
        o[2] = Clamp255(y + t.crR[crv]);
        o += 3;
    };
    std::uint8_t* o = out;
    if (s.layout == Layout::Colour444) {
        const std::uint8_t* b = cb.row(r);
        const std::uint8_t* c = cr.row(r);
        for (int x : cols) put(o, yRow[x], b[x], c[x]);
        return;
    }
    if (s.layout == Layout::Colour422) {
        const std::uint8_t* b = cb.row(r);
        const std::uint8_t* c = cr.row(r);
        for (const ChromaTap& t : s.taps)
            put(o, yRow[t.luma], (3 * b[t.near] + b[t.far] + t.bias) >> 2,
                (3 * c[t.near] + c[t.far] + t.bias) >> 2);
        return;
    }
    // 4:2:0: a column sum over the near and far chroma rows, then across.
    const int near = NearChroma(r);
    const int far = FarChroma(r, cb.sampleHeight);
    const std::uint8_t* b0 = cb.row(near);
    const std::uint8_t* b1 = cb.row(far);
    const std::uint8_t* c0 = cr.row(near);
    const std::uint8_t* c1 = cr.row(far);
    for (const ChromaTap& t : s.taps) {
        const int bj = 3 * b0[t.near] + b1[t.near];
        const int bk = 3 * b0[t.far] + b1[t.far];
        const int cj = 3 * c0[t.near] + c1[t.near];
        const int ck = 3 * c0[t.far] + c1[t.far];
        put(o, yRow[t.luma], (3 * bj + bk + t.bias) >> 4, (3 * cj + ck + t.bias) >> 4);
    }
}

// The chroma columns of each sampled column, worked out once a picture rather than once a row.
void PlanChromaTaps(State& s) {
    s.taps.clear();
    if (s.layout != Layout::Colour422 && s.layout != Layout::Colour420) return;
    const int chromaW = s.comp[1].sampleWidth;
    const bool both = s.layout == Layout::Colour420;  // halved both ways: its rounding is wider
    for (int x : s.sampling.columns)
        s.taps.push_back(
            {x, NearChroma(x), FarChroma(x, chromaW), (x & 1) ? (both ? 7 : 2) : (both ? 8 : 1)});
}

// The highest chroma row that source row `r` needs, for the layouts upsampled here.
int LastChromaRowFor(const State& s, int r) {
    if (s.layout != Layout::Colour420) return r;
    return std::max(NearChroma(r), FarChroma(r, s.comp[1].sampleHeight));
}

// Blends thumbnail rows as SmoothResize does, from compact rows of sampled pixels.
class Emitter {
  public:
    Emitter(State& s, Bitmap& target) : s_(s), target_(target) {}

    // The `index`-th sampled row is in its compact slot: write every thumbnail row that
    // now has both of its rows.
    void rowReady(int index) {
        const Sampling& p = s_.sampling;
        const int dstH = target_.height();
        while (next_ < dstH && p.lower[static_cast<std::size_t>(next_)] <= index) {
            blend(next_);
            ++next_;
        }
    }

    std::uint8_t* slot(int index) {
        const std::size_t width =
            s_.sampling.columns.size() * static_cast<std::size_t>(s_.channels);
        return s_.compact.data() + static_cast<std::size_t>(index % CompactRows) * width;
    }

  private:
    void blend(int y) {
        const Sampling& p = s_.sampling;
        const std::uint32_t sy = p.sy[static_cast<std::size_t>(y)];
        const std::uint32_t wy0 = ((~sy) & 0xFFFFu) + 1;
        const std::uint32_t wy1 = (sy & 0xFFFFu) + 1;
        const std::uint8_t* top = slot(p.upper[static_cast<std::size_t>(y)]);
        const std::uint8_t* bottom = slot(p.lower[static_cast<std::size_t>(y)]);
        std::uint8_t* out = target_.scanLine(y);
        const int dstW = target_.width();
        const int n = s_.channels;
        for (int x = 0; x < dstW; ++x, out += 3) {
            const std::size_t i = static_cast<std::size_t>(x);
            const std::uint32_t fx = p.fx[i];
            const std::uint32_t wTR = (fx * wy0 + 32768u) >> 16;
            const std::uint32_t wTL = wy0 - wTR;
            const std::uint32_t wBR = (fx * wy1 + 32768u) >> 16;
            const std::uint32_t wBL = wy1 - wBR;
            const std::uint8_t* tl = top + n * p.left[i];
            const std::uint8_t* tr = top + n * p.right[i];
            const std::uint8_t* bl = bottom + n * p.left[i];
            const std::uint8_t* br = bottom + n * p.right[i];
            const auto mix = [&](int c) {
                return static_cast<std::uint8_t>(
                    (tl[c] * wTL + tr[c] * wTR + bl[c] * wBL + br[c] * wBR) >> 16);
            };
            if (n == 1) {
                const std::uint8_t v = mix(0);
                out[0] = out[1] = out[2] = v;
            } else {
                const std::uint8_t red = mix(2);
                const std::uint8_t green = mix(1);
                const std::uint8_t blue = mix(0);
                out[2] = red;
                out[1] = green;
                out[0] = blue;
            }
        }
    }

    State& s_;
    Bitmap& target_;
    int next_ = 0;
};

bool DecodeRaw(State& s, Emitter* sink) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    const int components = cinfo.num_components;
    JSAMPARRAY planes[3] = {};
    const JDIMENSION lines = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * DCTSIZE);
    const std::vector<int>& rows = s.sampling.rows;
    std::size_t nextRow = 0;  // the next sampled row to convert
    const int height = static_cast<int>(cinfo.output_height);

    for (s.group = 0; s.group < cinfo.total_iMCU_rows; ++s.group) {
        for (int ci = 0; ci < components; ++ci) {
            ComponentRing& c = s.comp[ci];
            const std::size_t first = static_cast<std::size_t>(s.group % RingGroups) *
                                      static_cast<std::size_t>(c.rowsPerGroup);
            c.groupBase = c.rows.data() + first;
            planes[ci] = c.groupBase;
            c.groupRows = reinterpret_cast<const unsigned char*>(c.blockRowNeeded.data()) +
                          static_cast<std::size_t>(s.group) * static_cast<std::size_t>(c.vSamp);
            c.columns = c.blockColNeeded.data();
            c.columnCount = c.blockColNeeded.size();
        }
        if (!ReadGroupStage(&s, planes, lines)) return false;
        s.sampledIdct.flush();
        const bool last = s.group + 1 == cinfo.total_iMCU_rows;
        for (int ci = 0; ci < components; ++ci) {
            ComponentRing& c = s.comp[ci];
            c.availableRows =
                last ? c.sampleHeight
                     : std::min(c.sampleHeight, static_cast<int>(s.group + 1) * c.rowsPerGroup);
        }
        if (!sink) continue;
        while (nextRow < rows.size()) {
            const int r = rows[nextRow];
            if (r >= s.comp[0].availableRows || r >= height) break;
            if (s.layout != Layout::Gray && LastChromaRowFor(s, r) >= s.comp[1].availableRows)
                break;
            ConvertRow(s, r, sink->slot(static_cast<int>(nextRow)));
            sink->rowReady(static_cast<int>(nextRow));
            ++nextRow;
        }
    }
    return true;
}

bool DecodeOrdinary(State& s, Emitter* sink) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    const std::size_t rowBytes =
        static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(s.channels);
    if (s.scanline.size() < rowBytes) s.scanline.resize(rowBytes);
    const std::vector<int>& rows = s.sampling.rows;
    const std::vector<int>& cols = s.sampling.columns;
    std::size_t nextRow = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int r = static_cast<int>(cinfo.output_scanline);
        if (!ReadRowStage(&s, s.scanline.data())) return false;
        if (!sink || nextRow >= rows.size() || rows[nextRow] != r) continue;
        std::uint8_t* out = sink->slot(static_cast<int>(nextRow));
        const std::uint8_t* in = s.scanline.data();
        for (std::size_t k = 0; k < cols.size(); ++k)
            for (int c = 0; c < s.channels; ++c)
                out[k * static_cast<std::size_t>(s.channels) + static_cast<std::size_t>(c)] =
                    in[static_cast<std::size_t>(cols[k]) * static_cast<std::size_t>(s.channels) +
                       static_cast<std::size_t>(c)];
        sink->rowReady(static_cast<int>(nextRow));
        ++nextRow;
    }
    return true;
}

void PrepareRings(State& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& info = cinfo.comp_info[ci];
        ComponentRing& c = s.comp[ci];
        c.rowsPerGroup = info.v_samp_factor * DCTSIZE;
        c.availableRows = 0;
        // Whole MCUs wide, so that no block the codec writes falls outside its row.
        const std::size_t blocksWide =
            static_cast<std::size_t>(cinfo.MCUs_per_row) * static_cast<std::size_t>(c.hSamp);
        c.rowBytes = std::max({blocksWide, static_cast<std::size_t>(info.width_in_blocks),
                               c.blockColNeeded.size()}) *
                     DCTSIZE;
        const std::size_t rowCount = static_cast<std::size_t>(RingGroups * c.rowsPerGroup);
        if (c.samples.size() < rowCount * c.rowBytes) c.samples.resize(rowCount * c.rowBytes);
        c.rows.resize(rowCount);
        for (std::size_t i = 0; i < rowCount; ++i) c.rows[i] = c.samples.data() + i * c.rowBytes;
    }
}

// The blocks whose samples the thumbnail reads, from the header alone, so that the
// coefficients of a picture of several scans can be kept whole for these blocks only. The
// layouts the codec upsamples itself read every block: nothing to plan.
void PlanReadBlocks(State& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    if (s.layout == Layout::Ordinary) return;
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& info = cinfo.comp_info[ci];
        ComponentRing& c = s.comp[ci];
        c.hSamp = info.h_samp_factor;
        c.vSamp = info.v_samp_factor;
        c.sampleWidth = static_cast<int>(info.downsampled_width);
        c.sampleHeight = static_cast<int>(info.downsampled_height);
        // Whole MCUs wide and high, as the codec's rows and arrays of blocks are.
        const std::size_t hSamp = static_cast<std::size_t>(c.hSamp);
        c.blockColNeeded.assign((info.width_in_blocks + hSamp - 1) / hSamp * hSamp, 0);
        c.blockRowNeeded.assign(
            static_cast<std::size_t>(cinfo.total_iMCU_rows) * static_cast<std::size_t>(c.vSamp), 0);
        s.readBlocks[ci] = ReadBlocks{&c.blockRowNeeded, &c.blockColNeeded};
    }
    const Sampling& p = s.sampling;
    const bool half = s.layout == Layout::Colour422 || s.layout == Layout::Colour420;
    MarkBlocks(s.comp[0], p.columns, p.rows, false, false);
    for (int ci = 1; ci < cinfo.num_components; ++ci)
        MarkBlocks(s.comp[ci], p.columns, p.rows, half, s.layout == Layout::Colour420);
}

}  // namespace

QString PictureProblemText(PictureProblem problem) {
    switch (problem) {
        case PictureProblem::None:
            return QString();
        case PictureProblem::CmykOrYcck:
            return QCoreApplication::translate(
                "ThumbnailDecoder", "цвета записаны в CMYK или YCCK, такие файлы не читаются");
        case PictureProblem::TwelveBit:
            return QCoreApplication::translate("ThumbnailDecoder",
                                               "12-битный JPEG, такие файлы не читаются");
        case PictureProblem::TooLarge:
            return QCoreApplication::translate("ThumbnailDecoder", "изображение слишком велико");
        case PictureProblem::FileTooLarge:
            return QCoreApplication::translate("ThumbnailDecoder", "файл слишком велик для снимка");
        case PictureProblem::TooMuchWork:
            return QCoreApplication::translate(
                "ThumbnailDecoder",
                "в файле слишком много проходов (сканов): его разбор занял бы слишком долго");
        case PictureProblem::Unreadable:
            return QCoreApplication::translate("ThumbnailDecoder", "файл не читается как JPEG");
    }
    return QString();
}

namespace {

// Why the codec stopped, as the user is told.
PictureProblem ProblemOfCodecError(int code) {
    if (code == TooManyScansCode) return PictureProblem::TooMuchWork;
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
        return PictureProblem::TooLarge;
    return PictureProblem::Unreadable;
}

// Opens the exact path as a plain file of a size a picture may have.
PictureProblem OpenFile(State& s, const QString& path) {
    // Without blocking: a pipe named like a picture would otherwise hold the open forever.
    s.fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (s.fd < 0) return PictureProblem::Unreadable;
    struct stat info {};
    if (::fstat(s.fd, &info) != 0 || !S_ISREG(info.st_mode)) return PictureProblem::Unreadable;
    // No camera writes a file this large: it is refused before a byte of it is read.
    if (!PictureFileSizeAdmitted(info.st_size)) return PictureProblem::FileTooLarge;
    s.fileBytes = info.st_size;
    // Read once from start to end: the kernel may read ahead in larger steps, and a slow
    // card then serves fewer, longer requests.
    ::posix_fadvise(s.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return PictureProblem::None;
}

// The header's picture: a layout this program decodes, of a size its bitmap could hold.
PictureProblem CheckHeader(State& s) {
    const jpeg_decompress_struct& cinfo = s.cinfo;
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
    const bool colour = cinfo.num_components == 3 &&
                        (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    if (!gray && !colour)
        return cinfo.num_components == 4 ? PictureProblem::CmykOrYcck : PictureProblem::Unreadable;
    // The whole-picture load refuses what its bitmap could not hold; so does this one, so
    // that both give a thumbnail for the same pictures.
    const long long w = cinfo.image_width;
    const long long h = cinfo.image_height;
    const long long rowBytes = ((w * (gray ? 1 : 3)) + 3) & ~3LL;
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || rowBytes * h > MaxPictureBytes ||
        !DeclaredSizeCredible(s.fileBytes, w, h, gray ? 1 : 3))
        return PictureProblem::TooLarge;
    s.channels = gray ? 1 : 3;
    return PictureProblem::None;
}

// The work the decode will cost, from the scan headers of the whole file for a picture of
// several scans; refused before any of it is done.
PictureProblem CheckWork(State& s) {
    const jpeg_decompress_struct& cinfo = s.cinfo;
    if (!jpeg_has_multiple_scans(&s.cinfo))
        return DecodeWorkAdmitted(SingleScanVisits(cinfo), 1, s.fileBytes)
                   ? PictureProblem::None
                   : PictureProblem::TooMuchWork;
    ScanScript script(cinfo);
    s.scriptBuffer.resize(ScriptChunk);
    for (off_t at = 0;;) {
        ssize_t got;
        do {
            got = ::pread(s.fd, s.scriptBuffer.data(), s.scriptBuffer.size(), at);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return PictureProblem::Unreadable;
        if (got == 0 || !script.feed(s.scriptBuffer.data(), static_cast<std::size_t>(got))) break;
        at += got;
        if (script.scans() > MaxDecoderScans) break;
    }
    return DecodeWorkAdmitted(script.visits(), script.scans(), s.fileBytes)
               ? PictureProblem::None
               : PictureProblem::TooMuchWork;
}

// Full size, every sample: raw samples for the layouts upsampled here, the codec's own rows
// for the others.
void ChooseOutput(State& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    s.layout = ChooseLayout(cinfo);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.quantize_colors = FALSE;
    if (s.layout == Layout::Ordinary) {
        cinfo.out_color_space = s.channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    } else {
        cinfo.raw_data_out = TRUE;
        cinfo.out_color_space = cinfo.jpeg_color_space;
    }
}

// Whether the codec, its scans all read, will smooth blocks from their neighbours (it does
// so where a picture's scans stop before its low coefficients are whole): the unread blocks'
// coefficients are then read too. Said of more pictures than the codec smooths, never of fewer.
bool MaySmoothBlocks(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode || !cinfo.do_block_smoothing || !cinfo.coef_bits) return false;
    // The codec looks at the first ten coefficients in zigzag order at most.
    constexpr int Looked = 10;
    for (int ci = 0; ci < cinfo.num_components; ++ci)
        for (int k = 0; k < Looked; ++k)
            if (cinfo.coef_bits[ci][k] != 0) return true;
    return false;
}

extern "C" {
// The codec's coefficient arrays, through the lease of the picture being decoded.
static jvirt_barray_ptr RequestCoefficients(j_common_ptr cinfo, int poolId, boolean preZero,
                                            JDIMENSION blocksPerRow, JDIMENSION rows,
                                            JDIMENSION maxAccess) {
    return static_cast<State*>(cinfo->client_data)
        ->coefficients.request(cinfo, poolId, preZero, blocksPerRow, rows, maxAccess);
}
static void RealizeCoefficients(j_common_ptr cinfo) {
    static_cast<State*>(cinfo->client_data)->coefficients.realize(cinfo);
}
static JBLOCKARRAY AccessCoefficients(j_common_ptr cinfo, jvirt_barray_ptr array,
                                      JDIMENSION startRow, JDIMENSION rowCount, boolean writable) {
    return static_cast<State*>(cinfo->client_data)
        ->coefficients.access(cinfo, array, startRow, rowCount, writable);
}
}

// Memory for the coefficients of a picture of several scans, from the pool (which may wait
// for other pictures to give theirs back), and the codec pointed at it: whole coefficients
// only for the blocks the thumbnail reads, unless `keepEvery` or the codec upsamples the
// picture itself. None for a picture of one scan, and none for one past the codec's memory
// limit, which the codec then refuses.
CoefficientPool::Lease LeaseCoefficients(State& s, bool keepEvery) {
    if (!jpeg_has_multiple_scans(&s.cinfo)) return {};
    const std::size_t whole = LeasedCoefficients::BytesFor(s.cinfo, nullptr);
    if (whole > static_cast<std::size_t>(s.cinfo.mem->max_memory_to_use)) return {};
    const ReadBlocks* read = keepEvery || s.layout == Layout::Ordinary ? nullptr : s.readBlocks;
    const std::size_t bytes = read ? LeasedCoefficients::BytesFor(s.cinfo, read) : whole;
    if (!s.pool) {
        if (!s.ownPool) s.ownPool = std::make_unique<CoefficientPool>(0);
        s.pool = s.ownPool.get();
    }
    CoefficientPool::Lease lease = s.pool->lease(bytes);
    if (lease)
        s.coefficients.prepare(&s.cinfo, lease.data(), lease.bytes(), lease.zeroed(), read,
                               RequestCoefficients, RealizeCoefficients, AccessCoefficients);
    return lease;
}

// The samples `target` needs, and the room to gather them; no samples without a target.
void PlanThumbnail(State& s, Bitmap* target) {
    Sampling& p = s.sampling;
    if (!target) {
        p.columns.clear();
        p.rows.clear();
        return;
    }
    target->setPixelFormat(PixelFormat::Bgr24);
    PlanSampling(p, static_cast<int>(s.cinfo.image_width), static_cast<int>(s.cinfo.image_height),
                 target->width(), target->height());
    const std::size_t compactBytes = std::max<std::size_t>(1, p.columns.size()) *
                                     static_cast<std::size_t>(s.channels) * CompactRows;
    if (s.compact.size() < compactBytes) s.compact.resize(compactBytes);
}

// Raw samples into the rings, with the inverse DCT of unsampled blocks skipped where the
// build has the hook.
bool DecodeThroughRings(State& s, Emitter* sink) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    PrepareRings(s);
    PlanChromaTaps(s);
    s.sampledIdct.discard();
    bool hooked = true;
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        ComponentRing& c = s.comp[ci];
        c.idct = ReplaceInverseDct(&cinfo, ci, SelectiveIdct);
        c.sampledIdct =
            c.idct && cinfo.dct_method == JDCT_FLOAT && SampledIdctMatches(&cinfo, c.idct);
        hooked = hooked && c.idct;
    }
    // With every component's transform in hand, a picture of one scan skips even the call.
    if (hooked && !jpeg_has_multiple_scans(&cinfo) && PlanMcus(s))
        ReplaceCoefficientLoop(&cinfo, DecodeGroupWithin);
    return DecodeRaw(s, sink);
}

}  // namespace

ThumbnailDecoder::ThumbnailDecoder() : state_(std::make_unique<State>()) {
    InstallErrors(state_->errors);
    state_->cinfo.err = &state_->errors.pub;
}

ThumbnailDecoder::~ThumbnailDecoder() { state_->closePicture(); }

int ThumbnailDecoder::width() const { return static_cast<int>(state_->cinfo.image_width); }
int ThumbnailDecoder::height() const { return static_cast<int>(state_->cinfo.image_height); }
PictureProblem ThumbnailDecoder::problem() const { return state_->problem; }
const CarriedMetadata& ThumbnailDecoder::carried() const { return state_->carried; }
long long ThumbnailDecoder::blocksTransformed() const { return state_->blocksTransformed; }
bool ThumbnailDecoder::skipsUnreadBlocks() { return InverseDctHookAvailable(); }
void ThumbnailDecoder::setCoefficientPool(CoefficientPool* pool) { state_->pool = pool; }

bool ThumbnailDecoder::open(const QString& path) {
    State& s = *state_;
    s.closePicture();
    s.cinfo.image_width = 0;
    s.cinfo.image_height = 0;
    s.carried = {};
    s.path = path;
    const auto refuse = [&](PictureProblem problem) {
        s.problem = problem;
        s.closePicture();
        return false;
    };
    if (const PictureProblem p = OpenFile(s, path); p != PictureProblem::None) return refuse(p);
    if (!OpenStage(&s))
        return refuse(s.errors.pub.msg_code == JERR_BAD_PRECISION ? PictureProblem::TwelveBit
                                                                  : PictureProblem::Unreadable);
    // A library that reads samples of 12 bits reads their header without complaint, and
    // refuses only once asked for 8-bit rows.
    if (s.cinfo.data_precision != BITS_IN_JSAMPLE) return refuse(PictureProblem::TwelveBit);
    if (const PictureProblem p = CheckHeader(s); p != PictureProblem::None) return refuse(p);
    if (const PictureProblem p = CheckWork(s); p != PictureProblem::None) return refuse(p);
    // The codec's working memory and its scans are held to what the whole-picture load allows
    // beside the bitmap it would hold, so that both refuse the same pictures.
    const long long rowBytes =
        ((static_cast<long long>(s.cinfo.image_width) * s.channels) + 3) & ~3LL;
    LimitDecoder(s.cinfo, s.limits, rowBytes * s.cinfo.image_height);
    s.carried = s.carriedReader->result();
    s.problem = PictureProblem::None;
    return true;
}

namespace {

// One decode of the open picture; with `again` set on return the picture is closed and must
// be decoded again keeping every coefficient.
bool DecodePicture(State& s, Bitmap* target, bool keepEvery, bool& again) {
    again = false;
    if (!s.created) return false;
    jpeg_decompress_struct& cinfo = s.cinfo;
    const int srcW = static_cast<int>(cinfo.image_width);
    const int srcH = static_cast<int>(cinfo.image_height);
    const bool resize = target && target->height() >= 2 && target->width() >= 0 &&
                        !(target->width() == srcW && target->height() == srcH) && srcW > 0 &&
                        srcH > 0;
    const auto fail = [&] {
        if (s.errors.pub.msg_code == EveryCoefficientNeededCode && !keepEvery) {
            again = true;
        } else {
            s.problem = ProblemOfCodecError(s.errors.pub.msg_code);
        }
        s.closePicture();
        return false;
    };

    ChooseOutput(s);
    PlanThumbnail(s, resize ? target : nullptr);
    PlanReadBlocks(s);
    const CoefficientPool::Lease lease = LeaseCoefficients(s, keepEvery);
    s.errors.pub.msg_code = 0;
    if (!StartStage(&s)) return fail();
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        (s.layout == Layout::Ordinary && cinfo.output_components != s.channels))
        return fail();
    // Smoothing would read the unread blocks, which the kept form no longer holds.
    if (!keepEvery && lease && s.layout != Layout::Ordinary && MaySmoothBlocks(cinfo)) {
        s.errors.pub.msg_code = EveryCoefficientNeededCode;
        return fail();
    }

    std::optional<Emitter> emitter;
    if (resize) emitter.emplace(s, *target);
    Emitter* sink = emitter ? &*emitter : nullptr;
    const bool ok =
        s.layout == Layout::Ordinary ? DecodeOrdinary(s, sink) : DecodeThroughRings(s, sink);
    if (!ok || !FinishStage(&s)) return fail();
    s.closePicture();
    return true;
}

}  // namespace

bool ThumbnailDecoder::decodeInto(Bitmap* target) {
    State& s = *state_;
    bool again = false;
    const bool decoded = DecodePicture(s, target, false, again);
    if (!again) return decoded;
    const QString path = s.path;
    if (!open(path)) return false;
    return DecodePicture(s, target, true, again);
}
