/*
 * Computes a keyed tag with two passes over one shared hash object. Initialize derives both pads
 * from the key and feeds the inner one, data goes straight to the hash, and TransformFinal hashes
 * the outer pad followed by the inner digest. Initialize must therefore run before the first byte
 * is fed, and the hash must not be used elsewhere meanwhile.
 */
#include "vault/crypto/qz_hmac.h"

#include <algorithm>

namespace quorl {

THMACNotBuildInAdapter::THMACNotBuildInAdapter(const IHashPtr& AHash, const std::vector<uint8_t>& AHMACKey)
    : THash(AHash->HashSize(), AHash->BlockSize()), FHash(AHash) {
    SetKey(AHMACKey);
    FIpad.assign(static_cast<std::size_t>(AHash->BlockSize()), 0);
    FOpad.assign(static_cast<std::size_t>(AHash->BlockSize()), 0);
}

std::shared_ptr<IHMAC> THMACNotBuildInAdapter::CreateHMAC(const IHashPtr& AHash,
                                                          const std::vector<uint8_t>& AHMACKey) {
    Check(AHash != nullptr, "CreateHMAC: no hash");
    if (auto hmac = std::dynamic_pointer_cast<IHMAC>(AHash)) return hmac;
    return std::shared_ptr<IHMAC>(new THMACNotBuildInAdapter(AHash, AHMACKey));
}

THMACNotBuildInAdapter::~THMACNotBuildInAdapter() {
    try {
        Clear();
    } catch (...) {
        // The underlying hash failed to reset; Clear wiped the key and pads before trying.
    }
}

std::string THMACNotBuildInAdapter::Name() const {
    return "THMAC(" + FHash->Name() + ")";
}

void THMACNotBuildInAdapter::Clear() {
    // The key and pads first, so they are gone even if the hash fails to reset.
    ZeroFillBytes(FKey);
    ZeroFillBytes(FIpad);
    ZeroFillBytes(FOpad);
    FHash->Initialize();  // its state after the inner pad is as good as the key
}

void THMACNotBuildInAdapter::SetKey(const std::vector<uint8_t>& AValue) {
    // Wiped first, because the assignment may free the old storage with the key still in it.
    ZeroFillBytes(FKey);
    FKey = AValue;
}

void THMACNotBuildInAdapter::BuildPads() {
    const std::size_t blockSize = static_cast<std::size_t>(FHash->BlockSize());
    // With 64-byte blocks a 100-byte key is replaced by its digest, while one of exactly 64 bytes
    // is used as it is. ComputeBytes restarts FHash, so this must happen before the inner pad is
    // fed.
    std::vector<uint8_t> k = FKey.size() > blockSize ? FHash->ComputeBytes(FKey)->GetBytes() : FKey;
    std::fill(FIpad.begin(), FIpad.end(), 0x36);
    std::fill(FOpad.begin(), FOpad.end(), 0x5C);
    const std::size_t n = std::min(k.size(), blockSize);
    // A shorter key acts as if padded with zeros: the pad bytes beyond it stay 0x36 and 0x5C.
    for (std::size_t i = 0; i < n; ++i) {
        FIpad[i] ^= k[i];
        FOpad[i] ^= k[i];
    }
    ZeroFillBytes(k);
}

void THMACNotBuildInAdapter::Initialize() {
    FHash->Initialize();
    BuildPads();
    FHash->TransformBytes(FIpad);
}

void THMACNotBuildInAdapter::TransformBytes(const std::vector<uint8_t>& AData, int32_t AIndex,
                                            int32_t ALength) {
    CheckRange(AData.size(), AIndex, ALength);
    FHash->TransformBytes(AData, AIndex, ALength);
}

IHashResultPtr THMACNotBuildInAdapter::TransformFinal() {
    std::vector<uint8_t> inner = FHash->TransformFinal()->GetBytes();
    // TransformFinal left the hash freshly initialised, so the outer pass can start directly.
    FHash->TransformBytes(FOpad);
    FHash->TransformBytes(inner);
    ZeroFillBytes(inner);
    IHashResultPtr result = FHash->TransformFinal();
    Initialize();
    return result;
}

IHashPtr THMACNotBuildInAdapter::Clone() const {
    std::shared_ptr<THMACNotBuildInAdapter> copy(new THMACNotBuildInAdapter(FHash->Clone(), FKey));
    // The cloned hash already holds the running inner pass, so the pads are copied; calling
    // Initialize would discard that pass.
    copy->FOpad = FOpad;
    copy->FIpad = FIpad;
    copy->SetBufferSize(BufferSize());
    return copy;
}

std::shared_ptr<IHMAC> CreateHMACHash(const IHashPtr& AHash, const std::vector<uint8_t>& AHMACKey) {
    return THMACNotBuildInAdapter::CreateHMAC(AHash, AHMACKey);
}

}  // namespace quorl
