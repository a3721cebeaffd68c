// quorl-test: labels=ui
// Starts the real program under Xvfb, types into its passphrase dialog like a user, and checks the
// vault it made; then a second start unlocks it. With a window manager: the launcher square opens the
// start menu below itself, and a second start hands its path, its address and a restore request over.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_settingsfile.h"

namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The xdotool search that waits for a shown window whose title matches `title` (a regular expression).
std::string FindWindow(const std::string& title) {
    return "xdotool search --sync --onlyvisible --name '" + title + "'";
}
// Held while an Xvfb starts or stops. The tests run side by side, and a server that is ending
// removes its socket file by path, which may already be that of a new server on the same number.
class TXvfbLock {
public:
    TXvfbLock() : fd(open("/tmp/quorl-tests-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~TXvfbLock() {
        if (fd >= 0) close(fd);
    }
    TXvfbLock(const TXvfbLock&) = delete;
    TXvfbLock& operator=(const TXvfbLock&) = delete;

private:
    int fd;
};

const std::string kLauncher = FindWindow("^Quorl Launcher$");
const std::string kStartMenu = FindWindow("^Quorl$");

// True when the window `find` looks for shows within `seconds`. Polled without "--sync": a waiting
// search ends with an X error when another window goes away meanwhile.
bool Shows(const std::string& find, int seconds = 30) {
    std::string poll = find;
    if (const auto at = poll.find(" --sync"); at != std::string::npos) poll.erase(at, 7);
    return Shell("timeout " + std::to_string(seconds) + " sh -c \"until " + poll +
                 " >/dev/null 2>&1; do sleep 0.2; done\"") == 0;
}

// The id of the first shown window that `find` looks for, or "" when none shows now.
std::string ShownWindow(const std::string& find) {
    std::string search = find;
    if (const auto at = search.find(" --sync"); at != std::string::npos) search.erase(at, 7);
    std::string id = Output(search + " 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

// The launcher square's right-click menu once it shows (its window id), polled for at most `seconds`;
// "" when it does not show. The menu is the one shown window of ours (by its class; it has no name of
// its own) held for the launcher square (transient for it).
std::string LauncherMenu(const std::string& launcher, int seconds = 10) {
    if (launcher.empty()) return "";
    char owner[32];
    std::snprintf(owner, sizeof owner, "# 0x%lx\n", std::stoul(launcher));
    for (int i = 0; i < seconds * 10; ++i) {
        std::istringstream shown(Output("xdotool search --onlyvisible --class '^Quorl$' 2>/dev/null"));
        for (std::string id; std::getline(shown, id);)
            if (!id.empty() &&
                Output("xprop -id " + id + " WM_TRANSIENT_FOR 2>/dev/null").find(owner) != std::string::npos)
                return id;
        usleep(100000);
    }
    return "";
}

class RealStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
        quorl = std::string(QUORL_BINARY_DIR) + "/bin/Quorl";
        ASSERT_TRUE(fs::exists(quorl));
        // Xvfb picks a free display itself and writes its number to the pipe; a server that does not
        // answer is replaced, so a display taken over by a test that ends at the same moment is retried.
        const TXvfbLock lock;
        for (int attempt = 0; attempt < 3 && display.empty(); ++attempt) {
            const std::string number = StartXvfb();
            bool answers = false;
            if (!number.empty()) {
                setenv("DISPLAY", (":" + number).c_str(), 1);
                for (int i = 0; i < 100 && !answers; ++i) {
                    answers = Shell("xdpyinfo >/dev/null 2>&1") == 0;
                    if (!answers) usleep(100000);
                }
            }
            if (answers)
                display = ":" + number;
            else
                StopXvfb();
        }
        ASSERT_FALSE(display.empty()) << "no Xvfb display answered";
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The browser engine refuses to start its sandbox as root.
        if (geteuid() == 0) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 0);
    }

    void TearDown() override {
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
        if (xvfb > 0) {
            const TXvfbLock lock;
            StopXvfb();
        }
    }

