/*
 * Checks vault encryption from its primitives up to whole files, judged against OpenSSL, libargon2
 * and an independent reader and writer, not just by a round trip through the same code. Encryption
 * draws a salt and a nonce, derives a 64-byte key with Argon2id and writes a 42-byte header, the
 * ciphertext and a 32-byte tag. Decryption refuses in a fixed order, which many tests rely on:
 * size, version, Argon2 parameters, tag. Overrides for the random source and the physical memory
 * outlive a call, so the tests that set them also reset them.
 */
#include <gtest/gtest.h>

#include "common/test_util.h"

#include <openssl/hmac.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "common/test_env.h"
#include "platform/exceptions.h"
#include "vault/crypto/qz_hash.h"
#include "vault/crypto/qz_random.h"
#include "vault/independent_vault.h"
#include "vault/qz_crypto.h"
#include "vault/qz_fileformat.h"

namespace quorl {
namespace {

using test::ErrorOf;
using test::FromHex;

using Bytes = std::vector<uint8_t>;

// Takes the bytes as they stand, so UTF-8 text goes in without conversion.
Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A predictable pattern in steps of 7, wrapping at 256: Seq(3, 5) is 5, 12, 19.
Bytes Seq(std::size_t n, uint8_t start = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + 7 * i);
    return b;
}

// Small Argon2 parameters keep every derivation here well under a millisecond.
constexpr uint32_t kT = 2, kM = 16, kP = 1;
const std::string kPass = "correct horse \xC3\xA9\xC3\xA9n";  // UTF-8 with non-ASCII letters
// A wrong passphrase and changed data share one message, as both show up only as a tag that does
// not match.
const char kTagFailure[] = "Decryption failed: wrong passphrase or corrupted data";
// Bad parameters have their own message and exception type, because they are found before the
// passphrase plays any part.
const char kDamaged[] =
    "het bestand is beschadigd of geen geldige vault: de Argon2-parameters in de kop zijn ongeldig";

// Hands out a scripted byte stream, so salt and nonce are known.
class TFixedBytes : public IRandomNumberGenerator {
public:
    std::deque<uint8_t> Bytes_;
    void GetBytes(std::vector<uint8_t>& data) override {
        // Asking for more than the script holds throws before any byte is taken, so an extra draw
        // of random data fails the test instead of passing unseen.
        if (Bytes_.size() < data.size()) throw std::logic_error("script exhausted");
        for (auto& b : data) {
            b = Bytes_.front();
            Bytes_.pop_front();
        }
    }
    void GetNonZeroBytes(std::vector<uint8_t>& data) override { GetBytes(data); }
};

// ---- primitives as the vault uses them ----

TEST(VaultCrypto, HMACSHA256MatchesRfc4231AndOpenSSL) {
    // RFC 4231 test cases 1 and 6 (a key longer than the block).
    EXPECT_EQ(HMACSHA256(Bytes(20, 0x0b), B("Hi There")),
              FromHex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"));
    // The 131-byte key is longer than the 64-byte block and is therefore hashed first.
    EXPECT_EQ(HMACSHA256(Bytes(131, 0xaa), B("Test Using Larger Than Block-Size Key - Hash Key First")),
              FromHex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"));
    for (std::size_t keyLen : {0u, 1u, 32u, 63u, 64u, 65u, 200u}) {
        for (std::size_t dataLen : {0u, 1u, 55u, 56u, 64u, 1000u}) {
            Bytes key = Seq(keyLen, 3), data = Seq(dataLen, 11), expected(32);
            unsigned len = 0;
            // An empty vector may return a null data pointer, so OpenSSL gets the address of a
            // real byte with length 0 instead.
            const uint8_t none = 0;
            HMAC(EVP_sha256(), keyLen ? key.data() : &none, static_cast<int>(keyLen),
                 dataLen ? data.data() : &none, dataLen, expected.data(), &len);
            EXPECT_EQ(HMACSHA256(key, data), expected) << "key " << keyLen << " data " << dataLen;
        }
    }
}

TEST(VaultCrypto, ConstantTimeEquals) {
    struct Case {
        Bytes a, b;
        bool equal;
    };
    // {} against {0} must differ by length alone, although the extra byte is zero. The last case
    // differs only in the top bit of the last byte.
    const Case cases[] = {
        {{}, {}, true},
        {{1}, {1}, true},
        {Seq(32), Seq(32), true},
        {{}, {0}, false},
        {Seq(32), Seq(31), false},
        {{1, 2, 3}, {0, 2, 3}, false},
        {{1, 2, 3}, {1, 2, 4}, false},
        {{0, 0, 0}, {0, 0, 0x80}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConstantTimeEquals(c.a, c.b), c.equal);
        // The swapped call puts the shorter input on the other side as well.
        EXPECT_EQ(ConstantTimeEquals(c.b, c.a), c.equal);
    }
}

TEST(VaultCrypto, DeriveVaultKeyIsArgon2idAsLibargon2Computes) {
    struct Case {
        std::string pass;
        uint32_t t, m, p;
    };
    // Argon2 rounds memory down to a multiple of 4 * lanes: 9 KiB with one lane fills 8, and 100
    // KiB with three lanes fills 96. The figure asked for still enters the hash, so it has to be
    // passed on unrounded.
    const Case cases[] = {
        {kPass, 1, 8, 1}, {kPass, 2, 64, 2}, {"", 3, 32, 4}, {"x", 1, 9, 1}, {kPass, 4, 100, 3}};
    // Sixteen bytes, because IndependentArgon2id reads exactly that many from the pointer.
    const Bytes salt = Seq(16, 0x42);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.t) + "/" + std::to_string(c.m) + "/" + std::to_string(c.p));
        EXPECT_EQ(DeriveVaultKey(B(c.pass), salt, c.t, c.m, c.p),
                  test::IndependentArgon2id(c.pass, salt.data(), c.t, c.m, c.p));
    }
}

