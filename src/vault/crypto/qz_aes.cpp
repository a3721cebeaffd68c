/*
 * Encrypts and decrypts AES blocks and runs counter mode over them, either with portable bitsliced
 * logic or with the processor's AES instructions. AesCtrTransform builds a TAesEngine inside a
 * TSicBlockCipher; the cipher's Init keys the engine and loads the counter, and ProcessBytes hands
 * that counter to CtrXor, which picks a routine and writes the advanced counter back. Init has to
 * come before processing, because it expands the key and copies the process-wide path choice into
 * the engine. From then on the engine keeps to that path, so the choice and the key material
 * prepared for it always match.
 */
#include "vault/crypto/qz_aes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <immintrin.h>

#include "platform/memory.h"
#include "vault/crypto/qz_cpuid.h"

namespace quorl {

// Bytes are copied straight into integers here, both data into planes and key bytes into words,
// and the shifts that follow take byte 0 to be the lowest one.
static_assert(std::endian::native == std::endian::little,
              "the bit-plane layout assumes a little-endian machine");

namespace {

const char kInputTooShort[] = "Input Buffer too Short";
const char kOutputTooShort[] = "Output Buffer too Short";

// ---- Portable path: bitsliced AES ---------------------------------------------------------
//
// Four blocks at a time live in eight 64-bit bit planes: bit (16 * block + i) of plane j is bit j
// of byte i of that block (i in FIPS 197 order, i = row + 4 * column). Every step is a fixed
// sequence of logic operations, so nothing depends on secret data but the values themselves.

// Transposes an 8x8 bit matrix held as 8 bytes: bit (8r + c) <-> bit (8c + r).
inline uint64_t Transpose8(uint64_t x) {
    // Three rounds of swaps across the diagonal: single bits, then 2x2 squares, then 4x4 squares.
    // For example bit 1 (row 0, column 1) trades places with bit 8 (row 1, column 0). Running it
    // twice gives the input back, so ToPlanes and FromPlanes share it.
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

// 64 bytes (four blocks) into bit planes.
void ToPlanes(const uint8_t* in, uint64_t q[8]) {
    uint64_t t[8];
    for (int g = 0; g < 8; ++g) {
        uint64_t x;
        std::memcpy(&x, in + 8 * g, 8);
        t[g] = Transpose8(x);  // byte j of t[g]: bit j of the 8 bytes of group g
    }
    for (int j = 0; j < 8; ++j) {
        uint64_t p = 0;
        // Byte g of plane j comes from group g. Groups 0 and 1 are the two halves of block 0, so
        // each block fills one 16-bit lane of the plane.
        for (int g = 0; g < 8; ++g) p |= ((t[g] >> (8 * j)) & 0xFF) << (8 * g);
        q[j] = p;
    }
}

void FromPlanes(const uint64_t q[8], uint8_t* out) {
    for (int g = 0; g < 8; ++g) {
        uint64_t t = 0;
        // The exact reverse of ToPlanes: byte g of the eight planes is gathered into one word, and
        // the transpose turns it back into eight data bytes.
        for (int j = 0; j < 8; ++j) t |= ((q[j] >> (8 * g)) & 0xFF) << (8 * j);
        const uint64_t x = Transpose8(t);
        std::memcpy(out + 8 * g, &x, 8);
    }
}

// The AES S-box as a logic circuit (Boyar and Peralta's depth-16 circuit): x0 is the most
// significant bit, plane 7.
inline void SubBytes(uint64_t q[8]) {
    // The circuit numbers bits from the top and the planes from the bottom, hence the reversed
    // order here and again when the results are stored.
    const uint64_t x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4], x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];

    // Top linear transformation.
    const uint64_t y14 = x3 ^ x5, y13 = x0 ^ x6, y9 = x0 ^ x3, y8 = x0 ^ x5;
    const uint64_t t0 = x1 ^ x2;
    const uint64_t y1 = t0 ^ x7, y4 = y1 ^ x3, y12 = y13 ^ y14, y2 = y1 ^ x0, y5 = y1 ^ x6;
    const uint64_t y3 = y5 ^ y8;
    const uint64_t t1 = x4 ^ y12;
    const uint64_t y15 = t1 ^ x5, y20 = t1 ^ x1;
    const uint64_t y6 = y15 ^ x7, y10 = y15 ^ t0, y11 = y20 ^ y9;
    const uint64_t y7 = x7 ^ y11, y17 = y10 ^ y11, y19 = y10 ^ y8, y16 = t0 ^ y11;
    const uint64_t y21 = y13 ^ y16, y18 = x0 ^ y16;

    // Non-linear middle: inversion in GF(2^8) through GF(2^4).
    const uint64_t t2 = y12 & y15, t3 = y3 & y6, t4 = t3 ^ t2, t5 = y4 & x7, t6 = t5 ^ t2;
    const uint64_t t7 = y13 & y16, t8 = y5 & y1, t9 = t8 ^ t7, t10 = y2 & y7, t11 = t10 ^ t7;
    const uint64_t t12 = y9 & y11, t13 = y14 & y17, t14 = t13 ^ t12, t15 = y8 & y10, t16 = t15 ^ t12;
    const uint64_t t17 = t4 ^ t14, t18 = t6 ^ t16, t19 = t9 ^ t14, t20 = t11 ^ t16;
    const uint64_t t21 = t17 ^ y20, t22 = t18 ^ y19, t23 = t19 ^ y21, t24 = t20 ^ y18;

