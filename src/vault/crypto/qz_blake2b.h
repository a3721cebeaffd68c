// BLAKE2b (RFC 7693) as a hash of the hash framework, with its configuration (digest length, key,
// salt, personalisation) and the tree-hashing fields of the parameter block. Argon2 runs it
// sequential and unkeyed for H0 and H'; the keyed, salted, personalised and tree forms follow the
// same rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vault/crypto/qz_hash.h"

namespace quorl {

class IBlake2BConfig;
class IBlake2BTreeConfig;
using IBlake2BConfigPtr = std::shared_ptr<IBlake2BConfig>;
using IBlake2BTreeConfigPtr = std::shared_ptr<IBlake2BTreeConfig>;

// Digest length, key, salt and personalisation. Setters copy the arrays they are given; getters
// return copies (the caller wipes a copied key).
class IBlake2BConfig {
public:
    virtual ~IBlake2BConfig() = default;
    virtual std::vector<uint8_t> Personalisation() const = 0;
    // Empty or 16 bytes.
    virtual void SetPersonalisation(const std::vector<uint8_t>& AValue) = 0;
    virtual std::vector<uint8_t> Salt() const = 0;
    // Empty or 16 bytes.
    virtual void SetSalt(const std::vector<uint8_t>& AValue) = 0;
    virtual std::vector<uint8_t> Key() const = 0;
    // 0 to 64 bytes.
    virtual void SetKey(const std::vector<uint8_t>& AValue) = 0;
    virtual int32_t HashSize() const = 0;
    // 1 to 64.
    virtual void SetHashSize(int32_t AValue) = 0;
    // A new configuration with the same size and copies of key, salt and personalisation.
    virtual IBlake2BConfigPtr Clone() const = 0;
    // Zero-fills the key (its length stays).
    virtual void Clear() = 0;
};

// The tree-hashing fields of the parameter block.
class IBlake2BTreeConfig {
public:
    virtual ~IBlake2BTreeConfig() = default;
    virtual uint8_t FanOut() const = 0;
    virtual void SetFanOut(uint8_t AValue) = 0;
    virtual uint8_t MaxDepth() const = 0;
    virtual void SetMaxDepth(uint8_t AValue) = 0;  // 1 to 255
    virtual uint8_t NodeDepth() const = 0;
    virtual void SetNodeDepth(uint8_t AValue) = 0;
    virtual uint8_t InnerHashSize() const = 0;
    virtual void SetInnerHashSize(uint8_t AValue) = 0;  // 0 to 64
    virtual uint32_t LeafSize() const = 0;
    virtual void SetLeafSize(uint32_t AValue) = 0;
    virtual uint64_t NodeOffset() const = 0;
    virtual void SetNodeOffset(uint64_t AValue) = 0;
    virtual bool IsLastNode() const = 0;
    virtual void SetIsLastNode(bool AValue) = 0;
    virtual IBlake2BTreeConfigPtr Clone() const = 0;
};

class TBlake2BConfig : public IBlake2BConfig {
public:
    // Both forms only set the digest length (1 to 64, else EArgumentOutOfRangeSorvelException);
    // key, salt and personalisation start empty.
    explicit TBlake2BConfig(int32_t AHashSize = 64);
    explicit TBlake2BConfig(uint8_t AHashSize);
    ~TBlake2BConfig() override;

    std::vector<uint8_t> Personalisation() const override { return FPersonalisation; }
    void SetPersonalisation(const std::vector<uint8_t>& AValue) override;
    std::vector<uint8_t> Salt() const override { return FSalt; }
    void SetSalt(const std::vector<uint8_t>& AValue) override;
    std::vector<uint8_t> Key() const override { return FKey; }
    void SetKey(const std::vector<uint8_t>& AValue) override;
    int32_t HashSize() const override { return FHashSize; }
    void SetHashSize(int32_t AValue) override;
    IBlake2BConfigPtr Clone() const override;
    void Clear() override;

private:
    int32_t FHashSize;
    std::vector<uint8_t> FPersonalisation;
    std::vector<uint8_t> FSalt;
    std::vector<uint8_t> FKey;
};

class TBlake2BTreeConfig : public IBlake2BTreeConfig {
public:
    // FanOut 0, MaxDepth 0, LeafSize 64, NodeOffset 0, NodeDepth 0, InnerHashSize 64, not last.
    TBlake2BTreeConfig() = default;
    // The configuration of sequential (non-tree) hashing: fan-out 1, depth 1, the rest zero.
    static IBlake2BTreeConfigPtr SequentialTreeConfig();