    // Starts Xvfb on a display it picks itself and returns that display's number ("" on failure).
    std::string StartXvfb() {
        int fds[2];
        if (pipe(fds) != 0) return "";
        xvfb = fork();
        if (xvfb == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        return number;
    }

    void StopXvfb() {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        xvfb = -1;
    }

    // Starts Quorl, waits for the dialog titled `title`, types the lines (each followed by Tab, the
    // last by Enter), runs `afterUnlock` and returns Quorl's exit code.
    int StartAndType(const std::string& title, const std::vector<std::string>& fields,
                     const std::string& shot = "",
                     const std::function<void()>& afterUnlock = ExitThroughStartMenu) {
        pid_t pid = fork();
        if (pid == 0) {
            if (!commandPrefix.empty()) {
                std::vector<char*> argv;
                for (std::string& part : commandPrefix) argv.push_back(part.data());
                argv.push_back(quorl.data());
                argv.push_back(nullptr);
                execvp(argv[0], argv.data());
                _exit(127);
            }
            execl(quorl.c_str(), "Quorl", static_cast<char*>(nullptr));
            _exit(127);
        }
        running = pid;
        const std::string find = FindWindow(title);
        EXPECT_TRUE(Shows(find)) << "no window " << title;
        if (!shot.empty()) Shell("import -window root '" + shot + "' 2>/dev/null");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            Shell("timeout 30 " + find + " windowactivate --sync 2>/dev/null; timeout 30 " + find +
                  " windowfocus --sync");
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

    // After the unlock the launcher square shows; a click on its bottom strip opens the start menu.
    // A search or click can end with an X error when another window goes away meanwhile (the
    // dialog closing), so the click is repeated until the menu shows.
    static void OpenStartMenuFromLauncher() {
        ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::string launcher = ShownWindow(kLauncher);
            if (!launcher.empty())
                Shell("xdotool mousemove --sync --window " + launcher + " 36 64 click 1 2>/dev/null");
            if (Shows(kStartMenu, 5)) return;
        }
    }

    static void ExitThroughStartMenu() {
        OpenStartMenuFromLauncher();
        ExitThroughOpenStartMenu();
    }

    // The start menu's last row ends the program.
    // The keys are sent again while the menu still shows: they may have reached no window.
    static void ExitThroughOpenStartMenu() {
        EXPECT_TRUE(Shows(kStartMenu)) << "no start menu";
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::string menu = ShownWindow(kStartMenu);
            if (menu.empty()) return;
            Shell("timeout 30 xdotool windowfocus --sync " + menu + " 2>/dev/null");
            Shell("xdotool key End Return");
            for (int i = 0; i < 25 && !ShownWindow(kStartMenu).empty(); ++i) usleep(200000);
        }
    }

    // A light window manager, as on a desktop: placement, stacking and focus as users see them.
    void StartWindowManager() {
        if (!Have("openbox")) GTEST_SKIP() << "openbox is needed";
        wm = fork();
        if (wm == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // A calm desktop colour behind the windows.
        Shell("display -size 1280x800 -window root xc:'#4a6f8a' 2>/dev/null");
        usleep(500000);
    }

    // Waits for the launcher (the unlocked state), answering every message box on the way (what could
    // not be saved, what is wrong with the database) with Enter, then ends the session (SIGTERM).
    void UnlockedThenEndOfSession() {
        bool unlocked = false;
        for (int i = 0; i < 120 && !unlocked; ++i) {
            Shell("xdotool search --onlyvisible --name '^Quorl$' key --window %@ Return >/dev/null 2>&1");
            unlocked = Shows(kLauncher, 1);
        }
        EXPECT_TRUE(unlocked) << "the vault did not unlock";
        // The session-end handler is set up just after the launcher shows.
        usleep(1500000);
        if (running > 0) kill(running, SIGTERM);
    }

    std::string quorl, display;
    pid_t xvfb = -1, wm = -1;
    pid_t running = -1;                      // the Quorl that StartAndType started
    std::vector<std::string> commandPrefix;  // runs Quorl through these (setpriv, unshare)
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

// The end of the session while the first passphrase dialog waits ends the program as at any other
// time (status 0), and nothing is written: no vault is made, an existing one stays as it was.
TEST_F(RealStart, TheEndOfTheSessionDuringTheFirstDialogEndsNormallyAndWritesNothing) {
    const std::string vault = quorl::test::IsolatedRoot() + "/config/quorl/quorl.vault";
    const auto endSession = [this] { kill(running, SIGTERM); };
    EXPECT_EQ(StartAndType("Quorl - Vault maken", {}, "", endSession), 0);
    EXPECT_FALSE(fs::exists(vault));
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    const std::string before = quorl::test::ReadFile(vault);
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {}, "", endSession), 0);
    EXPECT_EQ(quorl::test::ReadFile(vault), before);
}

