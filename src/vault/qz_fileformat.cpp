#include "vault/qz_fileformat.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/exceptions.h"
#include "platform/files.h"

namespace quorl {

namespace {

std::atomic<void (*)(TVaultWriteStep)> g_writeHook{nullptr};

void Step(TVaultWriteStep step) {
    if (auto hook = g_writeHook.load()) hook(step);
}

std::string OSError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// Creates the missing folders of `folder`, parents first, readable by the owner only.
void CreateFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;  // a folder that cannot be looked at counts as present; creating the file reports it
    for (auto p = folder; !p.empty() && !std::filesystem::exists(p, ec) && !ec; p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            throw EInOutError(OSError("Cannot create folder", *it));
    }
}

void WriteAll(int fd, const uint8_t* p, std::size_t n, const std::string& path) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw EInOutError(OSError("Cannot write", path));
        p += w;
        n -= static_cast<std::size_t>(w);
    }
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
    TFd fd(open(APath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) throw EFileNotFoundException(notFound);
        throw EInOutError(OSError("Cannot open", APath));
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) throw EInOutError(OSError("Cannot read", APath));
    if (st.st_size < static_cast<off_t>(VaultHeaderSize)) throw EReadError("Invalid vault file: too small");

    std::vector<uint8_t> data(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) data.resize(data.size() + 4096);  // the file grew meanwhile
        ssize_t r = read(fd.Get(), data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EInOutError(OSError("Cannot read", APath));
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    data.resize(got);
    if (data.size() < VaultHeaderSize) throw EReadError("Invalid vault file: too small");
    return data;
}

void WriteVaultFile(const std::string& APath, std::span<const uint8_t> AData) {
    if (APath.empty()) throw Exception("Vault pad is leeg");
    const std::filesystem::path folder = std::filesystem::path(APath).parent_path();
    if (!folder.empty()) CreateFolders(folder);

    // A fresh temporary file: a stale one (or anything planted under its name) is removed, not reused.
    const std::string tmp = APath + ".tmp";
    if (unlink(tmp.c_str()) != 0 && errno != ENOENT) throw EInOutError(OSError("Cannot remove", tmp));
    try {
        TFd fd(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.Get() < 0) throw EInOutError(OSError("Cannot create", tmp));
        if (fchmod(fd.Get(), 0600) != 0) throw EInOutError(OSError("Cannot protect", tmp));
        Step(TVaultWriteStep::TempCreated);
        WriteAll(fd.Get(), AData.data(), AData.size(), tmp);
        Step(TVaultWriteStep::TempWritten);
        // The new bytes must be on disk before the rename makes them the vault.
        if (fsync(fd.Get()) != 0) throw EInOutError(OSError("Cannot flush", tmp));
        Step(TVaultWriteStep::TempSynced);
        if (close(fd.Release()) != 0) throw EInOutError(OSError("Cannot close", tmp));
    } catch (...) {
        unlink(tmp.c_str());
        throw;
    }

    // One step from the old file to the new; on failure the old one stays and the new one is kept
    // in the temporary file.
    if (rename(tmp.c_str(), APath.c_str()) != 0) throw EInOutError(OSError("Cannot replace", APath));
    Step(TVaultWriteStep::Renamed);

    // Make the rename itself durable. The vault is already replaced; a folder that cannot be
    // opened for this (no read right) is left as it is.
    TFd dir(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0 && fsync(dir.Get()) != 0 && errno != EINVAL)
        throw EInOutError(OSError("Cannot flush", folder.empty() ? std::string(".") : folder.string()));
}

void SetVaultWriteHookForTesting(void (*AHook)(TVaultWriteStep)) {
    g_writeHook.store(AHook);
}

}  // namespace quorl
