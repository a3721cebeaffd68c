#include "vault/qz_fileformat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/unique_fd.h"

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

bool FitsVaultHeader(std::span<const uint8_t> AHead) {
    const std::size_t n = AHead.size();
    if (n >= 1 && AHead[0] != (VaultFormatVersion & 0xFF)) return false;
    if (n >= 2 && AHead[1] != (VaultFormatVersion >> 8)) return false;
    if (n >= VaultHeaderSize && (GetLE32(&AHead[18]) == 0 || GetLE32(&AHead[26]) == 0)) return false;
    return true;
}

namespace {

// Removes what a write of ours left at `ATemp`: a regular file of this user holding no more than a
// vault header that fits. Anything else stays; so does a leftover that cannot be removed (the write
// then takes another name).
void RemoveOwnLeftover(const std::string& ATemp) {
    struct stat st {};
    if (lstat(ATemp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_size > static_cast<off_t>(VaultHeaderSize))
        return;
    platform::TUniqueFd fd(open(ATemp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino)
        return;
    uint8_t head[VaultHeaderSize + 1];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t r = read(fd.get(), head + got, sizeof head - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got > VaultHeaderSize || !FitsVaultHeader({head, got})) return;
    unlink(ATemp.c_str());
}

}  // namespace

void WriteVaultFile(const std::string& APath, std::span<const uint8_t> AData) {
    if (APath.empty()) throw Exception("Vault pad is leeg");
    // A link at the path stays a link: the file it leads to (a synced folder, say) takes the new vault.
    const std::string target = platform::ResolveFinalPath(APath);
    // The new vault goes to "<file>.tmp" and replaces the old one in one rename; a failed rename
    // leaves the old vault in place and the new content in the temporary file.
    platform::TAtomicWriteOptions options;
    options.TempPath = target + ".tmp";
    RemoveOwnLeftover(options.TempPath);
    options.CreateFolders = true;
    options.StrictFolderSync = true;
    options.OnStep = GVaultWriteHook.load();
    platform::AtomicWriteFile(target, AData.data(), AData.size(), options);
}

void WriteVaultCopy(const std::string& APath, std::span<const uint8_t> AData) {
    platform::TAtomicWriteOptions options;
    options.StrictFolderSync = true;  // the old file goes later: the copy must be on disk for good
    options.OnStep = GVaultWriteHook.load();
    platform::AtomicWriteFile(APath, AData.data(), AData.size(), options);
}

void SetVaultWriteHookForTesting(void (*AHook)(TVaultWriteStep)) {
    GVaultWriteHook.store(AHook);
}

}  // namespace quorl
