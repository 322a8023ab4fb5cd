// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/sampled_idct.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#define TOLVEK_SAMPLED_IDCT 1
#include <immintrin.h>
#endif

// The library's float transform on x86-64 works in two passes of the same eight-point
// butterfly: down the columns of dequantized coefficients, four columns to an SSE register,
// then along the rows of that result, four rows to a register, and rounds each sample from the
// bits of a float. Each value is a single-precision result of one addition, subtraction or
// multiplication, and the same value here comes from the same operation on the same operands:
// lanes of a register compute independently, so that eight columns, then eight rows, to an AVX2
// register give every value the library gives, in half the instructions. A row of the second
// pass needs nothing of its block but that row of the first, so that the eight lanes of the
// second pass take the rows asked for of whichever blocks they come from. The file is compiled
// without contraction of a multiplication and an addition into one (see CMakeLists.txt): that would
// round once where the library rounds twice.
//
// Zero coefficients make no difference either: where the library takes a shortcut for a
// column whose coefficients past the first are zero, the full butterfly gives the same values,
// up to the sign of a zero, and no sign of a zero changes a sample.

namespace {

#ifdef TOLVEK_SAMPLED_IDCT

// One eight-point pass in place: x[k] the k-th frequency in, x[i] the i-th sample out.
[[gnu::target("avx2"), gnu::always_inline]] inline void Butterfly(__m256 (&x)[8]) {
    const __m256 k1414 = _mm256_set1_ps(1.414213562373095048801689f);
    const __m256 k1847 = _mm256_set1_ps(1.847759065022573512256366f);
    const __m256 k1082 = _mm256_set1_ps(1.082392200292393968799446f);
    const __m256 km2613 = _mm256_set1_ps(-2.613125929752753055713286f);
    // Even part.
    const __m256 tmp10 = x[0] + x[4];
    const __m256 tmp11 = x[0] - x[4];
    const __m256 tmp13 = x[2] + x[6];
    const __m256 tmp12 = (x[2] - x[6]) * k1414 - tmp13;
    const __m256 tmp0 = tmp10 + tmp13;
    const __m256 tmp3 = tmp10 - tmp13;
    const __m256 tmp1 = tmp11 + tmp12;
    const __m256 tmp2 = tmp11 - tmp12;
    // Odd part.
    const __m256 z11 = x[1] + x[7];
    const __m256 z13 = x[5] + x[3];
    const __m256 z12 = x[1] - x[7];
    const __m256 z10 = x[5] - x[3];
    const __m256 tmp7 = z11 + z13;
    const __m256 odd11 = (z11 - z13) * k1414;
    const __m256 z5 = (z10 + z12) * k1847;
    const __m256 odd12 = z10 * km2613 + z5;
    const __m256 odd10 = z12 * k1082 - z5;
    const __m256 tmp6 = odd12 - tmp7;
    const __m256 tmp5 = odd11 - tmp6;
    const __m256 tmp4 = odd10 + tmp5;
    x[0] = tmp0 + tmp7;
    x[7] = tmp0 - tmp7;
    x[1] = tmp1 + tmp6;
    x[6] = tmp1 - tmp6;
    x[2] = tmp2 + tmp5;
    x[5] = tmp2 - tmp5;
    x[4] = tmp3 + tmp4;
    x[3] = tmp3 - tmp4;
}

// Rows into columns: x[i] lane k becomes x[k] lane i.
[[gnu::target("avx2"), gnu::always_inline]] inline void Transpose(__m256 (&x)[8]) {
    __m256 t[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(x[i], x[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(x[i], x[i + 1]);
    }
    __m256 u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
        u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
        u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
        u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        x[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
        x[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
    }
}

// The low 16 bits of two rounded samples of each row, c in the lower half: the library's
// way of making integers of its results.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pair(__m256 c, __m256 next) {
    // Added to a result, it leaves the result divided by eight and rounded to the nearest
    // integer, ties to even, in the low 16 bits: 1.5 * 2^26, whose last place is 8.
    const __m256 magic = _mm256_set1_ps(100663296.0f);
    const __m256i low = _mm256_srli_epi32(_mm256_set1_epi32(-1), 16);
    return _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(_mm256_add_ps(c, magic)), low),
                           _mm256_slli_epi32(_mm256_castps_si256(_mm256_add_ps(next, magic)), 16));
}

// The second pass for eight rows at once, `pending` one row of a block each after the first
// pass, into `to`: the first `count` of them.
[[gnu::target("avx2")]] void RowsAvx2(const float (&pending)[DCTSIZE][DCTSIZE],
                                      JSAMPLE* const (&to)[DCTSIZE], int count) {
    __m256 x[8];
#pragma GCC unroll 8
    for (int j = 0; j < DCTSIZE; ++j) x[j] = _mm256_loadu_ps(pending[j]);
    Transpose(x);
    Butterfly(x);
    // Saturated to 8 bits and moved up by the centre sample, as the library packs them (its
    // wrap-around for results far outside the range included); then rows 0, 1 | 4, 5 and
    // 2, 3 | 6, 7 of eight samples each.
    const __m256i centre = _mm256_set1_epi8(static_cast<char>(CENTERJSAMPLE));
    const __m256i q0 =
        _mm256_add_epi8(_mm256_packs_epi16(Pair(x[0], x[1]), Pair(x[4], x[5])), centre);
    const __m256i q1 =
        _mm256_add_epi8(_mm256_packs_epi16(Pair(x[2], x[3]), Pair(x[6], x[7])), centre);
    const __m256i left = _mm256_unpacklo_epi16(q0, q1);
    const __m256i right = _mm256_unpackhi_epi16(q0, q1);
    const __m256i first = _mm256_unpacklo_epi32(left, right);
    const __m256i second = _mm256_unpackhi_epi32(left, right);
    const __m128i pairs[4] = {_mm256_castsi256_si128(first), _mm256_castsi256_si128(second),
                              _mm256_extracti128_si256(first, 1),
                              _mm256_extracti128_si256(second, 1)};
    for (int j = 0; j < count; ++j) {
        const __m128i two = pairs[j / 2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to[j]),
                         j % 2 ? _mm_unpackhi_epi64(two, two) : two);
    }
}

