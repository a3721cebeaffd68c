// quorl-test: labels=slow
#include <gtest/gtest.h>

#include <string>

#include "vault/independent_vault.h"
#include "vault/qz_crypto.h"
#include "vault/qz_fileformat.h"

namespace quorl {
namespace {

// The settings every save uses (3 passes, 512 MiB, 1 lane): our file opens with the independent
// reader, and the independent writer's file opens with ours.
TEST(VaultCryptoSlow, DefaultParametersAgreeWithTheIndependentCode) {
    const std::string pass = "Tr0ub4dor&3 \xE2\x82\xAC";
    const std::string text = "{\"entries\":[{\"id\":\"0a1b2c3d\",\"password\":\"geheim\"}]}";
    const std::vector<uint8_t> doc(text.begin(), text.end());
    const std::vector<uint8_t> passBytes(pass.begin(), pass.end());

    std::vector<uint8_t> ours = EncryptVaultData(passBytes, doc, 3, 524288, 1);
    const TVaultHeader h = ParseVaultHeader(ours);
    EXPECT_EQ(h.Iterations, 3u);
    EXPECT_EQ(h.MemoryKB, 524288u);
    EXPECT_EQ(h.Parallelism, 1u);
    auto opened = test::IndependentOpen(pass, ours);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, doc);

    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 12> nonce{};
    salt.fill(0x5A);
    nonce.fill(0xC3);
    EXPECT_EQ(DecryptVaultFile(pass, test::IndependentSeal(pass, doc, salt, nonce, 3, 524288, 1)), doc);
}

}  // namespace
}  // namespace quorl
