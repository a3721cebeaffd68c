#include "vault/qz_fileformat.h"

#include <atomic>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/files.h"

namespace quorl {

namespace {

std::atomic<void (*)(TVaultWriteStep)> GVaultWriteHook{nullptr};

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> BuildVaultFile(const TVaultHeader& AHeader, std::span<const uint8_t> APayload) {
    std::vector<uint8_t> out(VaultHeaderSize + APayload.size());
    out[0] = static_cast<uint8_t>(AHeader.Version);
    out[1] = static_cast<uint8_t>(AHeader.Version >> 8);
    std::memcpy(&out[2], AHeader.Salt.data(), AHeader.Salt.size());
    PutLE32(&out[18], AHeader.Iterations);
    PutLE32(&out[22], AHeader.MemoryKB);
    PutLE32(&out[26], AHeader.Parallelism);
    std::memcpy(&out[30], AHeader.Nonce.data(), AHeader.Nonce.size());
    if (!APayload.empty()) std::memcpy(&out[VaultHeaderSize], APayload.data(), APayload.size());
    return out;
}

TVaultHeader ParseVaultHeader(std::span<const uint8_t> AData) {
    if (AData.size() < VaultHeaderSize) throw EReadError("Data too small to contain a valid header");
    TVaultHeader h;
    h.Version = static_cast<uint16_t>(AData[0] | AData[1] << 8);
    std::memcpy(h.Salt.data(), &AData[2], h.Salt.size());
    h.Iterations = GetLE32(&AData[18]);
    h.MemoryKB = GetLE32(&AData[22]);
    h.Parallelism = GetLE32(&AData[26]);
    std::memcpy(h.Nonce.data(), &AData[30], h.Nonce.size());
    return h;
}

std::vector<uint8_t> ReadVaultFile(const std::string& APath) {
    const std::string notFound = "Vault file not found: " + APath;
    if (!platform::FileExists(APath)) throw EFileNotFoundException(notFound);
    std::vector<uint8_t> data;
    try {
        data = platform::ReadWholeFile(APath);
    } catch (const EFileNotFoundException&) {
        throw EFileNotFoundException(notFound);  // removed since the check
    }
    if (data.size() < VaultHeaderSize) throw EReadError("Invalid vault file: too small");
    return data;
}

void WriteVaultFile(const std::string& APath, std::span<const uint8_t> AData) {
    if (APath.empty()) throw Exception("Vault pad is leeg");
    // The new vault goes to "<path>.tmp" and replaces the old one in one rename; a failed rename
    // leaves the old vault in place and the new content in the temporary file.
    platform::TAtomicWriteOptions options;
    options.TempPath = APath + ".tmp";
    options.CreateFolders = true;
    options.StrictFolderSync = true;
    options.OnStep = GVaultWriteHook.load();
    platform::AtomicWriteFile(APath, AData.data(), AData.size(), options);
}

void SetVaultWriteHookForTesting(void (*AHook)(TVaultWriteStep)) {
    GVaultWriteHook.store(AHook);
}

}  // namespace quorl
