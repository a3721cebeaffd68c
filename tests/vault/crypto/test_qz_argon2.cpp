/*
 * Checks the Argon2 key derivation against RFC 9106 vectors, libargon2, libsodium and a plain
 * Argon2d written out below. A TCase holds one set of inputs, and the helpers derive a tag from
 * the same case with our code and with a reference, so most tests compare two tags. The block
 * compression is a setting shared by the derivations; ForEachCompression switches it, repeats a
 * check and restores it. The remaining tests cover block geometry, worker counts, the wiping and
 * release of memory, the parameter builder and error texts.
 */
#include <gtest/gtest.h>

#include "common/test_util.h"

#include <argon2.h>
#include <sodium.h>

#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/parallel.h"
#include "vault/crypto/qz_argon2.h"
#include "vault/crypto/qz_argon2_blamka.h"
#include "vault/crypto/qz_blake2b.h"
#include "vault/crypto/qz_hash.h"

namespace quorl {
namespace {

using test::Hex;

using Bytes = std::vector<uint8_t>;
using argon2::TCompressionKind;

// The same seed gives the same bytes on any platform, as the standard fixes the mt19937 sequence.
// The tests use different seeds for password, salt and the rest, so that mixing up two inputs
// changes the tag.
Bytes Pattern(std::size_t n, uint32_t seed) {
    Bytes b(n);
    std::mt19937 rng(seed);
    for (auto& c : b) c = static_cast<uint8_t>(rng());
    return b;
}

// The defaults form a small valid case and tests change only the fields they are about. Memory is
// in KiB, which is also the number of 1024-byte blocks asked for. The salt starts empty, so a case
// meant for libargon2 has to set one of at least 8 bytes.
struct TCase {
    TArgon2Type type = TArgon2Type::a2tARGON2_id;
    uint8_t version = Argon2Version13;
    int32_t lanes = 1;
    int32_t memory = 32;
    int32_t passes = 3;
    int32_t tagLength = 32;
    Bytes password, salt, secret, additional;
};

// Passes, memory and lanes are neighbouring arguments of one type, so a swapped pair would still
// compile and show up only as a wrong tag.
IArgon2ParametersPtr ParametersOf(const TCase& c) {
    return std::make_shared<TArgon2ParametersBuilder::TArgon2Parameters>(
        c.type, c.salt, c.secret, c.additional, c.passes, c.memory, c.lanes, c.version);
}

// Makes a new object for each call, because one object performs a single derivation.
Bytes Ours(const TCase& c) {
    return CreateArgon2KDF(c.password, ParametersOf(c))->GetBytes(c.tagLength);
}

// Takes the case by value because argon2_context holds pointers to non-const bytes, which a const
// case could not supply.
Bytes LibArgon2(TCase c) {
    Bytes out(static_cast<std::size_t>(c.tagLength));
    argon2_context ctx{};
    ctx.out = out.data();
    ctx.outlen = static_cast<uint32_t>(out.size());
    ctx.pwd = c.password.data();
    ctx.pwdlen = static_cast<uint32_t>(c.password.size());
    ctx.salt = c.salt.data();
    ctx.saltlen = static_cast<uint32_t>(c.salt.size());
    // An absent secret is given as null with length 0; the associated data below is treated the
    // same way.
    ctx.secret = c.secret.empty() ? nullptr : c.secret.data();
    ctx.secretlen = static_cast<uint32_t>(c.secret.size());
    ctx.ad = c.additional.empty() ? nullptr : c.additional.data();
    ctx.adlen = static_cast<uint32_t>(c.additional.size());
    ctx.t_cost = static_cast<uint32_t>(c.passes);
    ctx.m_cost = static_cast<uint32_t>(c.memory);
    ctx.lanes = static_cast<uint32_t>(c.lanes);
    // The thread count affects only speed. The tag depends on lanes, which enters the first hash.
    ctx.threads = static_cast<uint32_t>(c.lanes);
    ctx.version = c.version;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    // The cast relies on our enumerators having the same numbers as libargon2's: 0 for d, 1 for i
    // and 2 for id.
    const int rc = argon2_ctx(&ctx, static_cast<argon2_type>(c.type));
    EXPECT_EQ(rc, ARGON2_OK) << argon2_error_message(rc);
    return out;
}

// The inputs shared by the RFC's three vectors, which differ only in the variant. The version
// stays at the default 0x13.
TCase Rfc9106Case(TArgon2Type type) {
    TCase c;
    c.type = type;
    c.lanes = 4;
    c.memory = 32;
    c.passes = 3;
    c.tagLength = 32;
    c.password = Bytes(32, 0x01);
    c.salt = Bytes(16, 0x02);
    c.secret = Bytes(8, 0x03);
    c.additional = Bytes(12, 0x04);
    return c;
}

// Runs a test body once with every compression the processor supports, restoring the default.
void ForEachCompression(const std::function<void(TCompressionKind)>& body) {
    // Remembered so that the tests that follow run with the compression that was active before,
    // not the last one tried here.
    const TCompressionKind original = argon2::ActiveCompression();
    for (TCompressionKind kind : {TCompressionKind::ckScalar, TCompressionKind::ckSSSE3,
                                  TCompressionKind::ckAVX2, TCompressionKind::ckAVX512}) {
        if (!argon2::CompressionSupported(kind)) continue;
        argon2::SetCompressionForTesting(kind);
        // Adds the name of the compression to any failure reported inside the body.
        SCOPED_TRACE(argon2::CompressionName(kind));
        body(kind);
    }
    argon2::SetCompressionForTesting(original);
}

// The processor features as the kernel reports them (it leaves out what it does not save on a
// context switch): the first "flags" line of /proc/cpuinfo.
std::string CpuFlags() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Stops at the first line that begins with "flags". The space added at its end lets a search
    // for a name with a space on both sides find the last flag too. The result is empty if the
    // file or such a line does not exist.
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0) return line + " ";
    return {};
}

