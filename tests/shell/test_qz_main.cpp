// The start-up's order and decisions with recorded steps; the one-instance check and the vault's claim
// with real processes (fork, and the real program as the later start).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/instance_env.h"
#include "common/test_env.h"
#include "data/qz_settingsfile.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/vault_lock.h"
#include "shell/qz_main.h"
#include "shell/qz_urlhandler.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using test::ServeUntilExit;

TEST(StartupRole, Table) {
    struct Case {
        std::vector<std::string> args;
        bool mutexHeld;
        TStartupRole role;
    } cases[] = {
        {{"Quorl", "/uninstall"}, false, TStartupRole::srUninstall},
        {{"Quorl", "/UnInstall"}, true, TStartupRole::srUninstall},
        {{"Quorl", "https://a.example", "/UNINSTALL", "/addlink", "p"}, true, TStartupRole::srUninstall},
        {{"Quorl", "uninstall"}, false, TStartupRole::srInstance},
        {{"Quorl", "https://a.example"}, true, TStartupRole::srSecondInstance},
        {{"Quorl"}, true, TStartupRole::srSecondInstance},
        {{"Quorl"}, false, TStartupRole::srInstance},
    };
    for (const auto& c : cases) EXPECT_EQ(DecideStartupRole(c.args, c.mutexHeld), c.role) << c.args.back();
}

// Records the order of the steps a start runs.
struct Recorder {
    std::vector<std::string> calls;
    bool mutexHeld = false;
    bool claimed = true;
    bool unlock = true;
    int windowsExitCode = 0;
    std::string handedPath, handedURL, windowPath, windowURL;

    TStartupSteps Steps() {
        TStartupSteps s;
        s.RunUninstall = [this] {
            calls.push_back("uninstall");
            return 0;
        };
        s.AcquireMutex = [this] {
            calls.push_back("mutex");
            return mutexHeld;
        };
        s.ReleaseMutex = [this] { calls.push_back("release"); };
        s.HandOver = [this](const std::string& p, const std::string& u) {
            calls.push_back("handover");
            handedPath = p;
            handedURL = u;
        };
        s.Register = [this] { calls.push_back("register"); };
        s.CreateProgramObjects = [this] { calls.push_back("objects"); };
        s.ClaimVault = [this](const std::string&, const std::string&) {
            calls.push_back("claim");
            return claimed;
        };
        s.ShowUnlockDialog = [this](std::unique_ptr<TVault>& v) {
            calls.push_back("dialog");
            if (unlock) v = std::make_unique<TVault>();
            return unlock;
        };
        s.RunWindows = [this](std::unique_ptr<TVault> v, const std::string& p, const std::string& u) {
            calls.push_back(v ? "windows" : "windows-without-vault");
            windowPath = p;
            windowURL = u;
            return windowsExitCode;
        };
        s.FreeProgramObjects = [this] { calls.push_back("free"); };
        return s;
    }
};

using Calls = std::vector<std::string>;

TEST(RunMain, UninstallRunsNothingElse) {
    Recorder r;
    r.mutexHeld = true;
    EXPECT_EQ(RunMain({"Quorl", "https://x.example", "/Uninstall"}, r.Steps()), 0);
    EXPECT_EQ(r.calls, Calls({"uninstall"}));
}

TEST(RunMain, SecondInstanceHandsOverAndExits) {
    Recorder r;
    r.mutexHeld = true;
    EXPECT_EQ(RunMain({"Quorl", "/addlink", "/home/u/doc.txt", "https://x.example"}, r.Steps()), 0);
    EXPECT_EQ(r.calls, Calls({"mutex", "handover"}));
    EXPECT_EQ(r.handedPath, "/home/u/doc.txt");
    EXPECT_EQ(r.handedURL, "https://x.example");
}

TEST(RunMain, CancelledDialogRegistersReleasesAndExitsZero) {
    Recorder r;
    r.unlock = false;
    EXPECT_EQ(RunMain({"Quorl", "https://x.example"}, r.Steps()), 0);
    EXPECT_EQ(r.calls, Calls({"mutex", "register", "objects", "claim", "dialog", "free", "release"}));
}

