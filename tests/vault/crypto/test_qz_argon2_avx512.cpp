// The AVX-512 compression's body run on emulated 512-bit vectors (SIMDe, plain code on any x86-64),
// so its word layout is checked against the plain compression on processors without AVX-512 too.
// Where the processor has AVX-512, test_qz_argon2 runs the real instructions as well.
#include <gtest/gtest.h>

// The emulated 512-bit vectors pass by value only between functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "vault/crypto/qz_argon2_blamka.h"

namespace quorl::argon2 {
namespace {

namespace emulated {
#define QZ_V simde__m512i
#define QZ_OP(op) simde_mm512_##op
#define QZ_FN static inline
#include "vault/crypto/qz_argon2_blamka_avx512.inc"
#undef QZ_V
#undef QZ_OP
#undef QZ_FN

void FillBlock(const TBlock& APrev, const TBlock& ARef, TBlock& ANext, bool AWithXor,
               TCompressScratch& AScratch) {
    if (AWithXor)
        FillAVX512<true>(APrev, ARef, ANext, AScratch);
    else
        FillAVX512<false>(APrev, ARef, ANext, AScratch);
}
}  // namespace emulated

TEST(Argon2Avx512, EmulatedCompressionMatchesThePlainOne) {
    std::mt19937_64 rng(7);
    TBlock prev, ref, next;
    TCompressScratch scratch;
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < kQwordsInBlock; ++k) {
            prev.Fv[k] = rng();
            ref.Fv[k] = rng();
            next.Fv[k] = rng();
        }
        if (round == 0) {  // one word set in each block: a misplaced word shows at once
            std::memset(&prev, 0, sizeof(prev));
            std::memset(&ref, 0, sizeof(ref));
            ref.Fv[37] = 0x0123456789abcdefULL;
        }
        const bool withXor = round % 2 == 1;
        TBlock expected = next, out = next;
        FillBlockScalar(prev, ref, expected, withXor, scratch);
        emulated::FillBlock(prev, ref, out, withXor, scratch);
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0) << "round " << round;

        // The output may be one of the inputs (address blocks are made in place).
        TBlock aliased = ref;
        emulated::FillBlock(prev, aliased, aliased, false, scratch);
        TBlock plainAliased = ref;
        FillBlockScalar(prev, ref, plainAliased, false, scratch);
        EXPECT_EQ(std::memcmp(&aliased, &plainAliased, sizeof(aliased)), 0) << "round " << round;
        aliased = prev;
        emulated::FillBlock(aliased, ref, aliased, withXor, scratch);
        plainAliased = prev;
        FillBlockScalar(prev, ref, plainAliased, withXor, scratch);
        EXPECT_EQ(std::memcmp(&aliased, &plainAliased, sizeof(aliased)), 0) << "round " << round;
    }
}

}  // namespace
}  // namespace quorl::argon2
