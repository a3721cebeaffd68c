/*
 * Keeps a single instance through a lock file and lets later starts hand it frames over a Unix
 * stream socket. The owner of a TNamedMutex can build a TInstanceServer, which binds a socket in
 * the mutex's folder and serves waiting connections whenever ProcessPending is called. A sender
 * finds that socket through ConnectReceiver and writes one frame: three 32-bit words, followed for
 * copy data by UTF-16 text. Copy data is answered with one 32-bit word, a system command with
 * nothing. The encoders and Serve must agree on this layout.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <limits>

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace quorl::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// Three 32-bit words: the message, the tag or command, and the payload size in bytes.
constexpr std::size_t kHeaderSize = 12;

// Little-endian on every host: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an int, would
// reach the sign bit.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string FolderOrDefault(const std::string& folder) {
    return folder.empty() ? PrivateTempFolder() : folder;
}

// Fills a socket address for `path`; false when the path does not fit.
bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    // The zeroes also supply the terminating NUL, as only the characters are copied; the strict
    // comparison in the assertion keeps a byte free for it.
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    static_assert(kMaxSocketPath < sizeof addr.sun_path);
    if (path.size() > kMaxSocketPath) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads exactly `size` bytes before `deadline` (monotonic ms); false on end of stream, error or time-out.
bool ReadFull(int fd, uint8_t* buf, std::size_t size, int64_t deadline) {
    // A size of 0 succeeds at once, even past the deadline, which lets an empty payload through.
    std::size_t got = 0;
    while (got < size) {
        // Worked out anew each round, so data arriving in pieces cannot stretch the total: when
        // 300 of 1000 ms are gone, the next poll waits at most 700.
        const int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        const ssize_t n = recv(fd, buf + got, size - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const uint8_t* buf, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; a SIGPIPE would by default end
        // the process. A send time-out set with SetTimeout shows up as EAGAIN and counts as
        // failure.
        const ssize_t n = send(fd, buf + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The microseconds must stay below a million, hence the split: 1500 ms is 1 s and 500000 µs. To
// the kernel 0 means no time-out at all.
void SetTimeout(int fd, int option, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Connects to the receiver in `folder`; -1 when there is none (no file, stale file, no access).
int ConnectReceiverIn(const std::string& folder, int timeoutMs) {
    const std::string path = JoinPath(folder, kHandoverSocketName);
    sockaddr_un addr{};
    if (!MakeAddress(path, addr)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    SetTimeout(fd, SO_SNDTIMEO, timeoutMs);  // also bounds connect() when the backlog is full
    SetTimeout(fd, SO_RCVTIMEO, timeoutMs);
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Connects to the receiver in `folder`, or without one to the first that answers in any folder a
// start of this user may have taken (the running instance may have started with other folders).
int ConnectReceiver(const std::string& folder, int timeoutMs) {
    if (!folder.empty()) return ConnectReceiverIn(folder, timeoutMs);
    try {
        // The time-out holds for each folder by itself, not for the whole search.
        for (const std::string& candidate : ExistingPrivateTempFolders())
            if (const int fd = ConnectReceiverIn(candidate, timeoutMs); fd >= 0) return fd;
    } catch (const std::exception&) {
        // Nothing to look in: nobody can be listening.
    }
    return -1;
}

void SendAnswer(int fd, uint32_t answer) {
    std::vector<uint8_t> out;
    PutU32(out, answer);
    WriteFull(fd, out.data(), out.size());
}

}  // namespace

// --- text ---------------------------------------------------------------------------------------------

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // The loop relies on a Length of at least 1, also for broken input; with 0 it would not end.
    for (std::size_t i = 0; i < text.size();) {
        const TUtf8Sequence seq = ReadUtf8Sequence(text, i);
        i += seq.Length;  // a broken sequence is replaced once, as far as it was a valid prefix
        if (!seq.Valid) {
            out.push_back(kReplacement);
        } else if (seq.CodePoint >= 0x10000) {
            // U+1F600 leaves 0xF600; its upper bits, 0x3D, give D83D and its lower ten, 0x200,
            // give DE00.
            const char32_t cp = seq.CodePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(seq.CodePoint));
        }
    }
    return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Looks ahead only when a unit follows, so a high surrogate at the very end is not read
        // past. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);  // a lone surrogate gives U+FFFD
    }
    return out;
}

// --- frames -------------------------------------------------------------------------------------------

std::vector<uint8_t> EncodeCopyDataFrame(uint32_t tag, std::u16string_view text) {
    // Keeps the byte count below within 32 bits: the longest text let through, 2147483646 units,
    // takes 4294967294 bytes with its terminator.
    if (text.size() >= std::numeric_limits<uint32_t>::max() / 2) throw ERangeError("Hand-over text too long");
    // The terminating zero unit is counted: "ab" has a payload of 6 bytes and a frame of 18.
    const auto bytes = static_cast<uint32_t>((text.size() + 1) * 2);
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + bytes);
    PutU32(out, kMsgCopyData);
    PutU32(out, tag);
    PutU32(out, bytes);
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> EncodeSysCommandFrame(uint32_t command) {
    std::vector<uint8_t> out;
    PutU32(out, kMsgSysCommand);
    PutU32(out, command);
    // No payload follows; Serve ignores a command whose size is not 0.
    PutU32(out, 0);
    return out;
}

std::u16string DecodeCopyDataText(const uint8_t* data, std::size_t size) {
    std::u16string text;
    // An odd last byte is dropped, and the text ends at the first zero unit or at the end of the
    // data, so a missing terminator does no harm.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// --- mutex --------------------------------------------------------------------------------------------

TNamedMutex::TNamedMutex(const std::string& name, const std::string& folder)
    : FFolder(FolderOrDefault(folder)) {
    const std::string path = JoinPath(FFolder, name);
    // Close-on-exec: programs started from the menu must not inherit the lock and outlive us with it.
    FFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd < 0) throw EInOutError(TFileAction::faOpen, path, errno);
    int rc;
    do {
        rc = flock(FFd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        FOwned = true;
        return;
    }
    // Saved first, because close may overwrite errno.
    const int err = errno;
    close(FFd);
    FFd = -1;
    // EWOULDBLOCK means that the lock is held elsewhere. That is an expected outcome and no error:
    // the object exists with FOwned false and no descriptor.
    if (err != EWOULDBLOCK) throw EInOutError(TFileAction::faLock, path, err);
}

TNamedMutex::~TNamedMutex() {
    Release();
}

void TNamedMutex::Release() {
    if (FFd >= 0) {
        // Unlocking frees the lock even when a forked child still has a copy of the descriptor;
        // closing ours alone would not. The file stays, since after a removal two starts could
        // each lock a different file of the same name.
        if (FOwned) flock(FFd, LOCK_UN);
        close(FFd);
    }
    // Makes a second call, such as the destructor's after an explicit Release, do nothing.
    FFd = -1;
    FOwned = false;
}

std::string FindHeldNamedMutex(const std::string& name) {
    std::vector<std::string> folders;
    try {
        folders = ExistingPrivateTempFolders();
    } catch (const std::exception&) {
        return {};
    }
    for (const std::string& folder : folders) {
        const std::string path = JoinPath(folder, name);
        // Never created here: a folder without the file has no instance.
        const TUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd.get() < 0) continue;
        struct stat st {};
        // Only a regular file can be the lock. O_NONBLOCK above keeps the open from waiting on a
        // FIFO of that name before this test is reached.
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A shared lock is refused only by the holder's exclusive one, and two starts that look at
        // once do not refuse each other.
        int rc;
        do {
            rc = flock(fd.get(), LOCK_SH | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        // Another failure of flock does not count as held, and the search goes on.
        if (rc != 0 && errno == EWOULDBLOCK) return folder;
        // Closing the file drops the shared lock.
    }
    return {};
}

// --- sender -------------------------------------------------------------------------------------------

bool ProbeHandoverReceiver(const std::string& folder) {
    const TUniqueFd fd(ConnectReceiver(folder, 5000));
    return fd.get() >= 0;
}

bool SendCopyData(uint32_t tag, std::u16string_view text, int* answer, const std::string& folder,
                  int timeoutMs) {
    // Stays -1 when no answer comes in time. The return value tells only that the frame was
    // written, so true with -1 means sent but not confirmed.
    if (answer != nullptr) *answer = -1;
    // Leaves room for the terminator: with a limit of 100 bytes, 49 units pass, as (49 + 1) * 2 =
    // 100, and 50 do not.
    if (text.size() >= kMaxCopyDataBytes / 2) return false;  // the receiver would refuse it anyway
    const TUniqueFd fd(ConnectReceiver(folder, timeoutMs));
    if (fd.get() < 0) return false;
    const std::vector<uint8_t> frame = EncodeCopyDataFrame(tag, text);
    if (!WriteFull(fd.get(), frame.data(), frame.size())) return false;
    uint8_t buf[4];
    // The answer has a full time-out of its own, counted from here. It is awaited even when
    // `answer` is null, so the call normally returns after the receiver's handler has run.
    if (ReadFull(fd.get(), buf, sizeof buf, NowMs() + timeoutMs) && answer != nullptr)
        *answer = static_cast<int>(GetU32(buf));
    return true;
}

bool PostSysCommand(uint32_t command, const std::string& folder) {
    const TUniqueFd fd(ConnectReceiver(folder, 5000));
    if (fd.get() < 0) return false;
    const std::vector<uint8_t> frame = EncodeSysCommandFrame(command);
    return WriteFull(fd.get(), frame.data(), frame.size());  // stays readable after we close
}

// --- receiver -----------------------------------------------------------------------------------------

TInstanceServer::TInstanceServer(const TNamedMutex& mutex, THandlers handlers)
    : FHandlers(std::move(handlers)) {
    Check(mutex.Owned(), "The hand-over receiver needs the instance mutex");
    FPath = JoinPath(mutex.Folder(), kHandoverSocketName);
    sockaddr_un addr{};
    if (!MakeAddress(FPath, addr)) throw EInOutError(TFileAction::faListen, FPath, ENAMETOOLONG);
    // Only the mutex holder gets here, so a file already at the path was left by a crashed instance.
    if (unlink(FPath.c_str()) != 0 && errno != ENOENT) throw EInOutError(TFileAction::faRemove, FPath, errno);
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FFd < 0) throw EInOutError(TFileAction::faListen, FPath, errno);
    struct stat st {};
    // The mode is set before listen, so nobody can connect while the file still has the
    // permissions the umask gave it.
    if (bind(FFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(FPath.c_str(), 0600) != 0 || listen(FFd, 16) != 0 || lstat(FPath.c_str(), &st) != 0) {
        const int err = errno;
        close(FFd);
        unlink(FPath.c_str());
        FFd = -1;
        throw EInOutError(TFileAction::faListen, FPath, err);
    }
    // Device and inode identify our own socket file. The destructor removes the path only while
    // they still match, so a socket that a later instance put there stays.
    FDev = st.st_dev;
    FIno = st.st_ino;
}

TInstanceServer::~TInstanceServer() {
    if (FFd >= 0) close(FFd);
    struct stat st {};
    if (lstat(FPath.c_str(), &st) == 0 && st.st_dev == FDev && st.st_ino == FIno) unlink(FPath.c_str());
}

// Serves the connections one after another on the calling thread. The listening socket is
// non-blocking, so an empty queue ends the loop instead of stalling the caller.
void TInstanceServer::ProcessPending() {
    for (;;) {
        const int fd = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN: nothing more waiting
        }
        const TUniqueFd guard(fd);
        Serve(fd);
    }
}

void TInstanceServer::Serve(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred ||
        cred.uid != geteuid())
        return;  // another user's process: not a word is read or answered

    // One deadline covers header and payload together.
    const int64_t deadline = NowMs() + kFrameTimeoutMs;
    uint8_t header[kHeaderSize];
    if (!ReadFull(fd, header, sizeof header, deadline)) return;  // a probe, or a peer that gave up
    const uint32_t message = GetU32(header), tag = GetU32(header + 4), size = GetU32(header + 8);

    if (message == kMsgSysCommand) {
        if (size == 0 && FHandlers.SysCommand) FHandlers.SysCommand(tag);
        return;
    }
    // The size is checked before the payload is allocated; the field by itself could ask for
    // almost 4 GB.
    if (message != kMsgCopyData || size > kMaxCopyDataBytes) {
        SendAnswer(fd, 0);
        return;
    }
    std::vector<uint8_t> payload(size);
    if (!ReadFull(fd, payload.data(), payload.size(), deadline)) return;
    const std::u16string text = DecodeCopyDataText(payload.data(), payload.size());
    // The answer goes out after the handler returns, so the sender waits as long as the handler
    // takes. A known tag without a handler is still answered 1, an unknown tag 0.
    if (tag == kTagAddLink) {
        if (FHandlers.AddLink) FHandlers.AddLink(text);
    } else if (tag == kTagOpenURL) {
        if (FHandlers.OpenURL) FHandlers.OpenURL(text);
    } else {
        SendAnswer(fd, 0);
        return;
    }
    SendAnswer(fd, 1);
}

}  // namespace quorl::platform