// The first pass of one block, down its columns eight to a register; the rows asked for wait
// in `pending` for the second.
[[gnu::target("avx2"), gnu::always_inline]] inline void ColumnsAvx2(
    const float* table, const JCOEF* coef, JSAMPARRAY out, JDIMENSION column, unsigned rows,
    float (&pending)[DCTSIZE][DCTSIZE], JSAMPLE* (&to)[DCTSIZE], int& count) {
    __m256 x[8];
#pragma GCC unroll 8
    for (int v = 0; v < DCTSIZE; ++v) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + DCTSIZE * v));
        x[v] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(c)),
                             _mm256_loadu_ps(table + DCTSIZE * v));
    }
    Butterfly(x);
#pragma GCC unroll 8
    for (int r = 0; r < DCTSIZE; ++r) {
        if (!((rows >> r) & 1u)) continue;
        _mm256_storeu_ps(pending[count], x[r]);
        to[count] = out[r] + column;
        if (++count == DCTSIZE) {
            RowsAvx2(pending, to, count);
            count = 0;
        }
    }
}

bool Avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif

}  // namespace

#ifdef TOLVEK_SAMPLED_IDCT

bool SampledIdct::usable() { return Avx2(); }

TOLVEK_SAMPLED_IDCT_TARGET void SampledIdct::add(const float* table, const JCOEF* coef,
                                                 JSAMPARRAY out, JDIMENSION column, unsigned rows) {
    ColumnsAvx2(table, coef, out, column, rows, pending_, to_, count_);
}

TOLVEK_SAMPLED_IDCT_TARGET void SampledIdct::flush() {
    if (count_ == 0) return;
    RowsAvx2(pending_, to_, count_);
    count_ = 0;
}

#else

bool SampledIdct::usable() { return false; }
void SampledIdct::add(const float*, const JCOEF*, JSAMPARRAY, JDIMENSION, unsigned) {}
void SampledIdct::flush() {}

#endif