    const uint64_t t25 = t21 ^ t22, t26 = t21 & t23, t27 = t24 ^ t26, t28 = t25 & t27, t29 = t28 ^ t22;
    const uint64_t t30 = t23 ^ t24, t31 = t22 ^ t26, t32 = t31 & t30, t33 = t32 ^ t24, t34 = t23 ^ t33;
    const uint64_t t35 = t27 ^ t33, t36 = t24 & t35, t37 = t36 ^ t34, t38 = t27 ^ t36, t39 = t29 & t38;
    const uint64_t t40 = t25 ^ t39;

    const uint64_t t41 = t40 ^ t37, t42 = t29 ^ t33, t43 = t29 ^ t40, t44 = t33 ^ t37, t45 = t42 ^ t41;
    const uint64_t z0 = t44 & y15, z1 = t37 & y6, z2 = t33 & x7, z3 = t43 & y16, z4 = t40 & y1;
    const uint64_t z5 = t29 & y7, z6 = t42 & y11, z7 = t45 & y17, z8 = t41 & y10, z9 = t44 & y12;
    const uint64_t z10 = t37 & y3, z11 = t33 & y4, z12 = t43 & y13, z13 = t40 & y5, z14 = t29 & y2;
    const uint64_t z15 = t42 & y9, z16 = t45 & y14, z17 = t41 & y8;

    // Bottom linear transformation (the affine map of the S-box).
    const uint64_t t46 = z15 ^ z16, t47 = z10 ^ z11, t48 = z5 ^ z13, t49 = z9 ^ z10, t50 = z2 ^ z12;
    const uint64_t t51 = z2 ^ z5, t52 = z7 ^ z8, t53 = z0 ^ z3, t54 = z6 ^ z7, t55 = z16 ^ z17;
    const uint64_t t56 = z12 ^ t48, t57 = t50 ^ t53, t58 = z4 ^ t46, t59 = z3 ^ t54, t60 = t46 ^ t57;
    const uint64_t t61 = z14 ^ t57, t62 = t52 ^ t58, t63 = t49 ^ t58, t64 = z4 ^ t59, t65 = t61 ^ t62;
    const uint64_t t66 = z1 ^ t63;
    // The inversions in s6, s7, s1 and s2 add the S-box constant 0x63. With a zero byte every
    // product above is 0, so just these four bits come out set: bits 1, 0, 6 and 5, which make
    // 0x63.
    const uint64_t s0 = t59 ^ t63, s6 = t56 ^ ~t62, s7 = t48 ^ ~t60;
    const uint64_t t67 = t64 ^ t65;
    const uint64_t s3 = t53 ^ t66, s4 = t51 ^ t66, s5 = t47 ^ t65;
    const uint64_t s1 = t64 ^ ~s3, s2 = t55 ^ ~t67;

