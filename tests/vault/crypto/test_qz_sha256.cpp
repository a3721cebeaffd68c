/*
 * Checks SHA-256 against known digests and OpenSSL, with the parameterised tests run once for each
 * compression path. The fixture picks the path through a switch that lies outside the hash object,
 * so whoever sets it has to put it back to false. Messages are hashed whole and in pieces of
 * changing size, which exercises the data held over between calls. Two plain tests at the end look
 * at the object's properties and compare the two paths directly on raw blocks.
 */
#include <gtest/gtest.h>

#include <random>

#include "hash_test_util.h"
#include "vault/crypto/qz_sha256.h"

namespace quorl {
namespace {

using testutil::Bytes;
using testutil::FromHex;
using testutil::OpenSslSha256;
using testutil::ToHex;

// Every test runs on the portable compression and, where the processor has them, on the SHA
// extensions.
class Sha256Test : public ::testing::TestWithParam<bool> {
protected:
    // True forces the portable code, false leaves the choice to the processor. Without SHA
    // extensions the second run would only repeat the first, so it is skipped before the switch is
    // touched.
    void SetUp() override {
        if (!GetParam() && !Sha256HasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
        Sha256ForcePortableForTesting(GetParam());
    }
    // GoogleTest calls this after a skipped SetUp too; the plain tests below count on the switch
    // being false.
    void TearDown() override { Sha256ForcePortableForTesting(false); }
    std::string Hex(const std::vector<uint8_t>& data) {
        return ToHex(testutil::Digest(*CreateSHA256Hash(), data));
    }
};

// The lambda names the runs, so a failure reads as Portable or ShaExtensions instead of an index.
INSTANTIATE_TEST_SUITE_P(Paths, Sha256Test, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Portable" : "ShaExtensions"; });

// The messages have 0, 3, 56 and 112 bytes. At 56 bytes only 8 are left in the block, too few for
// the 0x80 byte and the 8-byte length, so that message already takes two blocks.
TEST_P(Sha256Test, NistExamples) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(Bytes(c.message)), c.digest) << '"' << c.message << '"';
}

TEST_P(Sha256Test, MillionA) {
    const std::vector<uint8_t> a(1000000, 'a');
    EXPECT_EQ(Hex(a), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // The same message fed in uneven pieces.
    auto h = CreateSHA256Hash();
    h->Initialize();
    // The steps go 1, 8, 57, 400, 801, 608 and so on. The + 1 keeps a step from becoming 0, which
    // would loop forever, and pos moves by the step just fed before the next one is worked out.
    for (std::size_t pos = 0, step = 1; pos < a.size(); pos += step, step = step * 7 % 1000 + 1) {
        h->TransformBytes(a, static_cast<int32_t>(pos), static_cast<int32_t>(std::min(step, a.size() - pos)));
    }
    EXPECT_EQ(ToHex(h->TransformFinal()->GetBytes()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around the padding boundaries: 55 fits its own block, 56..63 need a second block, 64
// is compressed while fed, and the same again one block later.
TEST_P(Sha256Test, PaddingBoundaries) {
    for (std::size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 183, 184, 191, 192}) {
        std::vector<uint8_t> data(n);
        // 31 is odd, so the values repeat only after 256 bytes: at these lengths all bytes differ,
        // and a lost or swapped one changes the digest.
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
        EXPECT_EQ(Hex(data), ToHex(OpenSslSha256(data))) << "length " << n;
    }
}

TEST_P(Sha256Test, RandomisedAgainstOpenSsl) {
    std::mt19937_64 rng(20240611);
    auto h = CreateSHA256Hash();
    for (int round = 0; round < 400; ++round) {
        // Lengths 0 to 299 are all covered once, then 100 random ones below 20000.
        const std::size_t n = round < 300 ? static_cast<std::size_t>(round) : rng() % 20000;
        const auto data = testutil::RandomData(rng, n);
        // Fed in random pieces on one reused object.
        h->Initialize();
        std::size_t pos = 0;
        while (pos < n) {
            // A piece may be 0 bytes long; the call must then change nothing, and the loop draws
            // again.
            const std::size_t piece = std::min<std::size_t>(n - pos, rng() % 200);
            h->TransformBytes(data, static_cast<int32_t>(pos), static_cast<int32_t>(piece));
            pos += piece;
        }
        ASSERT_EQ(ToHex(h->TransformFinal()->GetBytes()), ToHex(OpenSslSha256(data))) << "length " << n;
    }
}

TEST(Sha256, Properties) {
    auto h = CreateSHA256Hash();
    EXPECT_EQ(h->HashSize(), 32);
    EXPECT_EQ(h->BlockSize(), 64);
    EXPECT_EQ(h->Name(), "TSHA2_256");
    EXPECT_NE(std::dynamic_pointer_cast<ICryptoNotBuildIn>(h), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ITransformBlock>(h), nullptr);
    // A plain hash does not answer to IHMAC, which sets it apart from a keyed one.
    EXPECT_EQ(std::dynamic_pointer_cast<IHMAC>(h), nullptr);
}

// Both paths agree on every single block shape, compressing many blocks in one call too.
TEST(Sha256, PathsAgreeOnBulkCompression) {
    // Without the extensions both calls below would run the same code and prove nothing.
    if (!Sha256HasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
    std::mt19937_64 rng(7);
    const auto data = testutil::RandomData(rng, 64 * 37);
    // The start state need not be the one SHA-256 prescribes; both paths only have to turn the
    // same state into the same result.
    std::array<uint32_t, 8> a{1, 2, 3, 4, 5, 6, 7, 8}, b = a;
    Sha256CompressBlocks(a.data(), data.data(), 37);
    Sha256ForcePortableForTesting(true);
    Sha256CompressBlocks(b.data(), data.data(), 37);
    Sha256ForcePortableForTesting(false);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace quorl
