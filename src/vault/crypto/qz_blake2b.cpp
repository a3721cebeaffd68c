/*
 * Computes BLAKE2b digests over data supplied in pieces, with optional key, salt, personalisation
 * and tree parameters. The configuration classes check and hold those parameters; Initialize folds
 * them into the eight chaining words, and TransformMemory then gathers input into 128-byte blocks
 * for Compress. Finalising pads and compresses the block held back, copies out the digest and
 * calls Initialize again, which readies the object for another message. The constructors do not
 * call Initialize, so it has to run before the first data. The hash keeps the configuration
 * pointers it is given, so edits to a configuration take effect at the next Initialize.
 */
#include "vault/crypto/qz_blake2b.h"

#include <bit>
#include <cstring>

#include "platform/memory.h"

namespace quorl {

// Parameters, message words and the digest are moved with plain memcpy, which matches BLAKE2b's
// little-endian format only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the byte order of words is little-endian");

namespace {

constexpr uint64_t kIV[8] = {0x6A09E667F3BCC908ULL, 0xBB67AE8584CAA73BULL, 0x3C6EF372FE94F82BULL,
                             0xA54FF53A5F1D36F1ULL, 0x510E527FADE682D1ULL, 0x9B05688C2B3E6C1FULL,
                             0x1F83D9ABFB41BD6BULL, 0x5BE0CD19137E2179ULL};

constexpr int kBlockSize = 128;

std::string Quoted(long long value) {
    return "\"" + std::to_string(value) + "\"";
}

// Takes a signed 32-bit value so that 0, negatives and sizes above 255 are caught before
// Initialize narrows the size to one byte.
void CheckHashSize(int32_t size) {
    if (size < 1 || size > 64)
        throw EArgumentOutOfRangeSorvelException(
            "BLAKE2B HashSize must be restricted to one of the following [1 .. 64], " + Quoted(size));
}

void CheckKeyLength(std::size_t length) {
    if (length > 64)
        throw EArgumentOutOfRangeSorvelException("\"Key\" Length Must Not Be Greater Than 64, " +
                                                 Quoted(static_cast<long long>(length)));
}

// Length 0 means "not set" and passes, although the message names 16 alone; a length of 8 throws.
void CheckPersonalisationLength(std::size_t length) {
    if (length != 0 && length != 16)
        throw EArgumentOutOfRangeSorvelException("\"Personalisation\" Length Must Be Equal To 16, " +
                                                 Quoted(static_cast<long long>(length)));
}

void CheckSaltLength(std::size_t length) {
    if (length != 0 && length != 16)
        throw EArgumentOutOfRangeSorvelException("\"Salt\" Length Must Be Equal To 16, " +
                                                 Quoted(static_cast<long long>(length)));
}

// memcpy lets p have any alignment; a cast to a uint64_t pointer would not.
inline uint64_t Load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

}  // namespace

// ---- TBlake2BConfig -------------------------------------------------------------------------

TBlake2BConfig::TBlake2BConfig(int32_t AHashSize) : FHashSize(AHashSize) {
    CheckHashSize(AHashSize);
}

TBlake2BConfig::TBlake2BConfig(uint8_t AHashSize) : FHashSize(AHashSize) {
    CheckHashSize(AHashSize);
}

TBlake2BConfig::~TBlake2BConfig() {
    Clear();
}

void TBlake2BConfig::SetPersonalisation(const std::vector<uint8_t>& AValue) {
    CheckPersonalisationLength(AValue.size());
    FPersonalisation = AValue;
}

void TBlake2BConfig::SetSalt(const std::vector<uint8_t>& AValue) {
    CheckSaltLength(AValue.size());
    FSalt = AValue;
}

void TBlake2BConfig::SetKey(const std::vector<uint8_t>& AValue) {
    CheckKeyLength(AValue.size());
    // Wiped before the assignment, which may free the old storage or overwrite just part of it and
    // so leave old key bytes in memory.
    ZeroFillBytes(FKey);
    FKey = AValue;
}

void TBlake2BConfig::SetHashSize(int32_t AValue) {
    CheckHashSize(AValue);
    FHashSize = AValue;
}

// Copies the vectors, so the clone holds its own key, and destroying or clearing either object
// leaves the other's key intact.
IBlake2BConfigPtr TBlake2BConfig::Clone() const {
    auto copy = std::make_shared<TBlake2BConfig>(FHashSize);
    copy->FKey = FKey;
    copy->FSalt = FSalt;
    copy->FPersonalisation = FPersonalisation;
    return copy;
}

void TBlake2BConfig::Clear() {
    ZeroFillBytes(FKey);
}

// ---- TBlake2BTreeConfig ---------------------------------------------------------------------

IBlake2BTreeConfigPtr TBlake2BTreeConfig::SequentialTreeConfig() {
    // Each field is set explicitly because the defaults of a new tree configuration differ: leaf
    // size and inner hash size start at 64, fan-out and depth at 0.
    auto tree = std::make_shared<TBlake2BTreeConfig>();
    tree->SetFanOut(1);
    tree->SetMaxDepth(1);
    tree->SetLeafSize(0);
    tree->SetNodeOffset(0);
    tree->SetNodeDepth(0);
    tree->SetInnerHashSize(0);
    tree->SetIsLastNode(false);
    return tree;
}

void TBlake2BTreeConfig::SetMaxDepth(uint8_t AValue) {
    if (AValue == 0)
        throw EArgumentInvalidSorvelException("MaxDepth Value Should be Between [1 .. 255] for Blake2B");
    FMaxDepth = AValue;
}

void TBlake2BTreeConfig::SetInnerHashSize(uint8_t AValue) {
    if (AValue > 64)
        throw EArgumentInvalidSorvelException("InnerHashSize Value Should be Between [0 .. 64] for Blake2B");
    FInnerHashSize = AValue;
}

IBlake2BTreeConfigPtr TBlake2BTreeConfig::Clone() const {
    return std::make_shared<TBlake2BTreeConfig>(*this);
}

// ---- TBlake2B -------------------------------------------------------------------------------

TBlake2B::TBlake2B(IBlake2BConfigPtr AConfig, IBlake2BTreeConfigPtr ATreeConfig, bool ADoTransformKeyBlock)
    : THash(AConfig ? AConfig->HashSize() : 64, kBlockSize),
      FTreeConfig(std::move(ATreeConfig)),
      FConfig(AConfig ? std::move(AConfig) : std::make_shared<TBlake2BConfig>(64)),
      FDoTransformKeyBlock(ADoTransformKeyBlock) {}

// The null tree configuration is replaced by the sequential one when Initialize runs; until then
// TreeConfig returns null.
TBlake2B::TBlake2B(IBlake2BConfigPtr AConfig) : TBlake2B(std::move(AConfig), nullptr, true) {}

TBlake2B::TBlake2B() : TBlake2B(std::make_shared<TBlake2BConfig>(64)) {}

TBlake2B::~TBlake2B() {
    WipeState();
}

// Uses SecureZero because a compiler may drop an ordinary memset on an object about to be
// destroyed. The buffer can still hold the padded key block at that point.
void TBlake2B::WipeState() noexcept {
    platform::SecureZero(FM, sizeof(FM));
    platform::SecureZero(FState, sizeof(FState));
    platform::SecureZero(FBuffer, sizeof(FBuffer));
}

std::string TBlake2B::Name() const {
    return "TBlake2B_" + std::to_string(HashSize() * 8);
}

void TBlake2B::Initialize() {
    const int32_t hashSize = FConfig->HashSize();
    std::vector<uint8_t> key = FConfig->Key();
    const std::vector<uint8_t> salt = FConfig->Salt();
    const std::vector<uint8_t> personalisation = FConfig->Personalisation();
    // The configuration is reached through an interface and may not have passed these checks,
    // while the fixed-size copies below rely on them. On a failed check the local key copy is
    // wiped before the exception goes on.
    try {
        CheckHashSize(hashSize);
        CheckKeyLength(key.size());
        CheckPersonalisationLength(personalisation.size());
        CheckSaltLength(salt.size());
    } catch (...) {
        ZeroFillBytes(key);
        throw;
    }
    if (!FTreeConfig) FTreeConfig = TBlake2BTreeConfig::SequentialTreeConfig();
    SetHashSize(hashSize);

    // Builds the 64-byte parameter block; bytes 18 to 31 stay zero. The key length is recorded
    // even when FDoTransformKeyBlock is false and no key block is fed in.
    uint8_t block[64] = {};
    block[0] = static_cast<uint8_t>(hashSize);
    block[1] = static_cast<uint8_t>(key.size());
    block[2] = FTreeConfig->FanOut();
    block[3] = FTreeConfig->MaxDepth();
    const uint32_t leaf = FTreeConfig->LeafSize();
    std::memcpy(block + 4, &leaf, 4);
    const uint64_t nodeOffset = FTreeConfig->NodeOffset();
    std::memcpy(block + 8, &nodeOffset, 8);
    block[16] = FTreeConfig->NodeDepth();
    block[17] = FTreeConfig->InnerHashSize();
    if (!salt.empty()) std::memcpy(block + 32, salt.data(), 16);
    if (!personalisation.empty()) std::memcpy(block + 48, personalisation.data(), 16);

    // For a 64-byte unkeyed sequential hash the block starts 40 00 01 01, so its first word is
    // 0x01010040 and FState[0] becomes 0x6A09E667F2BDC948.
    for (int i = 0; i < 8; ++i) FState[i] = kIV[i] ^ Load64(block + 8 * i);
    FCounter0 = FCounter1 = 0;
    FFinalizationFlag0 = FFinalizationFlag1 = 0;
    FFilledBufferCount = 0;
    platform::SecureZero(FBuffer, sizeof(FBuffer));
    platform::SecureZero(FM, sizeof(FM));

    // Must follow the resets above, since it fills the buffer. A 32-byte key becomes 128 bytes
    // with 96 zeros after it; with an empty message this block is itself the final one.
    if (FDoTransformKeyBlock && !key.empty()) {
        uint8_t keyBlock[kBlockSize] = {};
        std::memcpy(keyBlock, key.data(), key.size());
        TransformMemory(keyBlock, sizeof(keyBlock));  // stays in the buffer as the first block
        platform::SecureZero(keyBlock, sizeof(keyBlock));
    }
    ZeroFillBytes(key);
}

void TBlake2B::TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex, int32_t ADataLength) {
    // The range check comes before the cast to size_t, which would turn a negative length into a
    // huge one.
    CheckRange(AData.size(), AIndex, ADataLength);
    if (ADataLength == 0) return;
    TransformMemory(AData.data() + AIndex, static_cast<std::size_t>(ADataLength));
}