// ---- encryption and decryption ----

TEST(VaultCrypto, EmptyDocumentGivesA74ByteFileThatOpens) {
    Bytes file = EncryptVaultData(B(kPass), {}, kT, kM, kP);
    // 2 version + 16 salt + 12 parameters + 12 nonce = 42 bytes of header, and 32 more for the
    // tag.
    ASSERT_EQ(file.size(), 74u);
    TVaultHeader h = ParseVaultHeader(file);
    EXPECT_EQ(file[0], 2);
    EXPECT_EQ(file[1], 0);
    EXPECT_EQ(h.Iterations, kT);
    EXPECT_EQ(h.MemoryKB, kM);
    EXPECT_EQ(h.Parallelism, kP);
    // An empty result is a valid document here; a failure would throw.
    EXPECT_TRUE(DecryptVaultData(B(kPass), file).empty());
    EXPECT_TRUE(DecryptVaultFile(kPass, file).empty());
}

TEST(VaultCrypto, TwoEncryptionsDifferAndBothOpen) {
    const Bytes doc = B("{\"entries\":[]}");
    Bytes a = EncryptVaultData(B(kPass), doc, kT, kM, kP);
    Bytes b = EncryptVaultData(B(kPass), doc, kT, kM, kP);
    EXPECT_EQ(a.size(), doc.size() + 74);
    EXPECT_NE(ParseVaultHeader(a).Salt, ParseVaultHeader(b).Salt);
    EXPECT_NE(ParseVaultHeader(a).Nonce, ParseVaultHeader(b).Nonce);
    // Compares what follows the 42-byte header, as the headers differ by salt and nonce anyway.
    EXPECT_NE(Bytes(a.begin() + 42, a.end()), Bytes(b.begin() + 42, b.end()));
    EXPECT_EQ(DecryptVaultFile(kPass, a), doc);
    EXPECT_EQ(DecryptVaultFile(kPass, b), doc);
    // A trailing space counts: the passphrase is not trimmed.
    EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultFile(kPass + " ", a); }), kTagFailure);
    // An empty passphrase is not a special case but simply a wrong one.
    EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultFile("", a); }), kTagFailure);
}