// A readable vault is never out of reach because of the files beside it: a read-only config folder
// (as root too), a damaged database (set aside with its "-wal", never deleted) and a full file system
// each still reach the unlocked state.
TEST_F(RealStart, FaultyFilesBesideTheVaultStillReachTheUnlockedState) {
    const std::string config = quorl::test::IsolatedRoot() + "/config/quorl";
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    const std::string saved = quorl::test::MakeTempFolder("saved-config");
    ASSERT_EQ(Shell("cp -a '" + config + "/.' '" + saved + "/'"), 0);

    {
        SCOPED_TRACE("read-only config folder");
        ASSERT_EQ(Shell("chmod 0400 '" + config + "'/quorl.* && chmod 0500 '" + config + "'"), 0);
        if (geteuid() == 0) commandPrefix = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
        EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                               [this] { UnlockedThenEndOfSession(); }),
                  0);
        commandPrefix.clear();
        Shell("chmod 0700 '" + config + "' && chmod 0600 '" + config + "'/quorl.*");
    }
    {
        SCOPED_TRACE("damaged database");
        const std::string damaged(8192, 'x');
        quorl::test::WriteFile(config + "/quorl.db", damaged);
        quorl::test::WriteFile(config + "/quorl.db-wal", "wal bytes");
        EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                               [this] { UnlockedThenEndOfSession(); }),
                  0);
        std::string aside;
        for (const auto& e : fs::directory_iterator(config))
            if (std::regex_match(e.path().filename().string(),
                                 std::regex(R"(quorl\.db\.damaged-\d{8}-\d{6})")))
                aside = e.path().string();
        ASSERT_FALSE(aside.empty()) << "nothing set aside";
        EXPECT_TRUE(quorl::test::ReadFile(aside) == damaged) << "the damaged bytes changed";
        EXPECT_TRUE(fs::exists(aside + "-wal") && quorl::test::ReadFile(aside + "-wal") == "wal bytes");
    }
    {
        SCOPED_TRACE("full file system");
        if (!Have("unshare") || Shell("unshare -m true 2>/dev/null") != 0)
            GTEST_SKIP() << "no mount namespace of our own here";
        const std::string fill = "mount -t tmpfs -o size=4m,mode=0700 tmpfs '" + config + "' && cp -a '" +
                                 saved + "/.' '" + config + "/' && (dd if=/dev/zero of='" + config +
                                 "/filler' bs=4k 2>/dev/null; dd if=/dev/zero of='" + config +
                                 "/filler2' bs=1 2>/dev/null; true) && exec \"$0\"";
        commandPrefix = {"unshare", "-m", "sh", "-c", fill};
        EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                               [this] { UnlockedThenEndOfSession(); }),
                  0);
        commandPrefix.clear();
    }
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
    const std::string find = FindWindow("^Quorl$");
    EXPECT_TRUE(Shows(find, 20)) << "no error window";
    Shell("timeout 30 " + find + " windowactivate --sync 2>/dev/null; timeout 30 " + find +
          " windowfocus --sync; xdotool key Return");
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(100000);
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// Without a runtime folder another local user can create the temporary folder's name first (a folder of
// its own, or a link). The start still reaches the passphrase dialog, using the fallback folder in the
// cache, and a second start finds the first there and hands its path over instead of running as well.
TEST_F(RealStart, ATemporaryFolderTakenByAnotherUserStillStartsOneInstance) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string tmp = std::getenv("TMPDIR");
    const std::string taken = tmp + "/quorl-" + std::to_string(getuid());
    const std::string fallback = quorl::test::IsolatedRoot() + "/home/.cache/quorl/run";
    const std::string elsewhere = quorl::test::MakeTempFolder("elsewhere");
    ASSERT_EQ(chown(elsewhere.c_str(), 65534, 65534), 0);
    struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a folder of another user",
         [&] {
             fs::create_directory(taken);
             ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
         }},
        {"a link to a folder of another user", [&] { fs::create_directory_symlink(elsewhere, taken); }},
    };
    bool created = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(taken);
        c.plant();
        const std::string docs = quorl::test::MakeTempFolder("docs");
        int pathExit = -1;
        bool secondDialog = true;
        const auto handOver = [&] {
            ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
            pathExit = Shell("timeout 20 '" + quorl + "' /addlink '" + docs + "'");
            secondDialog = Shell("xdotool search --onlyvisible --name 'Quorl - Vault' >/dev/null") == 0;
            ExitThroughStartMenu();
        };
        if (!created)
            EXPECT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}, "", handOver),
                      0);
        else
            EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "", handOver), 0);
        created = true;
        EXPECT_EQ(pathExit, 0);
        EXPECT_FALSE(secondDialog);
        quorl::TQuorlDB db;
        quorl::TMenuConfig config(&db);
        config.LoadFromDB();
        ASSERT_GE(config.Root()->Count(), 1u);
        EXPECT_EQ(config.Root()->Child(config.Root()->Count() - 1)->Path(), docs);
        // The mutex lived in the fallback; nothing of ours went into the taken name.
        EXPECT_TRUE(fs::exists(fallback + "/QuorlVaultMutex"));
        struct stat st {};
        ASSERT_EQ(lstat(taken.c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_uid, 65534u);
        }
        EXPECT_TRUE(fs::is_empty(taken));
    }
    fs::remove_all(taken);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// The taken folder goes while the first start runs from the fallback (its owner removed it, or a temp
