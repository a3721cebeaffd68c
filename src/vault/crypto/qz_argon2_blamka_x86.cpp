// G on 128-bit (SSSE3) and 256-bit (AVX2) vectors. Only the functions marked with a target use
// those instructions; callers reach them after the run-time check in qz_argon2_blamka.cpp.
// Keep standard-library code out of this file: an inline library function compiled here with a
// wider target could be the copy the linker keeps for everyone.
#include "vault/crypto/qz_argon2_blamka.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define QZ_SSSE3 __attribute__((target("ssse3"), always_inline))
#define QZ_AVX2 __attribute__((target("avx2"), always_inline))

namespace quorl::argon2 {

namespace {

// ---- 128-bit lanes (SSSE3) ------------------------------------------------------------------
//
// The 16 words of one P sit in eight registers of two words: A = (v0, v1), A' = (v2, v3),
// B = (v4, v5), B' = (v6, v7), C = (v8, v9), C' = (v10, v11), D = (v12, v13), D' = (v14, v15).
// The column step works on (A, B, C, D) and (A', B', C', D') as they are; for the diagonal step
// B, B', D, D' exchange halves (alignr) and C, C' swap places. A row of the block is loaded in
// this order straight away; a column is the pair of words 2i, 2i + 1 of each of the eight rows.

QZ_SSSE3 static inline __m128i RotR32(__m128i x) { return _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)); }
QZ_SSSE3 static inline __m128i RotR24(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10));
}
QZ_SSSE3 static inline __m128i RotR16(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9));
}
QZ_SSSE3 static inline __m128i RotR63(__m128i x) { return _mm_xor_si128(_mm_srli_epi64(x, 63), _mm_add_epi64(x, x)); }
QZ_SSSE3 static inline __m128i BlaMka(__m128i x, __m128i y) {
    const __m128i z = _mm_mul_epu32(x, y);
    return _mm_add_epi64(_mm_add_epi64(x, y), _mm_add_epi64(z, z));
}

QZ_SSSE3 static inline void G2x(__m128i& a0, __m128i& b0, __m128i& c0, __m128i& d0, __m128i& a1, __m128i& b1,
                                __m128i& c1, __m128i& d1) {
    a0 = BlaMka(a0, b0);
    a1 = BlaMka(a1, b1);
    d0 = RotR32(_mm_xor_si128(d0, a0));
    d1 = RotR32(_mm_xor_si128(d1, a1));
    c0 = BlaMka(c0, d0);
    c1 = BlaMka(c1, d1);
    b0 = RotR24(_mm_xor_si128(b0, c0));
    b1 = RotR24(_mm_xor_si128(b1, c1));
    a0 = BlaMka(a0, b0);
    a1 = BlaMka(a1, b1);
    d0 = RotR16(_mm_xor_si128(d0, a0));
    d1 = RotR16(_mm_xor_si128(d1, a1));
    c0 = BlaMka(c0, d0);
    c1 = BlaMka(c1, d1);
    b0 = RotR63(_mm_xor_si128(b0, c0));
    b1 = RotR63(_mm_xor_si128(b1, c1));
}

QZ_SSSE3 static inline void P8(__m128i* v) {
    // v[0..7] = A, A', B, B', C, C', D, D'
    G2x(v[0], v[2], v[4], v[6], v[1], v[3], v[5], v[7]);
    __m128i b = _mm_alignr_epi8(v[3], v[2], 8), b1 = _mm_alignr_epi8(v[2], v[3], 8);
    __m128i d = _mm_alignr_epi8(v[6], v[7], 8), d1 = _mm_alignr_epi8(v[7], v[6], 8);
    G2x(v[0], b, v[5], d, v[1], b1, v[4], d1);
    v[2] = _mm_alignr_epi8(b, b1, 8);
    v[3] = _mm_alignr_epi8(b1, b, 8);
    v[6] = _mm_alignr_epi8(d1, d, 8);
    v[7] = _mm_alignr_epi8(d, d1, 8);
}

