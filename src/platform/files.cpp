/*
 * Replaces files through a temporary file and reads them back whole, using POSIX calls. A write
 * creates the temporary file exclusively, sets its mode, fills it, flushes it and only then
 * renames it over the target, so the order of the steps keeps the old content complete until the
 * new bytes are on disk. Failed calls become exceptions carrying errno, which has to be picked up
 * before another call changes it. The path helpers below work on their own; the one piece of
 * shared state is an atomic switch that makes the folder flush report an error.
 */
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/exceptions.h"
#include "platform/os_random.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace quorl::platform {

namespace {
// Errors name `target`, the file the write was for: the temporary name beside it is no name the user
// knows.
[[noreturn]] void ThrowWrite(TFileAction AAction, const std::string& target) {
    // errno is read here, so nothing that can change it may stand between the failed call and this
    // one.
    throw EFileWriteError(AAction, target, errno);
}

// A write may take fewer bytes than asked, so the loop moves on by what was taken until nothing is
// left. With n = 0 it makes no call at all.
void WriteAll(int fd, const unsigned char* p, std::size_t n, const std::string& target) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so one is supplied; otherwise the exception would carry a
        // stale code.
        if (w == 0) errno = ENOSPC;
        if (w <= 0) ThrowWrite(TFileAction::faWrite, target);
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}
}  // namespace

namespace {
std::atomic<bool> GFolderFlushFails{false};
constexpr std::string_view kWriterTempMark = ".quorltmp-";
}  // namespace

std::string WriterTempPath(const std::string& path) {
    uint64_t r = 0;
    // Process id and time stand in only when the system gives no random bytes. Exclusive creation
    // still turns a clash into an error, not an overwrite.
    if (!OSRandomFill(&r, sizeof r))
        r = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(time(nullptr));
    // Sixteen digits, zero-padded, and the closing NUL. The fixed width is what IsWriterTempName
    // relies on to find where the suffix starts.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(r));
    const std::filesystem::path p(path);
    std::string name = "." + p.filename().string() + std::string(kWriterTempMark) + digits;
    return p.has_parent_path() ? (p.parent_path() / name).string() : name;
}

bool IsWriterTempName(std::string_view name, std::string_view base, std::string_view& ARest) {
    // For base "a.txt" head is 1 + 5 + 10 = 16, so the digits fill positions 16 to 31 and a suffix
    // such as "-wal" starts at 32.
    const std::size_t head = 1 + base.size() + kWriterTempMark.size();
    if (base.empty() || name.size() < head + 16 || name[0] != '.' || name.substr(1, base.size()) != base ||
        name.substr(1 + base.size(), kWriterTempMark.size()) != kWriterTempMark)
        return false;
    // Upper-case digits are refused, since WriterTempPath writes lower-case ones only. ARest is
    // left unset on a false result.
    for (char c : name.substr(head, 16))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    ARest = name.substr(head + 16);
    return true;
}

