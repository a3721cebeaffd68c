#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/single_instance.h"

namespace quorl::platform {

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : std::string();
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    throw EInOutError("Cannot determine the home folder");
}

// Creates `path` 0700 if missing, then insists it is a real folder owned by us and closed to others.
// Returns why it is refused, or nothing when it may be used.
std::optional<TFolderRefusal> TryPrivateFolder(const std::string& path) {
    auto refuse = [&](TFolderRefusal::TReason reason, TFileAction action = TFileAction::faNone) {
        TFolderRefusal r;
        r.Path = path;
        r.Reason = reason;
        r.Action = action;
        r.Code = action == TFileAction::faNone ? 0 : errno;
        return r;
    };
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(TFolderRefusal::frSystemError, TFileAction::faCreateFolder);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return refuse(TFolderRefusal::frSystemError, TFileAction::faOpen);
    if (S_ISLNK(st.st_mode)) return refuse(TFolderRefusal::frLink);
    if (!S_ISDIR(st.st_mode)) return refuse(TFolderRefusal::frNotAFolder);
    if (st.st_uid != getuid()) return refuse(TFolderRefusal::frOtherOwner);
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return refuse(TFolderRefusal::frSystemError, TFileAction::faProtect);
    // The hand-over socket lives in it; a Unix socket path holds at most 107 bytes.
    if (JoinPath(path, kHandoverSocketName).size() > kMaxSocketPath)
        return refuse(TFolderRefusal::frSocketPathTooLong);
    return std::nullopt;
}

// Whether a start could have taken `path` as its private folder: it is there now, a folder of ours
// (not a link) whose socket path fits. Nothing is created or changed.
bool CouldBePrivateFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           JoinPath(path, kHandoverSocketName).size() <= kMaxSocketPath;
}

std::string TmpFolderChoice() {
    std::string tmp = Env("TMPDIR");
    if (tmp.empty()) tmp = "/tmp";
    return JoinPath(tmp, "quorl-" + std::to_string(getuid()));
}

std::string CacheFolder() {
    std::string base = Env("XDG_CACHE_HOME");
    if (base.empty()) base = JoinPath(HomeFolder(), ".cache");
    return base;
}
}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

void EnsureFolder(const std::string& path, unsigned mode) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return;
    std::filesystem::path p(path);
    if (p.has_parent_path() && p.parent_path() != p) EnsureFolder(p.parent_path().string(), mode);
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        throw EInOutError(TFileAction::faCreateFolder, path, errno);
}

std::string RoamingFolder() {
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty()) base = JoinPath(HomeFolder(), ".config");
    EnsureFolder(base, 0700);
    std::string folder = JoinPath(base, "quorl");
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(TFileAction::faCreateFolder, folder, errno);
    return folder;
}

namespace {
std::string RefusalText(const std::vector<TFolderRefusal>& ARefused) {
    std::string text = "Unsafe temporary folder";
    for (const TFolderRefusal& r : ARefused) {
        text += "; " + r.Path + ": ";
        switch (r.Reason) {
            case TFolderRefusal::frOtherOwner:
                text += "owned by another user";
                break;
            case TFolderRefusal::frLink:
                text += "a symbolic link";
                break;
            case TFolderRefusal::frNotAFolder:
                text += "not a folder";
                break;
            case TFolderRefusal::frSocketPathTooLong:
                text += "too long a path for a socket";
                break;
            case TFolderRefusal::frSystemError:
                text += std::strerror(r.Code);
                break;
        }
    }
    return text;
}

bool IsUnsafe(const TFolderRefusal& ARefusal) {
    return ARefusal.Reason == TFolderRefusal::frOtherOwner || ARefusal.Reason == TFolderRefusal::frLink ||
           ARefusal.Reason == TFolderRefusal::frNotAFolder;
}
}  // namespace

EPrivateFolderError::EPrivateFolderError(std::vector<TFolderRefusal> ARefused, std::string AToRemove)
    : EInOutError(RefusalText(ARefused)), Refused(std::move(ARefused)), ToRemove(std::move(AToRemove)) {}

std::string PrivateTempFolder() {
    std::vector<TFolderRefusal> refused;
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && std::filesystem::is_directory(runtime)) {
        // Only the user can make anything in the runtime folder: what is there is the user's own doing.
        const std::string folder = JoinPath(runtime, "quorl");
        auto refusal = TryPrivateFolder(folder);
        if (!refusal) return folder;
        refused.push_back(*refusal);
    } else {
        const std::string folder = TmpFolderChoice();
        auto refusal = TryPrivateFolder(folder);
        if (!refusal) return folder;
        refused.push_back(*refusal);
        // Any local user can create that name first. The cache folder lies in the user's home, where
        // nobody else can, and is one fixed folder, so every instance still meets the others there.
        const std::string cache = CacheFolder();
        const std::string quorl = JoinPath(cache, "quorl");
        const std::string run = JoinPath(quorl, "run");
        refusal = std::nullopt;
        try {
            EnsureFolder(cache, 0700);
        } catch (const EInOutError& e) {
            refusal = TFolderRefusal{cache, TFolderRefusal::frSystemError, e.Action, e.Code};
        }
        if (!refusal) refusal = TryPrivateFolder(quorl);
        if (!refusal) refusal = TryPrivateFolder(run);
        if (!refusal) return run;
        refused.push_back(*refusal);
    }
    // Name the folder whose removal helps: the fallback when it is itself unsafe (it lies in the
    // user's own home), else an unsafe first choice.
    std::string toRemove;
    for (auto it = refused.rbegin(); it != refused.rend() && toRemove.empty(); ++it)
        if (IsUnsafe(*it)) toRemove = it->Path;
    throw EPrivateFolderError(std::move(refused), std::move(toRemove));
}

std::vector<std::string> ExistingPrivateTempFolders() {
    std::vector<std::string> candidates;
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (!runtime.empty()) candidates.push_back(JoinPath(runtime, "quorl"));
    candidates.push_back(TmpFolderChoice());
    try {
        candidates.push_back(JoinPath(JoinPath(CacheFolder(), "quorl"), "run"));
    } catch (const std::exception&) {
        // No home folder: no start could have used a cache folder either.
    }
    std::vector<std::string> folders;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& folder : candidates) {
        struct stat st {};
        if (!CouldBePrivateFolder(folder) || stat(folder.c_str(), &st) != 0) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        folders.push_back(folder);
    }
    return folders;
}

std::string ProgramFile() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw EInOutError("Cannot determine the program file: " + ec.message());
    return p.string();
}

std::string ProgramFileOrEmpty() noexcept {
    try {
        return ProgramFile();
    } catch (const std::exception&) {
        return {};
    }
}

std::string ProgramFolder() {
    return std::filesystem::path(ProgramFile()).parent_path().string();
}

}  // namespace quorl::platform
