// G on 128-bit (SSSE3), 256-bit (AVX2) and 512-bit (AVX-512) vectors. Only the functions marked with a target
// use those instructions; callers reach them after the run-time check in qz_argon2_blamka.cpp. Keep
// standard-library code out of this file: an inline library function compiled here with a wider target could
// be the copy the linker keeps for everyone.
#include "vault/crypto/qz_argon2_blamka.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12 takes the deliberately undefined first operand of unmasked AVX-512 intrinsics
// (_mm512_undefined_epi32) for a read of an uninitialised value; nothing here reads one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define QZ_SSSE3 __attribute__((target("ssse3"), always_inline))
#define QZ_AVX2 __attribute__((target("avx2"), always_inline))
#define QZ_AVX512_TARGET "avx512f,avx512vl"

namespace quorl::argon2 {

namespace {

// ---- 128-bit lanes (SSSE3) ------------------------------------------------------------------
//
// The 16 words of one P sit in eight registers of two words: A = (v0, v1), A' = (v2, v3),
// B = (v4, v5), B' = (v6, v7), C = (v8, v9), C' = (v10, v11), D = (v12, v13), D' = (v14, v15).
// The column step works on (A, B, C, D) and (A', B', C', D') as they are; for the diagonal step
// B, B', D, D' exchange halves (alignr) and C, C' swap places. A row of the block is loaded in
// this order straight away; a column is the pair of words 2i, 2i + 1 of each of the eight rows.

QZ_SSSE3 static inline __m128i RotR32(__m128i x) {
    return _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}
QZ_SSSE3 static inline __m128i RotR24(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10));
}
QZ_SSSE3 static inline __m128i RotR16(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9));
}
QZ_SSSE3 static inline __m128i RotR63(__m128i x) {
    return _mm_xor_si128(_mm_srli_epi64(x, 63), _mm_add_epi64(x, x));
}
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
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const int at = 8 * row + k;
            v[k] = _mm_xor_si128(_mm_load_si128(prev + at), _mm_load_si128(ref + at));
            _mm_store_si128(r + at, WithXor ? _mm_xor_si128(v[k], _mm_load_si128(next + at)) : v[k]);
        }
        P8(v);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) _mm_store_si128(z + 8 * row + k, v[k]);
    }
    for (int column = 0; column < 8; ++column) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) v[k] = _mm_load_si128(z + 8 * k + column);
        P8(v);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const int at = 8 * k + column;
            _mm_store_si128(next + at, _mm_xor_si128(v[k], _mm_load_si128(r + at)));
        }
    }
}

// ---- 256-bit lanes (AVX2) -------------------------------------------------------------------
//
// Both halves of a register run the 128-bit scheme above, each for its own P, so the diagonal
// step never moves words across halves. Rows: two rows side by side, the low halves from row r,
// the high halves from row r + 1 (a lane swap on the way in and out). Columns: a register holds
// words 2i .. 2i + 3 of one row, its low half in column i and its high half in column i + 1, so
// the eight rows load straight into the layout for two columns at once.
// G is a chain of dependent steps; two register sets go through it side by side (four chains)
// so that one set's latency hides behind the other's work.

QZ_AVX2 static inline __m256i RotR32(__m256i x) {
    return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}
QZ_AVX2 static inline __m256i RotR24(__m256i x) {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4,
                                                   5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10));
}
QZ_AVX2 static inline __m256i RotR16(__m256i x) {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3,
                                                   4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9));
}
QZ_AVX2 static inline __m256i RotR63(__m256i x) {
    return _mm256_xor_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
}
QZ_AVX2 static inline __m256i BlaMka(__m256i x, __m256i y) {
    const __m256i z = _mm256_mul_epu32(x, y);
    return _mm256_add_epi64(_mm256_add_epi64(x, y), _mm256_add_epi64(z, z));
}

// The registers of one P in the 128-bit layout: A, A', B, B', C, C', D, D'.
struct TP8 {
    __m256i v[8];
};

// G over the column groups (A, B, C, D) and (A', B', C', D') of N register sets at once.
template <int N>
QZ_AVX2 static inline void GColumns(TP8* s) {
#define QZ_EACH(body)                                         \
    _Pragma("GCC unroll 8") for (int n = 0; n < 2 * N; ++n) { \
        __m256i& a = s[n / 2].v[n % 2];                       \
        __m256i& b = s[n / 2].v[2 + n % 2];                   \
        __m256i& c = s[n / 2].v[4 + n % 2];                   \
        __m256i& d = s[n / 2].v[6 + n % 2];                   \
        body;                                                 \
        (void)a, (void)b, (void)c, (void)d;                   \
    }
    QZ_EACH(a = BlaMka(a, b))
    QZ_EACH(d = RotR32(_mm256_xor_si256(d, a)))
    QZ_EACH(c = BlaMka(c, d))
    QZ_EACH(b = RotR24(_mm256_xor_si256(b, c)))
    QZ_EACH(a = BlaMka(a, b))
    QZ_EACH(d = RotR16(_mm256_xor_si256(d, a)))
    QZ_EACH(c = BlaMka(c, d))
    QZ_EACH(b = RotR63(_mm256_xor_si256(b, c)))
#undef QZ_EACH
}

// Moves B, B', C, C', D, D' so that the diagonals (v0, v5, v10, v15), ... line up as columns:
// B and D exchange halves with their primed partners, C and C' swap places.
QZ_AVX2 static inline void Diagonalize(TP8& p) {
    const __m256i b = _mm256_alignr_epi8(p.v[3], p.v[2], 8), b1 = _mm256_alignr_epi8(p.v[2], p.v[3], 8);
    const __m256i d = _mm256_alignr_epi8(p.v[6], p.v[7], 8), d1 = _mm256_alignr_epi8(p.v[7], p.v[6], 8);
    const __m256i c = p.v[4];
    p.v[2] = b;
    p.v[3] = b1;
    p.v[4] = p.v[5];
    p.v[5] = c;
    p.v[6] = d;
    p.v[7] = d1;
}

