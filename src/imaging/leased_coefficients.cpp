// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/leased_coefficients.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// clang-format off
#include <jerror.h>
// clang-format on

// These run inside the codec: an error leaves them through its error_exit, so they hold
// nothing that needs a destructor, and they allocate nothing but from the codec.

namespace {

constexpr std::size_t BlockBytes = sizeof(JBLOCK);

JDIMENSION RoundedUp(JDIMENSION value, int multiple) {
    const JDIMENSION m = static_cast<JDIMENSION>(multiple);
    return (value + m - 1) / m * m;
}

// A block with 0 and 1 in place of its coefficients: 1 where `mask` has the coefficient's bit.
// The codec reads no more of an unread block than whether each coefficient is zero.
struct Expansions {
    JCOEF byByte[256][8];
    Expansions() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) byByte[b][i] = static_cast<JCOEF>((b >> i) & 1);
    }
};

const Expansions& Expanded() {
    static const Expansions table;
    return table;
}

inline void Expand(std::uint64_t mask, JCOEF* block) {
    const Expansions& t = Expanded();
    for (int i = 0; i < 8; ++i)
        std::memcpy(block + 8 * i, t.byByte[(mask >> (8 * i)) & 0xFF], 8 * sizeof(JCOEF));
}

inline std::uint64_t NonZeroMask(const JCOEF* block) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        const unsigned bits = ~static_cast<unsigned>(_mm_movemask_epi8(zeros)) & 0xFFFFu;
        mask |= static_cast<std::uint64_t>(bits) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < DCTSIZE2; ++i) mask |= static_cast<std::uint64_t>(block[i] != 0) << i;
    return mask;
#endif
}

}  // namespace

std::size_t LeasedCoefficients::Kept::bytes() const {
    return static_cast<std::size_t>(windowRows) * blocksPerRow * BlockBytes +
           readRows * readColumns * BlockBytes +
           static_cast<std::size_t>(rows) * blocksPerRow * sizeof(std::uint64_t);
}

// The arrays as the codec asks for them: whole iMCU rows and MCU columns of blocks, for a
// window of one iMCU row.
void LeasedCoefficients::PlanKept(const jpeg_decompress_struct& cinfo, const ReadBlocks* read,
                                  std::vector<Kept>& kept) {
    kept.assign(static_cast<std::size_t>(cinfo.num_components), Kept{});
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& info = cinfo.comp_info[ci];
        Kept& k = kept[static_cast<std::size_t>(ci)];
        k.blocksPerRow = RoundedUp(info.width_in_blocks, info.h_samp_factor);
        k.rows = RoundedUp(info.height_in_blocks, info.v_samp_factor);
        k.windowRows = static_cast<JDIMENSION>(info.v_samp_factor);
        const auto slots = [](const std::vector<char>* marks, JDIMENSION count,
                              std::vector<int>& slot, std::size_t& used) {
            slot.assign(count, -1);
            used = 0;
            if (!marks) return;
            for (JDIMENSION i = 0; i < count && i < marks->size(); ++i)
                if ((*marks)[i]) slot[i] = static_cast<int>(used++);
        };
        slots(read[ci].rows, k.rows, k.rowSlot, k.readRows);
        slots(read[ci].columns, k.blocksPerRow, k.colSlot, k.readColumns);
    }
}

std::size_t LeasedCoefficients::BytesFor(const jpeg_decompress_struct& cinfo,
                                         const ReadBlocks* read) {
    std::size_t bytes = 0;
    if (!read) {
        for (int ci = 0; ci < cinfo.num_components; ++ci) {
            const jpeg_component_info& info = cinfo.comp_info[ci];
            bytes +=
                static_cast<std::size_t>(RoundedUp(info.height_in_blocks, info.v_samp_factor)) *
                RoundedUp(info.width_in_blocks, info.h_samp_factor) * BlockBytes;
        }
        return bytes;
    }
    std::vector<Kept> kept;
    PlanKept(cinfo, read, kept);
    for (const Kept& k : kept) bytes += k.bytes();
    return bytes;
}

void LeasedCoefficients::prepare(j_decompress_ptr cinfo, unsigned char* data, std::size_t bytes,
                                 bool zeroed, const ReadBlocks* read, RequestMethod request,
                                 RealizeMethod realize, AccessMethod access) {
    jpeg_memory_mgr* mem = cinfo->mem;
    if (mem->request_virt_barray != request) {
        ownRequest_ = mem->request_virt_barray;
        ownRealize_ = mem->realize_virt_arrays;
        ownAccess_ = mem->access_virt_barray;
    }
    mem->request_virt_barray = request;
    mem->realize_virt_arrays = realize;
    mem->access_virt_barray = access;
    data_ = data;
    bytes_ = bytes;
    used_ = 0;
    wholeBytes_ = 0;
    zeroed_ = zeroed;
    count_ = 0;
    if (read)
        PlanKept(*cinfo, read, kept_);
    else
        kept_.clear();
}