// cleaner did): a later start could take $TMPDIR/quorl-<uid> now, but it looks in every folder a start
// of this user may have used, finds the running one in the fallback and hands its path over. One
// process keeps the vault; the later start takes no folder and asks no passphrase.
TEST_F(RealStart, ALaterStartFindsTheInstanceAfterTheTakenTemporaryFolderWentAway) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string taken = std::string(std::getenv("TMPDIR")) + "/quorl-" + std::to_string(getuid());
    fs::remove_all(taken);
    fs::create_directory(taken);
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    const std::string docs = quorl::test::MakeTempFolder("docs");
    int pathExit = -1;
    bool secondDialog = true, takenAgain = true;
    EXPECT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}, "",
                           [&] {
                               ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
                               fs::remove(taken);
                               pathExit = Shell("timeout 20 '" + quorl + "' /addlink '" + docs + "'");
                               secondDialog = Shell(
                                                  "xdotool search --onlyvisible --name 'Quorl - Vault' "
                                                  ">/dev/null") == 0;
                               takenAgain = fs::exists(taken);
                               ExitThroughStartMenu();
                           }),
              0);
    EXPECT_EQ(pathExit, 0);
    EXPECT_FALSE(secondDialog);
    EXPECT_FALSE(takenAgain);
    quorl::TQuorlDB db;
    quorl::TMenuConfig config(&db);
    config.LoadFromDB();
    ASSERT_GE(config.Root()->Count(), 1u);
    EXPECT_EQ(config.Root()->Child(config.Root()->Count() - 1)->Path(), docs);
    fs::remove_all(taken);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Two starts whose environments give them different temporary folders do not find each other, but