QZ_AVX2 static inline void Undiagonalize(TP8& p) {
    const __m256i b = _mm256_alignr_epi8(p.v[2], p.v[3], 8), b1 = _mm256_alignr_epi8(p.v[3], p.v[2], 8);
    const __m256i d = _mm256_alignr_epi8(p.v[7], p.v[6], 8), d1 = _mm256_alignr_epi8(p.v[6], p.v[7], 8);
    const __m256i c = p.v[4];
    p.v[2] = b;
    p.v[3] = b1;
    p.v[4] = p.v[5];
    p.v[5] = c;
    p.v[6] = d;
    p.v[7] = d1;
}

// P on N register sets side by side.
template <int N>
QZ_AVX2 static inline void Permute(TP8* s) {
    GColumns<N>(s);
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) Diagonalize(s[n]);
    GColumns<N>(s);
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) Undiagonalize(s[n]);
}

// Rows 2h and 2h + 1 into one register set: R = X xor Y is kept (xored with the old block when
// storing by xor) for the end.
template <bool WithXor>
QZ_AVX2 static inline void LoadRowPair(const __m256i* prev, const __m256i* ref, const __m256i* next,
                                       __m256i* r, int h, TP8& p) {
    __m256i x[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const int at = 8 * h + k;
        x[k] = _mm256_xor_si256(_mm256_load_si256(prev + at), _mm256_load_si256(ref + at));
        _mm256_store_si256(r + at, WithXor ? _mm256_xor_si256(x[k], _mm256_load_si256(next + at)) : x[k]);
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        p.v[2 * j] = _mm256_permute2x128_si256(x[j], x[4 + j], 0x20);
        p.v[2 * j + 1] = _mm256_permute2x128_si256(x[j], x[4 + j], 0x31);
    }
}

QZ_AVX2 static inline void StoreRowPair(__m256i* z, int h, const TP8& p) {
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        _mm256_store_si256(z + 8 * h + j, _mm256_permute2x128_si256(p.v[2 * j], p.v[2 * j + 1], 0x20));
        _mm256_store_si256(z + 8 * h + 4 + j, _mm256_permute2x128_si256(p.v[2 * j], p.v[2 * j + 1], 0x31));
    }
}

// Columns 2c and 2c + 1: register k is row k's words 4c .. 4c + 3.
QZ_AVX2 static inline void LoadColumnPair(const __m256i* z, int c, TP8& p) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) p.v[k] = _mm256_load_si256(z + 4 * k + c);
}

QZ_AVX2 static inline void StoreColumnPair(__m256i* next, const __m256i* r, int c, const TP8& p) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        _mm256_store_si256(next + 4 * k + c, _mm256_xor_si256(p.v[k], _mm256_load_si256(r + 4 * k + c)));
}

template <bool WithXor>
QZ_AVX2 static inline void FillAVX2(const TBlock& APrev, const TBlock& ARef, TBlock& ANext,
                                    TCompressScratch& AScratch) {
    const auto* prev = reinterpret_cast<const __m256i*>(APrev.Fv);
    const auto* ref = reinterpret_cast<const __m256i*>(ARef.Fv);
    auto* next = reinterpret_cast<__m256i*>(ANext.Fv);
    auto* r = reinterpret_cast<__m256i*>(AScratch.FR.Fv);
    auto* z = reinterpret_cast<__m256i*>(AScratch.FZ.Fv);
    TP8 s[2];

    // Rows, four at a time.
#pragma GCC unroll 2
    for (int quad = 0; quad < 2; ++quad) {
        LoadRowPair<WithXor>(prev, ref, next, r, 2 * quad, s[0]);
        LoadRowPair<WithXor>(prev, ref, next, r, 2 * quad + 1, s[1]);
        Permute<2>(s);
        StoreRowPair(z, 2 * quad, s[0]);
        StoreRowPair(z, 2 * quad + 1, s[1]);
    }

    // Columns, four at a time.
#pragma GCC unroll 2
    for (int quad = 0; quad < 2; ++quad) {
        LoadColumnPair(z, 2 * quad, s[0]);
        LoadColumnPair(z, 2 * quad + 1, s[1]);
        Permute<2>(s);
        StoreColumnPair(next, r, 2 * quad, s[0]);
        StoreColumnPair(next, r, 2 * quad + 1, s[1]);
    }
}

// ---- 512-bit lanes (AVX-512) -----------------------------------------------------------------

namespace avx512 {
#define QZ_V __m512i
#define QZ_OP(op) _mm512_##op
#define QZ_FN __attribute__((target(QZ_AVX512_TARGET), always_inline)) static inline
#include "vault/crypto/qz_argon2_blamka_avx512.inc"
#undef QZ_V
#undef QZ_OP
#undef QZ_FN
}  // namespace avx512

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

__attribute__((target(QZ_AVX512_TARGET))) void FillBlockAVX512(const TBlock& APrev, const TBlock& ARef,
                                                               TBlock& ANext, bool AWithXor,
                                                               TCompressScratch& AScratch) {
    if (AWithXor)
        avx512::FillAVX512<true>(APrev, ARef, ANext, AScratch);
    else
        avx512::FillAVX512<false>(APrev, ARef, ANext, AScratch);
}

}  // namespace quorl::argon2

#undef QZ_SSSE3
#undef QZ_AVX2
#undef QZ_AVX512_TARGET

#endif
