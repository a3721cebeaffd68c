// HMAC (RFC 2104) over any hash of the framework. An HMAC is itself a hash: initialised, fed and
// finished like any other, driving its one underlying hash for the inner and the outer pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vault/crypto/qz_hash.h"

namespace quorl {

class THMACNotBuildInAdapter : public THash, public ICryptoNotBuildIn, public IHMACNotBuildIn {
public:
    // AHash itself when it already is an HMAC (AHMACKey is then ignored), else a new HMAC over
    // AHash (the very object, not a copy) with a copy of AHMACKey. Not initialised yet.
    static std::shared_ptr<IHMAC> CreateHMAC(const IHashPtr& AHash, const std::vector<uint8_t>& AHMACKey);

    // Wipes the key, the pads and the underlying hash's key-derived state.
    ~THMACNotBuildInAdapter() override;
    THMACNotBuildInAdapter(const THMACNotBuildInAdapter&) = delete;
    THMACNotBuildInAdapter& operator=(const THMACNotBuildInAdapter&) = delete;

    // "THMAC(<underlying name>)".
    std::string Name() const override;
    // Starts the inner pass under the current key.
    void Initialize() override;
    using THash::TransformBytes;
    void TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex, int32_t ALength) override;
    // The tag; the object is initialised again under the same key.
    IHashResultPtr TransformFinal() override;
    IHashPtr Clone() const override;

    // Zero-fills the key (its length stays), both pads and the underlying hash's state.
    void Clear() override;
    std::vector<uint8_t> Key() const override { return FKey; }
    // Takes effect at the next Initialize; the pads of a running message are kept.
    void SetKey(const std::vector<uint8_t>& AValue) override;

private:
    THMACNotBuildInAdapter(const IHashPtr& AHash, const std::vector<uint8_t>& AHMACKey);
    void BuildPads();

    IHashPtr FHash;
    std::vector<uint8_t> FOpad;
    std::vector<uint8_t> FIpad;
    std::vector<uint8_t> FKey;
};

// The factory the rest of the system calls: THMACNotBuildInAdapter::CreateHMAC.
std::shared_ptr<IHMAC> CreateHMACHash(const IHashPtr& AHash, const std::vector<uint8_t>& AHMACKey);

}  // namespace quorl