// they share the vault: the second says in Dutch that Quorl has it open already, asks no passphrase,
// writes nothing to it and ends; the first keeps running.
TEST_F(RealStart, AStartWithOtherTemporaryFoldersDoesNotOpenAVaultThatIsOpen) {
    const std::string vault = quorl::test::IsolatedRoot() + "/config/quorl/quorl.vault";
    const std::string otherTmp = quorl::test::MakeTempFolder("other-tmp");
    const std::string otherRuntime = quorl::test::MakeTempFolder("other-runtime");
    fs::permissions(otherRuntime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string errors = quorl::test::MakeTempFolder("stderr") + "/second.txt";
    bool boxShown = false, secondDialog = true;
    int secondExit = -1;
    std::string before, after;
    EXPECT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}, "",
                           [&] {
                               ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
                               before = quorl::test::ReadFile(vault);
                               const pid_t second = fork();
                               if (second == 0) {
                                   setenv("TMPDIR", otherTmp.c_str(), 1);
                                   setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
                                   const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                                   dup2(fd, 2);
                                   execl(quorl.c_str(), "Quorl", static_cast<char*>(nullptr));
                                   _exit(127);
                               }
                               // The first's start menu is hidden: a shown "Quorl" is the second's box.
                               boxShown = Shows(FindWindow("^Quorl$"), 60);
                               secondDialog = Shell(
                                                  "xdotool search --onlyvisible --name 'Quorl - Vault' "
                                                  ">/dev/null") == 0;
                               int status = 0;
                               for (int i = 0; i < 300 && waitpid(second, &status, WNOHANG) != second; ++i) {
                                   Shell(
                                       "xdotool search --onlyvisible --name '^Quorl$' key --window %@ "
                                       "Return >/dev/null 2>&1");
                                   usleep(200000);
                               }
                               if (kill(second, 0) == 0) {
                                   kill(second, SIGKILL);
                                   waitpid(second, &status, 0);
                               }
                               secondExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                               after = quorl::test::ReadFile(vault);
                               ExitThroughStartMenu();
                           }),
              0);
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(secondDialog);
    EXPECT_EQ(secondExit, 0);
    EXPECT_NE(quorl::test::ReadFile(errors).find("Quorl heeft deze vault al geopend: " + vault),
              std::string::npos)
        << quorl::test::ReadFile(errors);
    EXPECT_TRUE(before == after) << "the second start wrote the vault";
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
                               OpenStartMenuFromLauncher();
                               ASSERT_TRUE(Shows(kStartMenu)) << "no start menu";
                               // Hover the third row, so the shot shows the highlight.
                               Shell("xdotool mousemove_relative 20 70");
                               usleep(300000);
                               Shell("import -window root '" + shot + "' 2>/dev/null");
                               Shell(kStartMenu + " getwindowgeometry > '" + shot + ".txt'");
                               Shell("timeout 30 " + kStartMenu + " windowfocus --sync 2>/dev/null");
                               Shell("xdotool key End Return");
                           }),
              0);
    ASSERT_TRUE(fs::exists(shot));
    // Ten rows of the tree (the bookmark has none, the closed folder's child is hidden) and four
    // fixed rows: (10 + 4) × (12 + 14) + 6 = 370 pixels inside the 2-pixel frame.
    EXPECT_NE(quorl::test::ReadFile(shot + ".txt").find("x374"), std::string::npos)
        << quorl::test::ReadFile(shot + ".txt");
}

// Under a window manager: the launcher square floats at its place; a click on its bottom strip opens
// the start menu directly below it. QUORL_LAUNCHER_SCREENSHOT and QUORL_LAUNCHER_MENU_SCREENSHOT name
// where the two pictures go.
TEST_F(RealStart, TheLauncherOpensTheStartMenuBelowItself) {
    StartWindowManager();
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    WriteFixtureMenu();
    const auto shotPath = [](const char* env, const char* name) {
        const char* value = std::getenv(env);
        return value ? std::string(value) : quorl::test::IsolatedRoot() + "/" + name;
    };
    const std::string launcherShot = shotPath("QUORL_LAUNCHER_SCREENSHOT", "launcher.png");
    const std::string menuShot = shotPath("QUORL_LAUNCHER_MENU_SCREENSHOT", "launcher-menu.png");
    const std::string crop = " -crop 460x480+0+0 +repage ";
    std::string launcherGeometry, menuGeometry;
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                           [&] {
                               ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
                               Shell("xdotool mousemove 300 300");
                               usleep(500000);
                               Shell("import -window root -crop 240x160+0+0 +repage '" + launcherShot +
                                     "' 2>/dev/null");
                               launcherGeometry = Output(kLauncher + " getwindowgeometry");
                               OpenStartMenuFromLauncher();
                               ASSERT_TRUE(Shows(kStartMenu)) << "no start menu";
                               Shell("xdotool mousemove 40 148");  // hover a row, so the shot shows it
                               usleep(500000);
                               Shell("import -window root" + crop + "'" + menuShot + "' 2>/dev/null");
                               menuGeometry = Output(kStartMenu + " getwindowgeometry");
                               ExitThroughOpenStartMenu();
                           }),
              0);
    // The square at its default place and size, the menu's top-left corner right below it.
    EXPECT_NE(launcherGeometry.find("Position: 10,10"), std::string::npos) << launcherGeometry;
    EXPECT_NE(launcherGeometry.find("Geometry: 72x72"), std::string::npos) << launcherGeometry;
    EXPECT_NE(menuGeometry.find("Position: 10,82"), std::string::npos) << menuGeometry;
    EXPECT_TRUE(fs::exists(launcherShot));
    EXPECT_TRUE(fs::exists(menuShot));
}

