// SPDX-License-Identifier: GPL-3.0-or-later
// The codec's whole-picture coefficient arrays placed in memory the caller lends it (a lease of
// the coefficient pool) instead of memory the codec allocates and frees for each picture.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

// Which blocks of one component are read once every scan is in: those whose block row and
// block column are both marked (marks past the end of either list read as unmarked).
struct ReadBlocks {
    const std::vector<char>* rows = nullptr;
    const std::vector<char>* columns = nullptr;
};

// The message number an access ends with when the codec wants the coefficients of the
// unread blocks after all (as its smoothing of a picture whose scans stop early does): the
// caller decodes the picture again with every coefficient kept. It lies past every number
// of the codec's own.
inline constexpr int EveryCoefficientNeededCode = 1001;
static_assert(EveryCoefficientNeededCode > JMSG_LASTMSGCODE);

// The codec reaches its coefficient arrays only through three methods of its memory manager;
// these take their place for one decode. The caller's own functions of the codec's signatures
// forward to request(), realize() and access() (they find this object through client_data).
//
// Given which blocks are read, the arrays keep whole coefficients only for those; of every
// other block they keep which coefficients are non-zero, eight bytes in place of 128. That is
// all that the decoding of a later scan looks at in a block (a refinement scan reads a
// correction bit for each coefficient that is non-zero already), so every scan decodes as
// it would over whole arrays, and the read blocks come out exact. The codec works on one row
// of blocks at a time in a window of whole blocks, rebuilt from the kept form at each access.
class LeasedCoefficients {
  public:
    using RequestMethod = jvirt_barray_ptr (*)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                               JDIMENSION);
    using RealizeMethod = void (*)(j_common_ptr);
    using AccessMethod = JBLOCKARRAY (*)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION,
                                         boolean);

    // The bytes prepare() takes for the arrays of the picture `cinfo` has read the header of:
    // every coefficient without `read`, else the kept form with `read[c]` for component c.
    static std::size_t BytesFor(const jpeg_decompress_struct& cinfo, const ReadBlocks* read);

    // After jpeg_read_header and before jpeg_start_decompress: the arrays `cinfo` will ask for
    // go into the `bytes` at `data` as far as they fit, the others to the codec's own memory.
    // `zeroed`: the memory holds nothing but zeros. `read`, one for each component, or none
    // to keep every coefficient; the lists it points to must outlive the decode.
    void prepare(j_decompress_ptr cinfo, unsigned char* data, std::size_t bytes, bool zeroed,
                 const ReadBlocks* read, RequestMethod request, RealizeMethod realize,
                 AccessMethod access);

    jvirt_barray_ptr request(j_common_ptr cinfo, int poolId, boolean preZero,
                             JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess);
    void realize(j_common_ptr cinfo);
    JBLOCKARRAY access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow,
                       JDIMENSION rowCount, boolean writable);

  private:
    // Where the blocks of one component's array are kept when only some are read.
    struct Kept {
        JDIMENSION blocksPerRow = 0;
        JDIMENSION rows = 0;
        JDIMENSION windowRows = 0;  // rows the codec may work on at once
        std::vector<int> rowSlot;   // per block row: its place among the read rows, or -1
        std::vector<int> colSlot;   // per block column: its place among the read columns, or -1
        std::size_t readColumns = 0;
        std::size_t readRows = 0;
        std::size_t bytes() const;
    };
    struct Array {
        JBLOCKARRAY rows = nullptr;  // every row of the array, once realized (whole arrays)
        std::size_t offset = 0;      // into the lent memory
        JDIMENSION rowsInArray = 0;
        JDIMENSION blocksPerRow = 0;
        JDIMENSION maxAccess = 0;
        JDIMENSION firstUndefinedRow = 0;  // rows from here on were never written
        bool preZero = false;
        // The kept form: whole read blocks, one mask of non-zero coefficients for each block,
        // and the window the codec is handed.
        const Kept* kept = nullptr;
        JBLOCK* readBlocks = nullptr;
        std::uint64_t* nonZero = nullptr;
        JBLOCKROW window = nullptr;
        JBLOCKARRAY windowRows = nullptr;
        JDIMENSION windowStart = 0;
        JDIMENSION windowCount = 0;
        bool windowWritten = false;
        bool windowTracksUnread = false;
    };
    Array* find(jvirt_barray_ptr array);
    static void PlanKept(const jpeg_decompress_struct& cinfo, const ReadBlocks* read,
                         std::vector<Kept>& kept);
    JBLOCKARRAY accessKept(j_common_ptr cinfo, Array& a, JDIMENSION startRow, JDIMENSION rowCount,
                           boolean writable, JDIMENSION undefinedFrom);
    void loadRow(Array& a, JDIMENSION row, JBLOCKROW into, bool undefined, bool unread);
    void storeRow(Array& a, JDIMENSION row, JBLOCKROW from, bool unread);

    RequestMethod ownRequest_ = nullptr;
    RealizeMethod ownRealize_ = nullptr;
    AccessMethod ownAccess_ = nullptr;
    unsigned char* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t used_ = 0;
    std::size_t wholeBytes_ = 0;  // what the arrays taken here would take whole
    bool zeroed_ = false;
    std::vector<Kept> kept_;  // per component; empty to keep every coefficient
    Array arrays_[MAX_COMPONENTS];
    int count_ = 0;
};