template <bool WithXor>
QZ_SSSE3 static inline void FillSSSE3(const TBlock& APrev, const TBlock& ARef, TBlock& ANext,
                                      TCompressScratch& AScratch) {
    const auto* prev = reinterpret_cast<const __m128i*>(APrev.Fv);
    const auto* ref = reinterpret_cast<const __m128i*>(ARef.Fv);
    auto* next = reinterpret_cast<__m128i*>(ANext.Fv);
    auto* r = reinterpret_cast<__m128i*>(AScratch.FR.Fv);
    auto* z = reinterpret_cast<__m128i*>(AScratch.FZ.Fv);
    __m128i v[8];
    for (int row = 0; row < 8; ++row) {
        for (int k = 0; k < 8; ++k) {
            const int at = 8 * row + k;
            v[k] = _mm_xor_si128(_mm_load_si128(prev + at), _mm_load_si128(ref + at));
            _mm_store_si128(r + at, WithXor ? _mm_xor_si128(v[k], _mm_load_si128(next + at)) : v[k]);
        }
        P8(v);
        for (int k = 0; k < 8; ++k) _mm_store_si128(z + 8 * row + k, v[k]);
    }
    for (int column = 0; column < 8; ++column) {
        for (int k = 0; k < 8; ++k) v[k] = _mm_load_si128(z + 8 * k + column);
        P8(v);
        for (int k = 0; k < 8; ++k) {
            const int at = 8 * k + column;
            _mm_store_si128(next + at, _mm_xor_si128(v[k], _mm_load_si128(r + at)));
        }
    }
}

// ---- 256-bit lanes (AVX2) -------------------------------------------------------------------
//
// Rows: one row is four registers (v0..v3), (v4..v7), (v8..v11), (v12..v15); the diagonal step
// rotates B, C, D across the register by 1, 2, 3 words. Two rows run side by side.
// Columns: a register holds words 2i .. 2i + 3 of one row, so its low half belongs to column i and
// its high half to column i + 1; the eight rows give the layout of the 128-bit scheme above, for
// two columns at once.

QZ_AVX2 static inline __m256i RotR32(__m256i x) { return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)); }
QZ_AVX2 static inline __m256i RotR24(__m256i x) {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4, 5,
                                                   6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10));
}
QZ_AVX2 static inline __m256i RotR16(__m256i x) {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3, 4,
                                                   5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9));
}
QZ_AVX2 static inline __m256i RotR63(__m256i x) {
    return _mm256_xor_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
}
QZ_AVX2 static inline __m256i BlaMka(__m256i x, __m256i y) {
    const __m256i z = _mm256_mul_epu32(x, y);
    return _mm256_add_epi64(_mm256_add_epi64(x, y), _mm256_add_epi64(z, z));
}

QZ_AVX2 static inline void G2x(__m256i& a0, __m256i& b0, __m256i& c0, __m256i& d0, __m256i& a1, __m256i& b1,
                               __m256i& c1, __m256i& d1) {
    a0 = BlaMka(a0, b0);
    a1 = BlaMka(a1, b1);
    d0 = RotR32(_mm256_xor_si256(d0, a0));
    d1 = RotR32(_mm256_xor_si256(d1, a1));
    c0 = BlaMka(c0, d0);
    c1 = BlaMka(c1, d1);
    b0 = RotR24(_mm256_xor_si256(b0, c0));
    b1 = RotR24(_mm256_xor_si256(b1, c1));
    a0 = BlaMka(a0, b0);
    a1 = BlaMka(a1, b1);
    d0 = RotR16(_mm256_xor_si256(d0, a0));
    d1 = RotR16(_mm256_xor_si256(d1, a1));
    c0 = BlaMka(c0, d0);
    c1 = BlaMka(c1, d1);
    b0 = RotR63(_mm256_xor_si256(b0, c0));
    b1 = RotR63(_mm256_xor_si256(b1, c1));
}