TEST(Argon2, WidestCompressionTheKernelReports) {
    const std::string flags = CpuFlags();
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
    // The spaces around each name keep it from matching inside a longer flag. The AVX-512
    // compression counts as supported only when both the foundation and the vector length flag are
    // present.
    const bool avx512 =
        flags.find(" avx512f ") != std::string::npos && flags.find(" avx512vl ") != std::string::npos;
    const bool avx2 = flags.find(" avx2 ") != std::string::npos;
    EXPECT_EQ(argon2::CompressionSupported(TCompressionKind::ckAVX512), avx512);
    EXPECT_EQ(argon2::CompressionSupported(TCompressionKind::ckAVX2), avx2);
    // With neither flag the active compression is its own expectation, so only the two support
    // checks above say anything on such a processor.
    const TCompressionKind expected = avx512 ? TCompressionKind::ckAVX512
                                      : avx2 ? TCompressionKind::ckAVX2
                                             : argon2::ActiveCompression();
    EXPECT_EQ(argon2::CompressionName(argon2::ActiveCompression()),
              std::string(argon2::CompressionName(expected)));
}

// The lambda ignores its argument because ForEachCompression has already selected the compression
// that Ours will use.
TEST(Argon2, Rfc9106TestVectorsWithEveryCompression) {
    ForEachCompression([](TCompressionKind) {
        EXPECT_EQ(Hex(Ours(Rfc9106Case(TArgon2Type::a2tARGON2_d))),
                  "512b391b6f1162975371d30919734294f868e3be3984f3c1a13a4db9fabe4acb");
        EXPECT_EQ(Hex(Ours(Rfc9106Case(TArgon2Type::a2tARGON2_i))),
                  "c814d9d1dc7f37aa13f0d77f2494bda1c8de6b016dd388d29952a4c4672b6ce8");
        EXPECT_EQ(Hex(Ours(Rfc9106Case(TArgon2Type::a2tARGON2_id))),
                  "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
    });
}

TEST(Argon2, TheBuilderReachesTheRfc9106Argon2idTag) {
    IArgon2ParametersBuilderPtr builder = TArgon2idParametersBuilder::Builder();
    builder->WithVersion(0x13)
        .WithSalt(Bytes(16, 0x02))
        .WithSecret(Bytes(8, 0x03))
        .WithAdditional(Bytes(12, 0x04))
        .WithIterations(3)
        .WithMemoryAsKB(32)
        .WithParallelism(4);
    IArgon2ParametersPtr parameters = builder->Build();
    // Cleared before the derivation on purpose: the parameters must hold their own copies of salt,
    // secret and associated data, or the tag below would come out wrong.
    builder->Clear();
    auto kdf = CreateArgon2KDF(Bytes(32, 0x01), parameters);
    const Bytes tag = kdf->GetBytes(32);
    // The tag was returned as a separate vector, so clearing the object and its parameters must
    // leave it intact.
    kdf->Clear();
    parameters->Clear();
    EXPECT_EQ(Hex(tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
    EXPECT_EQ(parameters->Salt(), Bytes(16, 0));  // cleared, length kept
}

TEST(Argon2, VectorCompressionsMatchThePlainOne) {
    std::mt19937_64 rng(42);
    argon2::TBlock prev, ref, next, expected, aliased;
    argon2::TCompressScratch scratch;
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < argon2::kQwordsInBlock; ++k) {
            prev.Fv[k] = rng();
            ref.Fv[k] = rng();
            next.Fv[k] = rng();
        }
        // Odd rounds xor the result into the block's former content, as later passes do; even
        // rounds overwrite it.
        const bool withXor = round % 2 == 1;
        // With xor the old content is part of the result, so the scalar and the vector run must
        // both start from the same block.
        expected = next;
        argon2::FillBlockScalar(prev, ref, expected, withXor, scratch);
        for (TCompressionKind kind :
             {TCompressionKind::ckSSSE3, TCompressionKind::ckAVX2, TCompressionKind::ckAVX512}) {
            if (!argon2::CompressionSupported(kind)) continue;
            argon2::TBlock out = next;
            argon2::FillBlockFunction(kind)(prev, ref, out, withXor, scratch);
            EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0) << argon2::CompressionName(kind);
            // The output may be one of the inputs (address blocks are made in place).
            aliased = ref;
            // The second input is also the output, so a compression that stored results before it
            // had finished reading would differ from the scalar one.
            argon2::FillBlockFunction(kind)(prev, aliased, aliased, false, scratch);
            // Without xor the old content must not matter: this block starts as next while the
            // aliased one starts as ref, yet both must end equal.
            argon2::TBlock plain = next;
            argon2::FillBlockScalar(prev, ref, plain, false, scratch);
            EXPECT_EQ(std::memcmp(&aliased, &plain, sizeof(plain)), 0) << argon2::CompressionName(kind);
        }
    }
}

