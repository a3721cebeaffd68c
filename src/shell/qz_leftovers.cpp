#include "shell/qz_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
#include "vault/qz_vault.h"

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

// Whether the bytes could be what our writer puts in a temporary file for a file of that kind.
bool ContentFits(const std::string& AHead, bool AWhole, TManagedKind AKind) {
    switch (AKind) {
        case TManagedKind::mkVault:
            return FitsVaultHeader({reinterpret_cast<const uint8_t*>(AHead.data()), AHead.size()});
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

// Opens a regular file of this user for reading; through a link at its last part only when AFollow.
// -1 when it is anything else or cannot be opened.
int OpenOwnFile(const std::string& APath, bool AFollow, struct stat& ASt) {
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (AFollow ? 0 : O_NOFOLLOW);
    platform::TUniqueFd fd(open(APath.c_str(), flags));
    if (fd.get() < 0 || fstat(fd.get(), &ASt) != 0 || !IsOwnRegularFile(ASt)) return -1;
    return fd.release();
}

// Reads `fd` from its start to its end in pieces, handing each piece to `AUse`; false on a read error.
template <typename TUse>
bool ReadPieces(int fd, TUse&& AUse) {
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    std::vector<uint8_t> buf(1 << 16);
    for (;;) {
        const ssize_t r = read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        AUse(buf.data(), static_cast<std::size_t>(r));
    }
}

// Whether the file's size and SHA-256 are those the record gives for the old file.
bool MatchesRecord(int fd, const TMoveRecord& ARecord) {
    IHashPtr hash = CreateSHA256Hash();
    hash->Initialize();
    unsigned long long size = 0;
    if (!ReadPieces(fd, [&](const uint8_t* p, std::size_t n) {
            hash->TransformUntyped(p, static_cast<int64_t>(n));
            size += n;
        }))
        return false;
    const std::vector<uint8_t> digest = hash->TransformFinal()->GetBytes();
    return size == ARecord.Size && platform::LowerHex(digest.data(), digest.size()) == ARecord.SHA256;
}

// Whether two open files hold the same bytes.
bool SameBytes(int a, int b) {
    struct stat sa {
    }, sb{};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
    std::vector<uint8_t> other(1 << 16);
    bool same = true;
    if (lseek(b, 0, SEEK_SET) != 0) return false;
    const bool readAll = ReadPieces(a, [&](const uint8_t* p, std::size_t n) {
        std::size_t got = 0;
        while (same && got < n) {
            const ssize_t r = ::read(b, other.data() + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                same = false;
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        if (same && std::memcmp(p, other.data(), n) != 0) same = false;
    });
    uint8_t extra;
    return readAll && same && ::read(b, &extra, 1) == 0;
}

// Removes `APath` when it is still the very file `ASt` describes (never a link put there since).
bool UnlinkSame(const std::string& APath, const struct stat& ASt) {
    struct stat now {};
    return lstat(APath.c_str(), &now) == 0 && now.st_dev == ASt.st_dev && now.st_ino == ASt.st_ino &&
           unlink(APath.c_str()) == 0;
}

// A move cut short before its switch: `ACurrent` (the file in use) is still the record's old file.
// Its complete copy at the target is a second copy of the same bytes, and goes; nothing else does.
bool RemoveUnswitchedCopy(const TMoveRecord& ARecord, const std::string& ACurrent, bool ADatabase) {
    if (!ARecord.OldFileKnown() || ARecord.To.empty() || ACurrent.empty() ||
        !platform::SameFile(ACurrent, ARecord.From))
        return false;
    struct stat oldSt {
    }, copySt{};
    // The old file is what the program reads, through a link too; the target must be a file itself.
    platform::TUniqueFd oldFd(OpenOwnFile(ARecord.From, true, oldSt));
    platform::TUniqueFd copyFd(OpenOwnFile(ARecord.To, false, copySt));
    if (oldFd.get() < 0 || copyFd.get() < 0) return false;
    if (oldSt.st_dev == copySt.st_dev && oldSt.st_ino == copySt.st_ino) return false;
    if (ADatabase) {
        // A copy that took writes of its own holds them in its "-wal": then it is no mere copy.
        struct stat wal {};
        if (lstat((ARecord.To + "-wal").c_str(), &wal) == 0 && (!IsOwnRegularFile(wal) || wal.st_size != 0))
            return false;
    }
    if (!MatchesRecord(oldFd.get(), ARecord) || !SameBytes(oldFd.get(), copyFd.get())) return false;
    if (!UnlinkSame(ARecord.To, copySt)) return false;
    if (ADatabase)
        for (const char* side : {"-wal", "-shm"}) {
            const std::string path = ARecord.To + side;
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0 && IsOwnRegularFile(st)) unlink(path.c_str());
        }
    return true;
}

// RemoveMovedVaultLeftover with the record already read.
bool RemoveMovedVaultLeftover(const TMoveRecord& record, const TVault* AVault, bool ACreated) {
    if (record.Empty()) return false;
    bool removed = false;
    const std::string opened = AVault != nullptr ? AVault->FilePath() : std::string();
    struct stat st {};
    // The old file is a leftover only when the start opened the very copy the move made, and that copy
    // holds everything of it: a vault created in its place (the copy was missing) leaves the old file
    // as the only copy of its entries, whatever the settings file says.
    if (!ACreated && record.OldFileKnown() && !record.To.empty() && !opened.empty() &&
        platform::SameFile(record.To, opened) && platform::SameFile(ReadVaultPath(), record.To) &&
        !platform::SameFile(record.From, opened)) {
        try {
            platform::TUniqueFd fd(OpenOwnFile(record.From, false, st));
            std::vector<uint8_t> bytes;
            // The key derivation of the last check runs only for an old file that is still the one
            // the move saw.
            if (fd.get() >= 0 && static_cast<unsigned long long>(st.st_size) == record.Size &&
                ReadPieces(fd.get(),
                           [&](const uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }) &&
                SHA256Hex(bytes) == record.SHA256 && AVault->HoldsEveryEntryOf(bytes))
                removed = UnlinkSame(record.From, st);
        } catch (const std::exception&) {
        }
    }
    ClearMoveRecord(TMovedFile::mfVault);
    return removed;
}

}  // namespace

bool RemoveMovedVaultLeftover(const TVault* AVault, bool ACreated) {
    return RemoveMovedVaultLeftover(ReadMoveRecord(TMovedFile::mfVault), AVault, ACreated);
}

void RemoveStartLeftovers(const TVault* AVault, const std::string& ADatabasePath, bool ACreated) {
    auto quietly = [](const char* what, auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            std::cerr << "Quorl: " << what << ": " << e.what() << '\n';
        }
    };
    CleanupBrowserTempFolders();  // catches its own errors
    const std::string vaultPath = AVault != nullptr ? AVault->FilePath() : std::string();
    TMoveRecord vaultMove, databaseMove;
    quietly("move records", [&] {
        vaultMove = ReadMoveRecord(TMovedFile::mfVault);
        databaseMove = ReadMoveRecord(TMovedFile::mfDatabase);
    });
    quietly("temporary files", [&] {
        std::vector<TManagedFile> managed = {{SettingsFilePath(), TManagedKind::mkSettings}};
        if (!ADatabasePath.empty()) managed.push_back({ADatabasePath, TManagedKind::mkDatabase});
        // A vault that is a link is written beside the file it leads to.
        if (!vaultPath.empty()) {
            std::string written = vaultPath;
            try {
                written = platform::ResolveFinalPath(vaultPath);
            } catch (const std::exception&) {
                // A link that cannot be read was never written through either.
            }
            managed.push_back({written, TManagedKind::mkVault});
        }
        // A move cut short before its switch left its partial copy beside the target.
        if (!vaultMove.To.empty()) managed.push_back({vaultMove.To, TManagedKind::mkVault});
        if (!databaseMove.To.empty()) managed.push_back({databaseMove.To, TManagedKind::mkDatabase});
        RemoveWriterTempFiles(managed);
    });
    // The records read above are still the file's: nothing in between writes the settings file. A
    // record that could not be read is empty and lets nothing go.
    quietly("vault move", [&] {
        RemoveUnswitchedCopy(vaultMove, ReadVaultPath(), false);
        RemoveMovedVaultLeftover(vaultMove, AVault, ACreated);
    });
    // The lock a move cut short took at its target; the lock of the vault just opened stays.
    if (!vaultMove.To.empty()) platform::RemoveUnusedVaultLock(vaultMove.To);
    if (!databaseMove.Empty())
        quietly("database move", [&] {
            RemoveUnswitchedCopy(databaseMove, ADatabasePath, true);
            ClearMoveRecord(TMovedFile::mfDatabase);
        });
}

}  // namespace quorl
