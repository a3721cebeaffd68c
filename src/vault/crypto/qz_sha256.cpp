/*
 * Hashes messages in 64-byte blocks and exposes the result as a clonable hash object.
 * Sha256CompressBlocks picks the instruction path on each call; both paths read and write the same
 * eight state words, so the choice may change in the middle of a message. CompressBlock passes
 * data to it, PadAndFlush sends the closing padding through TransformBytes, and GetResult then
 * serialises the state. Initialize must run before the first data.
 */
#include "vault/crypto/qz_sha256.h"

#include <atomic>
#include <cstring>
#include <immintrin.h>

#include "platform/memory.h"
#include "vault/crypto/qz_cpuid.h"

namespace quorl {

namespace {

// The 16-byte alignment is required: CompressShaNi reads four constants at a time with the aligned
// load, which faults on other addresses.
alignas(16) constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<uint32_t, 8> kInitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Valid for n from 1 to 31; n = 0 would shift by 32, which is undefined. The callers pass
// constants from 2 to 25.
inline uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Portable compression: 64 rounds over a 16-word rolling schedule, wiped afterwards.
void CompressPortable(uint32_t* state, const uint8_t* data, std::size_t blocks) {
    uint32_t w[16];
    for (; blocks > 0; --blocks, data += 64) {
        BigEndianCopy32(data, 0, w, 0, 64);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
        for (int i = 0; i < 64; ++i) {
            if (i >= 16) {
                const uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
                const uint32_t s0 = Rotr(w15, 7) ^ Rotr(w15, 18) ^ (w15 >> 3);
                const uint32_t s1 = Rotr(w2, 17) ^ Rotr(w2, 19) ^ (w2 >> 10);
                // Slot i & 15 still holds word i - 16, so += supplies that term of the recurrence.
                // For i = 16, slot 0 holds word 0 and gains s0 of word 1, word 9 and s1 of word
                // 14.
                w[i & 15] += s0 + w[(i - 7) & 15] + s1;
            }
            const uint32_t t1 =
                h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i & 15];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The shift runs from h down so that each variable is read before it is overwritten; e
            // must take the old d before d becomes c.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
    platform::SecureZero(w, sizeof w);
}

// Compression with the SHA extensions: the state lives as ABEF/CDGH, four rounds per group with
// the schedule computed in the message registers.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressShaNi(uint32_t* state, const uint8_t* data,
                                                               std::size_t blocks) {
    // Reverses the bytes within each 32-bit lane, since message words are big-endian: bytes 0 1 2
    // 3 are picked as 3 2 1 0.
    const __m128i kByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The lane letters in these notes run from the highest lane to the lowest. The round
    // instruction wants the state as ABEF and CDGH, not in memory order.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
    __m128i s1 =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);  // EFGH
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);                                                   // ABEF
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);                                                        // CDGH

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSave = s0, cdghSave = s1;
        __m128i m[4];
#pragma GCC unroll 16
        // Group g covers rounds 4g to 4g + 3, and m[g & 3] holds the four schedule words for them.
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)),
                                        kByteSwap);
            }
            __m128i msg =
                _mm_add_epi32(m[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(K + 4 * g)));
            // Two rounds, using the low two lanes of msg. The result is the new ABEF, while the
            // old ABEF in s0 now serves as CDGH; the second call below swaps the roles back.
            s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
            // Finishes the words for group g + 1; t holds the words seven places back. At g = 3 it
            // takes words 9 to 12 and yields words 16 to 19; g = 14 yields the last, 60 to 63.
            if (g >= 3 && g <= 14) {
                const __m128i t = _mm_alignr_epi8(m[g & 3], m[(g - 1) & 3], 4);
                m[(g + 1) & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(g + 1) & 3], t), m[g & 3]);
            }
            msg = _mm_shuffle_epi32(msg, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, msg);
            // First half of the schedule step for group g + 3. It must follow the alignr above,
            // which still needs the unmodified m[(g - 1) & 3].
            if (g >= 1 && g <= 12) m[(g - 1) & 3] = _mm_sha256msg1_epu32(m[(g - 1) & 3], m[g & 3]);
        }
        s0 = _mm_add_epi32(s0, abefSave);
        s1 = _mm_add_epi32(s1, cdghSave);
    }

    tmp = _mm_shuffle_epi32(s0, 0x1B);    // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);     // DCHG
    s0 = _mm_blend_epi16(tmp, s1, 0xF0);  // DCBA
    s1 = _mm_alignr_epi8(s1, tmp, 8);     // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}