// P over two rows: x[0..3] one row, x[4..7] the next.
QZ_AVX2 static inline void PRows(__m256i* x) {
    G2x(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    x[1] = _mm256_permute4x64_epi64(x[1], _MM_SHUFFLE(0, 3, 2, 1));
    x[2] = _mm256_permute4x64_epi64(x[2], _MM_SHUFFLE(1, 0, 3, 2));
    x[3] = _mm256_permute4x64_epi64(x[3], _MM_SHUFFLE(2, 1, 0, 3));
    x[5] = _mm256_permute4x64_epi64(x[5], _MM_SHUFFLE(0, 3, 2, 1));
    x[6] = _mm256_permute4x64_epi64(x[6], _MM_SHUFFLE(1, 0, 3, 2));
    x[7] = _mm256_permute4x64_epi64(x[7], _MM_SHUFFLE(2, 1, 0, 3));
    G2x(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    x[1] = _mm256_permute4x64_epi64(x[1], _MM_SHUFFLE(2, 1, 0, 3));
    x[2] = _mm256_permute4x64_epi64(x[2], _MM_SHUFFLE(1, 0, 3, 2));
    x[3] = _mm256_permute4x64_epi64(x[3], _MM_SHUFFLE(0, 3, 2, 1));
    x[5] = _mm256_permute4x64_epi64(x[5], _MM_SHUFFLE(2, 1, 0, 3));
    x[6] = _mm256_permute4x64_epi64(x[6], _MM_SHUFFLE(1, 0, 3, 2));
    x[7] = _mm256_permute4x64_epi64(x[7], _MM_SHUFFLE(0, 3, 2, 1));
}

// P over two columns in the 128-bit layout: v[0..7] = A, A', B, B', C, C', D, D'.
QZ_AVX2 static inline void PColumns(__m256i* v) {
    G2x(v[0], v[2], v[4], v[6], v[1], v[3], v[5], v[7]);
    __m256i b = _mm256_alignr_epi8(v[3], v[2], 8), b1 = _mm256_alignr_epi8(v[2], v[3], 8);
    __m256i d = _mm256_alignr_epi8(v[6], v[7], 8), d1 = _mm256_alignr_epi8(v[7], v[6], 8);
    G2x(v[0], b, v[5], d, v[1], b1, v[4], d1);
    v[2] = _mm256_alignr_epi8(b, b1, 8);
    v[3] = _mm256_alignr_epi8(b1, b, 8);
    v[6] = _mm256_alignr_epi8(d1, d, 8);
    v[7] = _mm256_alignr_epi8(d, d1, 8);
}

template <bool WithXor>
QZ_AVX2 static inline void FillAVX2(const TBlock& APrev, const TBlock& ARef, TBlock& ANext,
                                    TCompressScratch& AScratch) {
    const auto* prev = reinterpret_cast<const __m256i*>(APrev.Fv);
    const auto* ref = reinterpret_cast<const __m256i*>(ARef.Fv);
    auto* next = reinterpret_cast<__m256i*>(ANext.Fv);
    auto* r = reinterpret_cast<__m256i*>(AScratch.FR.Fv);
    auto* z = reinterpret_cast<__m256i*>(AScratch.FZ.Fv);
    __m256i v[8];
    for (int row = 0; row < 8; row += 2) {  // a row is 4 registers
        for (int k = 0; k < 8; ++k) {
            const int at = 4 * row + k;
            v[k] = _mm256_xor_si256(_mm256_load_si256(prev + at), _mm256_load_si256(ref + at));
            _mm256_store_si256(r + at, WithXor ? _mm256_xor_si256(v[k], _mm256_load_si256(next + at)) : v[k]);
        }
        PRows(v);
        for (int k = 0; k < 8; ++k) _mm256_store_si256(z + 4 * row + k, v[k]);
    }
    for (int pair = 0; pair < 4; ++pair) {  // columns 2 * pair and 2 * pair + 1
        for (int k = 0; k < 8; ++k) v[k] = _mm256_load_si256(z + 4 * k + pair);
        PColumns(v);
        for (int k = 0; k < 8; ++k) {
            const int at = 4 * k + pair;
            _mm256_store_si256(next + at, _mm256_xor_si256(v[k], _mm256_load_si256(r + at)));
        }
    }
}

}  // namespace

__attribute__((target("ssse3"))) void FillBlockSSSE3(const TBlock& APrev, const TBlock& ARef, TBlock& ANext,
                                                     bool AWithXor, TCompressScratch& AScratch) {
    if (AWithXor)
        FillSSSE3<true>(APrev, ARef, ANext, AScratch);
    else
        FillSSSE3<false>(APrev, ARef, ANext, AScratch);
}

__attribute__((target("avx2"))) void FillBlockAVX2(const TBlock& APrev, const TBlock& ARef, TBlock& ANext,
                                                   bool AWithXor, TCompressScratch& AScratch) {
    if (AWithXor)
        FillAVX2<true>(APrev, ARef, ANext, AScratch);
    else
        FillAVX2<false>(APrev, ARef, ANext, AScratch);
}

}  // namespace quorl::argon2

#undef QZ_SSSE3
#undef QZ_AVX2

#endif