// Keeps a 128-bit byte count in two words. Unsigned addition wraps, so a sum smaller than the
// addend means a carry: 2^64 - 128 plus 128 gives 0, which is below 128.
void TBlake2B::AddToCounter(uint64_t AValue) {
    FCounter0 += AValue;
    if (FCounter0 < AValue) ++FCounter1;
}

void TBlake2B::TransformMemory(const uint8_t* AData, std::size_t ALength) {
    if (ALength == 0) return;
    // Complete a partly filled buffer only when more input follows it.
    if (FFilledBufferCount > 0) {
        // May be 0 when the buffer is full; any further input then just flushes it. Input that
        // fits exactly is appended without compressing, as it may be the end of the message.
        const std::size_t free = static_cast<std::size_t>(kBlockSize - FFilledBufferCount);
        if (ALength > free) {
            std::memcpy(FBuffer + FFilledBufferCount, AData, free);
            AData += free;
            ALength -= free;
            // The counter has to include this block before Compress, which mixes it in.
            AddToCounter(kBlockSize);
            std::memcpy(FM, FBuffer, kBlockSize);
            Compress();
            FFilledBufferCount = 0;
        }
    }
    // Whole blocks straight from the caller's memory, keeping the last one back.
    while (ALength > kBlockSize) {
        AddToCounter(kBlockSize);
        std::memcpy(FM, AData, kBlockSize);
        Compress();
        AData += kBlockSize;
        ALength -= kBlockSize;
    }
    std::memcpy(FBuffer + FFilledBufferCount, AData, ALength);
    FFilledBufferCount += static_cast<int32_t>(ALength);
}