// The salt comes first from the random source, then the nonce; with both fixed, our file is byte
// for byte the one the independent writer makes.
TEST(VaultCrypto, SameFileAsTheIndependentWriter) {
    auto fixed = std::make_shared<TFixedBytes>();
    std::array<uint8_t, 16> salt;
    std::array<uint8_t, 12> nonce;
    // The inner assignment stores each byte in the array for the independent writer while the same
    // byte goes into the script: 16 + 12 = 28 in all.
    for (int i = 0; i < 16; ++i) fixed->Bytes_.push_back(salt[i] = static_cast<uint8_t>(0xA0 + i));
    for (int i = 0; i < 12; ++i) fixed->Bytes_.push_back(nonce[i] = static_cast<uint8_t>(0x30 + i));
    const Bytes doc = Seq(1000, 5);
    SetRandomNumberGeneratorForTesting(fixed);
    Bytes ours;
    try {
        ours = EncryptVaultData(B(kPass), doc, 3, 40, 2);
    } catch (...) {
        // The source is put back on the failing path too, or later tests would draw from this
        // script.
        SetRandomNumberGeneratorForTesting(nullptr);
        throw;
    }
    SetRandomNumberGeneratorForTesting(nullptr);
    EXPECT_EQ(ours, test::IndependentSeal(kPass, doc, salt, nonce, 3, 40, 2));
}

TEST(VaultCrypto, IndependentFilesOpenWithOursAndOursWithTheIndependentReader) {
    // The lengths 15, 16 and 17 lie around one AES block. 4099 bytes are 256 blocks and 3 bytes
    // more, so the counter goes from 255 to 256 and must carry into its next byte.
    const Bytes docs[] = {{},
                          B("{"),
                          Seq(15),
                          Seq(16),
                          Seq(17),
                          Seq(4099, 1),
                          B("{\"entries\":[{\"name\":\"B\xC3\xBC\x63her\",\"password\":\"\xE2\x82\xAC\"}]}")};
    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 12> nonce{};
    int n = 0;
    for (const Bytes& doc : docs) {
        salt[0] = static_cast<uint8_t>(++n);
        nonce[11] = static_cast<uint8_t>(n * 3);
        SCOPED_TRACE("document of " + std::to_string(doc.size()) + " bytes");
        // The parameters vary with the document: the first gets 2 passes, 25 KiB and 2 lanes.
        // Memory stays between 25 and 31 KiB, above the 16 that two lanes need.
        Bytes theirs = test::IndependentSeal(kPass, doc, salt, nonce, 1 + n % 3, 24 + n, 1 + n % 2);
        EXPECT_EQ(DecryptVaultFile(kPass, theirs), doc);
        Bytes ours = EncryptVaultData(B(kPass), doc, 1 + n % 3, 24 + n, 1 + n % 2);
        auto opened = test::IndependentOpen(kPass, ours);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, doc);
        // Shows that the independent reader really checks the tag, so its successes above mean
        // something.
        EXPECT_FALSE(test::IndependentOpen("wrong", ours).has_value());
    }
}

TEST(VaultCrypto, AFileWithOtherArgon2ParametersOpensWithItsOwn) {
    const Bytes doc = B("{\"entries\":[]}");
    // None of these sets equals kT, kM, kP, and the decryption call takes no parameters, so they
    // can only come from the header.
    for (auto [t, m, p] : {std::array<uint32_t, 3>{1, 8, 1}, {5, 16, 1}, {1, 64, 4}, {2, 33, 3}}) {
        Bytes file = EncryptVaultData(B(kPass), doc, t, m, p);
        TVaultHeader h = ParseVaultHeader(file);
        EXPECT_EQ(h.Iterations, t);
        EXPECT_EQ(h.MemoryKB, m);
        EXPECT_EQ(h.Parallelism, p);
        EXPECT_EQ(DecryptVaultFile(kPass, file), doc);
    }
}

TEST(VaultCrypto, TooSmallFilesAreRefused) {
    // 42 bytes are a bare header and 73 are one short of the smallest file. Seq(n) does not begin
    // with version 2 either, so the message also shows that size is checked before version.
    for (std::size_t n : {0u, 41u, 42u, 73u}) {
        EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultData(B(kPass), Seq(n)); }),
                  "File data too small")
            << n << " bytes";
    }
    // Through the file reader: 41 bytes stop there, 73 bytes pass it and stop at the decryption.
    const std::string dir = test::MakeTempFolder("small");
    // 41 bytes cannot even hold the 42-byte header, which is all that the file reader asks for.
    test::WriteFile(dir + "/41", std::string(41, 'x'));
    test::WriteFile(dir + "/73", std::string(73, 'x'));
    EXPECT_EQ(ErrorOf<EReadError>([&] { ReadVaultFile(dir + "/41"); }), "Invalid vault file: too small");
    EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultFile(kPass, ReadVaultFile(dir + "/73")); }),
              "File data too small");
}

