// The hash framework: the interface every hash of the vault's cryptography offers (SHA-256, HMAC,
// BLAKE2b), a base class that builds the whole interface on a few virtual operations, a
// block-buffering base for hashes that consume fixed-length blocks, the result object, byte-order
// and fill helpers, and the exception family the hash, HMAC, BLAKE2b and Argon2 classes raise.
//
// Objects are shared through std::shared_ptr (an HMAC keeps its underlying hash alive). Every hash
// object wipes its state and buffer when it is destroyed; a result wipes its digest.
//
// A derived class that overrides the three-argument TransformBytes adds
// `using THash::TransformBytes;` so the shorter forms stay visible through the class itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace quorl {

// ---- Exceptions -----------------------------------------------------------------------------

#define QUORL_SORVEL_EXCEPTION(Name, Base)                   \
    class Name : public Base {                               \
    public:                                                  \
        explicit Name(const std::string& msg) : Base(msg) {} \
    };

QUORL_SORVEL_EXCEPTION(ESorvelException, Exception)
QUORL_SORVEL_EXCEPTION(EInvalidOperationSorvelException, ESorvelException)
QUORL_SORVEL_EXCEPTION(EIndexOutOfRangeSorvelException, ESorvelException)
QUORL_SORVEL_EXCEPTION(EArgumentSorvelException, ESorvelException)
QUORL_SORVEL_EXCEPTION(EArgumentInvalidSorvelException, ESorvelException)
QUORL_SORVEL_EXCEPTION(EArgumentNilSorvelException, ESorvelException)
QUORL_SORVEL_EXCEPTION(EArgumentOutOfRangeSorvelException, ESorvelException)
QUORL_SORVEL_EXCEPTION(ENotImplementedSorvelException, ESorvelException)

#undef QUORL_SORVEL_EXCEPTION

// ---- Interfaces -----------------------------------------------------------------------------

class IHash;
class IHashResult;
using IHashPtr = std::shared_ptr<IHash>;
using IHashResultPtr = std::shared_ptr<IHashResult>;

// A finished digest. Never changes after construction.
class IHashResult {
public:
    virtual ~IHashResult() = default;
    // The digest bytes (a copy; the caller wipes it when it is secret).
    virtual std::vector<uint8_t> GetBytes() const = 0;
    // The digest as upper-case hexadecimal text; with AGroup, groups of 4 bytes joined by "-".
    virtual std::string ToString(bool AGroup = false) const = 0;
    // Same digest bytes (compared in constant time).
    virtual bool Equals(const IHashResult& AHashResult) const = 0;
};

// The common contract of every hash.
class IHash {
public:
    virtual ~IHash() = default;

    virtual int32_t BlockSize() const = 0;   // input block length in bytes
    virtual int32_t HashSize() const = 0;    // digest length in bytes
    virtual int32_t BufferSize() const = 0;  // chunk length for memory input
    // Sets the chunk length; 0 or less raises EArgumentSorvelException.
    virtual void SetBufferSize(int32_t AValue) = 0;
    virtual std::string Name() const = 0;

    // Starts a new message.
    virtual void Initialize() = 0;
    // Feeds the whole array / the array from AIndex to its end / ALength bytes from AIndex.
    // A range outside the array raises EAssertionFailed.
    virtual void TransformBytes(const std::vector<uint8_t>& AData) = 0;
    virtual void TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex) = 0;
    virtual void TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex, int32_t ALength) = 0;
    // Feeds ALength bytes of memory at AData (in BufferSize chunks).
    virtual void TransformUntyped(const void* AData, int64_t ALength) = 0;
    // Finishes the message and returns its digest; the object is initialised again.
    virtual IHashResultPtr TransformFinal() = 0;
    // One-shot digests: Initialize, feed, TransformFinal. A partly fed message is discarded.
    virtual IHashResultPtr ComputeBytes(const std::vector<uint8_t>& AData) = 0;
    virtual IHashResultPtr ComputeUntyped(const void* AData, int64_t ALength) = 0;
    // An independent copy of the running hash.
    virtual IHashPtr Clone() const = 0;
};

// Marker interfaces: they only tell kinds of hash apart (is this hash already an HMAC?).
class ICrypto : public virtual IHash {};
class ICryptoNotBuildIn : public virtual ICrypto {};

class IMAC : public virtual IHash {
public:
    // Zero-fills the key (its length stays).
    virtual void Clear() = 0;
    // A copy of the key.
    virtual std::vector<uint8_t> Key() const = 0;
    // Copies the key; it applies from the next Initialize.
    virtual void SetKey(const std::vector<uint8_t>& AValue) = 0;
};
class IHMAC : public virtual IMAC {};
class IHMACNotBuildIn : public virtual IHMAC {};

class IBlockHash {
public:
    virtual ~IBlockHash() = default;
};
class ITransformBlock {
public:
    virtual ~ITransformBlock() = default;
};

// ---- Result ---------------------------------------------------------------------------------

class THashResult : public IHashResult {
public:
    explicit THashResult(std::vector<uint8_t> AHash);
    ~THashResult() override;
    THashResult(const THashResult&) = delete;
    THashResult& operator=(const THashResult&) = delete;

    std::vector<uint8_t> GetBytes() const override { return FHash; }
    std::string ToString(bool AGroup = false) const override;
    bool Equals(const IHashResult& AHashResult) const override;

private:
    std::vector<uint8_t> FHash;
};