// A second start hands its request to the running one and ends at once: a path becomes the last menu
// row, an address opens in the browser window, and a start without either brings the start menu up.
TEST_F(RealStart, ASecondStartHandsItsRequestOver) {
    StartWindowManager();
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    const std::string docs = quorl::test::MakeTempFolder("docs");
    quorl::test::WriteFile(docs + "/report.pdf", "%PDF-1.4");
    int pathExit = -1, urlExit = -1, restoreExit = -1;
    bool secondDialog = true, browserShown = false;
    EXPECT_EQ(
        StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                     [&] {
                         ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
                         pathExit = Shell("timeout 20 '" + quorl + "' /addlink '" + docs + "/report.pdf'");
                         urlExit = Shell("timeout 20 '" + quorl + "' https://bank.localhost/login");
                         // The address opens in the browser window.
                         browserShown = Shows(FindWindow("^Quorl Browser"));
                         // Neither start asked for a passphrase of its own.
                         secondDialog =
                             Shell("xdotool search --onlyvisible --name 'Quorl - Vault' >/dev/null") == 0;
                         const std::string menu = "xdotool search --onlyvisible --name '^Quorl$'";
                         EXPECT_NE(Shell(menu + " >/dev/null"), 0) << "the menu showed too early";
                         restoreExit = Shell("timeout 20 '" + quorl + "'");
                         ExitThroughOpenStartMenu();
                     }),
        0);
    EXPECT_EQ(pathExit, 0);
    EXPECT_EQ(urlExit, 0);
    EXPECT_EQ(restoreExit, 0);
    EXPECT_FALSE(secondDialog);
    EXPECT_TRUE(browserShown);
    quorl::TQuorlDB db;
    quorl::TMenuConfig config(&db);
    config.LoadFromDB();
    ASSERT_GE(config.Root()->Count(), 1u);
    const quorl::TMenuNode* last = config.Root()->Child(config.Root()->Count() - 1);
    EXPECT_EQ(last->Name(), "report");
    EXPECT_EQ(last->ItemType(), quorl::mitFile);
    EXPECT_EQ(last->Path(), docs + "/report.pdf");
}

