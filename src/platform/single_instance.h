// One running instance per user, and the channel a second start uses to hand its request over.
//
// The named mutex is a file locked with flock(2) in the private temporary folder: the lock dies with the
// process, so a crash never leaves it taken. The hand-over channel is a Unix stream socket beside it,
// served by the running instance's start-menu window. Every frame on it is little-endian:
//
//   u32 message   kMsgCopyData (0x004A) or kMsgSysCommand (0x0112)
//   u32 tag       copy data: kTagAddLink "QADD" or kTagOpenURL "QUOR"; system command: the command
//   u32 length    copy data: byte length of the text that follows; system command: 0
//   ...           the text as UTF-16LE code units with its terminating zero
//
// A copy-data frame is answered with one u32: 1 for a known tag (after its action ran), else 0. A
// system-command frame gets no answer; the sender does not wait for it.
//
// Everything here is plain POSIX: a second start needs neither Qt nor a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform {

constexpr uint32_t kMsgCopyData = 0x004A;
constexpr uint32_t kMsgSysCommand = 0x0112;
constexpr uint32_t kTagAddLink = 0x51414444;  // "QADD": a path to add to the menu
constexpr uint32_t kTagOpenURL = 0x51554F52;  // "QUOR": an address to open
constexpr uint32_t kSysCommandRestore = 0xF120;
constexpr uint32_t kSysCommandMaximize = 0xF030;

// Largest text a receiver reads. A command-line argument is at most 128 KiB of UTF-8 (MAX_ARG_STRLEN),
// which is never more than 128 Ki UTF-16 code units; twice that leaves room.
constexpr uint32_t kMaxCopyDataBytes = 512 * 1024;

// The socket file's name in the hand-over folder.
inline constexpr const char* kHandoverSocketName = "TMainForm.socket";
// The longest path a Unix socket address holds (sun_path without its terminating zero).
constexpr std::size_t kMaxSocketPath = 107;

// UTF-8 <-> UTF-16 for the wire. Malformed input (invalid UTF-8, lone surrogates) becomes U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view text);
std::string Utf16ToUtf8Lossy(std::u16string_view text);

// A whole copy-data frame: header, the code units of `text`, then one zero unit.
std::vector<uint8_t> EncodeCopyDataFrame(uint32_t tag, std::u16string_view text);
// A system-command frame (no text).
std::vector<uint8_t> EncodeSysCommandFrame(uint32_t command);
// The text of a copy-data payload as the receiver takes it: code units up to the first zero unit and
// never beyond the payload (an odd last byte is ignored).
std::u16string DecodeCopyDataText(const uint8_t* data, std::size_t size);

// A named mutex owned by the creating process until Release or destruction. `folder` defaults to the
// private temporary folder. Throws EInOutError when the lock file cannot be opened or locked.
class TNamedMutex {
public:
    explicit TNamedMutex(const std::string& name, const std::string& folder = {});
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // True when another process held the mutex at creation: this process is a second instance.
    bool AlreadyExisted() const { return !FOwned; }
    bool Owned() const { return FOwned; }
    const std::string& Folder() const { return FFolder; }
    // Releases ownership and closes the lock file; later calls do nothing.
    void Release();

private:
    std::string FFolder;
    int FFd = -1;
    bool FOwned = false;
};

// The folder, among every one a start of this user may have taken as its private temporary folder
// (ExistingPrivateTempFolders), where another process holds the named mutex now; empty when none
// does. Creates nothing and holds nothing afterwards; a start that takes the mutex at this very moment
// may see it as held and give way. Never throws.
std::string FindHeldNamedMutex(const std::string& name);

// Sender side. Without `folder` the receiver is looked for in every folder a start of this user may
// have taken (ExistingPrivateTempFolders), the first that answers is used. None of these throws: a
// missing, stale or unreachable receiver counts as "no running instance".
//
// True when a running instance's receiver accepts connections.
bool ProbeHandoverReceiver(const std::string& folder = {});
// Sends a copy-data frame and waits (up to `timeoutMs`) for the answer. True when the receiver was
// reached and the whole frame written; `answer` (when given) gets 1 or 0, or stays -1 when none came.
bool SendCopyData(uint32_t tag, std::u16string_view text, int* answer = nullptr,
                  const std::string& folder = {}, int timeoutMs = 30000);
// Writes a system-command frame and returns at once. True when the receiver was reached.
bool PostSysCommand(uint32_t command, const std::string& folder = {});

// Receiver side: the listening socket of the running instance. Only the holder of the mutex may create
// it; it then replaces a stale socket file left by a crashed instance. Connections from another user
// are closed unread. The owner watches Handle() for readability (a socket notifier) and calls
// ProcessPending, which serves every waiting connection on the calling thread.
class TInstanceServer {
public:
    struct THandlers {
        std::function<void(const std::u16string&)> AddLink;  // tag QADD
        std::function<void(const std::u16string&)> OpenURL;  // tag QUOR
        std::function<void(uint32_t)> SysCommand;            // a system command such as SC_RESTORE
    };

    // Throws EAssertionFailed when `mutex` is not owned, EInOutError when the socket cannot be set up.
    TInstanceServer(const TNamedMutex& mutex, THandlers handlers);
    ~TInstanceServer();
    TInstanceServer(const TInstanceServer&) = delete;
    TInstanceServer& operator=(const TInstanceServer&) = delete;

    int Handle() const { return FFd; }
    const std::string& SocketPath() const { return FPath; }
    // Accepts and serves every pending connection. An exception from a handler leaves after that
    // connection has been closed; the remaining ones stay pending for the next call.
    void ProcessPending();

    // How long a connected peer may take to deliver its frame.
    static constexpr int kFrameTimeoutMs = 2000;

private:
    void Serve(int fd);

    THandlers FHandlers;
    std::string FPath;
    int FFd = -1;
    uint64_t FDev = 0, FIno = 0;
};

}  // namespace quorl::platform
