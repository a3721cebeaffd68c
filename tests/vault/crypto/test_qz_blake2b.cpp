/*
 * Checks BLAKE2b digests against RFC 7693 values and against OpenSSL, then the object's own
 * behaviour: splitting, reuse, cloning, tree settings, clearing and error texts. Most digest
 * checks go through one helper that builds a new configuration and hash per call, so no state
 * passes between them, and compare its bytes with those of an OpenSSL helper. Tests of streaming
 * drive a hash by hand instead: Initialize, then TransformBytes in pieces, then TransformFinal,
 * which leaves the instance ready for the next message under the same configuration.
 */
#include <gtest/gtest.h>

#include "common/test_util.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vault/crypto/qz_blake2b.h"

namespace quorl {
namespace {

using test::Hex;

using Bytes = std::vector<uint8_t>;

// A linear congruential generator modulo 2^32, so a failing length can be repeated exactly. The
// same seed gives the same start whatever the length: Pattern(3, s) is a prefix of Pattern(16, s).
// Zero length gives an empty vector.
Bytes Pattern(std::size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        c = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

// An empty key, salt or personalisation stands for none. The setters accept empty input, so every
// case can go through the same calls.
Bytes Digest(const Bytes& data, int32_t size, const Bytes& key = {}, const Bytes& salt = {},
             const Bytes& personal = {}) {
    auto config = std::make_shared<TBlake2BConfig>(size);
    config->SetKey(key);
    config->SetSalt(salt);
    config->SetPersonalisation(personal);
    TBlake2B hash(config);
    return hash.ComputeBytes(data)->GetBytes();
}

// OpenSSL's BLAKE2BMAC: keyed (key 1..64 bytes), any digest length, salt and personalisation.
Bytes OpenSslMac(const Bytes& data, std::size_t size, const Bytes& key, const Bytes& salt,
                 const Bytes& personal) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "BLAKE2BMAC", nullptr);
    EXPECT_NE(mac, nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    std::vector<OSSL_PARAM> params;
    // The parameter stores the address of size, and the ones below store the addresses of the salt
    // and personalisation bytes. All of them must stay alive and unchanged until EVP_MAC_init has
    // read them.
    params.push_back(OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size));
    // Left out when empty, so OpenSSL keeps its own default of no salt.
    if (!salt.empty())
        params.push_back(OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_SALT,
                                                           const_cast<uint8_t*>(salt.data()), salt.size()));
    if (!personal.empty())
        params.push_back(OSSL_PARAM_construct_octet_string(
            OSSL_MAC_PARAM_CUSTOM, const_cast<uint8_t*>(personal.data()), personal.size()));
    // OpenSSL finds the end of the array by this entry, not by a count, so it must come last.
    params.push_back(OSSL_PARAM_construct_end());
    Bytes out(size);
    std::size_t outLength = 0;
    // Key and parameters go in together, because the digest length and the key length are both
    // mixed into the first state. OpenSSL needs a key of at least one byte here, so unkeyed
    // digests are compared through OpenSslDigest512 instead.
    EXPECT_EQ(EVP_MAC_init(ctx, key.data(), key.size(), params.data()), 1);
    EXPECT_EQ(EVP_MAC_update(ctx, data.data(), data.size()), 1);
    EXPECT_EQ(EVP_MAC_final(ctx, out.data(), &outLength, out.size()), 1);
    EXPECT_EQ(outLength, size);
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return out;
}

// The plain digest has no key, salt or personalisation and its length is fixed at 64 bytes, so it
// can only be compared with Digest(data, 64).
Bytes OpenSslDigest512(const Bytes& data) {
    Bytes out(64);
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_blake2b512(), nullptr), 1);
    return out;
}