// ---- Base classes ---------------------------------------------------------------------------

// Builds the whole IHash interface on Name, Initialize, TransformBytes (3 arguments),
// TransformFinal and Clone.
class THash : public virtual IHash {
public:
    // Each size must be above 0 or exactly -1 (block size checked first), else EAssertionFailed.
    THash(int32_t AHashSize, int32_t ABlockSize);
    ~THash() override = default;

    int32_t BlockSize() const override { return FBlockSize; }
    int32_t HashSize() const override { return FHashSize; }
    int32_t BufferSize() const override { return FBufferSize; }
    void SetBufferSize(int32_t AValue) override;
    std::string Name() const override;  // "THash" unless overridden

    void TransformBytes(const std::vector<uint8_t>& AData) override;
    void TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex) override;
    using IHash::TransformBytes;  // the three-argument form stays abstract here
    void TransformUntyped(const void* AData, int64_t ALength) override;
    IHashResultPtr ComputeBytes(const std::vector<uint8_t>& AData) override;
    IHashResultPtr ComputeUntyped(const void* AData, int64_t ALength) override;
    // Not supported unless overridden: ENotImplementedSorvelException.
    IHashPtr Clone() const override;

protected:
    void SetBlockSize(int32_t AValue) { FBlockSize = AValue; }
    void SetHashSize(int32_t AValue) { FHashSize = AValue; }
    // Throws EAssertionFailed unless 0 <= AIndex, 0 <= ALength and AIndex + ALength <= ADataLength.
    static void CheckRange(std::size_t ADataLength, int32_t AIndex, int32_t ALength);

private:
    int32_t FBufferSize;
    int32_t FBlockSize;
    int32_t FHashSize;
};

// Bytes of a block not yet compressed. Its length is fixed at creation; it wipes itself when
// destroyed. Copying gives an independent buffer with the same bytes and position.
struct THashBuffer {
    std::vector<uint8_t> FData;
    int32_t FPosition = 0;

    explicit THashBuffer(int32_t ALength);  // ALength above 0, else EAssertionFailed
    THashBuffer(const THashBuffer&) = default;
    THashBuffer& operator=(const THashBuffer&) = default;
    ~THashBuffer();

    int32_t Length() const { return static_cast<int32_t>(FData.size()); }
    bool IsEmpty() const { return FPosition == 0; }
    bool IsFull() const { return FPosition == Length(); }

    // Zero-fills the data; empty.
    void Initialize();
    // Copies as much of AData[AStartIndex .. AStartIndex+ALength) as fits; advances AStartIndex,
    // shortens ALength and counts the bytes into AProcessedBytesCount. Returns whether it is full.
    bool Feed(const uint8_t* AData, std::size_t ADataLength, int32_t& AStartIndex, int32_t& ALength,
              uint64_t& AProcessedBytesCount);
    // The bytes of a full buffer; empties it (the bytes stay until overwritten).
    const std::vector<uint8_t>& GetBytes();
    THashBuffer Clone() const { return *this; }
};

// A hash that consumes fixed-length blocks: buffers partial blocks, compresses whole blocks straight
// from the caller's array, pads and finishes through three slots of its own.
class TBlockHash : public THash, public IBlockHash {
public:
    // ABufferSize -1 gives a buffer of one block. The algorithm's state is not set here.
    TBlockHash(int32_t AHashSize, int32_t ABlockSize, int32_t ABufferSize = -1);
    ~TBlockHash() override = default;

    // Empties the buffer and the processed count; derived classes reset their state, then call it.
    void Initialize() override;
    using THash::TransformBytes;
    void TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex, int32_t ALength) override;
    IHashResultPtr TransformFinal() override;

    // Bytes fed since the last Initialize.
    uint64_t ProcessedBytesCount() const { return FProcessedBytesCount; }

protected:
    // Appends the closing padding through TransformBytes (which leaves the buffer empty).
    virtual void PadAndFlush() = 0;
    // Compresses the ADataLength bytes that start at AData[AIndex] into the state: one block, or
    // several whole blocks in a row.
    virtual void CompressBlock(const uint8_t* AData, int32_t ADataLength, int32_t AIndex) = 0;
    // The digest bytes taken from the state.
    virtual std::vector<uint8_t> GetResult() = 0;

    THashBuffer FBuffer;
    uint64_t FProcessedBytesCount = 0;
};

// ---- Helpers --------------------------------------------------------------------------------

// Moves ASize bytes from ASource (at byte ASourceIndex) to ADest (at byte ADestIndex), reversing
// the bytes of every 4-byte group: big-endian bytes <-> native 32-bit words on this machine.
void BigEndianCopy32(const void* ASource, int32_t ASourceIndex, void* ADest, int32_t ADestIndex,
                     int32_t ASize);
// Bytes AFrom .. ATo-1 become AValue; an empty array is left alone.
void FillBytes(std::span<uint8_t> AArray, int32_t AFrom, int32_t ATo, uint8_t AValue);
// Every byte becomes 0, in a way the optimiser keeps (it wipes secrets).
void ZeroFillBytes(std::span<uint8_t> AArray) noexcept;
// The same over 64-bit words.
void FillUInt64(std::span<uint64_t> AArray, int32_t AFrom, int32_t ATo, uint64_t AValue);
void ZeroFillUInt64(std::span<uint64_t> AArray) noexcept;

}  // namespace quorl