    q[7] = s0;
    q[6] = s1;
    q[5] = s2;
    q[4] = s3;
    q[3] = s4;
    q[2] = s5;
    q[1] = s6;
    q[0] = s7;
}

// The inverse of the S-box's affine map: x_i = y_(i+2) ^ y_(i+5) ^ y_(i+7) ^ bit i of 0x05.
inline void InverseAffine(uint64_t q[8]) {
    uint64_t y[8];
    // Each new plane needs three old ones, so the update has to read from a copy.
    std::memcpy(y, q, sizeof y);
    for (int i = 0; i < 8; ++i) q[i] = y[(i + 2) & 7] ^ y[(i + 5) & 7] ^ y[(i + 7) & 7];
    // Bits 0 and 2 form the constant 0x05. For input 0x63, bits 0, 1, 5 and 6 are set; x_0 = y_2 ^
    // y_5 ^ y_7 = 1 and x_2 = y_4 ^ y_7 ^ y_1 = 1, and both flip to 0. The other bits are 0
    // already, so the result is 0.
    q[0] = ~q[0];
    q[2] = ~q[2];
}

// S^-1(y) = A^-1(S(A^-1(y))), since S(x) = A(x^-1) and A^-1(S(x)) = x^-1.
inline void InvSubBytes(uint64_t q[8]) {
    InverseAffine(q);
    SubBytes(q);
    InverseAffine(q);
}

// Rotates each 16-bit lane right by n bits (0 < n < 16).
inline uint64_t LaneRotr(uint64_t x, int n) {
    // A plain 64-bit shift would carry bits into the neighbouring lane, that is, into another
    // block. For n = 4 the mask is 0x0FFF in each lane: the right shift fills those bits and the
    // left shift supplies the top four.
    const uint64_t low = (0xFFFFULL >> n) * 0x0001000100010001ULL;  // lane bits that move down
    return ((x >> n) & low) | ((x << (16 - n)) & ~low);
}

// Row r moves r columns left: within each lane, the row's bits rotate right by 4r.
inline uint64_t ShiftRowsPlane(uint64_t x) {
    // Row r owns bit r of every nibble, so the masks 1, 2, 4 and 8 pick the rows apart. In row 1,
    // bit 5 (column 1) moves to bit 1 (column 0), which is one column to the left.
    return (x & 0x1111111111111111ULL) | LaneRotr(x & 0x2222222222222222ULL, 4) |
           LaneRotr(x & 0x4444444444444444ULL, 8) | LaneRotr(x & 0x8888888888888888ULL, 12);
}

inline uint64_t InvShiftRowsPlane(uint64_t x) {
    // Rotating right by 12 in a 16-bit lane undoes a rotation by 4, so rows 1 and 3 swap amounts.
    // Row 2 moves by half a lane and is its own inverse.
    return (x & 0x1111111111111111ULL) | LaneRotr(x & 0x2222222222222222ULL, 12) |
           LaneRotr(x & 0x4444444444444444ULL, 8) | LaneRotr(x & 0x8888888888888888ULL, 4);
}

// Row rotations inside each column (a nibble): new row r takes row r+1 (or r+2).
inline uint64_t RowRot1(uint64_t x) {
    // The masks keep the shift inside its nibble: row 0 wraps round to row 3 and does not spill
    // into the column next to it.
    return ((x >> 1) & 0x7777777777777777ULL) | ((x << 3) & 0x8888888888888888ULL);
}
inline uint64_t RowRot2(uint64_t x) {
    return ((x >> 2) & 0x3333333333333333ULL) | ((x << 2) & 0xCCCCCCCCCCCCCCCCULL);
}

// Multiplication by x in GF(2^8) over the planes (reduction by x^8 + x^4 + x^3 + x + 1).
inline void XTime(const uint64_t a[8], uint64_t r[8]) {
    // Plane 7 is the bit that overflows, and it is fed back into planes 0, 1, 3 and 4, the bits of
    // 0x1B. So 0x80 becomes 0x1B. The arrays a and r must be different, since a is still read
    // after r has been partly written.
    r[0] = a[7];
    r[1] = a[0] ^ a[7];
    r[2] = a[1];
    r[3] = a[2] ^ a[7];
    r[4] = a[3] ^ a[7];
    r[5] = a[4];
    r[6] = a[5];
    r[7] = a[6];
}

// b_r = 2 a_r + 3 a_(r+1) + a_(r+2) + a_(r+3) = 2 t_r + a_(r+1) + t_(r+2), with t_r = a_r + a_(r+1).
inline void MixColumns(uint64_t q[8]) {
    uint64_t u[8], t[8], x[8];
    for (int j = 0; j < 8; ++j) {
        u[j] = RowRot1(q[j]);
        t[j] = q[j] ^ u[j];
    }
    XTime(t, x);
    // Worked for row 0 of the column db 13 53 45: t_0 = db ^ 13 = c8, doubled and reduced to 8b;
    // a_1 = 13; t_2 = 53 ^ 45 = 16. Together 8b ^ 13 ^ 16 = 8e.
    for (int j = 0; j < 8; ++j) q[j] = x[j] ^ u[j] ^ RowRot2(t[j]);
}

// InvMixColumns = MixColumns after a_r += 4 (a_r + a_(r+2)).
inline void InvMixColumns(uint64_t q[8]) {
    uint64_t w[8], x2[8], x4[8];
    // RowRot2 pairs row r with row r + 2, and two XTime steps multiply that sum by 4. Adding it
    // first lets the forward MixColumns finish the job, so no separate multiplications by 9, 11,
    // 13 and 14 are needed.
    for (int j = 0; j < 8; ++j) w[j] = q[j] ^ RowRot2(q[j]);
    XTime(w, x2);
    XTime(x2, x4);
    for (int j = 0; j < 8; ++j) q[j] ^= x4[j];
    MixColumns(q);
}

inline void AddRoundKey(uint64_t q[8], const std::array<uint64_t, 8>& k) {
    for (int j = 0; j < 8; ++j) q[j] ^= k[j];
}

void EncryptPlanes(const std::array<std::array<uint64_t, 8>, 15>& pk, int rounds, uint64_t q[8]) {
    // Uses rounds + 1 keys, numbers 0 to rounds. Key 0 goes in before the first round.
    AddRoundKey(q, pk[0]);
    for (int r = 1; r < rounds; ++r) {
        SubBytes(q);
        for (int j = 0; j < 8; ++j) q[j] = ShiftRowsPlane(q[j]);
        MixColumns(q);
        AddRoundKey(q, pk[static_cast<std::size_t>(r)]);
    }
    // The last round has no MixColumns, which is why it stands outside the loop.
    SubBytes(q);
    for (int j = 0; j < 8; ++j) q[j] = ShiftRowsPlane(q[j]);
    AddRoundKey(q, pk[static_cast<std::size_t>(rounds)]);
}

void DecryptPlanes(const std::array<std::array<uint64_t, 8>, 15>& pk, int rounds, uint64_t q[8]) {
    // Undoes EncryptPlanes step by step, starting from the last key.
    AddRoundKey(q, pk[static_cast<std::size_t>(rounds)]);
    for (int r = rounds - 1; r >= 1; --r) {
        for (int j = 0; j < 8; ++j) q[j] = InvShiftRowsPlane(q[j]);
        InvSubBytes(q);
        // The key is removed before the inverse column mix, so the planes prepared for encryption
        // serve here unchanged. The instruction path uses the other order and has to transform its
        // middle keys for that.
        AddRoundKey(q, pk[static_cast<std::size_t>(r)]);
        InvMixColumns(q);
    }
    for (int j = 0; j < 8; ++j) q[j] = InvShiftRowsPlane(q[j]);
    InvSubBytes(q);
    AddRoundKey(q, pk[0]);
}

// S-box of the four bytes of a key-schedule word, through the same circuit.
uint32_t SubWord(uint32_t w) {
    // The word fills the low four bytes and the upper four are zero, so of the eight bits kept in
    // each plane the lower four belong to the word.
    const uint64_t t = Transpose8(w);  // byte j: bit j of each of the 4 bytes
    uint64_t q[8];
    for (int j = 0; j < 8; ++j) q[j] = (t >> (8 * j)) & 0xFF;
    SubBytes(q);
    uint64_t back = 0;
    for (int j = 0; j < 8; ++j) back |= (q[j] & 0xFF) << (8 * j);
    // The four zero bytes have passed through the S-box as well and now sit in the upper half. The
    // cast to 32 bits drops them.
    const auto result = static_cast<uint32_t>(Transpose8(back));
    platform::SecureZero(q, sizeof q);
    return result;
}

// ---- AES instructions ---------------------------------------------------------------------

__attribute__((target("aes,sse4.1"))) void AesNiEncryptBlocks(
    const std::array<std::array<uint8_t, 16>, 15>& rk, int rounds, const uint8_t* in, uint8_t* out,
    std::size_t n) {
    __m128i k[15];
    // Copies rounds + 1 keys, 11, 13 or 15 of them; the entries of k beyond that stay unset and
    // are not used.
    for (int r = 0; r <= rounds; ++r) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk[r].data()));
    for (std::size_t b = 0; b < n; ++b) {
        // A block is loaded in full before its result is stored, so encrypting in place, with in
        // equal to out, works.
        __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b)), k[0]);
        for (int r = 1; r < rounds; ++r) x = _mm_aesenc_si128(x, k[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), _mm_aesenclast_si128(x, k[rounds]));
    }
    platform::SecureZero(k, sizeof k);  // the round keys, the first two being the raw key
}

