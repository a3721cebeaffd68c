#include "platform/vault_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "platform/files.h"
#include "platform/paths.h"

namespace quorl::platform {

namespace {

std::string ParentOf(const std::string& APath) {
    const std::filesystem::path p(APath);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::string RealPath(const std::string& APath) {
    char* resolved = realpath(APath.c_str(), nullptr);
    if (resolved == nullptr) throw EInOutError(TFileAction::faOpen, APath, errno);
    std::string result(resolved);
    std::free(resolved);
    return result;
}

int FlockNoWait(int AFd, int AOperation) {
    int rc;
    do {
        rc = flock(AFd, AOperation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The lock file of a vault, opened for reading (flock needs no more); -1 with errno when it cannot be
// had. Never created through a link, and an existing file is opened without O_CREAT, which a sticky
// shared folder refuses for another user's file.
int OpenLockFile(const std::string& APath) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(APath.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(APath.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
        // Another process made it just now: open that one.
    }
    errno = EAGAIN;
    return -1;
}

// The reasons a folder has no room for our lock file, or something else is in its place.
bool LockFileUnusable(int AErr) {
    switch (AErr) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOSPC:
        case EDQUOT:
        case ELOOP:   // a link in the way
        case EISDIR:  // a folder in the way
        case ENXIO:   // a socket in the way
            return true;
        default:
            return false;
    }
}

using TLockKey = std::pair<dev_t, ino_t>;

}  // namespace

struct TVaultLock::THeld {
    int Fd = -1;
    std::string Path;
    TLockKey Key;
    pid_t Owner = 0;
    ~THeld() {
        // Ours is the only descriptor of this open file in the process: closing it drops the lock.
        if (Fd >= 0) close(Fd);
    }
};

namespace {

// The locks this process holds, by the identity of what is locked. A child made by fork() inherits
// the table but not the locks' meaning: an entry counts only in the process that took it.
struct TRegistry {
    std::mutex Mutex;
    std::map<TLockKey, std::weak_ptr<TVaultLock::THeld>> Held;

    std::shared_ptr<TVaultLock::THeld> Find(const TLockKey& AKey) {
        const auto it = Held.find(AKey);
        if (it == Held.end()) return nullptr;
        std::shared_ptr<TVaultLock::THeld> held = it->second.lock();
        if (held && held->Owner == getpid()) return held;
        return nullptr;
    }
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

TLockKey KeyOf(int AFd, const std::string& APath) {
    struct stat st {};
    if (fstat(AFd, &st) != 0) throw EInOutError(TFileAction::faLock, APath, errno);
    return {st.st_dev, st.st_ino};
}

}  // namespace

EVaultInUse::EVaultInUse(const std::string& AVaultPath)
    : EInOutError("Vault already open in another process: " + AVaultPath) {
    Action = TFileAction::faLock;
    Path = AVaultPath;
}

std::string ResolveFinalTarget(const std::string& APath) {
    if (APath.empty()) throw EInOutError(TFileAction::faOpen, APath, ENOENT);
    // The links of the last part first: realpath() refuses a link whose target is still missing.
    const std::string path = ResolveFinalPath(std::filesystem::absolute(APath).string());
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") return RealPath(path);
    return JoinPath(RealPath(ParentOf(path)), name);
}

std::string VaultLockFilePath(const std::string& AVaultPath) {
    const std::string target = ResolveFinalTarget(AVaultPath);
    return JoinPath(ParentOf(target),
                    "." + std::filesystem::path(target).filename().string() + ".quorl-lock");
}

TVaultLock::TVaultLock(std::string ATarget, std::shared_ptr<THeld> AHeld)
    : FTarget(std::move(ATarget)), FHeld(std::move(AHeld)) {}

TVaultLock::~TVaultLock() {
    // The registry's entry dies with the last holder; a dead entry is replaced at the next take.
    const std::lock_guard<std::mutex> guard(Registry().Mutex);
    FHeld.reset();
}

const std::string& TVaultLock::LockedPath() const {
    return FHeld->Path;
}

std::unique_ptr<TVaultLock> TVaultLock::Take(const std::string& AVaultPath) {
    const std::string target = ResolveFinalTarget(AVaultPath);
    const std::string folder = ParentOf(target);
    const std::string lockFile = VaultLockFilePath(target);
    TRegistry& registry = Registry();

    // A lock file removed (RemoveUnusedVaultLock) between our open and our flock is no lock any more:
    // then the file at the name is opened again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto held = std::make_shared<THeld>();
        held->Owner = getpid();
        held->Fd = OpenLockFile(lockFile);
        held->Path = lockFile;
        bool onFolder = false;
        if (held->Fd >= 0) {
            struct stat st {};
            if (fstat(held->Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                close(held->Fd);
                held->Fd = -1;
                errno = EISDIR;  // something else than a file by that name
            }
        }
        if (held->Fd < 0) {
            if (!LockFileUnusable(errno)) throw EInOutError(TFileAction::faLock, lockFile, errno);
            held->Fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            held->Path = folder;
            onFolder = true;
            if (held->Fd < 0) throw EInOutError(TFileAction::faLock, folder, errno);
        }
        held->Key = KeyOf(held->Fd, held->Path);

        const std::lock_guard<std::mutex> guard(registry.Mutex);
        // This process's own lock never refuses it; the descriptor just opened goes again.
        if (std::shared_ptr<THeld> own = registry.Find(held->Key))
            return std::unique_ptr<TVaultLock>(new TVaultLock(target, std::move(own)));

        if (FlockNoWait(held->Fd, LOCK_EX) != 0) {
            if (errno == EWOULDBLOCK) throw EVaultInUse(AVaultPath);
            throw EInOutError(TFileAction::faLock, held->Path, errno);
        }
        if (!onFolder) {
            struct stat now {};
            if (stat(lockFile.c_str(), &now) != 0 || TLockKey{now.st_dev, now.st_ino} != held->Key) continue;
            // A process that found no room for the file holds the folder instead. The look holds the
            // folder only for a moment and is left out where this process holds that folder itself.
            const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                bool folderHeld = false;
                try {
                    folderHeld = !registry.Find(KeyOf(dir, folder)) && FlockNoWait(dir, LOCK_SH) != 0 &&
                                 errno == EWOULDBLOCK;
                } catch (const EInOutError&) {
                }
                close(dir);
                if (folderHeld) throw EVaultInUse(AVaultPath);  // `held` goes, and the file's lock with it
            }
        }
        registry.Held[held->Key] = held;
        return std::unique_ptr<TVaultLock>(new TVaultLock(target, std::move(held)));
    }
    throw EInOutError(TFileAction::faLock, lockFile, EAGAIN);
}

std::unique_ptr<TVaultLock> TVaultLock::TakeUnlessNoFolder(const std::string& AVaultPath) {
    try {
        return Take(AVaultPath);
    } catch (const EVaultInUse&) {
        throw;
    } catch (const EInOutError& e) {
        if (e.Code == ENOENT || e.Code == ENOTDIR) return nullptr;
        throw;
    }
}

bool RemoveUnusedVaultLock(const std::string& AVaultPath) {
    std::string lockFile;
    try {
        lockFile = VaultLockFilePath(AVaultPath);
    } catch (const EInOutError&) {
        return false;
    }
    const int fd = open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool removed = false;
    // Only an empty file of ours: a user's file by that name stays.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == geteuid()) {
        TRegistry& registry = Registry();
        const std::lock_guard<std::mutex> guard(registry.Mutex);
        // Removed only under its lock, and only while the name is still this file: a process that
        // opened it meanwhile finds out after its flock and takes the new file instead.
        struct stat now {};
        removed = !registry.Find({st.st_dev, st.st_ino}) && FlockNoWait(fd, LOCK_EX) == 0 &&
                  stat(lockFile.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                  unlink(lockFile.c_str()) == 0;
    }
    close(fd);
    return removed;
}

}  // namespace quorl::platform
