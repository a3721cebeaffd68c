// quorl-test: labels=slow
// The vault's own settings at full size: 512 MiB, 3 passes, 1 lane, 64-byte tag.
#include <gtest/gtest.h>

#include <sodium.h>

#include <vector>

#include "vault/crypto/qz_argon2.h"

namespace quorl {
namespace {

TEST(Argon2FullSize, VaultSettingsMatchLibsodium) {
    ASSERT_GE(sodium_init(), 0);
    const std::vector<uint8_t> password = {'p', 'a', 's', 's', 'p', 'h', 'r', 'a', 's', 'e', ' ', 0xC3, 0xA9};
    const std::vector<uint8_t> salt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<uint8_t> expected(64);
    // libsodium takes its memory limit in bytes and the builder in KiB, so 512 << 20 = 536870912
    // bytes here must equal the builder's 524288 KiB; otherwise the tags differ.
    ASSERT_EQ(
        crypto_pwhash(expected.data(), expected.size(), reinterpret_cast<const char*>(password.data()),
                      password.size(), salt.data(), 3, std::size_t{512} << 20, crypto_pwhash_ALG_ARGON2ID13),
        0);

    auto builder = TArgon2idParametersBuilder::Builder();
    builder->WithVersion(0x13).WithSalt(salt).WithIterations(3).WithMemoryAsKB(524288).WithParallelism(1);
    auto parameters = builder->Build();
    // The derivation below starts after the builder is cleared, so the built parameters must keep
    // their own salt and settings.
    builder->Clear();
    auto kdf = std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(password, parameters);
    EXPECT_EQ(kdf->BlockCount(), 524288u);
    // Argon2 cuts a lane into four slices: 524288 blocks / 1 lane / 4 = 131072.
    EXPECT_EQ(kdf->SegmentLength(), 131072);
    EXPECT_TRUE(kdf->HoldsMemory());
    EXPECT_EQ(kdf->GetBytes(64), expected);
    // GetBytes gives the block memory back once the tag is made.
    EXPECT_FALSE(kdf->HoldsMemory());
    kdf->Clear();
    parameters->Clear();
}

}  // namespace
}  // namespace quorl