// The equivalent inverse cipher: round keys 1..Nr-1 through InvMixColumns, applied backwards.
__attribute__((target("aes,sse4.1"))) void AesNiDecryptBlocks(
    const std::array<std::array<uint8_t, 16>, 15>& rk, int rounds, const uint8_t* in, uint8_t* out,
    std::size_t n) {
    __m128i k[15];
    // Key order is reversed: k[0] is the last round key and k[rounds] the first.
    k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk[static_cast<std::size_t>(rounds)].data()));
    for (int r = 1; r < rounds; ++r) {
        // The decrypt instruction mixes columns before it adds the key, so the key must have gone
        // through the same inverse mix. The first and last keys meet no column mix and are used as
        // they are.
        k[r] = _mm_aesimc_si128(_mm_loadu_si128(
            reinterpret_cast<const __m128i*>(rk[static_cast<std::size_t>(rounds - r)].data())));
    }
    k[rounds] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk[0].data()));
    for (std::size_t b = 0; b < n; ++b) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b)), k[0]);
        for (int r = 1; r < rounds; ++r) x = _mm_aesdec_si128(x, k[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), _mm_aesdeclast_si128(x, k[rounds]));
    }
    platform::SecureZero(k, sizeof k);
}

// The counter block as two big-endian halves.
struct TCounter128 {
    uint64_t hi, lo;
    void Load(const uint8_t* b) {
        std::memcpy(&hi, b, 8);
        std::memcpy(&lo, b + 8, 8);
        // The swap turns the stored big-endian bytes into numbers that can be counted up with
        // ordinary addition; Store swaps them back.
        hi = __builtin_bswap64(hi);
        lo = __builtin_bswap64(lo);
    }
    void Store(uint8_t* b) const {
        const uint64_t h = __builtin_bswap64(hi), l = __builtin_bswap64(lo);
        std::memcpy(b, &h, 8);
        std::memcpy(b + 8, &l, 8);
    }
    void Increment() {
        // A carry leaves the low half when it wraps to 0. If the high half wraps too, the counter
        // starts again at 0, just as the byte-wise increment in TSicBlockCipher::ProcessBlock
        // does.
        if (++lo == 0) ++hi;
    }
};

// Counter mode with eight blocks in flight, counters built in registers.
__attribute__((target("aes,sse4.1"))) void AesNiCtr(const std::array<std::array<uint8_t, 16>, 15>& rk,
                                                    int rounds, TCounter128& ctr, const uint8_t* in,
                                                    uint8_t* out, std::size_t len) {
    __m128i k[15];
    for (int r = 0; r <= rounds; ++r) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk[r].data()));
    auto next = [&ctr]() {
        // The high counter half goes into the low lane of the register, because that lane holds
        // bytes 0 to 7 of the block in memory. The lambda advances the caller's counter, so it
        // must run once per block and in block order.
        const __m128i c = _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(ctr.lo)),
                                         static_cast<long long>(__builtin_bswap64(ctr.hi)));
        ctr.Increment();
        return c;
    };
    // One pass handles 128 bytes. The eight blocks do not depend on each other, so their rounds
    // can overlap in the processor's pipeline. For 300 bytes there are two passes, and the
    // remaining 44 take the loop below as 16, 16 and 12.
    while (len >= 128) {
        __m128i x[8];
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) x[b] = _mm_xor_si128(next(), k[0]);
        for (int r = 1; r < rounds; ++r) {
            const __m128i kr = k[r];
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b) x[b] = _mm_aesenc_si128(x[b], kr);
        }
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            const __m128i ks = _mm_aesenclast_si128(x[b], k[rounds]);
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), _mm_xor_si128(d, ks));
        }
        in += 128;
        out += 128;
        len -= 128;
    }
    while (len > 0) {
        __m128i x = _mm_xor_si128(next(), k[0]);
        for (int r = 1; r < rounds; ++r) x = _mm_aesenc_si128(x, k[r]);
        x = _mm_aesenclast_si128(x, k[rounds]);
        if (len >= 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(d, x));
            in += 16;
            out += 16;
            len -= 16;
        } else {
            // A short tail uses part of a keystream block, but the counter has already moved past
            // the whole block. The rest of that block is not kept for a following call.
            alignas(16) uint8_t ks[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(ks), x);
            for (std::size_t i = 0; i < len; ++i) out[i] = in[i] ^ ks[i];
            platform::SecureZero(ks, sizeof ks);
            len = 0;
        }
    }
    platform::SecureZero(k, sizeof k);
}

