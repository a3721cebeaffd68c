#include "shell/qz_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>

#include "data/qz_settingsfile.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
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
    const std::vector<uint8_t> digest = CreateSHA256Hash()->ComputeBytes(AData)->GetBytes();
    return platform::LowerHex(digest.data(), digest.size());
}

std::vector<std::string> RemoveWriterTempFiles(const std::vector<std::string>& AManagedFiles) {
    // The managed files by folder: each folder is read once, however many of them lie in it.
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const std::string& file : AManagedFiles) {
        const std::filesystem::path managed(file);
        const std::string base = managed.filename().string();
        if (!base.empty())
            byFolder[managed.has_parent_path() ? managed.parent_path().string() : "."].push_back(base);
    }
    std::vector<std::string> removed;
    for (const auto& [folder, bases] : byFolder) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) continue;
        std::vector<std::string> names;
        while (const dirent* e = readdir(dir))
            for (const std::string& base : bases) {
                const bool database = base.size() > 3 && base.substr(base.size() - 3) == ".db";
                if (IsWriterTempName(e->d_name, base, database)) {
                    names.emplace_back(e->d_name);
                    break;
                }
            }
        const int fd = dirfd(dir);
        for (const std::string& name : names) {
            struct stat st {};
            if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnRegularFile(st)) continue;
            if (unlinkat(fd, name.c_str(), 0) == 0) removed.push_back(platform::JoinPath(folder, name));
        }
        closedir(dir);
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
    CleanupBrowserTempFolders();  // catches its own errors
    quietly("temporary files", [&] {
        std::vector<std::string> managed = {SettingsFilePath()};
        if (!ADatabasePath.empty()) managed.push_back(ADatabasePath);
        if (!AOpenedVault.empty()) managed.push_back(AOpenedVault);
        RemoveWriterTempFiles(managed);
    });
    quietly("old vault", [&] { RemoveMovedVaultLeftover(AOpenedVault); });
}

}  // namespace quorl
