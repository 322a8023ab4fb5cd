// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/coefficient_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

std::size_t PageRounded(std::size_t bytes) {
    static const std::size_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
}

}  // namespace

CoefficientPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), data_(other.data_), bytes_(other.bytes_), zeroed_(other.zeroed_) {
    other.pool_ = nullptr;
    other.data_ = nullptr;
    other.bytes_ = 0;
}

CoefficientPool::Lease& CoefficientPool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        Lease gone(std::move(*this));
        pool_ = other.pool_;
        data_ = other.data_;
        bytes_ = other.bytes_;
        zeroed_ = other.zeroed_;
        other.pool_ = nullptr;
        other.data_ = nullptr;
        other.bytes_ = 0;
    }
    return *this;
}

CoefficientPool::Lease::~Lease() {
    if (pool_ && data_) pool_->giveBack(data_, bytes_);
}

CoefficientPool::CoefficientPool(std::size_t budget) : budget_(budget) {}

CoefficientPool::~CoefficientPool() {
    for (const Block& block : idle_) Unmap(block);
}

CoefficientPool::Lease CoefficientPool::lease(std::size_t bytes) {
    const std::size_t size = PageRounded(bytes);
    std::vector<Block> dropped;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The smallest idle block that holds the picture.
            auto best = idle_.end();
            for (auto it = idle_.begin(); it != idle_.end(); ++it)
                if (it->bytes >= size && (best == idle_.end() || it->bytes < best->bytes))
                    best = it;
            if (best != idle_.end()) {
                Lease lease;
                lease.pool_ = this;
                lease.data_ = best->data;
                lease.bytes_ = best->bytes;
                lent_ += best->bytes;
                idle_.erase(best);
                return lease;
            }
            if (budget_ == 0 || lent_ == 0 || lent_ + size <= budget_) break;
            returned_.wait(lock);
        }
        // Room for a new block: idle ones, all too small for this picture, go back to the
        // system, the smallest first (all of them for a picture larger than the budget).
        std::sort(idle_.begin(), idle_.end(),
                  [](const Block& a, const Block& b) { return a.bytes < b.bytes; });
        while (budget_ != 0 && mapped_ + size > budget_ && !idle_.empty()) {
            dropped.push_back(idle_.front());
            mapped_ -= idle_.front().bytes;
            idle_.erase(idle_.begin());
        }
        mapped_ += size;
        lent_ += size;
        peak_ = std::max(peak_, mapped_);
    }
    for (const Block& block : dropped) Unmap(block);
    Lease lease;
    lease.data_ = Map(size);
    if (!lease.data_) {
        const std::lock_guard lock(mutex_);
        mapped_ -= size;
        lent_ -= size;
        returned_.notify_all();
        return lease;
    }
    lease.pool_ = this;
    lease.bytes_ = size;
    lease.zeroed_ = true;
    return lease;
}

void CoefficientPool::giveBack(unsigned char* data, std::size_t bytes) {
    bool unmap = false;
    {
        const std::lock_guard lock(mutex_);
        lent_ -= bytes;
        // Kept for the next picture, unless it went past the budget for one picture alone.
        if (budget_ != 0 && mapped_ > budget_) {
            mapped_ -= bytes;
            unmap = true;
        } else {
            idle_.push_back({data, bytes});
        }
        returned_.notify_all();
    }
    if (unmap) Unmap({data, bytes});
}

std::size_t CoefficientPool::peakMapped() const {
    const std::lock_guard lock(mutex_);
    return peak_;
}

std::size_t CoefficientPool::mapped() const {
    const std::lock_guard lock(mutex_);
    return mapped_;
}

// Each block lies alone between two stretches of address space that nothing may touch.
// Were it placed right beside another mapping of the same kind, the system would join the
// two, and joining (here, and again when the large-page advice is given) waits for every
// worker that is faulting in pages of the neighbour, and stops its faults meanwhile: with
// many workers faulting in their first pictures, each new block held them all up.
namespace {

constexpr std::size_t LargePage = std::size_t{2} << 20;

std::size_t LargePageRounded(std::size_t bytes) {
    return (bytes + LargePage - 1) / LargePage * LargePage;
}

// The address space of a block of `bytes` from its start: the block, and after it a fence
// up to the next large page and one more.
std::size_t Span(std::size_t bytes) { return LargePageRounded(bytes) + LargePage; }

}  // namespace

unsigned char* CoefficientPool::Map(std::size_t bytes) {
    // A fence of one large page before the block, the block on a large-page boundary (so that
    // all of it but the last partial large page can be in large pages), the fence after it.
    const std::size_t reserved = LargePage + Span(bytes) + LargePage;
    void* p =
        ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (base + LargePage + LargePage - 1) / LargePage * LargePage;
    const std::uintptr_t end = start + Span(bytes);
    if (start - LargePage > base) ::munmap(p, start - LargePage - base);
    if (base + reserved > end) ::munmap(reinterpret_cast<void*>(end), base + reserved - end);
    auto* data = reinterpret_cast<unsigned char*>(start);
    if (::mprotect(data, bytes, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(data - LargePage, LargePage + Span(bytes));
        return nullptr;
    }
    // Every scan walks the whole block: in large pages it is faulted in and walked with a
    // fraction of the page-table work. Where the system has none, small pages do.
    ::madvise(data, bytes, MADV_HUGEPAGE);
    return data;
}

void CoefficientPool::Unmap(const Block& block) {
    ::munmap(block.data - LargePage, LargePage + Span(block.bytes));
}
