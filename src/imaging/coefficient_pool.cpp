// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/coefficient_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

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

unsigned char* CoefficientPool::Map(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Every scan walks the whole block: in large pages it is faulted in and walked with a
    // fraction of the page-table work. Where the system has none, small pages do.
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<unsigned char*>(p);
}

void CoefficientPool::Unmap(const Block& block) { ::munmap(block.data, block.bytes); }
