/*
 * Tests the buffering framework twice: with a toy hash whose sums can be worked out by hand, and
 * with every real hash the test utilities list, each compared with its own oracle. The toy
 * supplies the steps the base class calls, namely compressing whole blocks, padding at the end and
 * writing the result. The parameterised tests then feed one message in many piece patterns and
 * require the digest of the whole. A hash is initialised once before its first piece;
 * TransformFinal returns the digest and starts a new message.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "hash_test_util.h"

#include "vault/crypto/qz_hash.h"

namespace quorl {
namespace {

// A toy block hash (4-byte blocks, digest = the running sum of all block words) that shows the
// framework's buffering without any real algorithm in the way.
class TToyHash : public TBlockHash {
public:
    // The sizes can be set only so that a test can pass bad ones to the base class; the methods
    // below work with 4-byte blocks and a 4-byte digest.
    explicit TToyHash(int32_t AHashSize = 4, int32_t ABlockSize = 4) : TBlockHash(AHashSize, ABlockSize) {}
    std::string Name() const override { return "TToyHash"; }
    // Clears the toy's own sum and count as well as the base state. TransformFinal initialises
    // again, so FBlocks must be read before it.
    void Initialize() override {
        FSum = 0;
        FBlocks = 0;
        TBlockHash::Initialize();
    }
    int FBlocks = 0;

protected:
    // Fills the block up with 0x80 and sends it through TransformBytes, which compresses it at
    // once. One buffered byte gets three more; an empty buffer gets a whole block of padding.
    void PadAndFlush() override {
        std::vector<uint8_t> pad(static_cast<std::size_t>(4 - FBuffer.FPosition), 0x80);
        TransformBytes(pad, 0, static_cast<int32_t>(pad.size()));
    }
    // One call may bring several blocks, so it walks ADataLength, a multiple of 4, from AIndex on.
    // Bytes 02 03 04 05 add 0x02030405 on any processor; the sum wraps at 32 bits.
    void CompressBlock(const uint8_t* AData, int32_t ADataLength, int32_t AIndex) override {
        for (int32_t i = 0; i < ADataLength; i += 4) {
            uint32_t w;
            BigEndianCopy32(AData, AIndex + i, &w, 0, 4);
            FSum += w;
            ++FBlocks;
        }
    }
    std::vector<uint8_t> GetResult() override {
        std::vector<uint8_t> out(4);
        BigEndianCopy32(&FSum, 0, out.data(), 0, 4);
        return out;
    }

private:
    uint32_t FSum = 0;
};

// The sum can be followed by hand: 02030405 + 06070809 = 080A0C0E, and the padded last block
// 0A808080 brings it to 128A8C8E.
TEST(HashFramework, BuffersPartialBlocksAndCompressesWholeOnes) {
    TToyHash h;
    h.Initialize();
    std::vector<uint8_t> data(10);
    std::iota(data.begin(), data.end(), 1);
    h.TransformBytes(data, 1, 2);  // two bytes buffered
    EXPECT_EQ(h.FBlocks, 0);
    // Brings 04 to 0A: 04 05 complete the buffered 02 03, 06 to 09 form a block, and 0A stays
    // behind.
    h.TransformBytes(data, 3, 7);  // completes one block, one whole block, one byte left
    EXPECT_EQ(h.FBlocks, 2);
    // Counts bytes taken in, 2 + 7, including the one still buffered.
    EXPECT_EQ(h.ProcessedBytesCount(), 9u);
    h.TransformBytes(data, 5, 0);  // nothing
    EXPECT_EQ(h.ProcessedBytesCount(), 9u);
    // Blocks: 02030405, 06070809, 0A808080.
    EXPECT_EQ(h.TransformFinal()->ToString(), "128A8C8E");
    EXPECT_EQ(h.ProcessedBytesCount(), 0u);  // initialised again
}

TEST(HashFramework, MisuseTexts) {
    TToyHash h;
    h.Initialize();
    std::vector<uint8_t> data(8);
    EXPECT_THROW(h.TransformBytes(data, 4, 5), EAssertionFailed);
    EXPECT_THROW(h.TransformBytes(data, -1, 1), EAssertionFailed);
    EXPECT_THROW(h.TransformBytes(data, 0, -1), EAssertionFailed);
    EXPECT_THROW(THashBuffer(0), EAssertionFailed);
    EXPECT_THROW(TToyHash(-2, 4), EAssertionFailed);
    EXPECT_THROW(TToyHash(4, 0), EAssertionFailed);
    EXPECT_EQ(test::ErrorOf<EArgumentSorvelException>([&] { h.SetBufferSize(0); }),
              "BufferSize must be greater than zero");
    // The toy does not override Clone, so the base class raises, putting Name() into the text.
    EXPECT_EQ(test::ErrorOf<ENotImplementedSorvelException>([&] { h.Clone(); }),
              "Clone function not implemented for \"TToyHash\" hash");
}

TEST(HashFramework, Helpers) {
    const uint8_t be[8] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0};
    uint32_t w[2];
    // The length is in bytes, so 8 fills two words.
    BigEndianCopy32(be, 0, w, 0, 8);
    EXPECT_EQ(w[0], 0x01020304u);
    EXPECT_EQ(w[1], 0xA0B0C0D0u);
    std::vector<uint8_t> b(6, 1);
    // The range is given as start and end, with the end left out: only indexes 2 and 3 change.
    // FillUInt64 below works the same way.
    FillBytes(b, 2, 4, 9);
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 1, 9, 9, 1, 1}));
    ZeroFillBytes(b);
    EXPECT_EQ(b, std::vector<uint8_t>(6, 0));
    std::vector<uint64_t> q(3, 5);
    FillUInt64(q, 1, 3, 7);
    EXPECT_EQ(q, (std::vector<uint64_t>{5, 7, 7}));
    ZeroFillUInt64(q);
    EXPECT_EQ(q, std::vector<uint64_t>(3, 0));
    std::vector<uint8_t> empty;
    FillBytes(empty, 0, 0, 1);
}

TEST(HashResult, TextAndEquality) {
    THashResult a({0xDE, 0xAD, 0xBE, 0xEF, 0x01});
    EXPECT_EQ(a.ToString(), "DEADBEEF01");
    // Dashes part groups of four bytes, so the fifth byte stands alone.
    EXPECT_EQ(a.ToString(true), "DEADBEEF-01");
    EXPECT_TRUE(a.Equals(THashResult({0xDE, 0xAD, 0xBE, 0xEF, 0x01})));
    EXPECT_FALSE(a.Equals(THashResult({0xDE, 0xAD, 0xBE, 0xEF, 0x02})));
    EXPECT_FALSE(a.Equals(THashResult({0xDE, 0xAD, 0xBE, 0xEF})));
}

// ---- Every hash of the framework ------------------------------------------------------------

class EveryHash : public ::testing::TestWithParam<testutil::THashCase> {};

// The case name becomes part of the test name, so it must be unique and hold only characters
// GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(Hashes, EveryHash, ::testing::ValuesIn(testutil::AllHashCases()),
                         [](const auto& info) { return info.param.name; });

// Splits of a message into pieces, as piece lengths (the last piece takes the rest).
std::vector<std::vector<int32_t>> Splits(int32_t L) {
    // Built around the block length L: one byte short then filled, exact, one over, several blocks
    // in one piece, and whole-block pieces that start in mid-block, as in {L / 2, L, L / 2 + 1}.
    return {
        {1}, {L - 1, 1}, {L}, {L + 1}, {L - 1, 2, L}, {3 * L + 5}, {7, 2 * L + 3, 1}, {L / 2, L, L / 2 + 1}};
}

std::vector<uint8_t> FeedInPieces(IHash& h, const std::vector<uint8_t>& data,
                                  const std::vector<int32_t>& pattern) {
    h.Initialize();
    int32_t pos = 0;
    // Repeats the pattern until the data runs out. Empty data makes no TransformBytes call at all,
    // so that case tests Initialize followed directly by TransformFinal.
    for (std::size_t i = 0; pos < static_cast<int32_t>(data.size()); ++i) {
        const int32_t piece = std::min(pattern[i % pattern.size()], static_cast<int32_t>(data.size()) - pos);
        h.TransformBytes(data, pos, piece);
        pos += piece;
    }
    // The byte count belongs to TBlockHash, not to IHash, so other hashes skip the check. It has
    // to come before TransformFinal, which sets the count back to zero.
    if (auto* block = dynamic_cast<TBlockHash*>(&h)) {
        EXPECT_EQ(block->ProcessedBytesCount(), data.size());
    }
    return h.TransformFinal()->GetBytes();
}

TEST_P(EveryHash, FedInPiecesEqualsWhole) {
    const auto& c = GetParam();
    auto h = c.make();
    const int32_t L = h->BlockSize();
    std::mt19937_64 rng(99);
    for (int32_t n : {0, 1, L - 1, L, L + 1, 2 * L - 1, 2 * L, 5 * L + 7, 1000}) {
        const auto data = testutil::RandomData(rng, static_cast<std::size_t>(n));
        const auto whole = h->ComputeBytes(data)->GetBytes();
        // The whole digest is checked against the oracle first; ASSERT stops here, since comparing
        // pieces with a wrong digest would prove nothing.
        ASSERT_EQ(whole, c.oracle(data)) << "length " << n;
        for (const auto& pattern : Splits(L)) {
            EXPECT_EQ(FeedInPieces(*h, data, pattern), whole)
                << "length " << n << ", first piece " << pattern[0];
        }
        // A zero-length feed anywhere changes nothing.
        h->Initialize();
        // Halves round down, so for one byte this first feed is empty too and the last call brings
        // the byte.
        h->TransformBytes(data, 0, static_cast<int32_t>(data.size()) / 2);
        h->TransformBytes(data, static_cast<int32_t>(data.size()) / 2, 0);
        // Without a length, everything from the index to the end is fed.
        h->TransformBytes(data, static_cast<int32_t>(data.size()) / 2);
        EXPECT_EQ(h->TransformFinal()->GetBytes(), whole);
    }
}

TEST_P(EveryHash, ReuseComputeAndClone) {
    const auto& c = GetParam();
    std::mt19937_64 rng(5);
    const auto m1 = testutil::RandomData(rng, 300), m2 = testutil::RandomData(rng, 77);
    auto h = c.make();
    // Two messages in a row with only TransformFinal between them.
    h->Initialize();
    h->TransformBytes(m1);
    EXPECT_EQ(h->TransformFinal()->GetBytes(), c.oracle(m1));
    // Fed without Initialize, so anything left over from m1 would show in this digest.
    h->TransformBytes(m2);
    EXPECT_EQ(h->TransformFinal()->GetBytes(), c.oracle(m2));
    // ComputeBytes after a partly fed message digests its own argument alone.
    h->TransformBytes(m1, 0, 100);
    EXPECT_EQ(h->ComputeBytes(m2)->GetBytes(), c.oracle(m2));
    // A clone taken mid-message continues independently.
    h->Initialize();
    h->TransformBytes(m1, 0, 150);
    auto copy = h->Clone();
    EXPECT_EQ(copy->Name(), h->Name());
    h->TransformBytes(m1, 150, 150);
    EXPECT_EQ(h->TransformFinal()->GetBytes(), c.oracle(m1));
    // The original has already finished by now, so its final step and reset must not have touched
    // the clone's buffer or state.
    copy->TransformBytes(m1, 150, 150);
    EXPECT_EQ(copy->TransformFinal()->GetBytes(), c.oracle(m1));
    // Memory input in small chunks gives the same digest.
    h->SetBufferSize(7);
    // With a buffer of 7 the 300 bytes come as 42 full chunks and one of 6, out of step with the
    // block length.
    EXPECT_EQ(h->ComputeUntyped(m1.data(), static_cast<int64_t>(m1.size()))->GetBytes(), c.oracle(m1));
    // The small buffer is still set, and empty input must give the digest of the empty message.
    EXPECT_EQ(h->ComputeBytes({})->GetBytes(), c.oracle({}));
}

}  // namespace
}  // namespace quorl