void AtomicWriteFile(const std::string& path, const void* data, std::size_t size,
                     const TAtomicWriteOptions& options) {
    auto step = [&](TAtomicWriteStep s) {
        if (options.OnStep) options.OnStep(s);
    };
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (options.CreateFolders && !folder.empty()) EnsureFolder(folder.string(), 0700);

    std::string tmp = options.TempPath.empty() ? WriterTempPath(path) : options.TempPath;
    bool fixedName = !options.TempPath.empty();
    // O_EXCL makes the call fail when anything holds the name, even a dangling link. The lambda
    // sees tmp by reference, so a second call uses the new name.
    auto create = [&] {
        return open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(options.Mode));
    };
    int raw = create();
    if (raw < 0 && errno == EEXIST && fixedName) {
        // Whatever holds the fixed name is not ours to take: the write takes our own name instead.
        tmp = WriterTempPath(path);
        // From here the file counts as a generated one and is removed if the rename fails.
        fixedName = false;
        raw = create();
    }
    if (raw < 0) ThrowWrite(TFileAction::faCreate, path);
    TUniqueFd fd(raw);
    try {
        // The umask must not widen or narrow what the caller asked for.
        if (fchmod(fd.get(), static_cast<mode_t>(options.Mode)) != 0)
            ThrowWrite(TFileAction::faProtect, path);
        step(TAtomicWriteStep::TempCreated);
        WriteAll(fd.get(), static_cast<const unsigned char*>(data), size, path);
        step(TAtomicWriteStep::TempWritten);
        // The new bytes must be on disk before the rename makes them the file.
        if (fsync(fd.get()) != 0) ThrowWrite(TFileAction::faFlush, path);
        step(TAtomicWriteStep::TempSynced);
        // release() gives up ownership first, so the destructor cannot close the same descriptor
        // number a second time.
        if (close(fd.release()) != 0) ThrowWrite(TFileAction::faClose, path);
    } catch (...) {
        // This point is reached only after the exclusive create succeeded, so the file removed is
        // this call's own. An exception from OnStep ends here too.
        unlink(tmp.c_str());
        throw;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int code = errno;
        if (!fixedName) unlink(tmp.c_str());
        throw EFileWriteError(TFileAction::faReplace, path, code);
    }
    step(TAtomicWriteStep::Renamed);

    // Make the rename itself durable. A folder that cannot be opened for this (no read right) is
    // left as it is.
    const std::string dirName = folder.empty() ? std::string(".") : folder.string();
    TUniqueFd dir(open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return;
    int flushed = fsync(dir.get());
    if (GFolderFlushFails.load()) {
        flushed = -1;
        errno = EIO;
    }
    // EINVAL means the file system has no flush for folders, which is not counted as a failure.
    // When this throws, the rename has already happened and is not undone.
    if (flushed != 0 && errno != EINVAL && options.StrictFolderSync)
        throw EFolderFlushError(TFileAction::faFlush, dirName, errno);
}

void SetFolderFlushFailsForTesting(bool AFails) {
    GFolderFlushFails.store(AFails);
}

namespace {
// Reads the whole file into a byte container (vector or string) without an intermediate copy.
template <typename TContainer>
TContainer ReadAll(const std::string& path) {
    TUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) throw EFileNotFoundException(TFileAction::faOpen, path, errno);
        throw EInOutError(TFileAction::faOpen, path, errno);
    }
    TContainer out;
    struct stat st {};
    // The size is only a hint for the allocation. The loop reads until end of file, so a file that
    // reports size 0 or grows meanwhile is still read to its end.
    if (fstat(fd.get(), &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    unsigned char buf[65536];
    for (;;) {
        ssize_t r = read(fd.get(), buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EInOutError(TFileAction::faRead, path, errno);
        if (r == 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}
}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    return ReadAll<std::vector<uint8_t>>(path);
}

std::string ReadWholeFileText(const std::string& path) {
    return ReadAll<std::string>(path);
}

// stat follows links, so a link to a regular file counts, while a folder or a dangling link does
// not.
bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    bool ea = stat(a.c_str(), &sa) == 0, eb = stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A name that leads to a file and one that leads to none cannot mean the same file.
    if (ea != eb) return false;
    std::error_code e1, e2;
    // weakly_canonical resolves the part that exists and tidies the rest, so "d/x/../new" and
    // "d/new" compare equal when d/x is a plain folder.
    std::filesystem::path ca = std::filesystem::weakly_canonical(a, e1),
                          cb = std::filesystem::weakly_canonical(b, e2);
    return !e1 && !e2 && ca == cb;
}

std::string ResolveFinalPath(const std::string& path) {
    std::string current = path;
    // Forty links can be followed, as the last round, hops = 40, still accepts a path that is no
    // link. A further link there ends the loop with ELOOP.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // The extra byte shows a target that grew after lstat: with st_size 9 the buffer holds 10,
        // so 9 bytes read are whole and 10 may be cut off. Links that report size 0 get 4096
        // bytes.
        std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0) throw EInOutError(TFileAction::faOpen, path, errno);
        if (static_cast<std::size_t>(n) >= target.size())
            throw EInOutError(TFileAction::faOpen, path, ENAMETOOLONG);
        target.resize(static_cast<std::size_t>(n));
        const std::filesystem::path link(current), to(target);
        current =
            to.is_absolute() || !link.has_parent_path() ? to.string() : (link.parent_path() / to).string();
    }
    throw EInOutError(TFileAction::faOpen, path, ELOOP);
}

}  // namespace quorl::platform
