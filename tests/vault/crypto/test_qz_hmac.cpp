/*
 * Checks the vault's HMAC-SHA-256 against fixed vectors and against OpenSSL over many key and
 * message lengths. The value tests go through Tag, which builds a fresh object for each tag, while
 * the later ones drive a single object by hand to pin down its state: when a new key takes effect,
 * what wrapping twice returns, what clearing leaves behind and which ranges are refused. A message
 * fed in parts goes through Initialize, TransformBytes and TransformFinal, and TransformFinal
 * leaves the object ready for the next message.
 */
#include <gtest/gtest.h>

#include <random>

#include "hash_test_util.h"
#include "vault/crypto/qz_hmac.h"
#include "vault/crypto/qz_sha256.h"

namespace quorl {
namespace {

using testutil::Bytes;
using testutil::FromHex;
using testutil::OpenSslHmacSha256;
using testutil::ToHex;

// Each call makes its own object, so no key or buffered data carries over from one case to the
// next.
std::vector<uint8_t> Tag(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    // The vault's sequence: an HMAC with an empty key, the key set afterwards, one ComputeBytes.
    auto hmac = CreateHMACHash(CreateSHA256Hash(), {});
    hmac->SetKey(key);
    return hmac->ComputeBytes(data)->GetBytes();
}

TEST(HmacSha256, Rfc4231) {
    struct Case {
        const char* name;
        std::vector<uint8_t> key, data;
        const char* tag;  // truncated in case 5
    } cases[] = {
        {"1", std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", std::vector<uint8_t>(20, 0x0c), Bytes("Test With Truncation"),
         "a3b6167473100ee06e0c796c2955552b"},
        {"6", std::vector<uint8_t>(131, 0xaa),
         Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", std::vector<uint8_t>(131, 0xaa),
         Bytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
               "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        // Only as many hex digits are compared as the expected tag has: 64 for a full 32-byte tag,
        // 32 in case 5, which lists just the first 16 bytes.
        const std::string tag = ToHex(Tag(c.key, c.data));
        EXPECT_EQ(tag.substr(0, std::string(c.tag).size()), c.tag) << "case " << c.name;
    }
}

TEST(HmacSha256, KeyLengths) {
    const auto data = Bytes("message");
    // An empty key is a block of zeros.
    EXPECT_EQ(Tag({}, data), Tag(std::vector<uint8_t>(64, 0), data));
    // A 64-byte key is used as it is; 65 bytes and more are hashed first.
    std::vector<uint8_t> key(200);
    // The bytes run from 1 to 200 and none is zero, so a key cut short cannot be mistaken for its
    // zero padding.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
    for (std::size_t n : {0, 1, 32, 63, 64, 65, 100, 200}) {
        const std::vector<uint8_t> k(key.begin(), key.begin() + static_cast<long>(n));
        EXPECT_EQ(ToHex(Tag(k, data)), ToHex(OpenSslHmacSha256(k, data))) << "key length " << n;
    }
    // OpenSSL's digest of the 65-byte key is 32 bytes, short enough to be used directly, so both
    // sides end up with the same padded key block.
    const std::vector<uint8_t> k65(key.begin(), key.begin() + 65);
    EXPECT_EQ(Tag(k65, data), Tag(testutil::OpenSslSha256(k65), data));
}

TEST(HmacSha256, RandomisedAgainstOpenSsl) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937_64 rng(4231);
    for (int round = 0; round < 300; ++round) {
        // Key lengths run from 0 to 149, on both sides of the 64-byte block.
        const auto key = testutil::RandomData(rng, rng() % 150);
        // The first 150 rounds walk through the data lengths 0 to 149 one by one; the others draw
        // up to 4999 bytes.
        const auto data =
            testutil::RandomData(rng, round < 150 ? static_cast<std::size_t>(round) : rng() % 5000);
        ASSERT_EQ(ToHex(Tag(key, data)), ToHex(OpenSslHmacSha256(key, data)))
            << "key " << key.size() << " data " << data.size();
    }
}

TEST(HmacSha256, KeyChangeAppliesFromNextMessage) {
    const auto oldKey = Bytes("old key"), newKey = Bytes("new key"), data = Bytes("some data");
    auto hmac = CreateHMACHash(CreateSHA256Hash(), oldKey);
    hmac->Initialize();
    hmac->TransformBytes(data);
    hmac->SetKey(newKey);
    // Key() shows the new key at once, although the message in progress still finishes under the
    // old one.
    EXPECT_EQ(hmac->Key(), newKey);
    EXPECT_EQ(hmac->TransformFinal()->GetBytes(), OpenSslHmacSha256(oldKey, data));
    // No Initialize here: the TransformFinal above has already started the next message, and that
    // is where the new key comes in.
    hmac->TransformBytes(data);
    EXPECT_EQ(hmac->TransformFinal()->GetBytes(), OpenSslHmacSha256(newKey, data));
}

TEST(HmacSha256, IdentityAndName) {
    auto sha = CreateSHA256Hash();
    auto hmac = CreateHMACHash(sha, Bytes("k"));
    EXPECT_EQ(hmac->Name(), "THMAC(TSHA2_256)");
    // Both sizes are those of the inner SHA-256.
    EXPECT_EQ(hmac->HashSize(), 32);
    EXPECT_EQ(hmac->BlockSize(), 64);
    // An HMAC given to CreateHMAC comes back unchanged; the new key is ignored.
    auto again = CreateHMACHash(hmac, Bytes("other"));
    EXPECT_EQ(again.get(), hmac.get());
    EXPECT_EQ(again->Key(), Bytes("k"));
}

TEST(HmacSha256, ClearWipesKeyAndPads) {
    const auto key = Bytes("secret key");
    auto hmac = CreateHMACHash(CreateSHA256Hash(), key);
    const auto tag = hmac->ComputeBytes(Bytes("x"))->GetBytes();
    hmac->Clear();
    // Clear overwrites the key but keeps its length: ten zero bytes here, not an empty key.
    EXPECT_EQ(hmac->Key(), std::vector<uint8_t>(key.size(), 0));
    // With the key zeroed the next tag is the one of an all-zero key of the same length.
    EXPECT_EQ(hmac->ComputeBytes(Bytes("x"))->GetBytes(),
              OpenSslHmacSha256(std::vector<uint8_t>(key.size(), 0), Bytes("x")));
    // Pads left over from the old key would give the first tag again.
    EXPECT_NE(hmac->ComputeBytes(Bytes("x"))->GetBytes(), tag);
}

TEST(HmacSha256, RangeChecks) {
    auto hmac = CreateHMACHash(CreateSHA256Hash(), Bytes("k"));
    hmac->Initialize();
    std::vector<uint8_t> data(10);
    // 5 + 6 = 11 ends one byte past the data.
    EXPECT_THROW(hmac->TransformBytes(data, 5, 6), EAssertionFailed);
    // A negative offset is refused even though -1 + 2 = 1 lies inside the data.
    EXPECT_THROW(hmac->TransformBytes(data, -1, 2), EAssertionFailed);
    // An empty range right at the end is valid, so this must not throw.
    hmac->TransformBytes(data, 10, 0);
}

}  // namespace
}  // namespace quorl
