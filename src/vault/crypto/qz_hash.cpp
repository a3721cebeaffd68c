/*
 * Carries a message from the caller to a finished digest. The shorter feeding calls, the memory
 * feed and the one-shot calls all end in the virtual three-argument TransformBytes, so a derived
 * hash supplies that one path. For block hashes it tops up THashBuffer, compresses whole blocks in
 * place and buffers the rest; the buffer position, the processed count and the derived state must
 * move together. TransformFinal pads, takes the digest and only then resets, so the next message
 * can start at once.
 */
#include "vault/crypto/qz_hash.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"

namespace quorl {

// ---- THashResult ----------------------------------------------------------------------------

THashResult::THashResult(std::vector<uint8_t> AHash) : FHash(std::move(AHash)) {}

THashResult::~THashResult() {
    ZeroFillBytes(FHash);
}

std::string THashResult::ToString(bool AGroup) const {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(FHash.size() * 2 + FHash.size() / 4);
    for (std::size_t i = 0; i < FHash.size(); ++i) {
        // The dash goes before bytes 4, 8, 12 and so on, so the text neither starts nor ends with
        // one; 5 bytes give "0A1B2C3D-4E".
        if (AGroup && i > 0 && i % 4 == 0) s += '-';
        s += kHex[FHash[i] >> 4];
        s += kHex[FHash[i] & 0x0F];
    }
    return s;
}

bool THashResult::Equals(const IHashResult& AHashResult) const {
    std::vector<uint8_t> other = AHashResult.GetBytes();
    bool same = other.size() == FHash.size();
    uint8_t diff = 0;
    if (same) {
        // Differences are collected with OR and the loop runs to the end, so its duration does not
        // tell where the first mismatch lies; 0x0F against 0x0E sets bit 0 for good.
        for (std::size_t i = 0; i < FHash.size(); ++i) diff |= static_cast<uint8_t>(FHash[i] ^ other[i]);
    }
    ZeroFillBytes(other);
    return same && diff == 0;
}

// ---- THash ----------------------------------------------------------------------------------

THash::THash(int32_t AHashSize, int32_t ABlockSize) {
    // -1 passes here, and SetBlockSize or SetHashSize can replace it later.
    Check(ABlockSize > 0 || ABlockSize == -1, "THash.Create: block size must be above 0 or -1");
    Check(AHashSize > 0 || AHashSize == -1, "THash.Create: hash size must be above 0 or -1");
    FBlockSize = ABlockSize;
    FHashSize = AHashSize;
    FBufferSize = 64 * 1024;
}

void THash::SetBufferSize(int32_t AValue) {
    // A chunk length of 0 would keep the loop in TransformUntyped from ever advancing.
    if (AValue <= 0) throw EArgumentSorvelException("BufferSize must be greater than zero");
    FBufferSize = AValue;
}

std::string THash::Name() const {
    return "THash";
}

void THash::CheckRange(std::size_t ADataLength, int32_t AIndex, int32_t ALength) {
    // Both values are known to be non-negative before the casts, and the 64-bit sum cannot wrap;
    // 2147483647 + 1 would overflow in int32_t.
    Check(AIndex >= 0 && ALength >= 0 &&
              static_cast<uint64_t>(AIndex) + static_cast<uint64_t>(ALength) <= ADataLength,
          "TransformBytes: index or length outside the data");
}

void THash::TransformBytes(const std::vector<uint8_t>& AData) {
    Check(AData.size() <= INT32_MAX, "TransformBytes: data longer than 2 GiB");
    TransformBytes(AData, 0, static_cast<int32_t>(AData.size()));
}

void THash::TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex) {
    // An index equal to the size is allowed and feeds 0 bytes.
    Check(AIndex >= 0 && static_cast<std::size_t>(AIndex) <= AData.size() && AData.size() <= INT32_MAX,
          "TransformBytes: index or length outside the data");
    TransformBytes(AData, AIndex, static_cast<int32_t>(AData.size()) - AIndex);
}

void THash::TransformUntyped(const void* AData, int64_t ALength) {
    Check(ALength >= 0 && (ALength == 0 || AData != nullptr), "TransformUntyped: no data");
    const auto* p = static_cast<const uint8_t*>(AData);
    // The three-argument TransformBytes takes a vector, so raw memory passes through this copy:
    // 150000 bytes with a 65536-byte buffer go in as 65536, 65536 and 18928. Length 0 gives an
    // empty chunk and skips the loop, so a null pointer is not read.
    std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min<int64_t>(ALength, FBufferSize)));
    while (ALength > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(ALength, static_cast<int64_t>(chunk.size())));
        std::memcpy(chunk.data(), p, static_cast<std::size_t>(n));
        TransformBytes(chunk, 0, n);
        p += n;
        ALength -= n;
    }
    ZeroFillBytes(chunk);
}

IHashResultPtr THash::ComputeBytes(const std::vector<uint8_t>& AData) {
    Initialize();
    TransformBytes(AData);
    return TransformFinal();
}

IHashResultPtr THash::ComputeUntyped(const void* AData, int64_t ALength) {
    Initialize();
    TransformUntyped(AData, ALength);
    return TransformFinal();
}

IHashPtr THash::Clone() const {
    throw ENotImplementedSorvelException("Clone function not implemented for \"" + Name() + "\" hash");
}

// ---- THashBuffer ----------------------------------------------------------------------------

THashBuffer::THashBuffer(int32_t ALength) {
    Check(ALength > 0, "THashBuffer.Create: length must be above 0");
    FData.assign(static_cast<std::size_t>(ALength), 0);
}

THashBuffer::~THashBuffer() {
    ZeroFillBytes(FData);
}

