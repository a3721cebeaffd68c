/*
 * Computes the compression step in portable 64-bit arithmetic and decides which implementation
 * runs on this processor. The scalar fill mixes two input blocks through scratch space and writes
 * the destination last. The selection half keeps one process-wide atomic kind, set on first use to
 * the widest supported vector form; ActiveFillBlock turns it into a function pointer. Each lookup
 * checks support again, so an unsupported kind ends at the scalar function.
 */
#include "vault/crypto/qz_argon2_blamka.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include "vault/crypto/qz_cpuid.h"
#endif

namespace quorl::argon2 {

namespace {

// n must lie in 1..63: at 0 the left shift would be by 64, which is undefined.
inline uint64_t RotR(uint64_t x, int n) {
    return (x >> n) | (x << (64 - n));
}

// BlaMka: a + b + 2 * lo32(a) * lo32(b), wrapping.
inline uint64_t BlaMka(uint64_t a, uint64_t b) {
    // With a = 2^32 + 3 and b = 5 the product uses only the low halves 3 and 5, giving 2^32 + 8 +
    // 30 = 2^32 + 38.
    return a + b + 2 * (a & 0xFFFFFFFFULL) * (b & 0xFFFFFFFFULL);
}

inline void GB(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
    a = BlaMka(a, b);
    d = RotR(d ^ a, 32);
    c = BlaMka(c, d);
    b = RotR(b ^ c, 24);
    a = BlaMka(a, b);
    d = RotR(d ^ a, 16);
    c = BlaMka(c, d);
    b = RotR(b ^ c, 63);
}

// P over the 16 words v0..v15 given as pointers into the block.
inline void Permute(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3, uint64_t& v4, uint64_t& v5,
                    uint64_t& v6, uint64_t& v7, uint64_t& v8, uint64_t& v9, uint64_t& v10, uint64_t& v11,
                    uint64_t& v12, uint64_t& v13, uint64_t& v14, uint64_t& v15) {
    // The first four calls mix the columns of a 4x4 word matrix, the next four its diagonals; the
    // diagonals need the column results, so the two groups cannot be swapped.
    GB(v0, v4, v8, v12);
    GB(v1, v5, v9, v13);
    GB(v2, v6, v10, v14);
    GB(v3, v7, v11, v15);
    GB(v0, v5, v10, v15);
    GB(v1, v6, v11, v12);
    GB(v2, v7, v8, v13);
    GB(v3, v4, v9, v14);
}

std::atomic<TCompressionKind>& ActiveKindSlot() {
    // The initialiser runs once, even when several threads arrive together, and tests the widest
    // kind first.
    static std::atomic<TCompressionKind> slot{[] {
        if (CompressionSupported(TCompressionKind::ckAVX512)) return TCompressionKind::ckAVX512;
        if (CompressionSupported(TCompressionKind::ckAVX2)) return TCompressionKind::ckAVX2;
        if (CompressionSupported(TCompressionKind::ckSSSE3)) return TCompressionKind::ckSSSE3;
        return TCompressionKind::ckScalar;
    }()};
    return slot;
}

}  // namespace

void FillBlockScalar(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
                     TCompressScratch& AScratch) {
    uint64_t* r = AScratch.FR.Fv;
    uint64_t* z = AScratch.FZ.Fv;
    for (int i = 0; i < kQwordsInBlock; ++i) {
        r[i] = APrev.Fv[i] ^ ARef.Fv[i];
        z[i] = r[i];
    }
    // The old block enters r only, so the permutation's input in z is the same in both modes.
    if (AWithXor)
        for (int i = 0; i < kQwordsInBlock; ++i) r[i] ^= ANext.Fv[i];

    for (int i = 0; i < 8; ++i) {  // rows: words 16i .. 16i + 15
        uint64_t* v = z + 16 * i;
        Permute(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                v[15]);
    }
    for (int i = 0; i < 8; ++i) {  // columns: words 2i, 2i + 1, 2i + 16, 2i + 17, ...
        // For i = 1 the words are 2, 3, 18, 19 and so on up to 114, 115.
        uint64_t* v = z + 2 * i;
        Permute(v[0], v[1], v[16], v[17], v[32], v[33], v[48], v[49], v[64], v[65], v[80], v[81], v[96],
                v[97], v[112], v[113]);
    }
    // ANext is first written here, after all reads of APrev and ARef, which is what lets it be one
    // of them.
    for (int i = 0; i < kQwordsInBlock; ++i) ANext.Fv[i] = z[i] ^ r[i];
}

bool CompressionSupported(TCompressionKind AKind) {
    switch (AKind) {
        case TCompressionKind::ckScalar:
            return true;
#if defined(__x86_64__) || defined(__i386__)
        case TCompressionKind::ckSSSE3:
            return __builtin_cpu_supports("ssse3");
        case TCompressionKind::ckAVX2:
            return __builtin_cpu_supports("avx2");
        case TCompressionKind::ckAVX512:
            return crypto::CpuHasAvx512VL();
#endif
        default:
            return false;
    }
}

TFillBlockFunction FillBlockFunction(TCompressionKind AKind) {
    if (!CompressionSupported(AKind)) return &FillBlockScalar;
    switch (AKind) {
#if defined(__x86_64__) || defined(__i386__)
        case TCompressionKind::ckSSSE3:
            return &FillBlockSSSE3;
        case TCompressionKind::ckAVX2:
            return &FillBlockAVX2;
        case TCompressionKind::ckAVX512:
            return &FillBlockAVX512;
#endif
        default:
            return &FillBlockScalar;
    }
}

TCompressionKind ActiveCompression() {
    // Relaxed order is enough because the slot publishes no other data.
    return ActiveKindSlot().load(std::memory_order_relaxed);
}

TFillBlockFunction ActiveFillBlock() {
    return FillBlockFunction(ActiveCompression());
}

TCompressionKind SetCompressionForTesting(TCompressionKind AKind) {
    // An unsupported kind leaves the slot unchanged, which the caller sees from the returned kind.
    if (CompressionSupported(AKind)) ActiveKindSlot().store(AKind, std::memory_order_relaxed);
    return ActiveCompression();
}

const char* CompressionName(TCompressionKind AKind) {
    switch (AKind) {
        case TCompressionKind::ckSSSE3:
            return "SSSE3";
        case TCompressionKind::ckAVX2:
            return "AVX2";
        case TCompressionKind::ckAVX512:
            return "AVX-512";
        default:
            return "scalar";
    }
}

}  // namespace quorl::argon2