TEST(RunMain, UnlockedStartRunsWindowsWithPathBeforeAddress) {
    Recorder r;
    EXPECT_EQ(RunMain({"Quorl", "HTTPS://x.example", "/ADDLINK", "/tmp/p"}, r.Steps()), 0);
    EXPECT_EQ(r.calls,
              Calls({"mutex", "register", "objects", "claim", "dialog", "windows", "free", "release"}));
    EXPECT_EQ(r.windowPath, "/tmp/p");
    EXPECT_EQ(r.windowURL, "");

    Recorder u;
    RunMain({"Quorl", "https://x.example", "file:///y"}, u.Steps());
    EXPECT_EQ(u.windowPath, "");
    EXPECT_EQ(u.windowURL, "https://x.example");
}

// The windows' exit code is the process's: 1 after a failed final save at the end of the session.
TEST(RunMain, ExitCodeOfTheWindowsIsTheProgramsExitCode) {
    Recorder r;
    r.windowsExitCode = 1;
    EXPECT_EQ(RunMain({"Quorl"}, r.Steps()), 1);
    EXPECT_EQ(r.calls,
              Calls({"mutex", "register", "objects", "claim", "dialog", "windows", "free", "release"}));
}

TEST(RunMain, ErrorInWindowsStillCleansUp) {
    Recorder r;
    auto steps = r.Steps();
    steps.RunWindows = [](std::unique_ptr<TVault>, const std::string&, const std::string&) -> int {
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(RunMain({"Quorl"}, steps), std::runtime_error);
    EXPECT_EQ(r.calls, Calls({"mutex", "register", "objects", "claim", "dialog", "free", "release"}));
}

// A vault another process has open: the start ends before the passphrase dialog, and still frees
// what it made and lets the mutex go.
TEST(RunMain, AVaultOpenInAnotherProcessEndsTheStartBeforeTheDialog) {
    Recorder r;
    r.claimed = false;
    EXPECT_EQ(RunMain({"Quorl", "https://x.example"}, r.Steps()), 0);
    EXPECT_EQ(r.calls, Calls({"mutex", "register", "objects", "claim", "free", "release"}));
}

TEST(FirstRun, WritesDefaultVaultLocationOnlyWhenNoneIsSet) {
    EXPECT_EQ(ReadVaultPath(), "");
    EnsureVaultLocation();
    const std::string expected = platform::JoinPath(platform::RoamingFolder(), "quorl.vault");
    EXPECT_EQ(ReadVaultPath(), expected);
    WriteVaultPath("/elsewhere/my.vault");
    EnsureVaultLocation();
    EXPECT_EQ(ReadVaultPath(), "/elsewhere/my.vault");
}

// --- one instance, one vault -----------------------------------------------------------------------

// What a running instance was handed over its socket.
struct THanded {
    std::vector<std::string> Paths, URLs;
    std::vector<uint32_t> Commands;
    platform::TInstanceServer::THandlers Handlers() {
        return {[this](const std::u16string& t) { Paths.push_back(platform::Utf16ToUtf8Lossy(t)); },
                [this](const std::u16string& t) { URLs.push_back(platform::Utf16ToUtf8Lossy(t)); },
                [this](uint32_t c) { Commands.push_back(c); }};
    }
};

// The cache fallback of this user's temporary folders, made as a start would make it.
std::string CacheFallbackFolder() {
    const std::string run = test::IsolatedRoot() + "/home/.cache/quorl/run";
    platform::EnsureFolder(run, 0700);
    return run;
}

// This process is the instance that has the vault open; a later start claims it in a child process.
// With this process's receiver in any of the user's folders (here the cache fallback, which is not the
// later start's own), the start's request goes there and nothing is shown; without one, the box says
// the vault is open already. Exit codes of the child: the claim's result, plus 10 when a box showed
// with the expected text, 20 with another text, plus 40 when it holds a lock afterwards.
TEST(ClaimVault, AVaultOpenInAnotherProcessIsHandedOverOrRefused) {
    const std::string vault = test::MakeTempFolder("claim") + "/quorl.vault";
    test::WriteFile(vault, "vault");
    const auto claimInChild = [&](const std::string& path, const std::string& url) {
        const pid_t child = fork();
        if (child == 0) {
            std::unique_ptr<platform::TVaultLock> held;
            int box = 0;
            const TVaultClaim claim = ClaimVault(vault, path, url, held, [&](const std::string& text) {
                box = text == "Quorl heeft deze vault al geopend: " + vault ? 10 : 20;
            });
            _exit(static_cast<int>(claim) + box + (held ? 40 : 0));
        }
        return child;
    };
    const int handedOver = static_cast<int>(TVaultClaim::vcHandedOver);
    const int openElsewhere = static_cast<int>(TVaultClaim::vcOpenElsewhere);
    const int openHere = static_cast<int>(TVaultClaim::vcOpenHere);

    std::unique_ptr<platform::TVaultLock> ours = platform::TVaultLock::Take(vault);
    {
        SCOPED_TRACE("an instance answers");
        platform::TNamedMutex mutex(kVaultMutexName, CacheFallbackFolder());
        THanded handed;
        platform::TInstanceServer server(mutex, handed.Handlers());
        EXPECT_EQ(ServeUntilExit(&server, claimInChild("/home/u/doc.txt", "https://a.example/")), handedOver);
        EXPECT_EQ(ServeUntilExit(&server, claimInChild("", "https://a.example/")), handedOver);
        EXPECT_EQ(ServeUntilExit(&server, claimInChild("", "")), handedOver);
        EXPECT_EQ(handed.Paths, std::vector<std::string>{"/home/u/doc.txt"});
        EXPECT_EQ(handed.URLs, std::vector<std::string>{"https://a.example/"});
        EXPECT_EQ(handed.Commands, std::vector<uint32_t>{platform::kSysCommandRestore});
    }
    {
        SCOPED_TRACE("no instance answers");
        EXPECT_EQ(ServeUntilExit(nullptr, claimInChild("/home/u/doc.txt", "")), openElsewhere + 10);
    }
    {
        SCOPED_TRACE("this process's own lock");
        std::unique_ptr<platform::TVaultLock> claimed;
        bool box = false;
        EXPECT_EQ(ClaimVault(vault, "", "", claimed, [&](const std::string&) { box = true; }),
                  TVaultClaim::vcOpenHere);
        EXPECT_NE(claimed, nullptr);
        EXPECT_FALSE(box);
    }
    ours.reset();
    {
        SCOPED_TRACE("nobody has it open");
        EXPECT_EQ(ServeUntilExit(nullptr, claimInChild("", "")), openHere + 40);
    }
}

// The order of events with the real program as the later start: no runtime folder; another
// account owns $TMPDIR/quorl-<uid>, so the instance (this process, with the real mutex and receiver)
// runs from the cache fallback; that folder goes; the later start could take $TMPDIR/quorl-<uid> now,
// but it finds the instance, hands its path over and ends: one process.
TEST(OneInstance, ALaterStartFindsTheInstanceThatStartedFromTheFallback) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string quorl = std::string(QUORL_BINARY_DIR) + "/bin/Quorl";
    ASSERT_TRUE(fs::exists(quorl));
    const test::TNoRuntimeFolder env;
    const std::string taken = env.First();
    ASSERT_TRUE(env.GiveFirstChoiceAway());

    platform::TNamedMutex instance(kVaultMutexName);
    ASSERT_TRUE(instance.Owned());
    ASSERT_EQ(instance.Folder(), env.Fallback());
    THanded handed;
    platform::TInstanceServer server(instance, handed.Handlers());
    fs::remove(taken);

    const pid_t later = fork();
    if (later == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // a start that runs on waits in its dialog
        execl(quorl.c_str(), "Quorl", "/addlink", "/home/u/doc.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_EQ(ServeUntilExit(&server, later, 30), 0);
    EXPECT_EQ(handed.Paths, std::vector<std::string>{"/home/u/doc.txt"});
    EXPECT_FALSE(fs::exists(taken));  // it took no folder of its own
}

}  // namespace
}  // namespace quorl
