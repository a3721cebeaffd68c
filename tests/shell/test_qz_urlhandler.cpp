// Command-line parsing and the hand-over of a second start to the running instance, with two real
// processes: this test process plays the running instance, a forked child the second start.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "shell/qz_urlhandler.h"

using namespace quorl;
using namespace quorl::platform;

namespace {

using TArgs = std::vector<std::string>;

// What the main routine does in its first three steps, for a process that is not the one instance.
// Returns the exit code; 98 means it found itself the one instance instead.
int SecondStart(const TArgs& args) {
    // The uninstall switch is tested first, so such a start ends before the mutex is touched. Its
    // code 99 differs from the 0 that the tests expect, so it can't pass for a hand-over.
    if (HasUninstallSwitch(args)) return 99;
    const std::string startURL = GetURLFromCommandLine(args);
    const std::string startAddLinkPath = GetAddLinkParam(args);
    TNamedMutex mutex(kVaultMutexName);
    if (!mutex.AlreadyExisted()) return 98;
    // Both values go in one call, which picks the request: with a path and an address the tests
    // expect just the path, and with two empty strings a restore.
    HandOverToRunningInstance(startAddLinkPath, startURL);
    return 0;
}

// Runs SecondStart in a child without a display and serves `server` (when given) until it exits.
int RunSecondStart(const TArgs& args, TInstanceServer* server) {
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // This value survives only when SecondStart throws, so a parent that reads 97 knows of an
        // exception rather than of a wrong branch (98 or 99).
        int code = 97;
        try {
            code = SecondStart(args);
        } catch (...) {
        }
        // The child must not return into the test body: it holds copies of the parent's mutex and
        // server objects, and their destructors would run here too. _exit also skips exit handlers
        // and the flushing of output buffered before the fork.
        _exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (server != nullptr) {
            pollfd p{server->Handle(), POLLIN, 0};
            // The wait is at most 20 ms, so the loop gets back to waitpid soon even when the child
            // sends nothing.
            if (poll(&p, 1, 20) > 0) server->ProcessPending();
        } else {
            usleep(5000);
        }
        int status = 0;
        // With WNOHANG, waitpid answers 0 while the child still runs, and the loop goes on.
        if (waitpid(child, &status, WNOHANG) == child) {
            if (server != nullptr) server->ProcessPending();  // a posted command may still be queued
            // A child ended by a signal gives -1 and one past the deadline -2, both outside the 0
            // to 255 of real exit codes.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // SIGKILL can't be caught, so this blocking wait ends and leaves no zombie behind for
            // later tests.
            waitpid(child, &status, 0);
            return -2;
        }
    }
}

// Turns each delivered request into one line of text, in order of arrival, so a test can compare
// content, order and number in one go.
struct TReceived {
    std::vector<std::string> Frames;  // "QADD <text>", "QUOR <text>", "RESTORE"
    // The handlers capture this, so the object must stay in place and outlive the server. The
    // tests declare it before the server, which destroys it after.
    TInstanceServer::THandlers Handlers() {
        // The three are matched by position: added path, address, system command. The first two
        // have the same signature, so swapping them would still compile.
        return {[this](const std::u16string& t) { Frames.push_back("QADD " + Utf16ToUtf8Lossy(t)); },
                [this](const std::u16string& t) { Frames.push_back("QUOR " + Utf16ToUtf8Lossy(t)); },
                [this](uint32_t c) { Frames.push_back(c == kSysCommandRestore ? "RESTORE" : "COMMAND"); }};
    }
};

}  // namespace

TEST(CommandLine, ReadsSwitchesAddressAndPath) {
    struct TCase {
        const char* Name;
        TArgs Args;
        bool Uninstall;
        std::string URL, Path;
    };
    const std::vector<TCase> cases = {
        {"nothing", {"Quorl"}, false, "", ""},
        {"argument 0 is never examined", {"/uninstall"}, false, "", ""},
        {"uninstall in capitals", {"Quorl", "/UNINSTALL"}, true, "", ""},
        {"uninstall among others",
         {"Quorl", "https://a.nl", "/addlink", "/p", "/UnInstall"},
         true,
         "https://a.nl",
         "/p"},
        {"no partial switch", {"Quorl", "/uninstallx", "x/uninstall"}, false, "", ""},
        {"addlink in capitals",
         {"Quorl", "/ADDLINK", "/home/jan/my file.txt"},
         false,
         "",
         "/home/jan/my file.txt"},
        {"first address wins",
         {"Quorl", "http://first.nl", "https://second.nl"},
         false,
         "http://first.nl",
         ""},
        {"scheme in capitals kept unchanged",
         {"Quorl", "HTTPS://Example.COM/Pad"},
         false,
         "HTTPS://Example.COM/Pad",
         ""},
        {"file address", {"Quorl", "FILE:///tmp/a.html"}, false, "FILE:///tmp/a.html", ""},
        {"bare domain is no address", {"Quorl", "example.com", "ftp://x.nl", "http:/x"}, false, "", ""},
        {"addlink as last argument", {"Quorl", "https://a.nl", "/addlink"}, false, "https://a.nl", ""},
        {"addlink addlink p", {"Quorl", "/addlink", "/addlink", "p"}, false, "", "/addlink"},
        {"addlink followed by an address",
         {"Quorl", "/addlink", "https://a.nl"},
         false,
         "https://a.nl",
         "https://a.nl"},
        {"second addlink", {"Quorl", "/addlink", "/one", "/addlink", "/two"}, false, "", "/one"},
    };
    // Every case runs through all three readers, so it also proves that the other two don't react
    // to its arguments.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HasUninstallSwitch(c.Args), c.Uninstall);
        EXPECT_EQ(GetURLFromCommandLine(c.Args), c.URL);
        EXPECT_EQ(GetAddLinkParam(c.Args), c.Path);
    }
}

