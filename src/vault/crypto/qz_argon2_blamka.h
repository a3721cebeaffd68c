// Inside of Argon2: the 1024-byte block and the compression function G (RFC 9106 sections 3.5 and
// 3.6, the permutation P with BlaMka's multiplication), in a plain version and in versions on
// 128-bit (SSSE3) and 256-bit (AVX2) vectors. The fastest one the processor supports is chosen
// once, at run time; all give the same bytes.
#pragma once

#include <cstdint>

namespace quorl::argon2 {

constexpr int kQwordsInBlock = 128;
constexpr int kBlockSize = 1024;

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

// ANext = G(APrev, ARef), or ANext ^= G(APrev, ARef) when AWithXor. ANext may not alias the others.
using TFillBlockFunction = void (*)(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
                                    TCompressScratch& AScratch);

enum class TCompressionKind { ckScalar, ckSSSE3, ckAVX2 };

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
#endif

}  // namespace quorl::argon2
