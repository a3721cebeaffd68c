// SHA-256 (FIPS 180-4) as a block hash of the framework. The compression uses the processor's SHA
// extensions when it has them, else portable code; both give the same digests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vault/crypto/qz_hash.h"

namespace quorl {

// Everything that does not depend on the digest length: state, padding, compression.
class TSHA2_256Base : public TBlockHash, public ITransformBlock, public ICryptoNotBuildIn {
public:
    ~TSHA2_256Base() override;

protected:
    explicit TSHA2_256Base(int32_t AHashSize);

    void PadAndFlush() override;
    void CompressBlock(const uint8_t* AData, int32_t ADataLength, int32_t AIndex) override;

    // The working hash value H0..H7; zero until Initialize.
    std::array<uint32_t, 8> FState{};
};

// SHA-256: 32-byte digest, 64-byte blocks.
class TSHA2_256 : public TSHA2_256Base {
public:
    TSHA2_256();

    std::string Name() const override { return "TSHA2_256"; }
    void Initialize() override;
    IHashPtr Clone() const override;

protected:
    std::vector<uint8_t> GetResult() override;
};

// A new SHA-256 object; the caller initialises it (directly, through ComputeBytes or an HMAC).
IHashPtr CreateSHA256Hash();

// Compression of whole 64-byte blocks into the state, with the path chosen for this processor.
void Sha256CompressBlocks(uint32_t* AState, const uint8_t* AData, std::size_t ABlockCount);

// Whether the processor has the SHA extensions.
bool Sha256HasShaExtensions();
// Test hook: true makes every compression take the portable path (false: back to the best one).
void Sha256ForcePortableForTesting(bool APortable);

}  // namespace quorl
