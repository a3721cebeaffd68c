// quorl-test: labels=ui
// Starts the real program under Xvfb, types into its passphrase dialog like a user, and checks the
// vault it made; then a second start unlocks it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"

namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class RealStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
        quorl = std::string(QUORL_BINARY_DIR) + "/bin/Quorl";
        ASSERT_TRUE(fs::exists(quorl));
        display = ":" + std::to_string(90 + getpid() % 100);
        xvfb = fork();
        if (xvfb == 0) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        setenv("DISPLAY", display.c_str(), 1);
        for (int i = 0; i < 100 && Shell("xdpyinfo >/dev/null 2>&1") != 0; ++i) usleep(100000);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    void TearDown() override {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
    }

    // Starts Quorl, waits for the dialog titled `title`, types the lines (each followed by Tab, the
    // last by Enter) and returns Quorl's exit code.
    int StartAndType(const std::string& title, const std::vector<std::string>& fields, const std::string& shot = "") {
        pid_t pid = fork();
        if (pid == 0) {
            execl(quorl.c_str(), "Quorl", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string find = "xdotool search --sync --onlyvisible --name '" + title + "'";
        EXPECT_EQ(Shell("timeout 30 " + find + " >/dev/null"), 0) << "no window " << title;
        if (!shot.empty()) Shell("import -window root '" + shot + "' 2>/dev/null");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            Shell(find + " windowactivate --sync 2>/dev/null; " + find + " windowfocus --sync");
            Shell("xdotool type --delay 20 '" + fields[i] + "'");
            Shell(std::string("xdotool key ") + (i + 1 < fields.size() ? "Tab" : "Return"));
        }
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            usleep(100000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -2;
    }

    std::string quorl, display;
    pid_t xvfb = -1;
};

TEST_F(RealStart, CreatesTheVaultThenUnlocksIt) {
    const std::string vault = quorl::test::IsolatedRoot() + "/config/quorl/quorl.vault";
    const char* shot = std::getenv("QUORL_SCREENSHOT");
    EXPECT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}, shot ? shot : ""), 0);
    ASSERT_TRUE(fs::exists(vault));
    EXPECT_GE(fs::file_size(vault), 74u);
    EXPECT_EQ(fs::status(vault).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}), 0);
}

// A start that fails before the application object exists (here the private temporary folder is
// taken by a file) still tells the user in a window, not only on a terminal nobody sees.
TEST_F(RealStart, EarlyErrorIsShownInAWindow) {
    const std::string runtime = quorl::test::IsolatedRoot() + "/runtime-with-a-file";
    fs::create_directories(runtime);
    quorl::test::WriteFile(runtime + "/quorl", "not a folder");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        execl(quorl.c_str(), "Quorl", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string find = "xdotool search --sync --onlyvisible --name '^Quorl$'";
    EXPECT_EQ(Shell("timeout 20 " + find + " >/dev/null"), 0) << "no error window";
    Shell(find + " windowactivate --sync 2>/dev/null; " + find + " windowfocus --sync; xdotool key Return");
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(100000);
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
