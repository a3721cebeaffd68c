#include "shell/qz_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>

#include "data/qz_settingsfile.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "shell/qz_setup.h"
#include "vault/crypto/qz_sha256.h"

namespace quorl {

namespace {

bool IsHex8(std::string_view s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// True when `name` is one of the temporary names our writers give a file named `base`.
bool IsWriterTempName(std::string_view name, std::string_view base, bool database) {
    const std::string prefix = std::string(base) + ".tmp";
    if (name.size() < prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = name.substr(prefix.size());
    if (rest.empty()) return true;
    if (database)
        for (std::string_view side : {"-journal", "-wal", "-shm"})
            if (rest.size() == 8 + side.size() && rest.substr(8) == side) return IsHex8(rest.substr(0, 8));
    return IsHex8(rest);
}

bool IsOwnRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string SHA256Hex(const std::vector<uint8_t>& AData) {
    static const char* const digits = "0123456789abcdef";
    const std::vector<uint8_t> digest = CreateSHA256Hash()->ComputeBytes(AData)->GetBytes();
    std::string out;
    for (uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::string> RemoveWriterTempFiles(const std::vector<std::string>& AManagedFiles) {
    std::vector<std::string> removed;
    for (std::size_t i = 0; i < AManagedFiles.size(); ++i) {
        const std::filesystem::path managed(AManagedFiles[i]);
        const std::string base = managed.filename().string();
        if (base.empty()) continue;
        const std::string folder = managed.has_parent_path() ? managed.parent_path().string() : ".";
        platform::TUniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0) continue;
        const int dupFd = dup(fd.get());
        if (dupFd < 0) continue;
        DIR* dir = fdopendir(dupFd);
        if (dir == nullptr) {
            close(dupFd);
            continue;
        }
        const bool database = base.size() > 3 && base.substr(base.size() - 3) == ".db";
        std::vector<std::string> names;
        while (const dirent* e = readdir(dir))
            if (IsWriterTempName(e->d_name, base, database)) names.emplace_back(e->d_name);
        closedir(dir);
        for (const std::string& name : names) {
            struct stat st {};
            if (fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnRegularFile(st))
                continue;
            if (unlinkat(fd.get(), name.c_str(), 0) == 0) removed.push_back(platform::JoinPath(folder, name));
        }
    }
    return removed;
}

bool RemoveMovedVaultLeftover(const std::string& AOpenedVault) {
    const TMovedVaultRecord record = ReadMovedVaultRecord();
    if (record.Path.empty()) {
        ClearMovedVaultRecord();
        return false;
    }
    bool removed = false;
    struct stat st {};
    if (!AOpenedVault.empty() && !platform::SameFile(record.Path, AOpenedVault) &&
        lstat(record.Path.c_str(), &st) == 0 && IsOwnRegularFile(st) &&
        static_cast<unsigned long long>(st.st_size) == record.Size) {
        try {
            if (SHA256Hex(platform::ReadWholeFile(record.Path)) == record.SHA256)
                removed = unlink(record.Path.c_str()) == 0;
        } catch (const std::exception&) {
        }
    }
    ClearMovedVaultRecord();
    return removed;
}

void RemoveStartLeftovers(const std::string& AOpenedVault, const std::string& ADatabasePath) {
    auto quietly = [](const char* what, auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            std::cerr << "Quorl: " << what << ": " << e.what() << '\n';
        }
    };
    quietly("browser folders", [] { CleanupBrowserTempFolders(); });
    quietly("temporary files", [&] {
        std::vector<std::string> managed = {SettingsFilePath()};
        if (!ADatabasePath.empty()) managed.push_back(ADatabasePath);
        if (!AOpenedVault.empty()) managed.push_back(AOpenedVault);
        RemoveWriterTempFiles(managed);
    });
    quietly("old vault", [&] { RemoveMovedVaultLeftover(AOpenedVault); });
}

}  // namespace quorl
