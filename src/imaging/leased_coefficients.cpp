// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/leased_coefficients.h"

#include <cstring>

// clang-format off
#include <jerror.h>
// clang-format on

// These run inside the codec: an error leaves them through its error_exit, so they hold
// nothing that needs a destructor.

void LeasedCoefficients::prepare(j_decompress_ptr cinfo, unsigned char* data, std::size_t bytes,
                                 bool zeroed, RequestMethod request, RealizeMethod realize,
                                 AccessMethod access) {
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
    zeroed_ = zeroed;
    count_ = 0;
}

jvirt_barray_ptr LeasedCoefficients::request(j_common_ptr cinfo, int poolId, boolean preZero,
                                             JDIMENSION blocksPerRow, JDIMENSION rows,
                                             JDIMENSION maxAccess) {
    const std::size_t bytes = static_cast<std::size_t>(blocksPerRow) * rows * sizeof(JBLOCK);
    if (poolId != JPOOL_IMAGE || count_ == MAX_COMPONENTS || bytes > bytes_ - used_)
        return ownRequest_(cinfo, poolId, preZero, blocksPerRow, rows, maxAccess);
    Array& a = arrays_[count_++];
    a = Array{};
    a.offset = used_;
    a.rowsInArray = rows;
    a.blocksPerRow = blocksPerRow;
    a.maxAccess = maxAccess;
    a.preZero = preZero;
    // Memory fresh from the system is zero already: nothing to clear before it is written.
    a.firstUndefinedRow = zeroed_ && preZero ? rows : 0;
    // Every array is a whole number of blocks, so each one starts as aligned as the first.
    used_ += bytes;
    return reinterpret_cast<jvirt_barray_ptr>(&a);
}

void LeasedCoefficients::realize(j_common_ptr cinfo) {
    ownRealize_(cinfo);
    // The codec refuses arrays past its memory limit in the same way.
    if (used_ > static_cast<std::size_t>(cinfo->mem->max_memory_to_use))
        ERREXIT(cinfo, JERR_NO_BACKING_STORE);
    for (int i = 0; i < count_; ++i) {
        Array& a = arrays_[i];
        if (a.rows) continue;
        a.rows = static_cast<JBLOCKARRAY>(
            cinfo->mem->alloc_small(cinfo, JPOOL_IMAGE, a.rowsInArray * sizeof(JBLOCKROW)));
        const std::size_t rowBytes = static_cast<std::size_t>(a.blocksPerRow) * sizeof(JBLOCK);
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
    if (endRow < startRow || endRow > a->rowsInArray || rowCount > a->maxAccess || !a->rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (a->firstUndefinedRow < endRow) {
        JDIMENSION undefined = a->firstUndefinedRow;
        if (undefined < startRow) {
            if (writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
            undefined = startRow;  // a reader may look ahead
        }
        if (writable) a->firstUndefinedRow = endRow;
        if (a->preZero)
            std::memset(
                a->rows[undefined], 0,
                static_cast<std::size_t>(endRow - undefined) * a->blocksPerRow * sizeof(JBLOCK));
        else if (!writable)
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    }
    return a->rows + startRow;
}
