// Argon2 (RFC 9106) as a key-derivation object: a parameter builder collects salt, secret,
// associated data, passes, memory, lanes, version and variant; Build freezes them; CreateArgon2KDF
// checks them and maps the memory; GetBytes fills it pass by pass, the lanes of each slice in
// parallel on the thread pool, and returns a tag of the requested length. Variants d, i and id,
// versions 0x10 and 0x13. The vault derives its keys with Argon2id 0x13.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/memory_region.h"
#include "vault/crypto/qz_argon2_blamka.h"

namespace quorl {

// The variant; the values are RFC 9106's type numbers.
enum class TArgon2Type : int32_t { a2tARGON2_d = 0, a2tARGON2_i = 1, a2tARGON2_id = 2 };

constexpr uint8_t Argon2Version10 = 0x10;
constexpr uint8_t Argon2Version13 = 0x13;

class IArgon2Parameters {
public:
    virtual ~IArgon2Parameters() = default;
    // Zero-fills salt, secret and associated data (their lengths stay).
    virtual void Clear() = 0;
    // Copies; the caller wipes the secret's copy.
    virtual std::vector<uint8_t> Salt() const = 0;
    virtual std::vector<uint8_t> Secret() const = 0;
    virtual std::vector<uint8_t> Additional() const = 0;
    virtual int32_t Iterations() const = 0;
    virtual int32_t Memory() const = 0;  // KiB, that is 1024-byte blocks
    virtual int32_t Lanes() const = 0;
    virtual TArgon2Type Type() const = 0;
    virtual uint8_t Version() const = 0;
};
using IArgon2ParametersPtr = std::shared_ptr<IArgon2Parameters>;

// Each setter stores its value (arrays are copied) and returns the same builder, so calls chain.
// Nothing is checked here: the key-derivation object checks.
class IArgon2ParametersBuilder {
public:
    virtual ~IArgon2ParametersBuilder() = default;
    virtual IArgon2ParametersBuilder& WithParallelism(int32_t AParallelism) = 0;
    virtual IArgon2ParametersBuilder& WithSalt(const std::vector<uint8_t>& ASalt) = 0;
    virtual IArgon2ParametersBuilder& WithSecret(const std::vector<uint8_t>& ASecret) = 0;
    virtual IArgon2ParametersBuilder& WithAdditional(const std::vector<uint8_t>& AAdditional) = 0;
    virtual IArgon2ParametersBuilder& WithIterations(int32_t AIterations) = 0;
    virtual IArgon2ParametersBuilder& WithMemoryAsKB(int32_t AMemory) = 0;
    // Memory = 2^(AMemory mod 32) KiB, as a 32-bit signed number.
    virtual IArgon2ParametersBuilder& WithMemoryPowOfTwo(int32_t AMemory) = 0;
    virtual IArgon2ParametersBuilder& WithVersion(uint8_t AVersion) = 0;
    // Zero-fills the builder's salt, secret and associated data (their lengths stay).
    virtual void Clear() = 0;
    // A new parameters object with the current values.
    virtual IArgon2ParametersPtr Build() = 0;
};
using IArgon2ParametersBuilderPtr = std::shared_ptr<IArgon2ParametersBuilder>;

class TArgon2ParametersBuilder : public IArgon2ParametersBuilder {
public:
    // The frozen values. Clear zero-fills the arrays; so does the destructor.
    class TArgon2Parameters : public IArgon2Parameters {
    public:
        TArgon2Parameters(TArgon2Type AType, const std::vector<uint8_t>& ASalt,
                          const std::vector<uint8_t>& ASecret, const std::vector<uint8_t>& AAdditional,
                          int32_t AIterations, int32_t AMemory, int32_t ALanes, uint8_t AVersion);
        ~TArgon2Parameters() override;
        TArgon2Parameters(const TArgon2Parameters&) = delete;
        TArgon2Parameters& operator=(const TArgon2Parameters&) = delete;

        void Clear() override;
        std::vector<uint8_t> Salt() const override { return FSalt; }
        std::vector<uint8_t> Secret() const override { return FSecret; }
        std::vector<uint8_t> Additional() const override { return FAdditional; }
        int32_t Iterations() const override { return FIterations; }
        int32_t Memory() const override { return FMemory; }
        int32_t Lanes() const override { return FLanes; }
        TArgon2Type Type() const override { return FType; }
        uint8_t Version() const override { return FVersion; }

    private:
        std::vector<uint8_t> FSalt;
        std::vector<uint8_t> FSecret;
        std::vector<uint8_t> FAdditional;
        int32_t FIterations;
        int32_t FMemory;
        int32_t FLanes;
        TArgon2Type FType;
        uint8_t FVersion;
    };

    ~TArgon2ParametersBuilder() override;
    TArgon2ParametersBuilder(const TArgon2ParametersBuilder&) = delete;
    TArgon2ParametersBuilder& operator=(const TArgon2ParametersBuilder&) = delete;

