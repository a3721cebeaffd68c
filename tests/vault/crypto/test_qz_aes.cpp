/*
 * Checks the AES engine and its counter mode against published vectors, OpenSSL and one another.
 * The helpers turn a key and some bytes into ciphertext, once through OpenSSL and once through the
 * engine, so most tests compare two byte strings. The code path in use is a setting outside the
 * engine objects: the parameterised fixture selects it before a test and goes back to the best
 * path afterwards, and a plain test that changes it has to do the same itself. The closing tests
 * pin names and exact error texts.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <random>

#include "hash_test_util.h"
#include "vault/crypto/qz_aes.h"

namespace quorl {
namespace {

using testutil::FromHex;
using testutil::ToHex;

// Encrypts in one go with OpenSSL. Padding is off, so for an ECB cipher the data must be a
// multiple of 16 bytes; counter mode takes any length. An empty iv is passed as null, for ECB,
// which has none.
std::vector<uint8_t> OpenSslCipher(const EVP_CIPHER* cipher, const std::vector<uint8_t>& key,
                                   const std::vector<uint8_t>& iv, const std::vector<uint8_t>& data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // OpenSSL's update may write up to a block more than it was given, hence 16 spare bytes; the
    // resize at the end cuts the result to what was written.
    std::vector<uint8_t> out(data.size() + 16);
    int len = 0, total = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data());
    // With padding left on, ECB would add a whole block to data that already ends on a block
    // boundary, and the result would be longer than the engine's.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size()));
    total = len;
    EVP_EncryptFinal_ex(ctx, out.data() + total, &len);
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(total));
    return out;
}

// The nonce fills the counter block from the left and zeros fill the rest: 12 bytes leave a 4-byte
// block number starting at 0, 16 bytes set the whole block. A nonce longer than 16 bytes would be
// copied past the end of iv.
std::vector<uint8_t> OpenSslAes256Ctr(const std::vector<uint8_t>& key, const std::vector<uint8_t>& nonce,
                                      const std::vector<uint8_t>& data) {
    std::vector<uint8_t> iv(16, 0);
    std::copy(nonce.begin(), nonce.end(), iv.begin());
    return OpenSslCipher(EVP_aes_256_ctr(), key, iv, data);
}

// The key length selects the AES variant: 16, 24 or 32 bytes.
std::shared_ptr<TAesEngine> Engine(bool forEncryption, const std::vector<uint8_t>& key) {
    auto engine = std::make_shared<TAesEngine>();
    engine->Init(forEncryption, std::make_shared<TKeyParameter>(key));
    return engine;
}

// Runs the engine over each 16-byte block on its own, which amounts to ECB and is why the result
// can be compared with OpenSSL's ECB ciphers. The input length must be a multiple of 16, as the
// engine refuses a shorter last block.
std::vector<uint8_t> Blocks(TAesEngine& engine, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size());
    for (int32_t off = 0; off < static_cast<int32_t>(in.size()); off += 16)
        engine.ProcessBlock(in, off, out, off);
    return out;
}

// The result becomes part of a test name, where GoogleTest accepts only letters and digits, so a
// new path needs a name of that form.
const char* PathName(TAesPath path) {
    switch (path) {
        case TAesPath::Portable:
            return "Portable";
        case TAesPath::AesNi:
            return "AesInstructions";
        case TAesPath::Vaes:
            return "AesInstructions256";
    }
    return "?";
}

// Every test runs on each path the processor has: portable code, the AES instructions and their
// 256-bit form.
class AesTest : public ::testing::TestWithParam<TAesPath> {
protected:
    void SetUp() override {
        // The comparison relies on the enumerators being ordered from the least to the most
        // demanding path. A skip leaves SetUp before the path is switched, and the test body does
        // not run.
        if (GetParam() > AesBestPath()) GTEST_SKIP() << PathName(GetParam()) << " not on this processor";
        AesUsePathForTesting(GetParam());
    }
    // The selected path outlives the fixture, so without this a later test would run on whatever
    // path came last.
    void TearDown() override { AesUsePathForTesting(AesBestPath()); }
};

// Yields names such as Paths/AesTest.LengthsAndRoundTrip/Portable, so a failure shows which path
// it came from.
INSTANTIATE_TEST_SUITE_P(Paths, AesTest,
                         ::testing::Values(TAesPath::Portable, TAesPath::AesNi, TAesPath::Vaes),
                         [](const auto& info) { return PathName(info.param); });

// One plaintext block under a 128, 192 and 256-bit key, checked in both directions, because
// decryption uses a key schedule and rounds of its own.
TEST_P(AesTest, Fips197Examples) {
    const auto plain = FromHex("00112233445566778899aabbccddeeff");
    struct Case {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        // The temporary engine lives until the end of the full expression, so the reference handed
        // to Blocks stays valid throughout the call.
        EXPECT_EQ(ToHex(Blocks(*Engine(true, FromHex(c.key)), plain)), c.cipher) << c.key;
        EXPECT_EQ(Blocks(*Engine(false, FromHex(c.key)), FromHex(c.cipher)), plain) << c.key;
    }
}

// A 32-byte key and four blocks of plaintext, shared by the ECB and counter mode tests.
const char kSp80038aKey[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char kSp80038aPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445"
    "df4f9b17ad2b417be66c3710";

TEST_P(AesTest, Sp80038aEcbAes256) {
    const auto cipher = Blocks(*Engine(true, FromHex(kSp80038aKey)), FromHex(kSp80038aPlain));
    EXPECT_EQ(
        ToHex(cipher),
        "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d"
        "23304b7a39f9f3ff067d8d8f9e24ecc7");
    // The ciphertext was compared with the published one just above, so this shows that decryption
    // inverts the right bytes and not merely our own output.
    EXPECT_EQ(ToHex(Blocks(*Engine(false, FromHex(kSp80038aKey)), cipher)), kSp80038aPlain);
}

TEST_P(AesTest, Sp80038aCtrAes256) {
    const char expected[] =
        "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988d"
        "dfc9c58db67aada613c2dd08457941a6";
    // The counter ends in feff, so the very first step carries: the second block is encrypted
    // under a counter ending in ff00.
    const auto key = FromHex(kSp80038aKey), counter = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const auto plain = FromHex(kSp80038aPlain);
    // Through the entry point (a 16-byte nonce is the whole initial counter block) ...
    EXPECT_EQ(ToHex(AesCtrTransform(key, counter, plain)), expected);
    // Counter mode xors the same keystream in both directions, so decrypting has to give back the
    // plaintext from the published ciphertext.
    EXPECT_EQ(ToHex(AesCtrDecrypt(key, counter, FromHex(expected))), kSp80038aPlain);
    // ... and block by block through the mode object.
    TSicBlockCipher sic(std::make_shared<TAesEngine>());
    sic.Init(true, std::make_shared<TParametersWithIV>(std::make_shared<TKeyParameter>(key), counter));
    std::vector<uint8_t> out(plain.size());
    for (int32_t off = 0; off < 64; off += 16) EXPECT_EQ(sic.ProcessBlock(plain, off, out, off), 16);
    EXPECT_EQ(ToHex(out), expected);
    // Reset must bring the counter back to the initial block. Otherwise the next call would use
    // the fifth keystream block instead of the first.
    sic.Reset();
    std::vector<uint8_t> again(16);
    sic.ProcessBlock(plain, 0, again, 0);
    // 32 hex digits are the first 16 bytes of the expected ciphertext.
    EXPECT_EQ(ToHex(again), std::string(expected).substr(0, 32));
}

// The lengths lie on and around one block (15, 16, 17) and eight blocks (127, 128, 129), where
// bulk code hands over to single blocks and to a partial tail. Empty input must give empty output.
TEST_P(AesTest, LengthsAndRoundTrip) {
    const std::vector<uint8_t> key(32, 0x42), nonce(12, 0x07);
    EXPECT_TRUE(AesCtrTransform(key, nonce, {}).empty());
    for (std::size_t n : {1, 15, 16, 17, 33, 127, 128, 129, 1000}) {
        std::vector<uint8_t> data(n);
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i);
        const auto c = AesCtrTransform(key, nonce, data);
        ASSERT_EQ(c.size(), n);
        EXPECT_EQ(c, OpenSslAes256Ctr(key, nonce, data)) << "length " << n;
        EXPECT_EQ(AesCtrDecrypt(key, nonce, c), data);
    }
}

// The first keystream block is AES of nonce || 00000000, the second of nonce || 00000001.
TEST_P(AesTest, KeystreamIsNonceThenBlockNumber) {
    const std::vector<uint8_t> key = FromHex(kSp80038aKey), nonce = FromHex("000102030405060708090a0b");
    // Encrypting zeros gives the bare keystream, since x xor 0 is x.
    const auto ks = AesCtrTransform(key, nonce, std::vector<uint8_t>(32, 0));
    auto engine = Engine(true, key);
    EXPECT_EQ(
        ToHex(Blocks(*engine, FromHex("000102030405060708090a0b00000000000102030405060708090a0b00000001"))),
        ToHex(ks));
}

// Counters that carry across the nonce bytes: out of the block number into the nonce, across the
// two 64-bit halves, and through the whole block back to zero.
TEST_P(AesTest, CounterCarriesAcrossNonceBytes) {
    std::mt19937_64 rng(197);
    const auto key = testutil::RandomData(rng, 32);
    // 149 bytes, nine whole blocks and five bytes over. The four starting values below wrap after
    // one to four blocks, so each carry falls inside the data and several blocks follow it.
    const auto data = testutil::RandomData(rng, 16 * 9 + 5);
    for (const char* start : {"a1a2a3a4a5a6a7a8a9aaabacfffffffe", "0102030405060708fffffffffffffffd",
                              "00ffffffffffffffffffffffffffffff", "fffffffffffffffffffffffffffffffc"}) {
        const auto counter = FromHex(start);
        // OpenSSL counts the whole 16-byte block as one big-endian number, which is the behaviour
        // expected here for 16-byte nonces.
        EXPECT_EQ(ToHex(AesCtrTransform(key, counter, data)), ToHex(OpenSslAes256Ctr(key, counter, data)))
            << start;
    }
    // Block by block: after ...FFFFFFFF the 12th byte grows by one and the last four are zero.
    TSicBlockCipher sic(std::make_shared<TAesEngine>());
    const auto iv = FromHex("000102030405060708090a0bffffffff");
    sic.Init(true, std::make_shared<TParametersWithIV>(std::make_shared<TKeyParameter>(key), iv));
    std::vector<uint8_t> zeros(32, 0), ks(32);
    sic.ProcessBlock(zeros, 0, ks, 0);
    sic.ProcessBlock(zeros, 16, ks, 16);
    EXPECT_EQ(ToHex(ks),
              ToHex(Blocks(*Engine(true, key),
                           FromHex("000102030405060708090a0bffffffff000102030405060708090a0c00000000"))));
}

// The seed is fixed, so a failing round comes back on the next run with the same key, nonce and
// data.
TEST_P(AesTest, RandomisedAgainstOpenSsl) {
    std::mt19937_64 rng(38);
    for (int round = 0; round < 300; ++round) {
        const auto key = testutil::RandomData(rng, 32);
        auto nonce = testutil::RandomData(rng, 12);
        if (round % 3 == 0) {  // start a few blocks before the block number wraps into the nonce
            // The last four bytes become FF FF FF and a value from F8 to FF, so the wrap comes
            // after one to eight blocks. With FD, for example, the fourth block is the first to
            // use the increased nonce.
            nonce.resize(16, 0xFF);
            nonce[15] = static_cast<uint8_t>(0xFF - rng() % 8);
        }
        // The first 200 rounds take each length from 0 to 199 once; the others draw one below
        // 20000.
        const std::size_t n = round < 200 ? static_cast<std::size_t>(round) : rng() % 20000;
        const auto data = testutil::RandomData(rng, n);
        ASSERT_EQ(ToHex(AesCtrTransform(key, nonce, data)), ToHex(OpenSslAes256Ctr(key, nonce, data)))
            << "length " << n << " nonce " << ToHex(nonce);
    }
    // The engine alone, both directions, all key lengths.
    for (int round = 0; round < 60; ++round) {
        // Cycles through 16, 24 and 32 bytes; the OpenSSL cipher below has to match this length.
        const std::size_t keyLength = 16 + 8 * static_cast<std::size_t>(round % 3);
        const auto key = testutil::RandomData(rng, keyLength);
        // One to nine whole blocks, as Blocks needs.
        const auto data = testutil::RandomData(rng, 16 * (1 + rng() % 9));
        const EVP_CIPHER* ecb = keyLength == 16   ? EVP_aes_128_ecb()
                                : keyLength == 24 ? EVP_aes_192_ecb()
                                                  : EVP_aes_256_ecb();
        const auto c = Blocks(*Engine(true, key), data);
        ASSERT_EQ(c, OpenSslCipher(ecb, key, {}, data)) << "key length " << keyLength;
        ASSERT_EQ(Blocks(*Engine(false, key), c), data);
    }
}

// The bulk path and the one-block-at-a-time path give the same bytes.
TEST_P(AesTest, BulkEqualsBlockByBlock) {
    std::mt19937_64 rng(11);
    const auto key = testutil::RandomData(rng, 32);
    const auto data = testutil::RandomData(rng, 16 * 40);
    // The last four bytes are 03fffffa, so the seventh block carries into 04000000. Both ways of
    // working must step over that carry alike.
    const auto iv = FromHex("0f0e0d0c0b0a09080706050403fffffa");
    auto params = std::make_shared<TParametersWithIV>(std::make_shared<TKeyParameter>(key), iv);
    TSicBlockCipher a(std::make_shared<TAesEngine>()), b(std::make_shared<TAesEngine>());
    a.Init(true, params);
    b.Init(true, params);
    std::vector<uint8_t> bulk(data.size()), single(data.size());
    // The bulk work is split after 13 of the 40 blocks, so the second call gives the right bytes
    // only if the mode kept its counter from the first.
    a.ProcessBytes(data.data(), bulk.data(), 16 * 13);
    a.ProcessBytes(data.data() + 16 * 13, bulk.data() + 16 * 13, data.size() - 16 * 13);
    for (int32_t off = 0; off < static_cast<int32_t>(data.size()); off += 16)
        b.ProcessBlock(data, off, single, off);
    EXPECT_EQ(bulk, single);
}

// The portable result is the reference for the other two paths. The length runs from 0 to 2999, so
// empty input and partial last blocks can occur.
TEST(Aes, PathsAgree) {
    std::mt19937_64 rng(3);
    for (int round = 0; round < 50; ++round) {
        const auto key = testutil::RandomData(rng, 32), nonce = testutil::RandomData(rng, 12);
        const auto data = testutil::RandomData(rng, rng() % 3000);
        AesUsePathForTesting(TAesPath::Portable);
        const auto portable = AesCtrTransform(key, nonce, data);
        for (TAesPath path : {TAesPath::AesNi, TAesPath::Vaes}) {
            AesUsePathForTesting(path);
            ASSERT_EQ(AesCtrTransform(key, nonce, data), portable)
                << PathName(path) << " length " << data.size();
        }
        // A plain TEST has no TearDown to restore the path, so a round that passes ends by
        // selecting the best one again.
        AesUsePathForTesting(AesBestPath());
    }
}

TEST(Aes, Names) {
    auto engine = std::make_shared<TAesEngine>();
    TSicBlockCipher sic(engine);
    EXPECT_EQ(engine->GetAlgorithmName(), "AES");
    EXPECT_EQ(sic.GetAlgorithmName(), "AES/SIC");
    EXPECT_EQ(sic.GetBlockSize(), 16);
    EXPECT_TRUE(sic.IsPartialBlockOkay());
    EXPECT_FALSE(engine->IsPartialBlockOkay());
    // Compares pointers: the mode must hand back the very engine it was given, not a copy.
    EXPECT_EQ(sic.GetUnderlyingCipher(), engine);
}

// Each action must raise ECipherException with exactly the listed text, so a reworded message
// fails here. The lambdas capture locals by reference, which is fine because they run before the
// test returns.
TEST(Aes, MisuseTexts) {
    const std::vector<uint8_t> key(32, 1), block(16, 0);
    auto keyParameter = std::make_shared<TKeyParameter>(key);
    // The mode takes IVs of 8 to 16 bytes; the table uses 7 and 17 to hit both limits from just
    // outside.
    auto withIV = [&](std::size_t n) {
        return std::make_shared<TParametersWithIV>(keyParameter, std::vector<uint8_t>(n, 2));
    };
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {"empty key", [] { TKeyParameter k({}); }, "Key Cannot be Nil"},
        {"empty IV", [&] { TParametersWithIV p(keyParameter, {}); }, "IV Cannot be Nil"},
        {"no IV", [&] { TSicBlockCipher(std::make_shared<TAesEngine>()).Init(true, keyParameter); },
         "CTR/SIC Mode Requires ParametersWithIV"},
        {"IV too long", [&] { TSicBlockCipher(std::make_shared<TAesEngine>()).Init(true, withIV(17)); },
         "CTR/SIC mode requires IV no greater than: 16 bytes"},
        {"IV too short", [&] { TSicBlockCipher(std::make_shared<TAesEngine>()).Init(true, withIV(7)); },
         "CTR/SIC mode requires IV of at least: 8 bytes"},
        {"AES without key", [&] { TAesEngine().Init(true, withIV(16)); },
         "Invalid Parameter Passed to AES Init - \"TParametersWithIV\""},
        {"key length",
         [] { TAesEngine().Init(true, std::make_shared<TKeyParameter>(std::vector<uint8_t>(31, 1))); },
         "Key Length not 128/192/256 bits."},
        {"not initialised",
         [&] {
             std::vector<uint8_t> out(16);
             // A fresh engine that has had no Init must refuse to work rather than produce output
             // without a key.
             TAesEngine().ProcessBlock(block, 0, out, 0);
         },
         "AES Engine not Initialised"},
        {"engine input",
         [&] {
             std::vector<uint8_t> out(16);
             // Offset 1 in a 16-byte buffer leaves 15 bytes, one short of a block.
             Engine(true, key)->ProcessBlock(block, 1, out, 0);
         },
         "Input Buffer too Short"},
        {"engine output",
         [&] {
             std::vector<uint8_t> out(15);
             Engine(true, key)->ProcessBlock(block, 0, out, 0);
         },
         "Output Buffer too Short"},
        {"mode input",
         [&] {
             TSicBlockCipher sic(std::make_shared<TAesEngine>());
             sic.Init(true, withIV(16));
             // 20 bytes read from offset 5 leave 15, so the mode must check the offset and not
             // just the size.
             std::vector<uint8_t> in(20), out(16);
             sic.ProcessBlock(in, 5, out, 0);
         },
         "Input Buffer too Short"},
        {"mode output",
         [&] {
             TSicBlockCipher sic(std::make_shared<TAesEngine>());
             sic.Init(true, withIV(12));
             // 31 bytes written from offset 16 leave room for 15.
             std::vector<uint8_t> out(31);
             sic.ProcessBlock(block, 0, out, 16);
         },
         "Output Buffer too Short"},
        {"nonce too long", [&] { AesCtrTransform(key, std::vector<uint8_t>(17, 0), block); },
         "CTR/SIC mode requires IV no greater than: 16 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(test::ErrorOf<ECipherException>(c.action), c.text) << c.what;
}

}  // namespace
}  // namespace quorl