// A grid over the variants, versions, lanes, memory, passes, tag lengths and input lengths,
// compared byte for byte with libargon2, with every compression the processor supports.
TEST(Argon2, GridMatchesLibargon2) {
    const TArgon2Type types[] = {TArgon2Type::a2tARGON2_d, TArgon2Type::a2tARGON2_i,
                                 TArgon2Type::a2tARGON2_id};
    const uint8_t versions[] = {Argon2Version10, Argon2Version13};
    const int32_t memories[] = {8, 9, 16, 37, 64, 300};
    const int32_t tagLengths[] = {4, 16, 32, 63, 64, 65, 100, 128, 1024};
    const std::size_t passwordLengths[] = {0, 1, 16, 64, 129};
    const std::size_t saltLengths[] = {8, 16, 31};
    int count = 0;
    // Each setting is picked by its own remainder or quotient of n, which mixes the values without
    // running every combination.
    for (int n = 0; n < 48; ++n) {
        TCase c;
        c.type = types[n % 3];
        // Changes every three cases, so each of the three variants meets both versions.
        c.version = versions[(n / 3) % 2];
        c.lanes = 1 + (n * 7 / 5) % 4;
        // libargon2 refuses less than 8 blocks per lane, so smaller values are raised. When n % 6
        // is 1, one block is added to the minimum to test rounding: n = 1 has 2 lanes and asks for
        // 17, of which 16 are used.
        c.memory = std::max(memories[n % 6], 8 * c.lanes + (n % 6 == 1 ? 1 : 0));
        c.passes = 1 + (n / 6) % 4;
        c.tagLength = tagLengths[n % 9];
        c.password = Pattern(passwordLengths[n % 5], static_cast<uint32_t>(n));
        c.salt = Pattern(saltLengths[n % 3], static_cast<uint32_t>(n + 100));
        // The remainder of n by 4 decides the optional inputs: 0 gives neither, 1 the secret, 2
        // the associated data and 3 both.
        if (n % 4 == 1 || n % 4 == 3) c.secret = Pattern(1 + n % 32, static_cast<uint32_t>(n + 200));
        if (n % 4 == 2 || n % 4 == 3) c.additional = Pattern(n % 40, static_cast<uint32_t>(n + 300));
        SCOPED_TRACE("case " + std::to_string(n) + ": type " + std::to_string(static_cast<int>(c.type)) +
                     " version " + std::to_string(c.version) + " p " + std::to_string(c.lanes) + " m " +
                     std::to_string(c.memory) + " t " + std::to_string(c.passes) + " T " +
                     std::to_string(c.tagLength));
        // Computed once, outside the loop over compressions, since our selection has no effect on
        // libargon2.
        const Bytes expected = LibArgon2(c);
        ForEachCompression([&](TCompressionKind) { EXPECT_EQ(Ours(c), expected); });
        ++count;
    }
    EXPECT_EQ(count, 48);
}

TEST(Argon2, SmallestGeometries) {
    // m = 8, p = 1: two blocks per segment, so the first slice of pass 0 fills nothing.
    TCase c;
    c.memory = 8;
    c.passes = 2;
    c.password = Pattern(10, 1);
    c.salt = Pattern(16, 2);
    EXPECT_EQ(Ours(c), LibArgon2(c));
    // Built as the concrete class rather than through CreateArgon2KDF, to reach the geometry
    // accessors.
    auto kdf = std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(c.password, ParametersOf(c));
    EXPECT_EQ(kdf->SegmentLength(), 2);
    EXPECT_EQ(kdf->BlockCount(), 8u);

    // Memory from 2p up to 8p - 1 is raised to 8p blocks; H0 still carries the value asked for.
    for (int32_t memory : {2, 3, 7}) {
        TCase raised = c;
        raised.memory = memory;
        auto small = std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(raised.password, ParametersOf(raised));
        EXPECT_EQ(small->BlockCount(), 8u);
        // The geometry equals that of 8 blocks, but the requested 2, 3 or 7 is hashed into H0, so
        // the tag has to differ.
        EXPECT_NE(small->GetBytes(32), Ours(c));
    }
    TCase four = c;
    four.lanes = 4;
    four.memory = 9;  // 2p <= 9 < 8p: 32 blocks
    EXPECT_EQ(
        std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(four.password, ParametersOf(four))->BlockCount(),
        32u);
    TCase nine = c;
    // With one lane the unit is 4 blocks, and 9 / 4 * 4 is 8.
    nine.memory = 9;  // rounded down to a multiple of 4p
    EXPECT_EQ(
        std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(nine.password, ParametersOf(nine))->BlockCount(),
        8u);
}

