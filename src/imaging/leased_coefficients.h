// SPDX-License-Identifier: GPL-3.0-or-later
// The codec's whole-picture coefficient arrays placed in memory the caller lends it (a lease of
// the coefficient pool) instead of memory the codec allocates and frees for each picture.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

// The codec reaches its coefficient arrays only through three methods of its memory manager;
// these take their place for one decode. The caller's own functions of the codec's signatures
// forward to request(), realize() and access() (they find this object through client_data).
class LeasedCoefficients {
  public:
    using RequestMethod = jvirt_barray_ptr (*)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                               JDIMENSION);
    using RealizeMethod = void (*)(j_common_ptr);
    using AccessMethod = JBLOCKARRAY (*)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION,
                                         boolean);

    // After jpeg_read_header and before jpeg_start_decompress: the arrays `cinfo` will ask for
    // go into the `bytes` at `data` as far as they fit, the others to the codec's own memory.
    // `zeroed`: the memory holds nothing but zeros.
    void prepare(j_decompress_ptr cinfo, unsigned char* data, std::size_t bytes, bool zeroed,
                 RequestMethod request, RealizeMethod realize, AccessMethod access);

    jvirt_barray_ptr request(j_common_ptr cinfo, int poolId, boolean preZero,
                             JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess);
    void realize(j_common_ptr cinfo);
    JBLOCKARRAY access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow,
                       JDIMENSION rowCount, boolean writable);

  private:
    struct Array {
        JBLOCKARRAY rows = nullptr;  // every row of the array, once realized
        std::size_t offset = 0;      // into the lent memory
        JDIMENSION rowsInArray = 0;
        JDIMENSION blocksPerRow = 0;
        JDIMENSION maxAccess = 0;
        JDIMENSION firstUndefinedRow = 0;  // rows from here on were never written
        bool preZero = false;
    };
    Array* find(jvirt_barray_ptr array);

    RequestMethod ownRequest_ = nullptr;
    RealizeMethod ownRealize_ = nullptr;
    AccessMethod ownAccess_ = nullptr;
    unsigned char* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t used_ = 0;
    bool zeroed_ = false;
    Array arrays_[MAX_COMPONENTS];
    int count_ = 0;
};