// Put on the taskbar through its right-click menu and brought back by a second start, the launcher
// square floats above other windows again, so an open browser window never covers it. While it floats
// it has no taskbar button and stays out of the pager; on the taskbar it is an ordinary window.
TEST_F(RealStart, TheLauncherBackFromTheTaskbarStaysAboveOtherWindows) {
    StartWindowManager();
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    std::string before, minimized, after;
    int restoreExit = -1;
    bool onTaskbar = false;
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                           [&] {
                               const std::string launcher =
                                   "xdotool search --sync --onlyvisible --name '^Quorl Launcher$' | head -1";
                               ASSERT_EQ(Shell("timeout 30 " + launcher + " >/dev/null"), 0) << "no launcher";
                               std::string id = Output(launcher);
                               id.erase(id.find_last_not_of(" \n") + 1);
                               before = Output("xprop -id " + id + " _NET_WM_STATE");
                               Shell("xdotool mousemove --sync --window " + id + " 30 30 click 3");
                               const std::string menu = LauncherMenu(id);
                               ASSERT_FALSE(menu.empty()) << "no launcher menu";
                               // The menu's first row: "Minimaliseer naar taakbalk".
                               Shell("xdotool mousemove --sync --window " + menu + " 40 10 click 1");
                               usleep(1500000);
                               onTaskbar = Shell(
                                               "xdotool search --onlyvisible --name '^Quorl Launcher$' "
                                               ">/dev/null 2>&1") != 0;
                               minimized = Output("xprop -id " + id + " _NET_WM_STATE");
                               restoreExit = Shell("timeout 20 '" + quorl + "'");
                               ASSERT_EQ(Shell("timeout 30 " + launcher + " >/dev/null"), 0) << "not back";
                               usleep(1500000);
                               after = Output("xprop -id $(" + launcher + ") _NET_WM_STATE");
                               ExitThroughStartMenu();
                           }),
              0);
    EXPECT_TRUE(onTaskbar);
    EXPECT_EQ(restoreExit, 0);
    for (const std::string& floating : {before, after}) {
        EXPECT_NE(floating.find("_NET_WM_STATE_ABOVE"), std::string::npos) << floating;
        EXPECT_NE(floating.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << floating;
        EXPECT_NE(floating.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << floating;
    }
    EXPECT_NE(minimized.find("_NET_WM_STATE_HIDDEN"), std::string::npos) << minimized;
    EXPECT_EQ(minimized.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << minimized;
    EXPECT_EQ(minimized.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << minimized;
}

// The open start menu, like the launcher square, has no taskbar button and stays out of the pager, each
// time it opens.
TEST_F(RealStart, TheOpenStartMenuSkipsTheTaskbarAndThePager) {
    StartWindowManager();
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    std::vector<std::string> seen;
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                           [&] {
                               for (int opening = 1; opening <= 2; ++opening) {
                                   // Away from the strip first: a synced move to where the pointer
                                   // already is waits for a motion that never comes.
                                   Shell("xdotool mousemove 300 300");
                                   OpenStartMenuFromLauncher();
                                   const std::string menu = ShownWindow(kStartMenu);
                                   ASSERT_FALSE(menu.empty()) << "no start menu, opening " << opening;
                                   usleep(500000);  // the window manager settles its states
                                   seen.push_back(Output("xprop -id " + menu + " _NET_WM_STATE"));
                                   if (opening == 2) break;
                                   // Esc closes it again.
                                   Shell("timeout 30 xdotool windowfocus --sync " + menu + " 2>/dev/null");
                                   Shell("xdotool key Escape");
                                   for (int i = 0; i < 25 && !ShownWindow(kStartMenu).empty(); ++i)
                                       usleep(200000);
                                   ASSERT_TRUE(ShownWindow(kStartMenu).empty()) << "Esc left the menu open";
                               }
                               ExitThroughOpenStartMenu();
                           }),
              0);
    ASSERT_EQ(seen.size(), 2u);
    for (const std::string& states : seen) {
        EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;
        EXPECT_NE(states.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << states;
    }
}

// What the window manager shows of the launcher square: its states, whether it is mapped and where.
struct TLauncherOnScreen {
    std::string States, WmState, Info;
    bool Floating(int left, int top) const {
        const std::regex place("Absolute upper-left X: +" + std::to_string(left) +
                               "\\s+Absolute upper-left Y: +" + std::to_string(top) + "\\s");
        return Info.find("IsViewable") != std::string::npos && WmState.find("Normal") != std::string::npos &&
               States.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
               States.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos &&
               States.find("_NET_WM_STATE_ABOVE") != std::string::npos &&
               States.find("_NET_WM_STATE_HIDDEN") == std::string::npos && std::regex_search(Info, place);
    }
    bool OnTaskbar() const {
        return States.find("_NET_WM_STATE_HIDDEN") != std::string::npos &&
               States.find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos &&
               States.find("_NET_WM_STATE_SKIP_PAGER") == std::string::npos;
    }
};

// The launcher's window, shown or not.
std::string LauncherWindow() {
    std::string id = Output("xdotool search --name '^Quorl Launcher$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

TLauncherOnScreen LauncherOnScreen() {
    const std::string id = LauncherWindow();
    if (id.empty()) return {};
    return {Output("xprop -id " + id + " _NET_WM_STATE 2>/dev/null"),
            Output("xprop -id " + id + " WM_STATE 2>/dev/null"),
            Output("xwininfo -id " + id + " 2>/dev/null")};
}

// Polls until `holds` is true of the launcher (at most `seconds`); answers the last look.
TLauncherOnScreen AwaitLauncher(const std::function<bool(const TLauncherOnScreen&)>& holds,
                                int seconds = 10) {
    TLauncherOnScreen seen;
    for (int i = 0; i < seconds * 10; ++i) {
        seen = LauncherOnScreen();
        if (holds(seen)) break;
        usleep(100000);
    }
    return seen;
}

// However the square leaves the taskbar (a taskbar's activation, which the window manager answers by
// mapping the iconic window, or a second start), it floats again at its stored place, above the other
// windows, off the taskbar and out of the pager, and it can go to the taskbar and back once more.
TEST_F(RealStart, TheLauncherComesBackFromTheTaskbarEveryWay) {
    StartWindowManager();
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    constexpr int kLeft = 300, kTop = 200;
    quorl::WriteLauncherPlacement({kLeft, kTop, 72});
    const auto floating = [&](const TLauncherOnScreen& s) { return s.Floating(kLeft, kTop); };
    const auto onTaskbar = [](const TLauncherOnScreen& s) { return s.OnTaskbar(); };
    // The launcher's right-click menu, its first row: "Minimaliseer naar taakbalk".
    const auto minimise = [] {
        const std::string launcher = LauncherWindow();
        Shell("xdotool mousemove --sync --window " + launcher + " 30 30 click 3");
        const std::string menu = LauncherMenu(launcher);
        ASSERT_FALSE(menu.empty()) << "no launcher menu";
        Shell("xdotool mousemove --sync --window " + menu + " 40 10 click 1");
    };
    int restoreExit = -1;
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                           [&] {
                               ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
                               TLauncherOnScreen seen = AwaitLauncher(floating);
                               ASSERT_TRUE(floating(seen)) << seen.States << seen.WmState << seen.Info;
                               for (int cycle = 1; cycle <= 3; ++cycle) {
                                   SCOPED_TRACE("cycle " + std::to_string(cycle));
                                   minimise();
                                   seen = AwaitLauncher(onTaskbar);
                                   ASSERT_TRUE(onTaskbar(seen)) << seen.States << seen.WmState;
                                   if (cycle < 3) {
                                       // What a taskbar sends on a click of the button.
                                       Shell("xdotool windowactivate " + LauncherWindow() + " 2>/dev/null");
                                   } else {
                                       restoreExit = Shell("timeout 20 '" + quorl + "'");
                                   }
                                   seen = AwaitLauncher(floating);
                                   ASSERT_TRUE(floating(seen)) << seen.States << seen.WmState << seen.Info;
                                   // Still so once the window manager is done with it.
                                   usleep(1000000);
                                   seen = LauncherOnScreen();
                                   EXPECT_TRUE(floating(seen)) << seen.States << seen.WmState << seen.Info;
                               }
                               ExitThroughStartMenu();
                           }),
              0);
    EXPECT_EQ(restoreExit, 0);
}

// The end of the session (SIGTERM from the session manager or the system) saves and locks the vault
// and ends the program normally.
TEST_F(RealStart, TheEndOfTheSessionSavesAndEndsNormally) {
    ASSERT_EQ(StartAndType("Quorl - Vault maken", {"correct horse", "correct horse"}), 0);
    const std::string docs = quorl::test::MakeTempFolder("docs");
    EXPECT_EQ(StartAndType("Quorl - Vault openen", {"correct horse"}, "",
                           [&] {
                               ASSERT_TRUE(Shows(kLauncher)) << "no launcher";
                               ASSERT_EQ(Shell("timeout 20 '" + quorl + "' /addlink '" + docs + "'"), 0);
                               kill(running, SIGTERM);
                           }),
              0);
    quorl::TQuorlDB db;
    quorl::TMenuConfig config(&db);
    config.LoadFromDB();
    ASSERT_GE(config.Root()->Count(), 1u);
    EXPECT_EQ(config.Root()->Child(config.Root()->Count() - 1)->ItemType(), quorl::mitDirectory);
}

}  // namespace