// Up to 64 bytes the tag is one BLAKE2b digest; above that it is chained from 32-byte pieces and a
// last one of 33 to 64 bytes. So 96 is 32 + 64, while 97 is 32 + 32 + 33. The smallest length, 4,
// is also the least the code accepts.
TEST(Argon2, OutputLengthsAroundOneBlake2bDigest) {
    TCase c;
    c.password = Pattern(12, 5);
    c.salt = Pattern(16, 6);
    for (int32_t length : {4, 5, 31, 32, 33, 64, 65, 96, 97, 4096}) {
        c.tagLength = length;
        const Bytes tag = Ours(c);
        EXPECT_EQ(tag.size(), static_cast<std::size_t>(length));
        EXPECT_EQ(tag, LibArgon2(c)) << "length " << length;
    }
}

TEST(Argon2, HPrimeFollowsTheStandardConstruction) {
    // 65 bytes: V1's first 32 bytes, then a 33-byte BLAKE2b of V1.
    const Bytes input = Pattern(50, 9);
    Bytes out(65);
    Argon2HPrime(out.data(), 65, input.data(), input.size());
    // The output length goes in front of the input as four little-endian bytes, here 65.
    Bytes prefixed = {65, 0, 0, 0};
    prefixed.insert(prefixed.end(), input.begin(), input.end());
    TBlake2B v1Hash(std::make_shared<TBlake2BConfig>(64));
    const Bytes v1 = v1Hash.ComputeBytes(prefixed)->GetBytes();
    // A BLAKE2b digest of 33 bytes is not the start of a 64-byte one, because the length is part
    // of the hash's parameters; the last piece therefore needs its own configuration.
    TBlake2B lastHash(std::make_shared<TBlake2BConfig>(33));
    const Bytes last = lastHash.ComputeBytes(v1)->GetBytes();
    Bytes expected(v1.begin(), v1.begin() + 32);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(out, expected);
}

TEST(Argon2, LibsodiumArgon2idTagEqualsOurs) {
    // sodium_init returns 1 if the library was already initialised, which is fine too; only a
    // negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    const Bytes password = Pattern(20, 11);
    const Bytes salt = Pattern(crypto_pwhash_SALTBYTES, 12);
    for (unsigned long long passes : {1ULL, 3ULL}) {
        Bytes theirs(64);
        ASSERT_EQ(
            crypto_pwhash(theirs.data(), theirs.size(), reinterpret_cast<const char*>(password.data()),
                          password.size(), salt.data(), passes, 256 * 1024, crypto_pwhash_ALG_ARGON2ID13),
            0);
        auto builder = TArgon2idParametersBuilder::Builder();
        builder->WithVersion(0x13)
            .WithSalt(salt)
            .WithIterations(static_cast<int32_t>(passes))
            .WithMemoryAsKB(256)
            .WithParallelism(1);
        ForEachCompression([&](TCompressionKind) {
            // Build gives new parameters for each compression, so no run depends on what the one
            // before did with its object.
            EXPECT_EQ(CreateArgon2KDF(password, builder->Build())->GetBytes(64), theirs)
                << "passes " << passes;
        });
    }
}

// Lanes are filled in parallel, but a tag must depend on the inputs alone. Eight workers exceed
// the four lanes, and a single worker is already taken by the derivation itself, so the loops must
// finish without a free one.
TEST(Argon2, SameTagWhateverTheNumberOfWorkers) {
    for (int32_t lanes : {1, 4}) {
        TCase c;
        c.lanes = lanes;
        c.memory = 256;
        c.passes = 2;
        c.password = Pattern(16, 21);
        c.salt = Pattern(16, 22);
        const Bytes expected = LibArgon2(c);
        EXPECT_EQ(Ours(c), expected);  // the default pool
        for (unsigned workers : {1u, 2u, 3u, 8u}) {
            // Derived inside a task of a pool of that size, which then serves the parallel loops.
            platform::TThreadPool pool(workers);
            Bytes tag;
            // The wait is needed because the task writes to the local tag through a reference,
            // which must be complete before it is compared.
            pool.Queue([&] { tag = Ours(c); }).get();
            EXPECT_EQ(tag, expected) << lanes << " lanes, " << workers << " workers";
        }
    }
}