void TBlake2B::TransformFinalInto(uint8_t* ADigest) {
    // Counts the real bytes and not the padding: for a 3-byte unkeyed message the counter is 3
    // although 125 zeros are appended.
    AddToCounter(static_cast<uint64_t>(FFilledBufferCount));
    FFinalizationFlag0 = ~uint64_t{0};
    if (FTreeConfig && FTreeConfig->IsLastNode()) FFinalizationFlag1 = ~uint64_t{0};
    std::memset(FBuffer + FFilledBufferCount, 0, static_cast<std::size_t>(kBlockSize - FFilledBufferCount));
    std::memcpy(FM, FBuffer, kBlockSize);
    Compress();
    // The digest is the first HashSize bytes of the chaining words. It must be copied before
    // Initialize, which overwrites them and may adopt a changed digest length.
    std::memcpy(ADigest, FState, static_cast<std::size_t>(HashSize()));
    Initialize();
}

IHashResultPtr TBlake2B::TransformFinal() {
    // Sized before finalising, with the same HashSize that the copy into ADigest uses.
    std::vector<uint8_t> digest(static_cast<std::size_t>(HashSize()));
    TransformFinalInto(digest.data());
    return std::make_shared<THashResult>(std::move(digest));
}

IHashPtr TBlake2B::Clone() const {
    // Both configurations are cloned, so later edits to one hash's settings do not reach the
    // other. The copied buffer, counters and flags let the clone continue in the middle of a
    // message.
    auto copy = std::make_shared<TBlake2B>(FConfig->Clone(), FTreeConfig ? FTreeConfig->Clone() : nullptr,
                                           FDoTransformKeyBlock);
    std::memcpy(copy->FM, FM, sizeof(FM));
    std::memcpy(copy->FState, FState, sizeof(FState));
    std::memcpy(copy->FBuffer, FBuffer, sizeof(FBuffer));
    copy->FFilledBufferCount = FFilledBufferCount;
    copy->FCounter0 = FCounter0;
    copy->FCounter1 = FCounter1;
    copy->FFinalizationFlag0 = FFinalizationFlag0;
    copy->FFinalizationFlag1 = FFinalizationFlag1;
    // The constructor took the size from the configuration, which may have changed since
    // Initialize; the running message keeps its own size.
    copy->SetHashSize(HashSize());
    copy->SetBufferSize(BufferSize());
    return copy;
}

