// The instance mutex and the hand-over channel: wire format, receiver answers, stale sockets, and peers
// of another user, with real sockets and real processes.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/instance_env.h"
#include "common/test_env.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/single_instance.h"

namespace fs = std::filesystem;
using namespace quorl;
using namespace quorl::platform;

namespace {

// What a receiver was handed.
struct TRecorder {
    // The handlers get no tag, so the recorder adds the one that belongs to the handler called. A
    // text sent to the wrong handler then shows up as a wrong tag.
    std::vector<std::pair<uint32_t, std::u16string>> Texts;
    std::vector<uint32_t> Commands;

    // The handlers keep a pointer to this recorder, so it must outlive the server. The tests
    // therefore declare the recorder first.
    TInstanceServer::THandlers Handlers() {
        return {[this](const std::u16string& t) { Texts.emplace_back(kTagAddLink, t); },
                [this](const std::u16string& t) { Texts.emplace_back(kTagOpenURL, t); },
                [this](uint32_t c) { Commands.push_back(c); }};
    }
};

// Gives a connected descriptor the caller must close, or -1. The connection succeeds as soon as
// the socket listens, before it is accepted, so a test can connect and send first and let the
// server work afterwards on the same thread.
int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Builds the 12 bytes before a payload: three 32-bit numbers, lowest byte first whatever the
// machine's own order. The value 0xF120 becomes 20 F1 00 00.
std::vector<uint8_t> Header(uint32_t message, uint32_t tag, uint32_t size) {
    std::vector<uint8_t> h;
    for (uint32_t v : {message, tag, size})
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return h;
}

// Reads whatever the receiver answers until it closes: 4 bytes, or none.
std::vector<uint8_t> ReadAnswer(int fd) {
    std::vector<uint8_t> out;
    uint8_t buf[16];
    pollfd p{fd, POLLIN, 0};
    // Two seconds without data also end the reading, so a receiver that neither answers nor closes
    // gives an empty result instead of a hanging test.
    while (poll(&p, 1, 2000) > 0) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

void DropToNobody() {
    // The order matters: once the user id is dropped, the process may no longer change its groups.
    // Exit code 90 keeps a failure here apart from the results of the tests.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
}

}  // namespace

// --- text and frames ----------------------------------------------------------------------------------

TEST(HandoverWire, CopyDataFrameCarriesCodeUnitsAndTerminatingZero) {
    struct TCase {
        const char* Name;
        std::string Utf8;
        std::vector<uint16_t> Units;  // without the terminating zero
    };
    // In the last case the lone FF gives one replacement character, and the cut-off sequence E2 82
    // also gives one, not one for each byte.
    const std::vector<TCase> cases = {
        {"ascii", "https://a.nl/x", {'h', 't', 't', 'p', 's', ':', '/', '/', 'a', '.', 'n', 'l', '/', 'x'}},
        {"empty", "", {}},
        {"latin", "/tmp/caf\xC3\xA9", {'/', 't', 'm', 'p', '/', 'c', 'a', 'f', 0x00E9}},
        {"bmp", "\xE2\x82\xAC", {0x20AC}},
        {"non-BMP as a surrogate pair", "a\xF0\x9F\x98\x80z", {'a', 0xD83D, 0xDE00, 'z'}},
        {"invalid UTF-8 replaced",
         "a\xFF"
         "b\xE2\x82",
         {'a', 0xFFFD, 'b', 0xFFFD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::u16string text = Utf8ToUtf16Lossy(c.Utf8);
        ASSERT_EQ(text, std::u16string(c.Units.begin(), c.Units.end()));
        const auto frame = EncodeCopyDataFrame(kTagOpenURL, text);
        // The size counts bytes and includes the terminating zero: 14 units give 30, and the empty
        // text gives 2. A surrogate pair counts as two units.
        std::vector<uint8_t> expected =
            Header(kMsgCopyData, kTagOpenURL, static_cast<uint32_t>(2 * c.Units.size() + 2));
        for (uint16_t u : c.Units) {
            expected.push_back(static_cast<uint8_t>(u & 0xFF));
            expected.push_back(static_cast<uint8_t>(u >> 8));
        }
        expected.push_back(0);
        expected.push_back(0);
        EXPECT_EQ(frame, expected);
    }
    // The tags are the four ASCII letters read big-endian; on the wire the number is little-endian.
    EXPECT_EQ(kTagAddLink, uint32_t('Q') << 24 | uint32_t('A') << 16 | uint32_t('D') << 8 | uint32_t('D'));
    EXPECT_EQ(kTagOpenURL, uint32_t('Q') << 24 | uint32_t('U') << 16 | uint32_t('O') << 8 | uint32_t('R'));
    // A command frame has the same header, with the command in the tag's place and size 0, so no
    // payload follows.
    EXPECT_EQ(EncodeSysCommandFrame(kSysCommandRestore), Header(kMsgSysCommand, 0xF120, 0));
}

TEST(HandoverWire, Utf16BackToUtf8) {
    EXPECT_EQ(Utf16ToUtf8Lossy(Utf8ToUtf16Lossy("/home/j\xC3\xA9/\xF0\x9F\x98\x80 map")),
              "/home/j\xC3\xA9/\xF0\x9F\x98\x80 map");
    EXPECT_EQ(Utf16ToUtf8Lossy(std::u16string{u'a', char16_t(0xD800), u'b'}),
              "a\xEF\xBF\xBD"
              "b");  // lone surrogate
    // A0 cannot follow ED in valid UTF-8, so these bytes do not form the start of a character and
    // are replaced one by one, unlike E2 82 above.
    EXPECT_EQ(Utf8ToUtf16Lossy("\xED\xA0\x80"),
              std::u16string(3, char16_t(0xFFFD)));  // encoded surrogate, byte by byte
    EXPECT_EQ(Utf8ToUtf16Lossy("\xC0\xAF"), std::u16string(2, char16_t(0xFFFD)));  // overlong
}

// --- mutex --------------------------------------------------------------------------------------------

TEST(NamedMutex, OneOwnerUntilReleased) {
    const std::string folder = test::MakeTempFolder("mutex");
    TNamedMutex first("QuorlVaultMutex", folder);
    EXPECT_TRUE(first.Owned());
    EXPECT_TRUE(fs::is_regular_file(folder + "/QuorlVaultMutex"));
    {
        // Both objects live in one process, so the mutex must also exclude a second holder within
        // the same process.
        TNamedMutex second("QuorlVaultMutex", folder);
        EXPECT_TRUE(second.AlreadyExisted());
    }
    EXPECT_TRUE(first.Owned());  // a second instance ending does not free it
    first.Release();
    // A second release must do no harm.
    first.Release();
    TNamedMutex third("QuorlVaultMutex", folder);
    EXPECT_TRUE(third.Owned());
    // The default folder is the private temporary folder.
    TNamedMutex inPrivate("QuorlVaultMutex");
    EXPECT_EQ(inPrivate.Folder(), PrivateTempFolder());
}

TEST(NamedMutex, ProgramsStartedByTheInstanceDoNotKeepIt) {
    const std::string folder = test::MakeTempFolder("mutex");
    auto mutex = std::make_unique<TNamedMutex>("QuorlVaultMutex", folder);
    ASSERT_TRUE(mutex->Owned());
    // The child starts with copies of the open descriptors, including what the mutex holds open,
    // and then becomes another program. It sleeps for 30 seconds so that it is still alive when
    // the mutex is taken again.
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        // Reached only when the program could not be started.
        _exit(127);
    }
    mutex.reset();  // the instance ends while the started program runs on
    TNamedMutex next("QuorlVaultMutex", folder);
    EXPECT_TRUE(next.Owned());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(NamedMutex, CrashedOwnerLeavesItFree) {
    const std::string folder = test::MakeTempFolder("mutex");
    const pid_t child = fork();
    if (child == 0) {
        TNamedMutex held("QuorlVaultMutex", folder);
        // SIGKILL runs no destructor, so freeing the mutex cannot depend on the owner's own
        // cleanup.
        raise(SIGKILL);
    }
    // Waiting first makes sure the owner is really gone before the mutex is tried again.
    waitpid(child, nullptr, 0);
    TNamedMutex next("QuorlVaultMutex", folder);
    EXPECT_TRUE(next.Owned());
}

// --- receiver -----------------------------------------------------------------------------------------

TEST(HandoverReceiver, AnswersKnownTagsAndPassesTheTextOnCutAtTheFirstZero) {
    const std::string folder = test::MakeTempFolder("rx");
    TNamedMutex mutex("QuorlVaultMutex", folder);
    TRecorder rec;
    TInstanceServer server(mutex, rec.Handlers());

    // Turns code units into payload bytes, low byte first. It adds no terminating zero, so each
    // case decides whether there is one.
    auto units = [](std::initializer_list<uint16_t> us) {
        std::vector<uint8_t> b;
        for (uint16_t u : us) {
            b.push_back(static_cast<uint8_t>(u & 0xFF));
            b.push_back(static_cast<uint8_t>(u >> 8));
        }
        return b;
    };
    struct TCase {
        const char* Name;
        uint32_t Tag;
        std::vector<uint8_t> Payload;
        std::vector<uint8_t> Answer;           // what comes back
        std::optional<std::u16string> Passed;  // what the handler got
    };
    const std::vector<uint8_t> one = {1, 0, 0, 0}, zero = {0, 0, 0, 0};
    // A missing zero ends the text at the payload's end. In the odd case the bytes are 'a', 0,
    // 'b': one whole unit, and half a unit that is dropped. Tags without a handler are answered 0.
    const std::vector<TCase> cases = {
        {"QADD", kTagAddLink, units({'/', 'p', 0}), one, u"/p"},
        {"QUOR", kTagOpenURL, units({'h', 0xD83D, 0xDE00, 0}), one,
         std::u16string{u'h', char16_t(0xD83D), char16_t(0xDE00)}},
        {"unknown tag", 0x51585858, units({'x', 0}), zero, std::nullopt},
        {"tag in the high bits only", 0, units({'x', 0}), zero, std::nullopt},
        {"embedded zero", kTagOpenURL, units({'a', 'b', 0, 'c', 'd', 0}), one, u"ab"},
        {"missing terminator", kTagOpenURL, units({'a', 'b'}), one, u"ab"},
        {"odd last byte", kTagOpenURL, {'a', 0, 'b'}, one, u"a"},
        {"empty text", kTagAddLink, units({0}), one, u""},
        {"no text at all", kTagOpenURL, {}, one, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        rec.Texts.clear();
        const int fd = ConnectTo(server.SocketPath());
        ASSERT_GE(fd, 0);
        // The frame is put together by hand because the encoder adds the terminating zero itself
        // and could not produce the unterminated and odd payloads.
        auto frame = Header(kMsgCopyData, c.Tag, static_cast<uint32_t>(c.Payload.size()));
        frame.insert(frame.end(), c.Payload.begin(), c.Payload.end());
        ASSERT_EQ(send(fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
        // Sender and receiver share this thread: the request waits in the socket until this call.
        // Reading the answer first would only run into the two-second limit.
        server.ProcessPending();
        EXPECT_EQ(ReadAnswer(fd), c.Answer);
        close(fd);
        // An empty text still reaches its handler, as an empty string. No value here means that no
        // handler may be called at all.
        if (c.Passed) {
            ASSERT_EQ(rec.Texts.size(), 1u);
            EXPECT_EQ(rec.Texts[0].first, c.Tag);
            EXPECT_EQ(rec.Texts[0].second, *c.Passed);
        } else {
            EXPECT_TRUE(rec.Texts.empty());
        }
    }
}

TEST(HandoverReceiver, RestoreFrameIsPassedOnWithoutAnswer) {
    const std::string folder = test::MakeTempFolder("rx");
    TNamedMutex mutex("QuorlVaultMutex", folder);
    TRecorder rec;
    TInstanceServer server(mutex, rec.Handlers());
    ASSERT_TRUE(PostSysCommand(kSysCommandRestore, folder));  // the sender is gone before we read
    server.ProcessPending();
    EXPECT_EQ(rec.Commands, std::vector<uint32_t>{kSysCommandRestore});
    EXPECT_TRUE(rec.Texts.empty());
}

TEST(HandoverReceiver, RefusesOversizedAndMalformedFramesAndSurvivesProbes) {
    const std::string folder = test::MakeTempFolder("rx");
    TNamedMutex mutex("QuorlVaultMutex", folder);
    TRecorder rec;
    TInstanceServer server(mutex, rec.Handlers());

    // Too large: answered 0 at once, the payload is never awaited.
    int fd = ConnectTo(server.SocketPath());
    // The announced size is one code unit over the limit, and only the header is sent. A receiver
    // that waited for the payload would send no answer, and the check below would find an empty
    // result.
    auto h = Header(kMsgCopyData, kTagOpenURL, kMaxCopyDataBytes + 2);
    send(fd, h.data(), h.size(), 0);
    server.ProcessPending();
    EXPECT_EQ(ReadAnswer(fd), (std::vector<uint8_t>{0, 0, 0, 0}));
    close(fd);

    // A probe (connect and close) and a truncated frame are dropped quietly.
    EXPECT_TRUE(ProbeHandoverReceiver(folder));
    fd = ConnectTo(server.SocketPath());
    // Announces 10 bytes of payload, but the connection closes before any of them is sent.
    h = Header(kMsgCopyData, kTagOpenURL, 10);
    send(fd, h.data(), h.size(), 0);
    close(fd);
    server.ProcessPending();
    EXPECT_TRUE(rec.Texts.empty());

    // Afterwards a real request still gets through.
    int answer = -1;
    // True means the request was delivered, not that it was answered: the answer keeps its -1. The
    // wait is kept to 200 ms because this same thread would have to serve it.
    EXPECT_TRUE(SendCopyData(kTagOpenURL, u"x", &answer, folder, 200));  // nobody serves yet: no answer
    EXPECT_EQ(answer, -1);
    // The request is still handled although its sender has stopped waiting.
    server.ProcessPending();
    ASSERT_EQ(rec.Texts.size(), 1u);
    EXPECT_EQ(rec.Texts[0].second, u"x");
}

TEST(HandoverReceiver, OnlyTheMutexHolderReplacesAStaleSocket) {
    const std::string folder = test::MakeTempFolder("rx");
    const std::string path = folder + "/" + kHandoverSocketName;
    // A crashed instance leaves its socket file behind: nobody answers there.
    {
        // Binding creates the socket file, and closing the descriptor does not remove it.
        // Connecting to it is then refused.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
    EXPECT_FALSE(ProbeHandoverReceiver(folder));
    // With no receiver listening the send itself fails, unlike a delivered request that stays
    // unanswered.
    EXPECT_FALSE(SendCopyData(kTagOpenURL, u"x", nullptr, folder));
    EXPECT_FALSE(PostSysCommand(kSysCommandRestore, folder));

    TNamedMutex holder("QuorlVaultMutex", folder);
    TNamedMutex other("QuorlVaultMutex", folder);
    ASSERT_TRUE(other.AlreadyExisted());
    TRecorder rec;
    // The constructor must check that the mutex is owned before it touches the socket path, or a
    // second instance could take the channel from the first.
    EXPECT_THROW(TInstanceServer(other, rec.Handlers()), EAssertionFailed);
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));  // untouched by the refused one

    {
        TInstanceServer server(holder, rec.Handlers());
        EXPECT_TRUE(ProbeHandoverReceiver(folder));
        // Read and write for the owner only, mode 0600.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));  // the window's end removes it
    EXPECT_FALSE(ProbeHandoverReceiver(folder));
}

TEST(HandoverReceiver, SendCopyDataGetsTheAnswerFromAnotherProcess) {
    const std::string folder = test::MakeTempFolder("rx");
    TNamedMutex mutex("QuorlVaultMutex", folder);
    TRecorder rec;
    TInstanceServer server(mutex, rec.Handlers());
    const pid_t child = fork();
    if (child == 0) {
        int a = -1, b = -1;
        // The first tag has a handler and is answered 1. The second has none, yet its send
        // succeeds with answer 0, which differs from the -1 that would mean no answer came.
        const bool sentA = SendCopyData(kTagAddLink, u"/home/x", &a, folder);
        const bool sentB = SendCopyData(0x12345678, u"y", &b, folder);
        // Leaves without running destructors: the child has a copy of the server, whose destructor
        // removes the socket file the parent is still using.
        _exit(sentA && sentB && a == 1 && b == 0 ? 0 : 1);
    }
    // The child blocks until it is answered, so the parent has to serve while it waits for the
    // child's exit.
    EXPECT_EQ(test::ServeUntilExit(&server, child), 0);
    ASSERT_EQ(rec.Texts.size(), 1u);
    EXPECT_EQ(rec.Texts[0].second, u"/home/x");
}

// --- peers of another user ----------------------------------------------------------------------------

TEST(HandoverReceiver, RefusesAPeerOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    // A folder others can reach, so that only the peer check stands in the way.
    std::string open = "/tmp/quorl-open-XXXXXX";
    // Replaces the X characters in the string itself, so from here on it holds the real path.
    ASSERT_NE(mkdtemp(open.data()), nullptr);
    // The folder is created with mode 0700, which would keep the other user out before the peer
    // check is reached.
    chmod(open.c_str(), 0755);
    {
        TNamedMutex mutex("QuorlVaultMutex", open);
        TRecorder rec;
        TInstanceServer server(mutex, rec.Handlers());
        // Connecting needs write permission on the socket file, and the server creates it for its
        // owner only.
        chmod(server.SocketPath().c_str(), 0777);

        // Exit codes: 0 = reached but no answer, 10 + answer otherwise, 20 = could not connect.
        auto runPeer = [&](bool asNobody) {
            const pid_t child = fork();
            if (child == 0) {
                if (asNobody) DropToNobody();
                // Shows that this peer can connect. Without it, a missing answer could also mean
                // that it never reached the receiver.
                if (!ProbeHandoverReceiver(open)) _exit(20);
                int answer = -1;
                SendCopyData(kTagOpenURL, u"https://evil.example/", &answer, open, 2000);
                PostSysCommand(kSysCommandRestore, open);
                _exit(answer == -1 ? 0 : 10 + answer);
            }
            return test::ServeUntilExit(&server, child);
        };
        EXPECT_EQ(runPeer(true), 0);
        EXPECT_TRUE(rec.Texts.empty());
        EXPECT_TRUE(rec.Commands.empty());
        // Exit code 11 is 10 plus answer 1. This run shows that the refusal above depends on the
        // user and not on the request or the folder.
        EXPECT_EQ(runPeer(false), 11);  // the same peer as our own user is served
        EXPECT_EQ(rec.Texts.size(), 1u);
    }
    // Comes after the inner block, so the server and the mutex are gone before their folder is
    // removed.
    fs::remove_all(open);

    // In the real private folder another user cannot even connect.
    const std::string privateFolder = PrivateTempFolder();
    TNamedMutex mutex("QuorlVaultMutex");
    TRecorder rec;
    TInstanceServer server(mutex, rec.Handlers());
    const pid_t child = fork();
    if (child == 0) {
        DropToNobody();
        // The path was worked out before the user was dropped and is passed in, so the probe looks
        // in the parent's folder and not in one chosen for the other user.
        _exit(ProbeHandoverReceiver(privateFolder) ? 1 : 0);
    }
    EXPECT_EQ(test::ServeUntilExit(&server, child), 0);
    EXPECT_TRUE(rec.Texts.empty());
}
