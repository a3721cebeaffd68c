#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/qz_settingsfile.h"
#include "platform/paths.h"
#include "shell/qz_main.h"

namespace quorl {
namespace {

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
    EXPECT_EQ(r.calls, Calls({"mutex", "register", "objects", "dialog", "free", "release"}));
}

TEST(RunMain, UnlockedStartRunsWindowsWithPathBeforeAddress) {
    Recorder r;
    EXPECT_EQ(RunMain({"Quorl", "HTTPS://x.example", "/ADDLINK", "/tmp/p"}, r.Steps()), 0);
    EXPECT_EQ(r.calls, Calls({"mutex", "register", "objects", "dialog", "windows", "free", "release"}));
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
    EXPECT_EQ(r.calls, Calls({"mutex", "register", "objects", "dialog", "windows", "free", "release"}));
}

TEST(RunMain, ErrorInWindowsStillCleansUp) {
    Recorder r;
    auto steps = r.Steps();
    steps.RunWindows = [](std::unique_ptr<TVault>, const std::string&, const std::string&) -> int {
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(RunMain({"Quorl"}, steps), std::runtime_error);
    EXPECT_EQ(r.calls, Calls({"mutex", "register", "objects", "dialog", "free", "release"}));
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

}  // namespace
}  // namespace quorl