jvirt_barray_ptr LeasedCoefficients::request(j_common_ptr cinfo, int poolId, boolean preZero,
                                             JDIMENSION blocksPerRow, JDIMENSION rows,
                                             JDIMENSION maxAccess) {
    const std::size_t whole = static_cast<std::size_t>(blocksPerRow) * rows * BlockBytes;
    // The codec asks for one array per component, in their order.
    const Kept* kept = static_cast<std::size_t>(count_) < kept_.size()
                           ? &kept_[static_cast<std::size_t>(count_)]
                           : nullptr;
    if (kept &&
        (kept->blocksPerRow != blocksPerRow || kept->rows != rows || kept->windowRows > maxAccess))
        kept = nullptr;
    const std::size_t bytes = kept ? kept->bytes() : whole;
    if (poolId != JPOOL_IMAGE || count_ == MAX_COMPONENTS || bytes > bytes_ - used_ ||
        (!kept_.empty() && !kept))
        return ownRequest_(cinfo, poolId, preZero, blocksPerRow, rows, maxAccess);
    Array& a = arrays_[count_++];
    a = Array{};
    a.offset = used_;
    a.rowsInArray = rows;
    a.blocksPerRow = blocksPerRow;
    a.maxAccess = maxAccess;
    a.preZero = preZero;
    a.kept = kept;
    // Memory fresh from the system is zero already: nothing to clear before it is written.
    // The kept form clears each row as it is first handed out.
    a.firstUndefinedRow = zeroed_ && preZero && !kept ? rows : 0;
    // Every part is a whole number of blocks or of masks, blocks first, so each one starts
    // as aligned as the first.
    used_ += bytes;
    wholeBytes_ += whole;
    return reinterpret_cast<jvirt_barray_ptr>(&a);
}

void LeasedCoefficients::realize(j_common_ptr cinfo) {
    ownRealize_(cinfo);
    // The codec refuses arrays past its memory limit in the same way, kept form or not.
    if (wholeBytes_ > static_cast<std::size_t>(cinfo->mem->max_memory_to_use))
        ERREXIT(cinfo, JERR_NO_BACKING_STORE);
    for (int i = 0; i < count_; ++i) {
        Array& a = arrays_[i];
        if (a.rows || a.windowRows) continue;
        const std::size_t rowBytes = static_cast<std::size_t>(a.blocksPerRow) * BlockBytes;
        if (a.kept) {
            const Kept& k = *a.kept;
            unsigned char* at = data_ + a.offset;
            a.window = reinterpret_cast<JBLOCKROW>(at);
            at += static_cast<std::size_t>(k.windowRows) * rowBytes;
            a.readBlocks = reinterpret_cast<JBLOCK*>(at);
            at += k.readRows * k.readColumns * BlockBytes;
            a.nonZero = reinterpret_cast<std::uint64_t*>(at);
            a.windowRows = static_cast<JBLOCKARRAY>(
                cinfo->mem->alloc_small(cinfo, JPOOL_IMAGE, k.windowRows * sizeof(JBLOCKROW)));
            for (JDIMENSION r = 0; r < k.windowRows; ++r)
                a.windowRows[r] = a.window + static_cast<std::size_t>(r) * a.blocksPerRow;
            continue;
        }
        a.rows = static_cast<JBLOCKARRAY>(
            cinfo->mem->alloc_small(cinfo, JPOOL_IMAGE, a.rowsInArray * sizeof(JBLOCKROW)));
        for (JDIMENSION r = 0; r < a.rowsInArray; ++r)
            a.rows[r] = reinterpret_cast<JBLOCKROW>(data_ + a.offset + r * rowBytes);
    }
}

LeasedCoefficients::Array* LeasedCoefficients::find(jvirt_barray_ptr array) {
    for (int i = 0; i < count_; ++i)
        if (reinterpret_cast<jvirt_barray_ptr>(&arrays_[i]) == array) return &arrays_[i];
    return nullptr;
}