// The version is checked before any key derivation: these files also carry lanes of 0, which are
// refused as damage once the version is right.
TEST(VaultCrypto, OtherVersionsAreRefusedBeforeKeyDerivation) {
    Bytes file = EncryptVaultData(B(kPass), B("{}"), kT, kM, kP);
    // Offset 26 is the low byte of the lanes; the other three are already 0 because kP is 1.
    file[26] = 0;  // lanes 0
    // 258 is 0x0102 and is stored as 2, 1: its first byte alone would pass for version 2, so both
    // bytes must be read.
    for (uint16_t version : {0, 1, 3, 258, 65535}) {
        file[0] = static_cast<uint8_t>(version);
        file[1] = static_cast<uint8_t>(version >> 8);
        EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultData(B(kPass), file); }),
                  "Unsupported file version: " + std::to_string(version) +
                      ". This vault was created with an older version and cannot be opened.");
    }
    file[0] = 2;
    file[1] = 0;
    // With the version right again, the zero lanes planted above come to light.
    EXPECT_EQ(ErrorOf<EVaultParametersError>([&] { DecryptVaultData(B(kPass), file); }), kDamaged);
}

// Parameters beyond the maxima or under Argon2's minimum are refused as damage before any
// derivation (which could need up to 4 TiB or 2^32 passes), never as a wrong passphrase; the
// maxima and minima themselves are accepted.
TEST(VaultCrypto, Argon2ParametersAreBoundedBeforeKeyDerivation) {
    const Bytes doc = B("{}");
    struct Case {
        uint32_t t, m, p;
    };
    // Each case breaks a bound. 65 lanes need only 520 KiB and have 1024, so it is the maximum for
    // lanes that refuses them; 31 KiB is one short of the 8 * 4 that four lanes need. 8 *
    // 0x80000000 wraps to 0 in 32 bits, so a minimum worked out that way would not catch it.
    for (Case c :
         {Case{17, kM, kP}, Case{0xFFFFFFFF, kM, kP}, Case{kT, MaxVaultMemoryKB + 1, kP},
          Case{kT, 0xFFFFFFFF, kP}, Case{kT, 1024, 65}, Case{kT, kM, 0x80000000}, Case{1000, 1u << 31, 1000},
          Case{0, kM, kP}, Case{kT, kM, 0}, Case{kT, 7, 1}, Case{kT, 8 * 4 - 1, 4}, Case{kT, 0, 0}}) {
        Bytes file = EncryptVaultData(B(kPass), doc, kT, kM, kP);
        TVaultHeader h = ParseVaultHeader(file);
        h.Iterations = c.t;
        h.MemoryKB = c.m;
        h.Parallelism = c.p;
        // Puts the changed header in front of the old ciphertext and tag, which start at offset
        // 42.
        Bytes changed = BuildVaultFile(h, std::span(file).subspan(42));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf<EVaultParametersError>([&] { DecryptVaultData(B(kPass), changed); }), kDamaged)
            << c.t << "/" << c.m << "/" << c.p;
        // A derivation with 0xFFFFFFFF passes could not end within a second, so a quick refusal
        // means that none was started.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // Each limit is paired with small values elsewhere, which keeps the derivation fast; the next
    // line gives 64 lanes exactly their minimum of 8 KiB each.
    EXPECT_EQ(DecryptVaultFile(kPass, EncryptVaultData(B(kPass), doc, MaxVaultIterations, 8, 1)), doc);
    EXPECT_EQ(DecryptVaultFile(kPass, EncryptVaultData(B(kPass), doc, 1, 8 * MaxVaultParallelism, 64)), doc);
    EXPECT_EQ(DecryptVaultFile(kPass, EncryptVaultData(B(kPass), doc, 1, 8, 1)), doc);
}

// A file may not ask for more than half the machine's memory, whatever the fixed bound allows.
TEST(VaultCrypto, Argon2MemoryIsBoundedByHalfThePhysicalMemory) {
    const Bytes doc = B("{}");
    // The size is in bytes: 64 MiB, half of which is 32 * 1024 KiB.
    SetPhysicalMemoryForTesting(64u << 20);
    EXPECT_EQ(VaultMemoryLimitKB(), 32u * 1024);
    // Encrypting goes through with 8 KiB more than the limit; it is opening that refuses.
    const Bytes tooMuch = EncryptVaultData(B(kPass), doc, 1, 32 * 1024 + 8, 1);
    EXPECT_EQ(ErrorOf<EVaultParametersError>([&] { DecryptVaultData(B(kPass), tooMuch); }), kDamaged);
    EXPECT_EQ(DecryptVaultFile(kPass, EncryptVaultData(B(kPass), doc, 1, 32 * 1024, 1)), doc);
    // Zero brings back the machine's real memory size, and the file refused above then opens.
    SetPhysicalMemoryForTesting(0);
    EXPECT_EQ(DecryptVaultFile(kPass, tooMuch), doc);
    EXPECT_LE(VaultMemoryLimitKB(), MaxVaultMemoryKB);
}