// Argon2d as RFC 9106 writes it, plainly and for any version byte, over libsodium's BLAKE2b: the
// reference for inputs libargon2 refuses (versions other than 0x10 and 0x13, an empty salt).
namespace reference {

using Block = std::array<uint64_t, 128>;

// Hashes the parts as if they were joined, without a key. The output length, at most 64, is given
// at the start because it alters the whole digest.
void Blake2b(uint8_t* out, std::size_t outLength, const std::vector<Bytes>& parts) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, outLength);
    for (const Bytes& p : parts) crypto_generichash_update(&state, p.data(), p.size());
    crypto_generichash_final(&state, out, outLength);
}

// The low byte comes first whatever the machine's byte order: 1024 becomes 00 04 00 00.
Bytes LE32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// H' (variable-length hash), for lengths of 32 bytes and more.
Bytes HPrime(uint32_t length, const Bytes& input) {
    Bytes out(length);
    if (length <= 64) {
        Blake2b(out.data(), length, {LE32(length), input});
        return out;
    }
    // The number of 32-byte pieces before the last one. For 1024 bytes it is 32 - 2 = 30, giving
    // 960 bytes and a last piece of 64; for 65 it is 1, leaving 33.
    const uint32_t r = (length + 31) / 32 - 2;
    uint8_t v[64];
    Blake2b(v, 64, {LE32(length), input});
    std::memcpy(out.data(), v, 32);
    // Starts at 1 since the first piece is already stored. Each step hashes all 64 bytes of the
    // previous digest but outputs only the first half.
    for (uint32_t i = 1; i < r; ++i) {
        Blake2b(v, 64, {Bytes(v, v + 64)});
        std::memcpy(out.data() + 32 * i, v, 32);
    }
    Blake2b(out.data() + 32 * r, length - 32 * r, {Bytes(v, v + 64)});
    return out;
}

// n must lie between 1 and 63, as shifting a 64-bit value by 64 is undefined. The callers use 16,
// 24, 32 and 63.
uint64_t Rotr(uint64_t x, int n) {
    return (x >> n) | (x << (64 - n));
}
// Twice the product of the low 32-bit halves, modulo 2^64. The high halves are masked off first.
uint64_t Mul(uint64_t a, uint64_t b) {
    return 2 * (a & 0xFFFFFFFF) * (b & 0xFFFFFFFF);
}

// BLAKE2b's mixing step with the products added to its sums. Each line uses values the lines
// before have just changed, so the order is part of the result.
void GB(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
    a = a + b + Mul(a, b);
    d = Rotr(d ^ a, 32);
    c = c + d + Mul(c, d);
    b = Rotr(b ^ c, 24);
    a = a + b + Mul(a, b);
    d = Rotr(d ^ a, 16);
    c = c + d + Mul(c, d);
    b = Rotr(b ^ c, 63);
}

// Sees the 16 words as a 4 by 4 matrix and mixes its columns, then its diagonals. It takes
// pointers because the words of a column in G are not next to each other in the block.
void P(std::array<uint64_t*, 16> v) {
    GB(*v[0], *v[4], *v[8], *v[12]);
    GB(*v[1], *v[5], *v[9], *v[13]);
    GB(*v[2], *v[6], *v[10], *v[14]);
    GB(*v[3], *v[7], *v[11], *v[15]);
    GB(*v[0], *v[5], *v[10], *v[15]);
    GB(*v[1], *v[6], *v[11], *v[12]);
    GB(*v[2], *v[7], *v[8], *v[13]);
    GB(*v[3], *v[4], *v[9], *v[14]);
}

// Compresses two blocks into one. The xor of the inputs is kept in r while q is mixed, first by
// rows and then by columns, and r is added back by xor at the end.
Block G(const Block& x, const Block& y) {
    Block r, q;
    for (int i = 0; i < 128; ++i) r[i] = q[i] = x[i] ^ y[i];
    for (int row = 0; row < 8; ++row) {
        std::array<uint64_t*, 16> v;
        // A row is 16 consecutive words, so row 1 covers words 16 to 31.
        for (int k = 0; k < 16; ++k) v[k] = &q[16 * row + k];
        P(v);
    }
    for (int col = 0; col < 8; ++col) {
        std::array<uint64_t*, 16> v;
        for (int k = 0; k < 8; ++k) {
            // A column takes a pair of neighbouring words from each of the eight rows: for col = 1
            // and k = 2 these are words 34 and 35.
            v[2 * k] = &q[2 * col + 16 * k];
            v[2 * k + 1] = &q[2 * col + 16 * k + 1];
        }
        P(v);
    }
    for (int i = 0; i < 128; ++i) q[i] ^= r[i];
    return q;
}