    IArgon2ParametersBuilder& WithParallelism(int32_t AParallelism) override;
    IArgon2ParametersBuilder& WithSalt(const std::vector<uint8_t>& ASalt) override;
    IArgon2ParametersBuilder& WithSecret(const std::vector<uint8_t>& ASecret) override;
    IArgon2ParametersBuilder& WithAdditional(const std::vector<uint8_t>& AAdditional) override;
    IArgon2ParametersBuilder& WithIterations(int32_t AIterations) override;
    IArgon2ParametersBuilder& WithMemoryAsKB(int32_t AMemory) override;
    IArgon2ParametersBuilder& WithMemoryPowOfTwo(int32_t AMemory) override;
    IArgon2ParametersBuilder& WithVersion(uint8_t AVersion) override;
    void Clear() override;
    IArgon2ParametersPtr Build() override;

protected:
    // Defaults: 3 passes, 4096 KiB, 1 lane, version 0x13, empty arrays.
    explicit TArgon2ParametersBuilder(TArgon2Type AType);

private:
    std::vector<uint8_t> FSalt;
    std::vector<uint8_t> FSecret;
    std::vector<uint8_t> FAdditional;
    int32_t FIterations = 3;
    int32_t FMemory = 4096;
    int32_t FLanes = 1;
    TArgon2Type FType;
    uint8_t FVersion = Argon2Version13;
};

class TArgon2idParametersBuilder : public TArgon2ParametersBuilder {
public:
    TArgon2idParametersBuilder();
    static IArgon2ParametersBuilderPtr Builder();
};

// A key-derivation function.
class IKDF {
public:
    virtual ~IKDF() = default;
    // Zero-fills the secret input it holds.
    virtual void Clear() = 0;
    // AByteCount bytes of output, the caller's own array (the caller wipes it).
    virtual std::vector<uint8_t> GetBytes(int32_t AByteCount) = 0;
};
class IPBKDF_Argon2 : public virtual IKDF {};
class IPBKDF_Argon2NotBuildIn : public virtual IPBKDF_Argon2 {};
using IPBKDF_Argon2NotBuildInPtr = std::shared_ptr<IPBKDF_Argon2NotBuildIn>;

class TKDF : public virtual IKDF {};

class TPBKDF_Argon2NotBuildInAdapter : public TKDF, public virtual IPBKDF_Argon2NotBuildIn {
public:
    // Checks the parameters (lanes, memory, passes), copies the password, keeps AParameters, and
    // maps the memory of m' blocks (std::bad_alloc when the system refuses it).
    TPBKDF_Argon2NotBuildInAdapter(const std::vector<uint8_t>& APassword, IArgon2ParametersPtr AParameters);
    ~TPBKDF_Argon2NotBuildInAdapter() override;
    TPBKDF_Argon2NotBuildInAdapter(const TPBKDF_Argon2NotBuildInAdapter&) = delete;
    TPBKDF_Argon2NotBuildInAdapter& operator=(const TPBKDF_Argon2NotBuildInAdapter&) = delete;

    // Zero-fills the password copy.
    void Clear() override;
    // Derives the tag (AByteCount at least 4). One derivation per object: the password copy is
    // wiped once H0 is made, the memory is wiped and released at its end, whether it succeeds or
    // fails; a second call raises.
    std::vector<uint8_t> GetBytes(int32_t AByteCount) override;

    // Geometry, for tests: blocks per segment, blocks per lane, blocks in all.
    int32_t SegmentLength() const { return FSegmentLength; }
    uint64_t BlockCount() const { return static_cast<uint64_t>(FLaneLength) * static_cast<uint64_t>(FLanes); }
    // Whether the blocks are still mapped; the tag of the last derivation, zeros once wiped.
    bool HoldsMemory() const { return FMemory.Data() != nullptr; }
    const std::vector<uint8_t>& ResultForTesting() const { return FResult; }

private:
    struct TPosition;
    struct TFillBlock;

    argon2::TBlock* Blocks() const { return reinterpret_cast<argon2::TBlock*>(FMemory.Data()); }
    void FillFirstBlocks(const uint8_t* AH0);
    void FillMemoryBlocks();
    void FillSegment(const TPosition& APosition, argon2::TFillBlockFunction AFill);

    platform::TMemoryRegion FMemory;
    int32_t FSegmentLength = 0;
    int32_t FLaneLength = 0;
    IArgon2ParametersPtr FParameters;
    std::vector<uint8_t> FPassword;
    std::vector<uint8_t> FResult;
    // Read from the parameters once, at construction.
    int32_t FLanes = 0;
    int32_t FIterations = 0;
    TArgon2Type FType = TArgon2Type::a2tARGON2_id;
    uint8_t FVersion = Argon2Version13;
    bool FUsed = false;
};

// A new Argon2 key-derivation object over the password and the parameters.
IPBKDF_Argon2NotBuildInPtr CreateArgon2KDF(const std::vector<uint8_t>& APassword,
                                           IArgon2ParametersPtr AParameters);

// H' of RFC 9106 section 3.3: T bytes of BLAKE2b-based output over AInput, written to AOutput.
void Argon2HPrime(uint8_t* AOutput, uint32_t T, const uint8_t* AInput, std::size_t AInputLength);

}  // namespace quorl