// All three features are needed, as CompressShaNi is compiled for them. The explicit init matters
// because this runs during static initialisation, when the CPU data may not be filled yet.
bool DetectShaExtensions() {
    __builtin_cpu_init();
    return crypto::CpuHasSha() && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
}

// Reads as false until its initialiser has run, so hashing from an earlier static initialiser
// takes the portable path.
const bool GHasShaNi = DetectShaExtensions();
std::atomic<bool> GSha256ForcePortable{false};

}  // namespace

void Sha256CompressBlocks(uint32_t* AState, const uint8_t* AData, std::size_t ABlockCount) {
    // Relaxed order suffices: the flag publishes no other data.
    if (GHasShaNi && !GSha256ForcePortable.load(std::memory_order_relaxed)) {
        CompressShaNi(AState, AData, ABlockCount);
    } else {
        CompressPortable(AState, AData, ABlockCount);
    }
}

bool Sha256HasShaExtensions() {
    return GHasShaNi;
}

void Sha256ForcePortableForTesting(bool APortable) {
    GSha256ForcePortable.store(APortable);
}

// ---- TSHA2_256Base --------------------------------------------------------------------------

TSHA2_256Base::TSHA2_256Base(int32_t AHashSize) : TBlockHash(AHashSize, 64, -1) {}

TSHA2_256Base::~TSHA2_256Base() {
    platform::SecureZero(FState.data(), sizeof FState);
}

void TSHA2_256Base::PadAndFlush() {
    const uint64_t bits = FProcessedBytesCount * 8;
    // p counts the bytes before the 8-byte length, so that the total ends on a block boundary.
    // With 3 bytes buffered p is 53 and 61 bytes are added; with 56 the length no longer fits, p
    // is 64 and a second block follows. p is at least 1, which leaves room for the 0x80 marker.
    const int32_t p = FBuffer.FPosition < 56 ? 56 - FBuffer.FPosition : 120 - FBuffer.FPosition;
    std::vector<uint8_t> pad(static_cast<std::size_t>(p + 8), 0);
    pad[0] = 0x80;
    for (int i = 0; i < 8; ++i)
        pad[static_cast<std::size_t>(p + i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    TransformBytes(pad, 0, p + 8);
}

// ADataLength is in bytes and should be a multiple of 64; the division drops a partial block.
void TSHA2_256Base::CompressBlock(const uint8_t* AData, int32_t ADataLength, int32_t AIndex) {
    Sha256CompressBlocks(FState.data(), AData + AIndex, static_cast<std::size_t>(ADataLength) / 64);
}

// ---- TSHA2_256 ------------------------------------------------------------------------------

TSHA2_256::TSHA2_256() : TSHA2_256Base(32) {}

void TSHA2_256::Initialize() {
    FState = kInitialHash;
    TBlockHash::Initialize();
}

std::vector<uint8_t> TSHA2_256::GetResult() {
    std::vector<uint8_t> out(32);
    BigEndianCopy32(FState.data(), 0, out.data(), 0, 32);
    return out;
}

// Copies the chaining state, the buffered bytes and the byte count together, so a clone taken in
// mid-message can continue on its own from the same prefix.
IHashPtr TSHA2_256::Clone() const {
    auto copy = std::make_shared<TSHA2_256>();
    copy->FState = FState;
    copy->FBuffer = FBuffer.Clone();
    copy->FProcessedBytesCount = FProcessedBytesCount;
    copy->SetBufferSize(BufferSize());
    return copy;
}

IHashPtr CreateSHA256Hash() {
    return std::make_shared<TSHA2_256>();
}

}  // namespace quorl
