// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the coefficients that pictures of several scans keep while they decode: blocks
// mapped from the system once and handed from picture to picture, all of them within a budget.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// Decoders that share a pool wait for its memory, so that many of them side by side stay
// within one budget; what a picture gives back stays mapped for the next one (a fresh map would
// be page-faulted in again, and a freed one left with the allocator would stay resident past
// the budget). Every byte the pool keeps mapped, lent out or not, counts against the budget,
// except while one picture larger than the whole budget decodes alone.
class CoefficientPool {
  public:
    // A budget of 0 bounds nothing: each request is met at once.
    explicit CoefficientPool(std::size_t budget);
    ~CoefficientPool();  // every lease must have ended
    CoefficientPool(const CoefficientPool&) = delete;
    CoefficientPool& operator=(const CoefficientPool&) = delete;

    // One picture's coefficients: at least the bytes asked for, page-aligned, until the lease
    // ends. `zeroed` tells whether the memory is as the system maps it (all zero) or holds an
    // earlier picture's coefficients.
    class Lease {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        unsigned char* data() const { return data_; }
        std::size_t bytes() const { return bytes_; }
        bool zeroed() const { return zeroed_; }
        explicit operator bool() const { return data_ != nullptr; }

      private:
        friend class CoefficientPool;
        CoefficientPool* pool_ = nullptr;
        unsigned char* data_ = nullptr;
        std::size_t bytes_ = 0;
        bool zeroed_ = false;
    };

    // Waits while other leases hold the budget. A request larger than the budget waits until
    // nothing else is lent, and is then met alone. An empty lease when the system refuses.
    Lease lease(std::size_t bytes);

    std::size_t budget() const { return budget_; }
    // The most the pool had mapped at once, and what it keeps mapped now.
    std::size_t peakMapped() const;
    std::size_t mapped() const;

  private:
    struct Block {
        unsigned char* data;
        std::size_t bytes;
    };
    void giveBack(unsigned char* data, std::size_t bytes);
    static unsigned char* Map(std::size_t bytes);
    static void Unmap(const Block& block);

    const std::size_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Block> idle_;  // mapped, lent to nobody
    std::size_t mapped_ = 0;   // idle, lent, and being mapped
    std::size_t lent_ = 0;
    std::size_t peak_ = 0;
};