// Copies the bytes straight into 64-bit words, which gives the little-endian words Argon2 asks for
// on a little-endian machine. The input must hold at least 1024 bytes.
Block FromBytes(const Bytes& b) {
    Block out;
    std::memcpy(out.data(), b.data(), 1024);
    return out;
}

// Computes the d variant whatever the type in the case says. Small memory is not raised as in our
// class, so a case needs at least 8 blocks per lane to be comparable.
Bytes Argon2d(const TCase& c) {
    const uint32_t p = static_cast<uint32_t>(c.lanes), tagLength = static_cast<uint32_t>(c.tagLength);
    uint8_t h0[64];
    // Hashes the memory as requested, before rounding. The constant 0 is the number of the d
    // variant, and each of the variable inputs is preceded by its length, so an empty one still
    // contributes four zero bytes.
    Blake2b(h0, 64,
            {LE32(p), LE32(tagLength), LE32(static_cast<uint32_t>(c.memory)),
             LE32(static_cast<uint32_t>(c.passes)), LE32(c.version), LE32(0),
             LE32(static_cast<uint32_t>(c.password.size())), c.password,
             LE32(static_cast<uint32_t>(c.salt.size())), c.salt, LE32(static_cast<uint32_t>(c.secret.size())),
             c.secret, LE32(static_cast<uint32_t>(c.additional.size())), c.additional});
    // Rounds down to a multiple of four blocks per lane. With 32 blocks and 2 lanes, a lane has 16
    // columns and a slice 4.
    const uint32_t mPrime = 4 * p * (static_cast<uint32_t>(c.memory) / (4 * p)), q = mPrime / p, sl = q / 4;
    std::vector<std::vector<Block>> B(p, std::vector<Block>(q));
    for (uint32_t l = 0; l < p; ++l)
        for (uint32_t j = 0; j < 2; ++j) {
            Bytes in(h0, h0 + 64);
            // The column number comes before the lane number; the other order would give different
            // starting blocks.
            for (const Bytes& part : {LE32(j), LE32(l)}) in.insert(in.end(), part.begin(), part.end());
            B[l][j] = FromBytes(HPrime(1024, in));
        }
    for (uint32_t r = 0; r < static_cast<uint32_t>(c.passes); ++r)
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t l = 0; l < p; ++l)
                for (uint32_t j = (r == 0 && s == 0) ? 2 : 0; j < sl; ++j) {
                    const uint32_t col = s * sl + j;
                    // Adding q before subtracting keeps the unsigned value from wrapping below
                    // zero: column 0 has the last column of the lane as its predecessor.
                    const Block& prev = B[l][(col + q - 1) % q];
                    // The low half of the first word chooses the block, the high half the lane.
                    const uint64_t j1 = prev[0] & 0xFFFFFFFF, j2 = prev[0] >> 32;
                    // During the first slice of the first pass the other lanes have no finished
                    // slice to refer to, so the block must come from the own lane.
                    const uint32_t refLane = (r == 0 && s == 0) ? l : static_cast<uint32_t>(j2 % p);
                    // The number of blocks that may be referred to. In the own lane these are the
                    // finished slices and the blocks of the current segment, without the
                    // predecessor. In another lane only finished slices count, less their last
                    // block when j is 0. In pass 0, slice 1, with sl = 4 and j = 2, that makes 5
                    // and 4.
                    uint64_t size;
                    if (refLane == l)
                        size = (r == 0 ? s * sl : 3 * sl) + j - 1;
                    else
                        size = (r == 0 ? s * sl : 3 * sl) - (j == 0 ? 1 : 0);
                    // Squaring favours recent blocks, as a small x gives a z near the end of the
                    // range. For j1 = 2^31 and size = 12, x is 2^30, y is 3 and z is 8. The
                    // products need 64 bits.
                    const uint64_t x = (j1 * j1) >> 32, y = (size * x) >> 32, z = size - 1 - y;
                    // From the second pass on the range starts at the oldest finished slice, the
                    // one after the current: slice 1 for s = 0 and slice 0 for s = 3. The sum with
                    // z may pass the end of the lane, hence the remainder below.
                    const uint64_t start = r == 0 ? 0 : ((s + 1) % 4) * sl;
                    const Block next = G(prev, B[refLane][(start + z) % q]);
                    Block& cur = B[l][col];
                    // Version 0x10 overwrites on every pass; other versions xor into the old block
                    // from the second pass on. With a single pass the two ways do not differ.
                    if (r > 0 && c.version != 0x10)
                        for (int i = 0; i < 128; ++i) cur[i] ^= next[i];
                    else
                        cur = next;
                }
    // The last column of all lanes is combined by xor before the final hash, so the tag depends on
    // every lane.
    Block last = B[0][q - 1];
    for (uint32_t l = 1; l < p; ++l)
        for (int i = 0; i < 128; ++i) last[i] ^= B[l][q - 1][i];
    Bytes lastBytes(1024);
    std::memcpy(lastBytes.data(), last.data(), 1024);
    return HPrime(tagLength, lastBytes);
}

}  // namespace reference

