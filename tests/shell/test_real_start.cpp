// quorl-test: labels=ui
// Starts the real program under Xvfb, types into its passphrase dialog like a user, and checks the
// vault it made; then a second start unlocks it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"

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
        // Xvfb picks a free display itself and writes its number to the pipe, so parallel tests
        // never race for one.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb = fork();
        if (xvfb == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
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
    // last by Enter), runs `afterUnlock` and returns Quorl's exit code.
    int StartAndType(const std::string& title, const std::vector<std::string>& fields,
                     const std::string& shot = "",
                     const std::function<void()>& afterUnlock = ExitThroughStartMenu) {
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
        if (afterUnlock) afterUnlock();
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            usleep(100000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -2;
    }

    // After the unlock the start menu shows at the mouse pointer; its last row ends the program.
    static void ExitThroughStartMenu() {
        const std::string find = "xdotool search --sync --onlyvisible --name '^Quorl$'";
        EXPECT_EQ(Shell("timeout 30 " + find + " >/dev/null"), 0) << "no start menu";
        Shell(find + " windowfocus --sync 2>/dev/null");
        Shell("xdotool key End Return");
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
    EXPECT_EQ(fs::status(vault).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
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

// A small menu: every kind of row, nested folders (one closed) and a bookmark that must not show.
void WriteFixtureMenu() {
    quorl::TQuorlDB db;
    quorl::TMenuConfig config(&db);
    auto add = [&](quorl::TMenuNode* parent, quorl::TMenuItemType type, const char* name, const char* path) {
        quorl::TMenuNode* node = config.CreateNewNode(parent, type);
        node->SetName(name);
        node->SetPath(path);
        return node;
    };
    quorl::TMenuNode* work = add(nullptr, quorl::mitFolder, "Werk", "");
    work->SetExpanded(true);
    add(work, quorl::mitFile, "Notities", "/tmp/Notities.txt");
    add(work, quorl::mitFile, "Begroting 2027", "/tmp/Begroting 2027.ods");
    quorl::TMenuNode* archive = add(work, quorl::mitFolder, "Archief", "");
    archive->SetExpanded(true);
    add(archive, quorl::mitFile, "Jaarverslag", "/tmp/Jaarverslag.pdf");
    add(archive, quorl::mitDirectory, "Oude projecten", "/tmp");
    add(work, quorl::mitDirectory, "Broncode", "/usr/src");
    add(nullptr, quorl::mitSeparator, "", "");
    add(nullptr, quorl::mitApp, "Terminal", "/bin/sh");
    add(nullptr, quorl::mitBookmark, "Nieuws", "https://example.org/");
    quorl::TMenuNode* games = add(nullptr, quorl::mitFolder, "Spellen", "");
    add(games, quorl::mitApp, "Schaken", "/usr/games/schaken");
    config.SaveToDB();
}

TEST_F(RealStart, ShowsTheStartMenuAfterTheUnlock) {
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    WriteFixtureMenu();
    const char* env = std::getenv("QUORL_MENU_SCREENSHOT");
    const std::string shot = env ? env : quorl::test::IsolatedRoot() + "/start-menu.png";
    std::string geometry;
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                           [&] {
                               const std::string find =
                                   "xdotool search --sync --onlyvisible --name '^Quorl$'";
                               ASSERT_EQ(Shell("timeout 30 " + find + " >/dev/null"), 0) << "no start menu";
                               // Hover the third row, so the shot shows the highlight.
                               Shell("xdotool mousemove_relative 20 70");
                               usleep(300000);
                               Shell("import -window root '" + shot + "' 2>/dev/null");
                               Shell(find + " getwindowgeometry > '" + shot + ".txt'");
                               Shell(find + " windowfocus --sync 2>/dev/null");
                               Shell("xdotool key End Return");
                           }),
              0);
    ASSERT_TRUE(fs::exists(shot));
    // Ten rows of the tree (the bookmark has none, the closed folder's child is hidden) and four
    // fixed rows: (10 + 4) × (12 + 14) + 6 = 370 pixels inside the 2-pixel frame.
    EXPECT_NE(quorl::test::ReadFile(shot + ".txt").find("x374"), std::string::npos)
        << quorl::test::ReadFile(shot + ".txt");
}

}  // namespace