TEST(Blake2B, Rfc7693AppendixA) {
    EXPECT_EQ(Hex(Digest({'a', 'b', 'c'}, 64)),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

// RFC 7693 Appendix E: a BLAKE2b-256 over the unkeyed and keyed digests of many lengths.
TEST(Blake2B, Rfc7693AppendixESelfTest) {
    // A Fibonacci-like sequence in 32-bit arithmetic that wraps, giving the top byte of each term.
    // The expected value below depends on exactly these bytes, so neither the start values nor the
    // shift may change.
    auto sequence = [](std::size_t length, uint32_t seed) {
        Bytes out(length);
        uint32_t a = 0xDEAD4BADu * seed, b = 1;
        for (auto& c : out) {
            const uint32_t t = a + b;
            a = b;
            b = t;
            c = static_cast<uint8_t>(t >> 24);
        }
        return out;
    };
    // Stays open over the whole loop and takes in 4 sizes x 6 lengths x 2 = 48 digests, (20 + 32 +
    // 48 + 64) x 12 = 1968 bytes. The order counts: for each input the unkeyed digest goes in
    // before the keyed one.
    TBlake2B grand(std::make_shared<TBlake2BConfig>(32));
    grand.Initialize();
    for (std::size_t outLength : {20, 32, 48, 64}) {
        for (std::size_t inLength : {0, 3, 128, 129, 255, 1024}) {
            const Bytes in = sequence(inLength, static_cast<uint32_t>(inLength));
            grand.TransformBytes(Digest(in, static_cast<int32_t>(outLength)));
            // The key is as long as the digest, so it changes with the outer loop only.
            const Bytes key = sequence(outLength, static_cast<uint32_t>(outLength));
            grand.TransformBytes(Digest(in, static_cast<int32_t>(outLength), key));
        }
    }
    EXPECT_EQ(Hex(grand.TransformFinal()->GetBytes()),
              "c23a7800d98123bd10f506c61e29da5603d763b8bbad2e737f5e765a7bccd475");
}

// BLAKE2b marks the last block, so a full 128-byte buffer may be compressed only once more input
// or the end is known. Lengths 127, 128 and 129 show a block that is short, exactly full and
// followed by one byte; 0 still compresses one block of zeros.
TEST(Blake2B, UnkeyedMatchesOpenSslAcrossBlockBoundaries) {
    for (std::size_t n : {0, 1, 3, 63, 64, 127, 128, 129, 255, 256, 257, 1000, 1024, 4097}) {
        const Bytes data = Pattern(n, static_cast<uint32_t>(n));
        EXPECT_EQ(Digest(data, 64), OpenSslDigest512(data)) << "length " << n;
    }
}

// A key is padded to a block of its own ahead of the message. With length 0 that key block is also
// the last one, and with length 128 the message block after it is.
TEST(Blake2B, KeyedSaltedPersonalisedMatchOpenSslMac) {
    const Bytes salt = Pattern(16, 7), personal = Pattern(16, 8);
    struct Case {
        // Message, digest and key lengths in bytes. keyLength must be 1 to 64 for OpenSslMac.
        std::size_t length, size, keyLength;
        bool salted, personalised;
    };
    const Case cases[] = {
        {0, 64, 64, false, false},  {3, 32, 1, false, false},  {128, 64, 32, true, false},
        {129, 20, 64, false, true}, {255, 48, 16, true, true}, {1024, 1, 8, true, true},
        {127, 64, 64, true, true},  {256, 33, 5, false, true}, {5000, 64, 64, true, false},
    };
    for (const Case& c : cases) {
        const Bytes data = Pattern(c.length, 3), key = Pattern(c.keyLength, 4);
        const Bytes s = c.salted ? salt : Bytes{}, p = c.personalised ? personal : Bytes{};
        EXPECT_EQ(Digest(data, static_cast<int32_t>(c.size), key, s, p), OpenSslMac(data, c.size, key, s, p))
            << "length " << c.length << " size " << c.size << " key " << c.keyLength;
    }
}

// The pieces of a split are repeated until the 777 bytes are used up: {300} feeds 300, 300 and
// 177. A split needs at least one piece above zero, or the loop would not end.
TEST(Blake2B, AnySplitGivesTheSameDigest) {
    const Bytes data = Pattern(777, 11);
    const Bytes whole = Digest(data, 64);
    const std::vector<std::vector<int>> splits = {{1},          {127, 1, 128}, {128},         {129},
                                                  {64, 64, 64}, {300},         {0, 5, 0, 200}};
    for (const auto& split : splits) {
        TBlake2B hash;
        hash.Initialize();
        int32_t at = 0;
        for (std::size_t k = 0; at < static_cast<int32_t>(data.size()); ++k) {
            // Cuts the last piece to what is left. In {0, 5, 0, 200} three rounds feed 615 bytes,
            // then 5, and the final 200 becomes 157.
            const int32_t n =
                std::min<int32_t>(split[k % split.size()], static_cast<int32_t>(data.size()) - at);
            hash.TransformBytes(data, at, n);
            at += n;
        }
        EXPECT_EQ(hash.TransformFinal()->GetBytes(), whole);
    }
}

TEST(Blake2B, InstanceHashesMessagesInTurnAndClonesContinueIndependently) {
    const Bytes a = Pattern(200, 1), b = Pattern(130, 2);
    auto config = std::make_shared<TBlake2BConfig>(48);
    config->SetKey(Pattern(20, 9));
    TBlake2B hash(config);
    hash.Initialize();
    hash.TransformBytes(a);
    EXPECT_EQ(hash.TransformFinal()->GetBytes(), Digest(a, 48, Pattern(20, 9)));
    // No Initialize here: TransformFinal above has already started a new message, and the key must
    // be in force again for it.
    hash.TransformBytes(b, 0, 100);
    // Taken with 100 bytes fed. The 30 that follow carry the message past 128 bytes, so each
    // object has to buffer and compress on its own; shared state would spoil at least one digest.
    IHashPtr copy = hash.Clone();
    hash.TransformBytes(b, 100, 30);
    copy->TransformBytes(b, 100, 30);
    EXPECT_EQ(hash.TransformFinal()->GetBytes(), Digest(b, 48, Pattern(20, 9)));
    EXPECT_EQ(copy->TransformFinal()->GetBytes(), Digest(b, 48, Pattern(20, 9)));
    // ComputeBytes after a partly fed message sees only its own argument.
    hash.TransformBytes(a);
    EXPECT_EQ(hash.ComputeBytes(b)->GetBytes(), Digest(b, 48, Pattern(20, 9)));
}

TEST(Blake2B, NamesSizesAndDefaults) {
    EXPECT_EQ(TBlake2B(std::make_shared<TBlake2BConfig>(32)).Name(), "TBlake2B_256");
    TBlake2B plain;
    EXPECT_EQ(plain.Name(), "TBlake2B_512");
    EXPECT_EQ(plain.HashSize(), 64);
    EXPECT_EQ(plain.BlockSize(), 128);
    // A null configuration is accepted and gives the 64-byte default.
    EXPECT_EQ(TBlake2B(nullptr).HashSize(), 64);
    EXPECT_EQ(Digest({}, 1).size(), 1u);
    EXPECT_EQ(TBlake2BConfig(uint8_t{20}).HashSize(), 20);

    // A tree configuration made on its own does not start out sequential; compare the values after
    // Initialize below.
    TBlake2BTreeConfig tree;
    EXPECT_EQ(tree.FanOut(), 0);
    EXPECT_EQ(tree.MaxDepth(), 0);
    EXPECT_EQ(tree.LeafSize(), 64u);
    EXPECT_EQ(tree.InnerHashSize(), 64);
    // Without a tree configuration Initialize installs the sequential one, kept for later.
    plain.Initialize();
    // ASSERT, not EXPECT, because the next lines dereference the pointer.
    ASSERT_NE(plain.TreeConfig(), nullptr);
    EXPECT_EQ(plain.TreeConfig()->FanOut(), 1);
    EXPECT_EQ(plain.TreeConfig()->MaxDepth(), 1);
    EXPECT_EQ(plain.TreeConfig()->LeafSize(), 0u);
    EXPECT_EQ(plain.TreeConfig()->InnerHashSize(), 0);
}

// The hash holds the same tree object as the test and reads it anew for each message. Setting the
// flag after construction therefore changes the next digest, while the untouched sequential tree
// gives the same bytes as no tree at all.
TEST(Blake2B, LastNodeFlagChangesTheDigest) {
    auto tree = TBlake2BTreeConfig::SequentialTreeConfig();
    TBlake2B sequential(std::make_shared<TBlake2BConfig>(64), tree, true);
    const Bytes before = sequential.ComputeBytes(Pattern(50, 1))->GetBytes();
    EXPECT_EQ(before, Digest(Pattern(50, 1), 64));
    tree->SetIsLastNode(true);
    EXPECT_NE(sequential.ComputeBytes(Pattern(50, 1))->GetBytes(), before);
}

// Clear overwrites the key but keeps its length: ten zero bytes remain, not an empty key, and a
// clone takes them over.
TEST(Blake2B, KeyIsZeroedByClear) {
    TBlake2BConfig config(64);
    config.SetKey(Bytes(10, 0xAB));
    config.Clear();
    EXPECT_EQ(config.Key(), Bytes(10, 0));
    const auto clone = config.Clone();
    EXPECT_EQ(clone->Key(), Bytes(10, 0));
}

TEST(Blake2B, ErrorTexts) {
    using Range = EArgumentOutOfRangeSorvelException;
    using Invalid = EArgumentInvalidSorvelException;
    TBlake2BConfig config(64);
    TBlake2BTreeConfig tree;
    // Each case holds a function, so nothing is thrown while the table is built. The [&] cases
    // share config and tree, and the checks after the loop rely on every failed setter having left
    // them alone.
    const struct {
        std::function<std::string()> run;
        std::string message;
    } cases[] = {
        {[] { return test::ErrorOf<Range>([] { TBlake2BConfig c(0); }); },
         "BLAKE2B HashSize must be restricted to one of the following [1 .. 64], \"0\""},
        {[] { return test::ErrorOf<Range>([] { TBlake2BConfig c(65); }); },
         "BLAKE2B HashSize must be restricted to one of the following [1 .. 64], \"65\""},
        {[] { return test::ErrorOf<Range>([] { TBlake2BConfig c(uint8_t{200}); }); },
         "BLAKE2B HashSize must be restricted to one of the following [1 .. 64], \"200\""},
        {[&] { return test::ErrorOf<Range>([&] { config.SetHashSize(-1); }); },
         "BLAKE2B HashSize must be restricted to one of the following [1 .. 64], \"-1\""},
        {[&] { return test::ErrorOf<Range>([&] { config.SetKey(Bytes(65)); }); },
         "\"Key\" Length Must Not Be Greater Than 64, \"65\""},
        {[&] { return test::ErrorOf<Range>([&] { config.SetSalt(Bytes(15)); }); },
         "\"Salt\" Length Must Be Equal To 16, \"15\""},
        {[&] { return test::ErrorOf<Range>([&] { config.SetPersonalisation(Bytes(17)); }); },
         "\"Personalisation\" Length Must Be Equal To 16, \"17\""},
        {[&] { return test::ErrorOf<Invalid>([&] { tree.SetMaxDepth(0); }); },
         "MaxDepth Value Should be Between [1 .. 255] for Blake2B"},
        {[&] { return test::ErrorOf<Invalid>([&] { tree.SetInnerHashSize(65); }); },
         "InnerHashSize Value Should be Between [0 .. 64] for Blake2B"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.message);
    // A setter that raises keeps the old value; the limits themselves are accepted.
    EXPECT_EQ(config.HashSize(), 64);
    config.SetKey(Bytes(64, 1));
    EXPECT_THROW(config.SetKey(Bytes(65)), Range);
    EXPECT_EQ(config.Key(), Bytes(64, 1));
    // Empty is accepted although 15 bytes are not: a salt is either absent or exactly 16 bytes.
    config.SetSalt({});
    config.SetHashSize(1);
    tree.SetMaxDepth(255);
    tree.SetInnerHashSize(64);
    EXPECT_EQ(tree.MaxDepth(), 255);
}

TEST(Blake2B, TransformBytesChecksItsRange) {
    TBlake2B hash;
    hash.Initialize();
    const Bytes data(10);
    // An empty range right at the end is valid, 10 + 0 = 10, while 5 + 6 = 11 passes the end of
    // the data.
    hash.TransformBytes(data, 10, 0);
    EXPECT_THROW(hash.TransformBytes(data, 5, 6), EAssertionFailed);
    EXPECT_THROW(hash.TransformBytes(data, -1, 1), EAssertionFailed);
}

}  // namespace
}  // namespace quorl