    uint8_t FanOut() const override { return FFanOut; }
    void SetFanOut(uint8_t AValue) override { FFanOut = AValue; }
    uint8_t MaxDepth() const override { return FMaxDepth; }
    void SetMaxDepth(uint8_t AValue) override;
    uint8_t NodeDepth() const override { return FNodeDepth; }
    void SetNodeDepth(uint8_t AValue) override { FNodeDepth = AValue; }
    uint8_t InnerHashSize() const override { return FInnerHashSize; }
    void SetInnerHashSize(uint8_t AValue) override;
    uint32_t LeafSize() const override { return FLeafSize; }
    void SetLeafSize(uint32_t AValue) override { FLeafSize = AValue; }
    uint64_t NodeOffset() const override { return FNodeOffset; }
    void SetNodeOffset(uint64_t AValue) override { FNodeOffset = AValue; }
    bool IsLastNode() const override { return FIsLastNode; }
    void SetIsLastNode(bool AValue) override { FIsLastNode = AValue; }
    IBlake2BTreeConfigPtr Clone() const override;

private:
    uint8_t FFanOut = 0;
    uint8_t FMaxDepth = 0;
    uint8_t FNodeDepth = 0;
    uint8_t FInnerHashSize = 64;
    uint32_t FLeafSize = 64;
    uint64_t FNodeOffset = 0;
    bool FIsLastNode = false;
};

// BLAKE2b, 128-byte blocks, a digest of the configuration's HashSize. The last block of a message
// is always held back so that the final compression carries the finalisation flag.
class TBlake2B : public THash, public virtual ICryptoNotBuildIn, public ITransformBlock {
public:
    // A null AConfig means a new 64-byte configuration. With ADoTransformKeyBlock and a key, the
    // key enters as a first block padded with zeros (RFC 7693 keyed hashing).
    TBlake2B(IBlake2BConfigPtr AConfig, IBlake2BTreeConfigPtr ATreeConfig, bool ADoTransformKeyBlock);
    explicit TBlake2B(IBlake2BConfigPtr AConfig);
    TBlake2B();
    ~TBlake2B() override;
    TBlake2B(const TBlake2B&) = delete;
    TBlake2B& operator=(const TBlake2B&) = delete;

    // "TBlake2B_" and the digest length in bits.
    std::string Name() const override;
    // Checks the configuration again (the messages of the setters) and starts a new message.
    void Initialize() override;
    using THash::TransformBytes;
    void TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex, int32_t ADataLength) override;
    IHashResultPtr TransformFinal() override;
    IHashPtr Clone() const override;

    // The same as TransformBytes and TransformFinal over plain memory, for callers that keep their
    // bytes in place (Argon2's blocks): nothing is allocated or copied out. TransformFinalInto
    // writes HashSize bytes to ADigest and initialises the hash again.
    void TransformMemory(const uint8_t* AData, std::size_t ALength);
    void TransformFinalInto(uint8_t* ADigest);

    IBlake2BConfigPtr Config() const { return FConfig; }
    IBlake2BTreeConfigPtr TreeConfig() const { return FTreeConfig; }

private:
    void Compress();
    void AddToCounter(uint64_t AValue);
    void WipeState() noexcept;

    IBlake2BTreeConfigPtr FTreeConfig;
    IBlake2BConfigPtr FConfig;
    bool FDoTransformKeyBlock;
    uint64_t FM[16] = {};
    uint64_t FState[8] = {};
    uint8_t FBuffer[128] = {};
    int32_t FFilledBufferCount = 0;
    uint64_t FCounter0 = 0;
    uint64_t FCounter1 = 0;
    uint64_t FFinalizationFlag0 = 0;
    uint64_t FFinalizationFlag1 = 0;
};

}  // namespace quorl