// The instruction paths hold round keys in registers, which the compiler spills to stack slots no
// code can name. Called right after such a path returns, this overwrites the stack its frames used.
__attribute__((noinline)) void WipeUsedStack() {
    // Being a separate, non-inlined function, this gets its frame in the stack area the finished
    // routine has just given up. It helps only when called directly after that routine, before
    // other calls reuse the space.
    uint8_t area[4096];
    platform::SecureZero(area, sizeof area);
    // Tells the compiler that the array's contents are used, so it cannot drop the overwriting as
    // work without effect.
    asm volatile("" : : "r"(area) : "memory");
}

// Two consecutive counter blocks in one register.
__attribute__((target("avx2"))) inline __m256i CounterPair(TCounter128& ctr) {
    // The first counter value is saved before the increment and ends up in the lower 128 bits,
    // which are stored first, so output order follows counter order.
    const uint64_t h0 = ctr.hi, l0 = ctr.lo;
    ctr.Increment();
    const uint64_t h1 = ctr.hi, l1 = ctr.lo;
    ctr.Increment();
    return _mm256_set_epi64x(
        static_cast<long long>(__builtin_bswap64(l1)), static_cast<long long>(__builtin_bswap64(h1)),
        static_cast<long long>(__builtin_bswap64(l0)), static_cast<long long>(__builtin_bswap64(h0)));
}

// Counter mode with the 256-bit AES instructions: two blocks per register, sixteen in flight.
__attribute__((target("vaes,avx2,aes,sse4.1"))) void VaesCtr(
    const std::array<std::array<uint8_t, 16>, 15>& rk, int rounds, TCounter128& ctr, const uint8_t* in,
    uint8_t* out, std::size_t len) {
    __m256i k[15];
    for (int r = 0; r <= rounds; ++r) {
        // The 256-bit instructions treat each 128-bit half as its own AES block, so both halves
        // need the same round key.
        k[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk[r].data())));
    }
    // One pass handles 256 bytes: eight registers of two blocks. Of 300 bytes, 256 are done here
    // and 44 are left over.
    while (len >= 256) {
        __m256i x[8];
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) x[b] = _mm256_xor_si256(CounterPair(ctr), k[0]);
        for (int r = 1; r < rounds; ++r) {
            const __m256i kr = k[r];
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b) x[b] = _mm256_aesenc_epi128(x[b], kr);
        }
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            const __m256i ks = _mm256_aesenclast_epi128(x[b], k[rounds]);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * b));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * b), _mm256_xor_si256(d, ks));
        }
        in += 256;
        out += 256;
        len -= 256;
    }
    platform::SecureZero(k, sizeof k);
    // The shared counter already stands at the next unused block, so the 128-bit routine carries
    // on without a gap. It loads the round keys again from rk, since k has been zeroed by now.
    if (len > 0) AesNiCtr(rk, rounds, ctr, in, out, len);
}

const TAesPath GBestAesPath = [] {
    // This runs while statics are being set up, possibly before the compiler's own processor
    // detection, so the detection is started by hand.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("aes") || !__builtin_cpu_supports("sse4.1")) return TAesPath::Portable;
    // The wide path also needs AVX2, for the 256-bit loads and XORs around the AES instructions. A
    // processor lacking either one falls back to the 128-bit path.
    if (crypto::CpuHasVaes() && __builtin_cpu_supports("avx2")) return TAesPath::Vaes;
    return TAesPath::AesNi;
}();
// Must stay below GBestAesPath: statics in one source file are set up in order of definition, and
// this one copies the other's value.
std::atomic<TAesPath> GAesPath{GBestAesPath};

}  // namespace

TAesPath AesBestPath() {
    return GBestAesPath;
}

void AesUsePathForTesting(TAesPath APath) {
    // The minimum keeps a test from choosing instructions the processor lacks; it relies on
    // TAesPath listing its values from Portable up to Vaes. Engines that already have a key keep
    // their path until their next Init.
    GAesPath.store(std::min(APath, GBestAesPath));
}

// ---- Parameters ---------------------------------------------------------------------------

TKeyParameter::TKeyParameter(const std::vector<uint8_t>& AKey) {
    // An empty key is refused here, but other wrong lengths are not noticed until
    // TAesEngine::Init.
    if (AKey.empty()) throw EArgumentCipherException("Key Cannot be Nil");
    Fkey = AKey;
}

TKeyParameter::~TKeyParameter() {
    Clear();
}

void TKeyParameter::Clear() {
    // Overwrites the bytes in place and leaves the length alone, so after Clear the object holds a
    // key of zeros, not an empty one.
    platform::SecureZero(Fkey.data(), Fkey.size());
}

TParametersWithIV::TParametersWithIV(ICipherParametersPtr AParameters, const std::vector<uint8_t>& AIV)
    : Fparameters(std::move(AParameters)) {
    // The inner parameters are not checked, so they may be null. TSicBlockCipher::Init then leaves
    // the cipher's key as it is.
    if (AIV.empty()) throw EArgumentCipherException("IV Cannot be Nil");
    Fiv = AIV;
}

TParametersWithIV::~TParametersWithIV() {
    Clear();
}

void TParametersWithIV::Clear() {
    platform::SecureZero(Fiv.data(), Fiv.size());
}

// ---- TAesEngine ---------------------------------------------------------------------------

TAesEngine::~TAesEngine() {
    // Both forms of the key schedule go: the byte form is filled on every path, the plane form on
    // the portable path.
    platform::SecureZero(FWorkingKey.data(), sizeof FWorkingKey);
    platform::SecureZero(FPlaneKey.data(), sizeof FPlaneKey);
}