TEST(CommandLine, ReadsTheProcessArguments) {
    const TArgs args = ProcessArguments();
    ASSERT_FALSE(args.empty());
    // Searches for the name instead of comparing, as argument 0 may carry a folder in front of it.
    EXPECT_NE(args[0].find("test_qz_urlhandler"), std::string::npos);
    // The calls without a parameter read this process's own arguments, so the test binary must be
    // run without an address or the uninstall switch.
    EXPECT_FALSE(HasUninstallSwitch());
    EXPECT_EQ(GetURLFromCommandLine(), "");
}

TEST(SecondStart, HandsOverExactlyOneRequestAndExitsZero) {
    TNamedMutex instance(kVaultMutexName);
    // Without ownership here the forked start could find itself the one instance and answer 98, so
    // going on would be pointless.
    ASSERT_TRUE(instance.Owned());
    TReceived received;
    TInstanceServer window(instance, received.Handlers());

    struct TCase {
        const char* Name;
        TArgs Args;
        std::vector<std::string> Frames;
    };
    // The é takes two bytes in UTF-8 and the last character four, which becomes a surrogate pair
    // in the UTF-16 text the handlers get. Both must come back as the same bytes.
    const std::string path = "/home/jan/Documenten/caf\xC3\xA9 \xF0\x9F\x98\x80.pdf";
    const std::vector<TCase> cases = {
        {"path and address: the path", {"Quorl", "https://a.nl/x", "/addlink", path}, {"QADD " + path}},
        {"address only", {"Quorl", "HTTPS://a.nl/\xE2\x82\xAC"}, {"QUOR HTTPS://a.nl/\xE2\x82\xAC"}},
        {"neither: restore", {"Quorl"}, {"RESTORE"}},
        {"addlink as last argument: the address", {"Quorl", "http://b.nl", "/addlink"}, {"QUOR http://b.nl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // One recorder serves all cases, so what the previous one left has to go first.
        received.Frames.clear();
        EXPECT_EQ(RunSecondStart(c.Args, &window), 0);
        // Comparing the whole list makes a second, surplus request fail as surely as a missing
        // one.
        EXPECT_EQ(received.Frames, c.Frames);
    }
}

TEST(SecondStart, WithoutARunningWindowPassesNothingAndExitsZero) {
    // The instance holds the mutex but has no start-menu window yet (its passphrase dialog is open).
    TNamedMutex instance(kVaultMutexName);
    ASSERT_TRUE(instance.Owned());
    // No server exists at this point, so nullptr makes RunSecondStart merely wait for the exit
    // code.
    for (const TArgs& args :
         {TArgs{"Quorl", "https://a.nl"}, TArgs{"Quorl", "/addlink", "/p"}, TArgs{"Quorl"}})
        EXPECT_EQ(RunSecondStart(args, nullptr), 0);

    // A window that went away with a crash left its socket file: still nobody to hand over to.
    const std::string socketPath = JoinPath(PrivateTempFolder(), kHandoverSocketName);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path has to fit in sun_path with its closing zero, as snprintf cuts off a longer one.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a Unix socket doesn't remove its file, which is how the leftover of a crash is
    // imitated.
    close(fd);  // a bound file that nobody listens on
    EXPECT_EQ(RunSecondStart({"Quorl", "https://a.nl"}, nullptr), 0);
    {
        TReceived received;
        TInstanceServer window(instance, received.Handlers());  // the holder takes the stale file over
        EXPECT_TRUE(FindRunningInstance());
    }
    // The server is gone with the block above while the mutex is still held, so finding an
    // instance depends on the window and not on the mutex.
    EXPECT_FALSE(FindRunningInstance());
    EXPECT_FALSE(SendURLToRunningInstance("https://a.nl"));
    EXPECT_FALSE(PostRestoreToRunningInstance());
    SendAddLinkToRunningInstance("/p");  // does nothing, and says nothing
}

TEST(SecondStart, SendersReportWhetherTheWindowWasFound) {
    TNamedMutex instance(kVaultMutexName);
    TReceived received;
    auto window = std::make_unique<TInstanceServer>(instance, received.Handlers());
    const pid_t child = fork();
    // The address is sent only if the window was found, and exit code 0 means that both calls
    // returned true.
    if (child == 0) _exit(FindRunningInstance() && SendURLToRunningInstance("https://a.nl") ? 0 : 1);
    // With nothing arriving, 400 rounds of 10 ms keep the test waiting for about 4 seconds.
    for (int i = 0; i < 400; ++i) {
        pollfd p{window->Handle(), POLLIN, 0};
        if (poll(&p, 1, 10) > 0) window->ProcessPending();
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            break;
        }
    }
    EXPECT_EQ(received.Frames, std::vector<std::string>{"QUOR https://a.nl"});
}