// One changed byte anywhere that the tag or the key depends on refuses the file.
TEST(VaultCrypto, OneByteChangesAreRefused) {
    const Bytes doc = B("{\"entries\":[{\"password\":\"geheim\"}]}");
    const Bytes file = EncryptVaultData(B(kPass), doc, kT, kM, kP);  // t = 2, m = 16, p = 1
    // The tag fills the last 32 bytes, so the ciphertext ends 33 bytes before the end of the file.
    const std::size_t last = file.size() - 1, ctLast = file.size() - 33;
    struct Case {
        const char* what;
        std::size_t offset;
        uint8_t xorWith;
        std::string error;
    };
    // A changed parameter that stays within bounds gives another key and so a tag failure; one out
    // of bounds counts as damage. For the lanes, 1 ^ 3 = 2 needs 16 KiB and just fits, while 1 ^ 2
    // = 3 needs 24. At offset 21 the change makes 0x01000002 passes.
    const Case cases[] = {
        {"salt, first byte", 2, 0x01, kTagFailure},
        {"salt, last byte", 17, 0x80, kTagFailure},
        {"iterations 2 -> 3", 18, 0x01, kTagFailure},
        {"iterations 2 -> 0", 18, 0x02, kDamaged},
        {"iterations, high byte", 21, 0x01, kDamaged},
        {"memory 16 -> 17", 22, 0x01, kTagFailure},
        {"memory 16 -> 0", 22, 0x10, kDamaged},
        {"memory, third byte", 24, 0x80, kDamaged},
        {"memory, high byte", 25, 0x40, kDamaged},
        {"lanes 1 -> 2", 26, 0x03, kTagFailure},
        {"lanes 1 -> 3, more than 16 KiB can hold", 26, 0x02, kDamaged},
        {"lanes 1 -> 0", 26, 0x01, kDamaged},
        {"lanes, high byte", 29, 0x01, kDamaged},
        {"ciphertext, first byte", 42, 0x01, kTagFailure},
        {"ciphertext, last byte", ctLast, 0x20, kTagFailure},
        {"tag, first byte", ctLast + 1, 0x01, kTagFailure},
        {"tag, last byte", last, 0x80, kTagFailure},
        {"version 2 -> 3", 0, 0x01,
         "Unsupported file version: 3. This vault was created with an older version and cannot be opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = file;
        changed.at(c.offset) ^= c.xorWith;
        // The expected text also decides the expected exception type.
        if (c.error == kDamaged) {
            EXPECT_EQ(ErrorOf<EVaultParametersError>([&] { DecryptVaultData(B(kPass), changed); }), c.error);
        } else {
            EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultData(B(kPass), changed); }), c.error);
        }
    }
    // The nonce is not covered by the tag: the file opens, to other bytes.
    Bytes changed = file;
    // Offset 30 is the first nonce byte. Another nonce gives another keystream, and counter mode
    // keeps the length as it was.
    changed[30] ^= 0x01;
    Bytes opened = DecryptVaultData(B(kPass), changed);
    EXPECT_EQ(opened.size(), doc.size());
    EXPECT_NE(opened, doc);
    // A shorter or longer file moves the tag: refused too.
    Bytes shorter(file.begin(), file.end() - 1), longer = file;
    // The tag is read from the last 32 bytes, so an added byte pushes the first tag byte into the
    // ciphertext and shifts the rest by one.
    longer.push_back(0);
    // One byte less is still well over 74, so it is the tag check and not the size check that
    // refuses it.
    EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultData(B(kPass), shorter); }), kTagFailure);
    EXPECT_EQ(ErrorOf<EDecryptionError>([&] { DecryptVaultData(B(kPass), longer); }), kTagFailure);
}

}  // namespace
}  // namespace quorl
