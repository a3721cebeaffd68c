#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/exceptions.h"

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
void EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw EInOutError("Cannot create folder " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        throw EInOutError("Cannot read folder " + path + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw EInOutError("Unsafe temporary folder (not a folder of this user): " + path);
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        throw EInOutError("Cannot restrict folder " + path + ": " + std::strerror(errno));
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
        throw EInOutError("Cannot create folder " + path + ": " + std::strerror(errno));
}

std::string RoamingFolder() {
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty()) base = JoinPath(HomeFolder(), ".config");
    EnsureFolder(base, 0700);
    std::string folder = JoinPath(base, "quorl");
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EInOutError("Cannot create folder " + folder + ": " + std::strerror(errno));
    return folder;
}

std::string PrivateTempFolder() {
    std::string runtime = Env("XDG_RUNTIME_DIR");
    std::string folder;
    if (!runtime.empty() && std::filesystem::is_directory(runtime)) {
        folder = JoinPath(runtime, "quorl");
    } else {
        std::string tmp = Env("TMPDIR");
        if (tmp.empty()) tmp = "/tmp";
        folder = JoinPath(tmp, "quorl-" + std::to_string(getuid()));
    }
    EnsurePrivateFolder(folder);
    return folder;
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