void TAesEngine::Init(bool AForEncryption, const ICipherParametersPtr& AParameters) {
    const auto keyParameter = std::dynamic_pointer_cast<IKeyParameter>(AParameters);
    // A null pointer and parameters of another kind both end here; the message tells them apart by
    // "nil" or the object's own text. In counter mode TSicBlockCipher has already unwrapped the
    // IV, so a key object arrives.
    if (!keyParameter) {
        throw EArgumentCipherException("Invalid Parameter Passed to AES Init - \"" +
                                       (AParameters ? AParameters->ToString() : std::string("nil")) + "\"");
    }
    std::vector<uint8_t> key = keyParameter->GetKey();
    const std::size_t keyLength = key.size();
    if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
        // The local copy of the key is overwritten before the exception leaves. Nothing in the
        // engine has changed at this point, so an earlier key stays usable.
        platform::SecureZero(key.data(), key.size());
        throw EArgumentCipherException("Key Length not 128/192/256 bits.");
    }

    // FIPS 197 key expansion over words whose byte 0 is the low byte.
    const int nk = static_cast<int>(keyLength / 4);
    // A 16-byte key gives nk = 4, 10 rounds and 44 words; a 32-byte key gives nk = 8, 14 rounds
    // and 60 words, the most w has to hold.
    const int rounds = nk + 6;
    const int total = 4 * (rounds + 1);
    uint32_t w[60];
    std::memcpy(w, key.data(), keyLength);
    platform::SecureZero(key.data(), key.size());
    uint32_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            // The standard moves byte 1 to the front. With byte 0 lowest, that is a rotation right
            // by 8, and the round constant, which belongs to byte 0, is added at the low end.
            t = SubWord(std::rotr(t, 8)) ^ rcon;
            // Doubles the constant in GF(2^8): 1, 2, 4 and so on up to 0x80, then 0x100 ^ 0x11B =
            // 0x1B, then 0x36.
            rcon = (rcon << 1) ^ ((rcon & 0x80) ? 0x11B : 0);
        } else if (nk > 6 && i % nk == 4) {
            // Applies to 32-byte keys alone, where nk is 8: words 12, 20, 28 and so on get an
            // extra substitution halfway through each group of eight.
            t = SubWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    // Read once and kept, so a later change of the global choice cannot send this engine down a
    // path its keys were not prepared for.
    FPath = GAesPath.load();
    // The planes are filled on the portable path alone. Clearing them first keeps those of an
    // earlier key from lingering after a switch to an instruction path.
    platform::SecureZero(FPlaneKey.data(), sizeof FPlaneKey);
    uint8_t replicated[64];
    for (int r = 0; r <= rounds; ++r) {
        auto& rk = FWorkingKey[static_cast<std::size_t>(r)];
        std::memcpy(rk.data(), &w[4 * r], 16);
        if (FPath == TAesPath::Portable) {  // the same round key for each of the four blocks
            // One pass works on four blocks, so the round key is repeated four times before it is
            // turned into planes and AddRoundKey can be one XOR per plane.
            for (int b = 0; b < 4; ++b) std::memcpy(replicated + 16 * b, rk.data(), 16);
            ToPlanes(replicated, FPlaneKey[static_cast<std::size_t>(r)].data());
        }
    }
    platform::SecureZero(w, sizeof w);
    platform::SecureZero(replicated, sizeof replicated);

    FROUNDS = rounds;
    FforEncryption = AForEncryption;
    FInitialised = true;
}

void TAesEngine::RequireInitialised() const {
    if (!FInitialised) throw EInvalidOperationCipherException("AES Engine not Initialised");
}

int32_t TAesEngine::ProcessBlock(const std::vector<uint8_t>& AInput, int32_t AInOff,
                                 std::vector<uint8_t>& AOutput, int32_t AOutOff) {
    RequireInitialised();
    // The sign is tested before the conversion to an unsigned type, and the sum is then formed in
    // std::size_t, where it cannot overflow as an int32_t could. With 16 bytes of input, offset 1
    // gives 17 and is refused.
    if (AInOff < 0 || static_cast<std::size_t>(AInOff) + 16 > AInput.size()) {
        throw EDataLengthCipherException(kInputTooShort);
    }
    if (AOutOff < 0 || static_cast<std::size_t>(AOutOff) + 16 > AOutput.size()) {
        throw EDataLengthCipherException(kOutputTooShort);
    }
    uint8_t block[16];
    std::memcpy(block, AInput.data() + AInOff, 16);  // input and output may overlap
    if (FforEncryption) {
        EncryptBlocks(block, AOutput.data() + AOutOff, 1);
    } else {
        DecryptBlocks(block, AOutput.data() + AOutOff, 1);
    }
    platform::SecureZero(block, sizeof block);
    return 16;
}

namespace {
using TPlaneKey = std::array<std::array<uint64_t, 8>, 15>;

// The portable path works on four blocks at a time, bitsliced into eight 64-bit planes.
void PortableBlocks(void (*APlanes)(const TPlaneKey&, int, uint64_t*), const TPlaneKey& AKey, int ARounds,
                    const uint8_t* AIn, uint8_t* AOut, std::size_t ABlockCount) {
    uint8_t buf[64];
    uint64_t q[8];
    while (ABlockCount > 0) {
        const std::size_t n = std::min<std::size_t>(ABlockCount, 4);
        // A last group of fewer than four blocks is padded with zeros. Five blocks take two
        // passes: four, then one with three padding blocks whose results are thrown away.
        std::memset(buf, 0, sizeof buf);
        std::memcpy(buf, AIn, 16 * n);
        ToPlanes(buf, q);
        APlanes(AKey, ARounds, q);
        FromPlanes(q, buf);
        // Copies back the real blocks and no padding. As the input went through buf first, input
        // and output may be the same memory.
        std::memcpy(AOut, buf, 16 * n);
        AIn += 16 * n;
        AOut += 16 * n;
        ABlockCount -= n;
    }
    platform::SecureZero(buf, sizeof buf);
    platform::SecureZero(q, sizeof q);
}
}  // namespace

