// Inside of Argon2: the 1024-byte block, where a reference block lies (RFC 9106 section 3.4.2),
// and the compression function G (sections 3.5 and 3.6, the permutation P with BlaMka's
// multiplication), in a plain version and in versions on 128-bit (SSSE3), 256-bit (AVX2) and
// 512-bit (AVX-512F with VL) vectors. The fastest one the processor supports is chosen once, at run time; all
// give the same bytes.
#pragma once

#include <cstdint>

namespace quorl::argon2 {

constexpr int kQwordsInBlock = 128;
constexpr int kBlockSize = 1024;
constexpr uint32_t kSyncPoints = 4;  // slices per pass

// 128 words; in memory the words are little-endian, so the bytes are the block's bytes.
struct alignas(64) TBlock {
    uint64_t Fv[kQwordsInBlock];
};

// Working space of one G: R = X xor Y (xor the old block when storing by xor) and Z = P(R).
// Secret-derived; its owner wipes it after the segment.
struct alignas(64) TCompressScratch {
    TBlock FR;
    TBlock FZ;
};

// The reference area of one segment: which block a pseudo-random value J points at, for the block
// at index AIndex of the segment (pass, lane and slice fixed).
struct TReferenceArea {
    const TBlock* FBlocks;  // block j of lane l is FBlocks[l * FLaneLength + j]
    uint32_t FLanes;
    uint32_t FLaneLength;     // q
    uint32_t FSegmentLength;  // s
    uint32_t FPass;
    uint32_t FLane;
    uint32_t FSlice;

    const TBlock* Locate(uint64_t J, uint32_t AIndex) const {
        const bool firstSlice = FPass == 0 && FSlice == 0;
        const uint32_t refLane = firstSlice ? FLane : static_cast<uint32_t>((J >> 32) % FLanes);
        const bool sameLane = refLane == FLane;
        uint32_t area;  // blocks the reference may be drawn from
        if (FPass == 0)
            area = sameLane ? FSlice * FSegmentLength + AIndex - 1
                            : FSlice * FSegmentLength - (AIndex == 0 ? 1 : 0);
        else
            area = sameLane ? FLaneLength - FSegmentLength + AIndex - 1
                            : FLaneLength - FSegmentLength - (AIndex == 0 ? 1 : 0);
        const uint64_t j1 = J & 0xFFFFFFFFULL;
        const uint64_t x = (j1 * j1) >> 32;
        const uint64_t y = (static_cast<uint64_t>(area) * x) >> 32;
        // Later passes start after this slice; start + area - 1 - y < 2q, so one subtraction is the modulo.
        const uint64_t start =
            FPass == 0 || FSlice + 1 == kSyncPoints ? 0 : static_cast<uint64_t>(FSlice + 1) * FSegmentLength;
        uint64_t column = start + area - 1 - y;
        if (column >= FLaneLength) column -= FLaneLength;
        return FBlocks + static_cast<uint64_t>(refLane) * FLaneLength + column;
    }
};

// Starts loading a block into the cache.
inline void PrefetchBlock(const TBlock* ABlock) {
    const char* p = reinterpret_cast<const char*>(ABlock);
    for (int offset = 0; offset < kBlockSize; offset += 64) __builtin_prefetch(p + offset, 0, 3);
}

// Starts loading a block that will be written.
inline void PrefetchBlockForWrite(const TBlock* ABlock) {
    const char* p = reinterpret_cast<const char*>(ABlock);
    for (int offset = 0; offset < kBlockSize; offset += 64) __builtin_prefetch(p + offset, 1, 3);
}

// ANext = G(APrev, ARef), or ANext ^= G(APrev, ARef) when AWithXor; ANext may be one of the inputs.
using TFillBlockFunction = void (*)(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
                                    TCompressScratch& AScratch);

enum class TCompressionKind { ckScalar, ckSSSE3, ckAVX2, ckAVX512 };

// Whether this processor can run the kind.
bool CompressionSupported(TCompressionKind AKind);
// The function of a kind (a kind the processor cannot run gives the plain version).
TFillBlockFunction FillBlockFunction(TCompressionKind AKind);
// The kind Argon2 uses: the best supported one, unless a test chose another.
TCompressionKind ActiveCompression();
TFillBlockFunction ActiveFillBlock();
// Test hook: run Argon2 with the given kind (when supported); returns the kind now active.
TCompressionKind SetCompressionForTesting(TCompressionKind AKind);
const char* CompressionName(TCompressionKind AKind);

// The versions, defined in their own files.
void FillBlockScalar(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
                     TCompressScratch& AScratch);
#if defined(__x86_64__) || defined(__i386__)
void FillBlockSSSE3(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
                    TCompressScratch& AScratch);
void FillBlockAVX2(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
                   TCompressScratch& AScratch);
void FillBlockAVX512(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
                     TCompressScratch& AScratch);
#endif

}  // namespace quorl::argon2