// As the codec's own in-memory arrays: the rows asked for must lie within the array and
// within the access it was requested for, a writer must not skip rows, and rows never written
// read as zeros where the array was requested cleared.
JBLOCKARRAY LeasedCoefficients::access(j_common_ptr cinfo, jvirt_barray_ptr array,
                                       JDIMENSION startRow, JDIMENSION rowCount, boolean writable) {
    Array* a = find(array);
    if (!a) return ownAccess_(cinfo, array, startRow, rowCount, writable);
    const JDIMENSION endRow = startRow + rowCount;
    if (endRow < startRow || endRow > a->rowsInArray || rowCount > a->maxAccess ||
        !(a->rows || a->windowRows))
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    const JDIMENSION undefinedFrom = a->firstUndefinedRow;
    if (a->firstUndefinedRow < endRow) {
        JDIMENSION undefined = a->firstUndefinedRow;
        if (undefined < startRow) {
            if (writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
            undefined = startRow;  // a reader may look ahead
        }
        if (writable) a->firstUndefinedRow = endRow;
        if (!a->preZero && !writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        if (a->preZero && !a->kept)
            std::memset(
                a->rows[undefined], 0,
                static_cast<std::size_t>(endRow - undefined) * a->blocksPerRow * BlockBytes);
    }
    if (a->kept) return accessKept(cinfo, *a, startRow, rowCount, writable, undefinedFrom);
    return a->rows + startRow;
}

JBLOCKARRAY LeasedCoefficients::accessKept(j_common_ptr cinfo, Array& a, JDIMENSION startRow,
                                           JDIMENSION rowCount, boolean writable,
                                           JDIMENSION undefinedFrom) {
    // More rows than one iMCU row: the codec means to smooth blocks from their neighbours,
    // which needs the unread blocks' own coefficients.
    if (rowCount > a.kept->windowRows) {
        cinfo->err->msg_code = EveryCoefficientNeededCode;
        (*cinfo->err->error_exit)(cinfo);
    }
    if (a.windowWritten)
        for (JDIMENSION i = 0; i < a.windowCount; ++i)
            storeRow(a, a.windowStart + i, a.windowRows[i], a.windowTracksUnread);
    // A scan of DC coefficients neither looks at nor changes the others, and the output pass
    // transforms only the read blocks: only a scan of AC coefficients needs the unread blocks
    // rebuilt, and their masks taken again after it.
    const bool unread = writable && reinterpret_cast<j_decompress_ptr>(cinfo)->Ss != 0;
    for (JDIMENSION i = 0; i < rowCount; ++i)
        loadRow(a, startRow + i, a.windowRows[i], startRow + i >= undefinedFrom, unread);
    a.windowStart = startRow;
    a.windowCount = rowCount;
    a.windowWritten = writable;
    a.windowTracksUnread = unread;
    return a.windowRows;
}

void LeasedCoefficients::loadRow(Array& a, JDIMENSION row, JBLOCKROW into, bool undefined,
                                 bool unread) {
    const Kept& k = *a.kept;
    const std::size_t width = a.blocksPerRow;
    std::uint64_t* masks = a.nonZero + static_cast<std::size_t>(row) * width;
    if (undefined) {
        std::memset(into, 0, width * BlockBytes);
        std::memset(masks, 0, width * sizeof(std::uint64_t));
        return;
    }
    const int rowSlot = k.rowSlot[row];
    if (rowSlot < 0) {
        if (unread)
            for (std::size_t c = 0; c < width; ++c) Expand(masks[c], into[c]);
        return;
    }
    const JBLOCK* read = a.readBlocks + static_cast<std::size_t>(rowSlot) * k.readColumns;
    for (std::size_t c = 0; c < width; ++c) {
        const int colSlot = k.colSlot[c];
        if (colSlot >= 0)
            std::memcpy(into[c], read[colSlot], BlockBytes);
        else if (unread)
            Expand(masks[c], into[c]);
    }
}

void LeasedCoefficients::storeRow(Array& a, JDIMENSION row, JBLOCKROW from, bool unread) {
    const Kept& k = *a.kept;
    const std::size_t width = a.blocksPerRow;
    std::uint64_t* masks = a.nonZero + static_cast<std::size_t>(row) * width;
    const int rowSlot = k.rowSlot[row];
    if (rowSlot < 0) {
        if (unread)
            for (std::size_t c = 0; c < width; ++c) masks[c] = NonZeroMask(from[c]);
        return;
    }
    JBLOCK* read = a.readBlocks + static_cast<std::size_t>(rowSlot) * k.readColumns;
    for (std::size_t c = 0; c < width; ++c) {
        const int colSlot = k.colSlot[c];
        if (colSlot >= 0)
            std::memcpy(read[colSlot], from[c], BlockBytes);
        else if (unread)
            masks[c] = NonZeroMask(from[c]);
    }
}