namespace {

// A small generator of the trial's blocks, the same on every run.
struct Noise {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
    int in(int low, int high) {  // low .. high inclusive
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }
};

// The float method's table as the codec builds it from a quantization table: each value
// scaled by the factors of its row and its column.
void MakeTable(Noise& noise, int largest, float* table) {
    static const double scale[DCTSIZE] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                          1.0, 0.785694958, 0.541196100, 0.275899379};
    for (int i = 0; i < DCTSIZE2; ++i)
        table[i] =
            static_cast<float>(noise.in(1, largest) * scale[i / DCTSIZE] * scale[i % DCTSIZE]);
}

// Blocks of every kind the trial tries: sparse and small as most blocks of a photograph are,
// dense, only the first coefficient of each column (the transform's shortcut for such
// columns), and any 16-bit values at all.
void MakeBlock(Noise& noise, int kind, JCOEF* coef) {
    for (int i = 0; i < DCTSIZE2; ++i) {
        int v = 0;
        switch (kind) {
            case 0:
                v = noise.in(0, 3) == 0 ? noise.in(-40, 40) : 0;
                break;
            case 1:
                v = noise.in(-300, 300);
                break;
            case 2:
                v = i < DCTSIZE && noise.in(0, 1) ? noise.in(-1024, 1023) : 0;
                break;
            default:
                v = noise.in(-32768, 32767);
                break;
        }
        coef[i] = static_cast<JCOEF>(v);
    }
    if (kind != 3) coef[0] = static_cast<JCOEF>(noise.in(-1024, 1023));
}

bool Trial(j_decompress_ptr cinfo, InverseDctFunction full) {
    constexpr int Blocks = 2048;
    // Blocks added before each flush, so that rows of several blocks share the second pass.
    constexpr int Together = 3;
    Noise noise;
    SampledIdct sampled;
    jpeg_component_info info = cinfo->comp_info[0];
    alignas(32) float table[DCTSIZE2];
    info.dct_table = table;
    alignas(16) JCOEF coef[DCTSIZE2];
    JSAMPLE theirs[Together][DCTSIZE][DCTSIZE];
    JSAMPLE ours[Together][DCTSIZE][DCTSIZE] = {};
    JSAMPROW theirRows[Together][DCTSIZE];
    JSAMPROW ourRows[Together][DCTSIZE];
    unsigned masks[Together] = {};
    for (int t = 0; t < Together; ++t)
        for (int r = 0; r < DCTSIZE; ++r) {
            theirRows[t][r] = theirs[t][r];
            ourRows[t][r] = ours[t][r];
        }
    for (int b = 0; b < Blocks; ++b) {
        const int kind = b % 4;
        const int t = b % Together;
        MakeTable(noise, kind == 3 || b % 7 == 0 ? 65535 : 255, table);
        MakeBlock(noise, kind, coef);
        full(cinfo, &info, coef, theirRows[t], 0);
        // Every row alone, all of them, and any choice.
        const int choice = b / Together % 10;
        masks[t] = choice < DCTSIZE ? 1u << choice : choice == 8 ? 0xFFu : noise.next() & 0xFFu;
        sampled.add(table, coef, ourRows[t], 0, masks[t]);
        if (t != Together - 1 && b != Blocks - 1) continue;
        sampled.flush();
        for (int u = 0; u <= t; ++u)
            for (int r = 0; r < DCTSIZE; ++r)
                if (((masks[u] >> r) & 1u) && std::memcmp(ours[u][r], theirs[u][r], DCTSIZE) != 0)
                    return false;
    }
    return true;
}

}  // namespace

bool SampledIdctMatches(j_decompress_ptr cinfo, InverseDctFunction full) {
    static std::atomic<InverseDctFunction> matched{nullptr};
    static std::atomic<InverseDctFunction> refused{nullptr};
    if (!full || !SampledIdct::usable()) return false;
    if (matched.load(std::memory_order_acquire) == full) return true;
    if (refused.load(std::memory_order_acquire) == full) return false;
    const bool same = Trial(cinfo, full);
    (same ? matched : refused).store(full, std::memory_order_release);
    return same;
}