void THashBuffer::Initialize() {
    ZeroFillBytes(FData);
    FPosition = 0;
}

bool THashBuffer::Feed(const uint8_t* AData, std::size_t ADataLength, int32_t& AStartIndex, int32_t& ALength,
                       uint64_t& AProcessedBytesCount) {
    Check(AStartIndex >= 0 && ALength >= 0 &&
              static_cast<uint64_t>(AStartIndex) + static_cast<uint64_t>(ALength) <= ADataLength,
          "THashBuffer.Feed: index or length outside the data");
    Check(!IsFull(), "THashBuffer.Feed: buffer is full");
    if (ADataLength == 0 || ALength == 0) return false;
    const int32_t n = std::min(ALength, Length() - FPosition);
    std::memcpy(FData.data() + FPosition, AData + AStartIndex, static_cast<std::size_t>(n));
    FPosition += n;
    AStartIndex += n;
    ALength -= n;
    AProcessedBytesCount += static_cast<uint64_t>(n);
    return IsFull();
}

const std::vector<uint8_t>& THashBuffer::GetBytes() {
    Check(IsFull(), "THashBuffer.GetBytes: buffer is not full");
    // Only the position is reset, so the returned reference still shows the block; it must be used
    // before the next Feed overwrites it.
    FPosition = 0;
    return FData;
}

// ---- TBlockHash -----------------------------------------------------------------------------

TBlockHash::TBlockHash(int32_t AHashSize, int32_t ABlockSize, int32_t ABufferSize)
    : THash(AHashSize, ABlockSize), FBuffer(ABufferSize == -1 ? ABlockSize : ABufferSize) {}

void TBlockHash::Initialize() {
    FBuffer.Initialize();
    FProcessedBytesCount = 0;
}

void TBlockHash::TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex, int32_t ALength) {
    CheckRange(AData.size(), AIndex, ALength);
    const uint8_t* data = AData.data();
    const int32_t blockLength = FBuffer.Length();
    // With 64-byte blocks, 10 bytes buffered and 200 arriving, Feed takes 54 and the full block is
    // compressed; 146 remain, of which 128 go directly and 18 are buffered. If the buffer does not
    // fill, Feed has used up ALength and the steps below do nothing.
    if (!FBuffer.IsEmpty()) {
        if (FBuffer.Feed(data, AData.size(), AIndex, ALength, FProcessedBytesCount)) {
            CompressBlock(FBuffer.GetBytes().data(), blockLength, 0);
        }
    }
    if (ALength >= blockLength) {
        // Whole blocks straight from the caller's array, in one call.
        const int32_t whole = ALength - ALength % blockLength;
        FProcessedBytesCount += static_cast<uint64_t>(whole);
        CompressBlock(data, whole, AIndex);
        AIndex += whole;
        ALength -= whole;
    }
    // Fewer bytes than a block reach an empty buffer here, so it cannot fill up, and the Feed of
    // the next call finds room.
    if (ALength > 0) FBuffer.Feed(data, AData.size(), AIndex, ALength, FProcessedBytesCount);
}

IHashResultPtr TBlockHash::TransformFinal() {
    PadAndFlush();
    Check(FBuffer.IsEmpty(), "TransformFinal: buffer not empty after padding");
    // GetResult must run before Initialize, which resets the state the digest is read from.
    std::vector<uint8_t> digest = GetResult();
    Check(digest.size() == static_cast<std::size_t>(HashSize()),
          "TransformFinal: digest has the wrong length");
    Initialize();
    return std::make_shared<THashResult>(std::move(digest));
}

// ---- Helpers --------------------------------------------------------------------------------

void BigEndianCopy32(const void* ASource, int32_t ASourceIndex, void* ADest, int32_t ADestIndex,
                     int32_t ASize) {
    const auto* src = static_cast<const uint8_t*>(ASource) + ASourceIndex;
    auto* dst = static_cast<uint8_t*>(ADest) + ADestIndex;
    // Works in whole 4-byte groups, so an ASize of 10 handles 8 bytes. memcpy allows unaligned
    // addresses; on a little-endian machine the bytes 01 02 03 04 become the word 0x01020304.
    for (int32_t i = 0; i + 4 <= ASize; i += 4) {
        uint32_t w;
        std::memcpy(&w, src + i, 4);
        w = __builtin_bswap32(w);
        std::memcpy(dst + i, &w, 4);
    }
}

void FillBytes(std::span<uint8_t> AArray, int32_t AFrom, int32_t ATo, uint8_t AValue) {
    if (AArray.empty()) return;
    Check(AFrom >= 0 && AFrom <= ATo && static_cast<std::size_t>(ATo) <= AArray.size(),
          "FillBytes: range outside the array");
    std::fill(AArray.begin() + AFrom, AArray.begin() + ATo, AValue);
}

void ZeroFillBytes(std::span<uint8_t> AArray) noexcept {
    platform::SecureZero(AArray.data(), AArray.size());
}

// AFrom and ATo count 64-bit words, not bytes.
void FillUInt64(std::span<uint64_t> AArray, int32_t AFrom, int32_t ATo, uint64_t AValue) {
    if (AArray.empty()) return;
    Check(AFrom >= 0 && AFrom <= ATo && static_cast<std::size_t>(ATo) <= AArray.size(),
          "FillUInt64: range outside the array");
    std::fill(AArray.begin() + AFrom, AArray.begin() + ATo, AValue);
}

void ZeroFillUInt64(std::span<uint64_t> AArray) noexcept {
    // SecureZero counts bytes, so 128 words are passed as 1024.
    platform::SecureZero(AArray.data(), AArray.size_bytes());
}

}  // namespace quorl