void TAesEngine::EncryptBlocks(const uint8_t* AIn, uint8_t* AOut, std::size_t ABlockCount) const {
    // The wide path takes this branch too, since it has a routine of its own for counter mode
    // alone. Expects a key to be set already; ProcessBlock and CtrXor check that before they call.
    if (FPath != TAesPath::Portable) {
        AesNiEncryptBlocks(FWorkingKey, FROUNDS, AIn, AOut, ABlockCount);
        WipeUsedStack();
    } else {
        PortableBlocks(EncryptPlanes, FPlaneKey, FROUNDS, AIn, AOut, ABlockCount);
    }
}

void TAesEngine::DecryptBlocks(const uint8_t* AIn, uint8_t* AOut, std::size_t ABlockCount) const {
    if (FPath != TAesPath::Portable) {
        AesNiDecryptBlocks(FWorkingKey, FROUNDS, AIn, AOut, ABlockCount);
        WipeUsedStack();
    } else {
        PortableBlocks(DecryptPlanes, FPlaneKey, FROUNDS, AIn, AOut, ABlockCount);
    }
}

void TAesEngine::CtrXor(uint8_t* ACounter, const uint8_t* AInput, uint8_t* AOutput,
                        std::size_t ALength) const {
    // From here on the counter lives in ctr, and the caller's 16 bytes are not updated until the
    // very end. The data length may be any number of bytes, including 0, which leaves the counter
    // as it was.
    RequireInitialised();
    TCounter128 ctr;
    ctr.Load(ACounter);
    // The fast counter routines run the cipher forwards, so an engine initialised for decryption
    // must not take them. It goes through the general branch, as the portable path does.
    if (FPath == TAesPath::Vaes && FforEncryption) {
        VaesCtr(FWorkingKey, FROUNDS, ctr, AInput, AOutput, ALength);
        WipeUsedStack();
    } else if (FPath == TAesPath::AesNi && FforEncryption) {
        AesNiCtr(FWorkingKey, FROUNDS, ctr, AInput, AOutput, ALength);
        WipeUsedStack();
    } else {
        // Four counter blocks per pass through the engine.
        uint8_t counters[64], keystream[64];
        while (ALength > 0) {
            const std::size_t bytes = std::min<std::size_t>(ALength, 64);
            // Rounds up, so 20 bytes need two keystream blocks, and the counter advances by two.
            const std::size_t blocks = (bytes + 15) / 16;
            for (std::size_t b = 0; b < blocks; ++b) {
                ctr.Store(counters + 16 * b);
                ctr.Increment();
            }
            if (FforEncryption) {
                EncryptBlocks(counters, keystream, blocks);
            } else {
                DecryptBlocks(counters, keystream, blocks);
            }
            for (std::size_t i = 0; i < bytes; ++i) AOutput[i] = AInput[i] ^ keystream[i];
            AInput += bytes;
            AOutput += bytes;
            ALength -= bytes;
        }
        platform::SecureZero(keystream, sizeof keystream);
    }
    // The counter has moved by the length divided by 16, rounded up. A message may therefore be
    // split over several calls only at multiples of 16 bytes; a split elsewhere would skip the
    // unused keystream and garble what follows.
    ctr.Store(ACounter);
}

// ---- TSicBlockCipher ----------------------------------------------------------------------

TSicBlockCipher::TSicBlockCipher(IBlockCipherPtr ACipher) : Fcipher(std::move(ACipher)) {
    // Has to come first, because the next line already calls through the pointer.
    Check(Fcipher != nullptr, "TSicBlockCipher: no cipher");
    FblockSize = Fcipher->GetBlockSize();
    Fcounter.assign(static_cast<std::size_t>(FblockSize), 0);
    FcounterOut.assign(static_cast<std::size_t>(FblockSize), 0);
}

TSicBlockCipher::~TSicBlockCipher() {
    platform::SecureZero(FIV.data(), FIV.size());
    platform::SecureZero(Fcounter.data(), Fcounter.size());
    platform::SecureZero(FcounterOut.data(), FcounterOut.size());
}

void TSicBlockCipher::Init(bool /*AForEncryption*/, const ICipherParametersPtr& AParameters) {
    const auto ivParameter = std::dynamic_pointer_cast<IParametersWithIV>(AParameters);
    if (!ivParameter) throw EArgumentCipherException("CTR/SIC Mode Requires ParametersWithIV");
    std::vector<uint8_t> iv = ivParameter->GetIV();
    const auto blockSize = static_cast<std::size_t>(FblockSize);
    // For 16-byte blocks the minimum is 16 - min(8, 8) = 8, so an IV of 8 to 16 bytes is accepted.
    // An 8-byte block would give 8 - min(4, 8) = 4.
    const std::size_t minimum = blockSize - std::min<std::size_t>(blockSize / 2, 8);
    if (iv.size() > blockSize || iv.size() < minimum) {
        // Noted before the IV is overwritten, to choose the message that fits.
        const bool tooLong = iv.size() > blockSize;
        platform::SecureZero(iv.data(), iv.size());
        throw EArgumentCipherException(
            tooLong ? "CTR/SIC mode requires IV no greater than: " + std::to_string(blockSize) + " bytes"
                    : "CTR/SIC mode requires IV of at least: " + std::to_string(minimum) + " bytes");
    }
    // The old IV is overwritten before the move, which would otherwise release its memory with the
    // bytes still in it.
    platform::SecureZero(FIV.data(), FIV.size());
    FIV = std::move(iv);
    // Counter mode only ever runs the cipher forwards.
    if (const auto inner = ivParameter->GetParameters()) Fcipher->Init(true, inner);
    // Must follow the new IV, since it is what loads the IV into the counter.
    Reset();
}