// Shows that the reference is right where libargon2 can confirm it, for overwriting and for xor,
// before other tests rely on it for inputs libargon2 refuses. Two lanes and three passes reach the
// cross-lane and wrap-around cases.
TEST(Argon2, PlainReferenceAgreesWithLibargon2) {
    for (const uint8_t version : {Argon2Version10, Argon2Version13}) {
        TCase c;
        c.type = TArgon2Type::a2tARGON2_d;
        c.version = version;
        c.lanes = 2;
        c.passes = 3;
        c.password = Pattern(8, 1);
        c.salt = Pattern(16, 2);
        c.secret = Pattern(4, 3);
        c.additional = Pattern(5, 4);
        EXPECT_EQ(reference::Argon2d(c), LibArgon2(c)) << int(version);
    }
}

TEST(Argon2, EmptyInputsEnterH0AsZeroLengths) {
    TCase c;
    c.salt = Pattern(8, 1);
    c.tagLength = 16;
    EXPECT_EQ(Ours(c), LibArgon2(c));  // empty password, no secret, no associated data
    TCase noSalt = c;
    // The reference covers only the d variant, so the case has to switch to it.
    noSalt.type = TArgon2Type::a2tARGON2_d;
    noSalt.salt.clear();  // below libargon2's minimum, still valid here
    noSalt.tagLength = 32;
    EXPECT_EQ(Ours(noSalt), reference::Argon2d(noSalt));
}

TEST(Argon2, VersionsDifferOnlyInH0ForOnePass) {
    TCase c;
    c.passes = 1;
    c.password = Pattern(8, 1);
    c.salt = Pattern(16, 1);
    TCase old = c;
    old.version = Argon2Version10;
    // A single pass fills the memory in the same manner for both versions, so the difference comes
    // from the version byte hashed into H0.
    EXPECT_NE(Ours(c), Ours(old));
    EXPECT_EQ(Ours(old), LibArgon2(old));
    // Any version other than 0x10 stores by xor like 0x13 and enters H0 as given.
    for (const uint8_t version : {0x00, 0x11, 0x14, 0xFF}) {
        TCase other = c;
        other.type = TArgon2Type::a2tARGON2_d;
        // Several passes are needed, because the choice between xor and overwriting first matters
        // in the second.
        other.passes = 3;
        other.lanes = 2;
        other.version = version;
        EXPECT_EQ(Ours(other), reference::Argon2d(other)) << int(version);
    }
}

TEST(Argon2, MemoryAndTagAreWipedAfterTheDerivation) {
    TCase c;
    c.password = Pattern(8, 3);
    c.salt = Pattern(16, 4);
    auto kdf = std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(c.password, ParametersOf(c));
    // The memory is there from construction on, not first claimed by GetBytes.
    EXPECT_TRUE(kdf->HoldsMemory());
    const Bytes tag = kdf->GetBytes(32);
    EXPECT_EQ(tag, LibArgon2(c));
    EXPECT_FALSE(kdf->HoldsMemory());
    // The object's own copy of the tag is overwritten with zeros at its full length, while the
    // returned vector keeps its value.
    EXPECT_EQ(kdf->ResultForTesting(), Bytes(32, 0));
    // One derivation per object.
    EXPECT_THROW(kdf->GetBytes(32), EInvalidOperationSorvelException);
}

// Parameters whose salt cannot be read: the derivation fails part-way, after the memory exists.
class TFailingParameters : public IArgon2Parameters {
public:
    void Clear() override {}
    // The other getters give valid values, with 64 blocks for 2 lanes, so the checks on
    // construction pass and the failure comes only when the salt is read.
    Bytes Salt() const override { throw EInOutError("salt unavailable"); }
    Bytes Secret() const override { return {}; }
    Bytes Additional() const override { return {}; }
    int32_t Iterations() const override { return 1; }
    int32_t Memory() const override { return 64; }
    int32_t Lanes() const override { return 2; }
    TArgon2Type Type() const override { return TArgon2Type::a2tARGON2_id; }
    uint8_t Version() const override { return 0x13; }
};

TEST(Argon2, MemoryIsReleasedWhenTheDerivationFails) {
    auto kdf = std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(Bytes{1, 2, 3},
                                                                std::make_shared<TFailingParameters>());
    EXPECT_TRUE(kdf->HoldsMemory());
    // The original exception must reach the caller unchanged, and the memory must be gone even
    // though GetBytes did not finish.
    EXPECT_THROW(kdf->GetBytes(32), EInOutError);
    EXPECT_FALSE(kdf->HoldsMemory());
}