// The compression function F with all 12 rounds written out; message and working words in locals.
void TBlake2B::Compress() {
#define QZ_ROTR(x, n) (((x) >> (n)) | ((x) << (64 - (n))))
// Mixes two message words into four working words. The statements depend on each other's results,
// so their order is fixed; additions wrap modulo 2^64.
#define QZ_G(a, b, c, d, x, y) \
    a = a + b + x;             \
    d = QZ_ROTR(d ^ a, 32);    \
    c = c + d;                 \
    b = QZ_ROTR(b ^ c, 24);    \
    a = a + b + y;             \
    d = QZ_ROTR(d ^ a, 16);    \
    c = c + d;                 \
    b = QZ_ROTR(b ^ c, 63);
// The first four mixes work on the columns of the 4x4 word matrix, the last four on its diagonals.
// The arguments are pasted onto "m" to form names such as m14, so they must be literal numbers.
#define QZ_ROUND(s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15) \
    QZ_G(v0, v4, v8, v12, m##s0, m##s1)                                                \
    QZ_G(v1, v5, v9, v13, m##s2, m##s3)                                                \
    QZ_G(v2, v6, v10, v14, m##s4, m##s5)                                               \
    QZ_G(v3, v7, v11, v15, m##s6, m##s7)                                               \
    QZ_G(v0, v5, v10, v15, m##s8, m##s9)                                               \
    QZ_G(v1, v6, v11, v12, m##s10, m##s11)                                             \
    QZ_G(v2, v7, v8, v13, m##s12, m##s13)                                              \
    QZ_G(v3, v4, v9, v14, m##s14, m##s15)

    const uint64_t m0 = FM[0], m1 = FM[1], m2 = FM[2], m3 = FM[3], m4 = FM[4], m5 = FM[5], m6 = FM[6],
                   m7 = FM[7], m8 = FM[8], m9 = FM[9], m10 = FM[10], m11 = FM[11], m12 = FM[12], m13 = FM[13],
                   m14 = FM[14], m15 = FM[15];
    uint64_t v0 = FState[0], v1 = FState[1], v2 = FState[2], v3 = FState[3], v4 = FState[4], v5 = FState[5],
             v6 = FState[6], v7 = FState[7];
    uint64_t v8 = kIV[0], v9 = kIV[1], v10 = kIV[2], v11 = kIV[3];
    // The byte count and finalisation flags enter here, which makes a final block compress
    // differently from the same bytes in mid-message.
    uint64_t v12 = kIV[4] ^ FCounter0, v13 = kIV[5] ^ FCounter1;
    uint64_t v14 = kIV[6] ^ FFinalizationFlag0, v15 = kIV[7] ^ FFinalizationFlag1;

    // Each row is the message word order of one round. There are ten distinct orders, so rounds 11
    // and 12 repeat the first two.
    QZ_ROUND(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
    QZ_ROUND(14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3)
    QZ_ROUND(11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4)
    QZ_ROUND(7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8)
    QZ_ROUND(9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13)
    QZ_ROUND(2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9)
    QZ_ROUND(12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11)
    QZ_ROUND(13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10)
    QZ_ROUND(6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5)
    QZ_ROUND(10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0)
    QZ_ROUND(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
    QZ_ROUND(14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3)

    FState[0] ^= v0 ^ v8;
    // Each chaining word takes in both halves of the working state and keeps its old value in the
    // XOR, linking this block to those before it.
    FState[1] ^= v1 ^ v9;
    FState[2] ^= v2 ^ v10;
    FState[3] ^= v3 ^ v11;
    FState[4] ^= v4 ^ v12;
    FState[5] ^= v5 ^ v13;
    FState[6] ^= v6 ^ v14;
    FState[7] ^= v7 ^ v15;

#undef QZ_ROUND
#undef QZ_G
#undef QZ_ROTR
}

}  // namespace quorl
