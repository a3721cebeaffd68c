#include "shell/qz_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "data/qz_settingsfile.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/qz_setup.h"
#include "platform/unique_fd.h"
#include "platform/vault_lock.h"
#include "vault/crypto/qz_sha256.h"
#include "vault/qz_fileformat.h"

namespace quorl {

namespace {

bool IsHex8(std::string_view s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

constexpr std::string_view kDatabaseSides[] = {"-journal", "-wal", "-shm"};

// How a name beside the managed file `base` was made: by our writer today, under a name of earlier
// versions ("<base>.tmp", "<base>.tmp<8 hex>"), or not by us. `ASide` gets a database copy's companion
// suffix.
enum class TTempName { tnNone, tnWriter, tnEarlier };
TTempName ClassifyTempName(std::string_view name, std::string_view base, bool database,
                           std::string_view& ASide) {
    ASide = {};
    auto sideOk = [&](std::string_view rest) {
        if (rest.empty()) return true;
        if (!database) return false;
        for (std::string_view side : kDatabaseSides)
            if (rest == side) {
                ASide = side;
                return true;
            }
        return false;
    };
    std::string_view rest;
    if (platform::IsWriterTempName(name, base, rest))
        return sideOk(rest) ? TTempName::tnWriter : TTempName::tnNone;
    const std::string prefix = std::string(base) + ".tmp";
    if (name.size() < prefix.size() || name.substr(0, prefix.size()) != prefix) return TTempName::tnNone;
    rest = name.substr(prefix.size());
    if (rest.empty()) return TTempName::tnEarlier;
    if (rest.size() < 8 || !IsHex8(rest.substr(0, 8))) return TTempName::tnNone;
    return sideOk(rest.substr(8)) ? TTempName::tnEarlier : TTempName::tnNone;
}

bool IsOwnRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

uint32_t LE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Whether the bytes could be what our writer puts in a temporary file for a file of that kind.
bool ContentFits(const std::string& AHead, bool AWhole, TManagedKind AKind) {
    switch (AKind) {
        case TManagedKind::mkVault: {
            // Only the version is fixed in a vault header; a write cut short holds a prefix of it.
            const auto* b = reinterpret_cast<const unsigned char*>(AHead.data());
            const std::size_t n = AHead.size();
            if (n >= 1 && b[0] != (VaultFormatVersion & 0xFF)) return false;
            if (n >= 2 && b[1] != (VaultFormatVersion >> 8)) return false;
            if (n >= VaultHeaderSize && (LE32(b + 18) == 0 || LE32(b + 26) == 0)) return false;
            return true;
        }
        case TManagedKind::mkDatabase:
            return AHead.empty() || AHead.compare(0, std::string::npos, "SQLite format 3\0", 16) == 0;
        case TManagedKind::mkSettings: {
            // Ini text: every whole line blank, a comment, a section or a key; a cut-off last line may
            // be anything but binary.
            if (!AWhole || AHead.find('\0') != std::string::npos) return false;
            std::size_t pos = 0;
            while (true) {
                const std::size_t nl = AHead.find('\n', pos);
                if (nl == std::string::npos) return true;
                std::string_view line(AHead.data() + pos, nl - pos);
                while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
                    line.remove_suffix(1);
                if (!line.empty() && line.front() != ';' && line.front() != '#' && line.front() != '[' &&
                    line.find('=') == std::string_view::npos)
                    return false;
                pos = nl + 1;
            }
        }
    }
    return false;
}

// Reads the start of `name` in the folder (never through a link) and checks it; false when it cannot be
// read or is not a regular file of this user.
bool FileContentFits(int ADir, const std::string& AName, TManagedKind AKind) {
    platform::TUniqueFd fd(openat(ADir, AName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !IsOwnRegularFile(st)) return false;
    constexpr std::size_t kIniLimit = 1 << 20;
    const std::size_t want = AKind == TManagedKind::mkVault      ? VaultHeaderSize
                             : AKind == TManagedKind::mkDatabase ? 16
                                                                 : kIniLimit + 1;
    std::string head(want, '\0');
    std::size_t got = 0;
    while (got < want) {
        const ssize_t r = read(fd.get(), head.data() + got, want - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    head.resize(got);
    // A database head of 1 to 15 bytes is no page SQLite wrote.
    if (AKind == TManagedKind::mkDatabase && got != 0 && got < 16) return false;
    return ContentFits(head, got <= kIniLimit, AKind);
}

}  // namespace

std::string SHA256Hex(const std::vector<uint8_t>& AData) {
    const std::vector<uint8_t> digest = CreateSHA256Hash()->ComputeBytes(AData)->GetBytes();
    return platform::LowerHex(digest.data(), digest.size());
}

std::vector<std::string> RemoveWriterTempFiles(const std::vector<TManagedFile>& AManagedFiles) {
    // The managed files by folder: each folder is read once, however many of them lie in it.
    struct TBase {
        std::string Name;
        TManagedKind Kind;
    };
    std::map<std::string, std::vector<TBase>> byFolder;
    for (const TManagedFile& file : AManagedFiles) {
        const std::filesystem::path managed(file.Path);
        const std::string base = managed.filename().string();
        if (!base.empty())
            byFolder[managed.has_parent_path() ? managed.parent_path().string() : "."].push_back(
                {base, file.Kind});
    }
    std::string settingsFolder;
    try {
        settingsFolder = platform::RoamingFolder();
    } catch (const std::exception&) {
    }
    std::vector<std::string> removed;
    for (const auto& entry : byFolder) {
        const std::string& folder = entry.first;
        const std::vector<TBase>& bases = entry.second;
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) continue;
        const bool inSettingsFolder = !settingsFolder.empty() && platform::SameFile(folder, settingsFolder);
        struct TCandidate {
            std::string Name;
            TManagedKind Kind;
            TTempName How;
            std::string Main;  // for a database companion: the copy it belongs to
        };
        std::vector<TCandidate> candidates;
        while (const dirent* e = readdir(dir))
            for (const TBase& base : bases) {
                std::string_view side;
                const std::string_view name(e->d_name);
                const TTempName how =
                    ClassifyTempName(name, base.Name, base.Kind == TManagedKind::mkDatabase, side);
                if (how == TTempName::tnNone) continue;
                candidates.push_back(
                    {std::string(name), base.Kind, how,
                     side.empty() ? std::string() : std::string(name.substr(0, name.size() - side.size()))});
                break;
            }
        const int fd = dirfd(dir);
        std::vector<std::string> gone;
        auto remove = [&](const std::string& name) {
            struct stat st {};
            if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnRegularFile(st)) return;
            if (unlinkat(fd, name.c_str(), 0) == 0) {
                gone.push_back(name);
                removed.push_back(platform::JoinPath(folder, name));
            }
        };
        // The copies first; a companion goes only with the copy it belongs to.
        for (const TCandidate& c : candidates)
            if (c.Main.empty() &&
                ((c.How == TTempName::tnWriter && inSettingsFolder) || FileContentFits(fd, c.Name, c.Kind)))
                remove(c.Name);
        for (const TCandidate& c : candidates)
            if (!c.Main.empty() && std::find(gone.begin(), gone.end(), c.Main) != gone.end()) remove(c.Name);
        closedir(dir);
    }
    return removed;
}

namespace {
// RemoveMovedVaultLeftover with the record already read.
bool RemoveMovedVaultLeftover(const TMoveRecord& record, const std::string& AVault, bool ACreated) {
    if (record.Empty()) return false;
    bool removed = false;
    struct stat st {};
    // The old file is a leftover only when the start opened the very copy the move made: a vault
    // created in its place (the copy was missing) leaves the old file as the only copy of its entries.
    if (!ACreated && record.OldFileKnown() && !record.To.empty() && !AVault.empty() &&
        platform::SameFile(record.To, AVault) && platform::SameFile(ReadVaultPath(), record.To) &&
        !platform::SameFile(record.From, AVault) && lstat(record.From.c_str(), &st) == 0 &&
        IsOwnRegularFile(st) && static_cast<unsigned long long>(st.st_size) == record.Size) {
        try {
            if (SHA256Hex(platform::ReadWholeFile(record.From)) == record.SHA256)
                removed = unlink(record.From.c_str()) == 0;
        } catch (const std::exception&) {
        }
    }
    ClearMoveRecord(TMovedFile::mfVault);
    return removed;
}
}  // namespace

bool RemoveMovedVaultLeftover(const std::string& AVault, bool ACreated) {
    return RemoveMovedVaultLeftover(ReadMoveRecord(TMovedFile::mfVault), AVault, ACreated);
}

void RemoveStartLeftovers(const std::string& AVault, const std::string& ADatabasePath, bool ACreated) {
    auto quietly = [](const char* what, auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            std::cerr << "Quorl: " << what << ": " << e.what() << '\n';
        }
    };
    CleanupBrowserTempFolders();  // catches its own errors
    TMoveRecord vaultMove, databaseMove;
    quietly("move records", [&] {
        vaultMove = ReadMoveRecord(TMovedFile::mfVault);
        databaseMove = ReadMoveRecord(TMovedFile::mfDatabase);
    });
    quietly("temporary files", [&] {
        std::vector<TManagedFile> managed = {{SettingsFilePath(), TManagedKind::mkSettings}};
        if (!ADatabasePath.empty()) managed.push_back({ADatabasePath, TManagedKind::mkDatabase});
        if (!AVault.empty()) managed.push_back({AVault, TManagedKind::mkVault});
        // A move cut short before its switch left its partial copy beside the target.
        if (!vaultMove.To.empty()) managed.push_back({vaultMove.To, TManagedKind::mkVault});
        if (!databaseMove.To.empty()) managed.push_back({databaseMove.To, TManagedKind::mkDatabase});
        RemoveWriterTempFiles(managed);
    });
    // The vault record read above is still the file's: nothing in between writes the settings file. A
    // record that could not be read is empty and lets nothing go.
    quietly("old vault", [&] { RemoveMovedVaultLeftover(vaultMove, AVault, ACreated); });
    // The lock a move cut short took at its target; the lock of the vault just opened stays.
    if (!vaultMove.To.empty()) platform::RemoveUnusedVaultLock(vaultMove.To);
    if (!databaseMove.Empty()) quietly("database move", [] { ClearMoveRecord(TMovedFile::mfDatabase); });
}

}  // namespace quorl