TEST(Argon2, BuilderDefaultsCopiesAndClear) {
    TArgon2idParametersBuilder builder;
    auto defaults = builder.Build();
    EXPECT_EQ(defaults->Iterations(), 3);
    EXPECT_EQ(defaults->Memory(), 4096);
    EXPECT_EQ(defaults->Lanes(), 1);
    EXPECT_EQ(defaults->Version(), 0x13);
    EXPECT_EQ(defaults->Type(), TArgon2Type::a2tARGON2_id);
    EXPECT_TRUE(defaults->Salt().empty());

    Bytes salt = {1, 2, 3};
    builder.WithSalt(salt).WithSecret({4, 5}).WithAdditional({6});
    salt[0] = 9;  // the builder kept its own copy
    auto built = builder.Build();
    builder.Clear();
    EXPECT_EQ(built->Salt(), (Bytes{1, 2, 3}));  // Build copied before the Clear
    // Clear overwrites the bytes but keeps the lengths, so a builder that is used again after it
    // supplies zeros, not an empty salt.
    EXPECT_EQ(builder.Build()->Salt(), Bytes(3, 0));
    EXPECT_EQ(builder.Build()->Secret(), Bytes(2, 0));
    built->Clear();
    EXPECT_EQ(built->Secret(), Bytes(2, 0));
    EXPECT_EQ(built->Additional(), Bytes(1, 0));

    // Memory is 1 shifted left by the power, and the expected values fit a shift that counts only
    // the low five bits: 33 acts like 1 and gives 2. A power of 31 gives the most negative
    // int32_t, which the builder stores without complaint.
    const struct {
        int32_t power;
        int32_t memory;
    } powers[] = {{10, 1024}, {0, 1}, {19, 524288}, {31, INT32_MIN}, {33, 2}};
    for (const auto& p : powers) EXPECT_EQ(builder.WithMemoryPowOfTwo(p.power).Build()->Memory(), p.memory);
}

TEST(Argon2, ErrorTexts) {
    // Builds the parameters at once but returns a callable that creates the derivation. The
    // builder thus accepts values out of range, and the error must come from CreateArgon2KDF. The
    // parameters are captured by value and so outlive the builder.
    auto make = [](int32_t lanes, int32_t memory, int32_t iterations) {
        auto b = TArgon2idParametersBuilder::Builder();
        b->WithParallelism(lanes).WithMemoryAsKB(memory).WithIterations(iterations).WithSalt(Bytes(16, 1));
        return [p = b->Build()] { CreateArgon2KDF({}, p); };
    };
    const int32_t above31 = static_cast<int32_t>(uint32_t{0x80000000});  // unsigned 2^31 seen as signed
    // The values sit at the limits: 0 lanes and 2^24 lanes are the nearest refused ones, and the
    // least memory is twice the lanes, so 4 lanes report 8. The value above 2^31 - 1 arrives as a
    // negative number and must fail the lower check.
    const struct {
        std::string message;
        std::function<std::string()> run;
    } cases[] = {
        {"Argon2 Parameter Builder Not Initialized",
         [] { return test::ErrorOf<EArgumentNilSorvelException>([] { CreateArgon2KDF({1}, nullptr); }); }},
        {"Lanes Must be Greater Than \"1\"",
         [&] { return test::ErrorOf<EArgumentInvalidSorvelException>(make(0, 64, 1)); }},
        {"Lanes Must be Greater Than \"1\"",
         [&] { return test::ErrorOf<EArgumentInvalidSorvelException>(make(above31, 64, 1)); }},
        {"Lanes Must be Less Than \"16777216\"",
         [&] { return test::ErrorOf<EArgumentInvalidSorvelException>(make(1 << 24, 64, 1)); }},
        {"Memory is Less Than: \"2\", Expected \"2\"",
         [&] { return test::ErrorOf<EArgumentInvalidSorvelException>(make(1, 1, 1)); }},
        {"Memory is Less Than: \"8\", Expected \"8\"",
         [&] { return test::ErrorOf<EArgumentInvalidSorvelException>(make(4, above31, 1)); }},
        {"Iterations is Less Than: \"1\"",
         [&] { return test::ErrorOf<EArgumentInvalidSorvelException>(make(1, 8, 0)); }},
        {"Iterations is Less Than: \"1\"",
         [&] { return test::ErrorOf<EArgumentInvalidSorvelException>(make(1, 8, above31)); }},
        {"\"(AByteCount)\" Argument Less Than \"4\".",
         [&] {
             return test::ErrorOf<EArgumentSorvelException>([] {
                 auto b = TArgon2idParametersBuilder::Builder();
                 b->WithMemoryAsKB(8);
                 // The parameters are valid here, so creation succeeds and the error comes from
                 // asking for 3 bytes, one below the minimum.
                 CreateArgon2KDF({}, b->Build())->GetBytes(3);
             });
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.message);
    // The lower limits themselves are valid: lanes 1, memory 2 x lanes, one pass.
    EXPECT_NO_THROW(make(1, 2, 1)());
}

}  // namespace
}  // namespace quorl