void TSicBlockCipher::Reset() {
    // Zeroed first because the IV may be shorter than the block: with 12 bytes of IV, the last
    // four start at 0 and serve as the counter. Calling Reset again restarts the same keystream
    // from its beginning.
    std::fill(Fcounter.begin(), Fcounter.end(), 0);
    std::copy(FIV.begin(), FIV.end(), Fcounter.begin());
    Fcipher->Reset();
}

int32_t TSicBlockCipher::ProcessBlock(const std::vector<uint8_t>& AInput, int32_t AInOff,
                                      std::vector<uint8_t>& AOutput, int32_t AOutOff) {
    const auto blockSize = static_cast<std::size_t>(FblockSize);
    if (AInOff < 0 || static_cast<std::size_t>(AInOff) + blockSize > AInput.size()) {
        throw EDataLengthCipherException(kInputTooShort);
    }
    if (AOutOff < 0 || static_cast<std::size_t>(AOutOff) + blockSize > AOutput.size()) {
        throw EDataLengthCipherException(kOutputTooShort);
    }
    // The counter is what gets encrypted; the data is merely XORed with the result. That makes the
    // same call serve for encryption and decryption.
    Fcipher->ProcessBlock(Fcounter, 0, FcounterOut, 0);
    for (std::size_t i = 0; i < blockSize; ++i) {
        AOutput[static_cast<std::size_t>(AOutOff) + i] =
            static_cast<uint8_t>(FcounterOut[i] ^ AInput[static_cast<std::size_t>(AInOff) + i]);
    }
    // Big-endian increment of the whole block, the carry running towards the first byte.
    for (std::size_t i = blockSize; i-- > 0;) {
        // A byte that does not become 0 absorbs the carry and ends the loop: 00 FF turns into 01
        // 00. The step comes after the checks, so a refused call uses up no counter value.
        if (++Fcounter[i] != 0) break;
    }
    return FblockSize;
}

void TSicBlockCipher::ProcessBytes(const uint8_t* AInput, uint8_t* AOutput, std::size_t ALength) {
    // Empty data leaves the counter alone and keeps possibly null pointers away from memcpy.
    if (ALength == 0) return;
    // The AES engine takes the whole buffer at once and updates Fcounter in place. For any other
    // cipher the loop below does the same job block by block.
    if (auto* aes = dynamic_cast<TAesEngine*>(Fcipher.get())) {
        aes->CtrXor(Fcounter.data(), AInput, AOutput, ALength);
        return;
    }
    const auto blockSize = static_cast<std::size_t>(FblockSize);
    std::vector<uint8_t> in(blockSize), out(blockSize);
    for (std::size_t pos = 0; pos < ALength; pos += blockSize) {
        const std::size_t n = std::min(blockSize, ALength - pos);
        // A short last block is filled up with zeros and only its n real bytes are copied out. As
        // in CtrXor, the rest of that keystream block is lost, so it should be the end of the
        // message.
        std::fill(in.begin(), in.end(), 0);
        std::memcpy(in.data(), AInput + pos, n);
        ProcessBlock(in, 0, out, 0);
        std::memcpy(AOutput + pos, out.data(), n);
    }
    platform::SecureZero(in.data(), in.size());
    platform::SecureZero(out.data(), out.size());
}

// ---- Entry points -------------------------------------------------------------------------

std::vector<uint8_t> AesCtrTransform(const std::vector<uint8_t>& AKey, const std::vector<uint8_t>& ANonce,
                                     const std::vector<uint8_t>& AData) {
    // A nonce longer than the counter block would not fit; refuse it rather than cut it.
    if (ANonce.size() > 16)
        throw EArgumentCipherException("CTR/SIC mode requires IV no greater than: 16 bytes");
    auto engine = std::make_shared<TAesEngine>();
    TSicBlockCipher cipher(engine);
    auto keyParameter = std::make_shared<TKeyParameter>(AKey);
    std::vector<uint8_t> counter(16, 0);
    // Short nonces are padded with zeros at the end to the full 16 bytes, so the minimum length
    // check in TSicBlockCipher::Init is met whatever the nonce length. An 8-byte nonce leaves
    // eight bytes to count in.
    std::copy(ANonce.begin(), ANonce.end(), counter.begin());
    auto parameters = std::make_shared<TParametersWithIV>(keyParameter, counter);
    // The parameters object has its own copy by now, so this one can go. Its copy is overwritten
    // when the object is destroyed.
    platform::SecureZero(counter.data(), counter.size());
    // A key that is not 16, 24 or 32 bytes long fails here with an exception, before any output is
    // made.
    cipher.Init(true, parameters);
    std::vector<uint8_t> result(AData.size());
    cipher.ProcessBytes(AData.data(), result.data(), AData.size());
    return result;
}

std::vector<uint8_t> AesCtrDecrypt(const std::vector<uint8_t>& AKey, const std::vector<uint8_t>& ANonce,
                                   const std::vector<uint8_t>& AData) {
    // XORing with the same keystream twice gives the data back, so decrypting is the same
    // operation. A wrong key or nonce raises no error; it simply yields other bytes of the same
    // length.
    return AesCtrTransform(AKey, ANonce, AData);
}

}  // namespace quorl
