// quorl-test: labels=ui
// The real program, waiting at its passphrase dialog, keeps its memory to itself: started with an
// unlimited core size it writes no core file when it crashes, and a debugger of the same user cannot
// dump it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Have(const char* ATool) {
    return std::system((std::string("command -v ") + ATool + " >/dev/null 2>&1").c_str()) == 0;
}

// The program started offscreen under `prlimit --core=unlimited`, in its own working folder.
class ProcessShield : public testing::Test {
protected:
    void SetUp() override {
        if (!Have("prlimit")) GTEST_SKIP() << "prlimit is needed";
        if (geteuid() == 0 && !Have("setpriv"))
            GTEST_SKIP() << "setpriv is needed to drop CAP_SYS_PTRACE as root";
        std::ifstream pattern("/proc/sys/kernel/core_pattern");
        std::string line;
        std::getline(pattern, line);
        corePattern = line;
        folder = quorl::test::MakeTempFolder("shield");
        const std::string quorl = std::string(QUORL_BINARY_DIR) + "/bin/Quorl";
        ASSERT_TRUE(fs::exists(quorl));
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // As root, both the program and the debugger below run without CAP_SYS_PTRACE: with equal
            // capabilities only the program's own dumpable flag can stop the debugger.
            if (geteuid() == 0)
                execlp("setpriv", "setpriv", "--bounding-set", "-sys_ptrace", "prlimit", "--core=unlimited",
                       "--", quorl.c_str(), static_cast<char*>(nullptr));
            else
                execlp("prlimit", "prlimit", "--core=unlimited", "--", quorl.c_str(),
                       static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // setpriv and prlimit replace themselves with the program under the same pid.
        for (int i = 0; i < 200 && !Started(); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(Started()) << "the program did not start";
        std::this_thread::sleep_for(500ms);
    }

    void TearDown() override {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The program's name replaced prlimit's: the shield is its first step.
    bool Started() const {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        return name == "Quorl";
    }

    std::string folder;
    std::string corePattern;
    pid_t pid = -1;
    bool reaped = false;
};

TEST_F(ProcessShield, ACrashWritesNoCoreFile) {
    if (corePattern.empty() || corePattern.front() == '|')
        GTEST_SKIP() << "cores go to a helper program here (" << corePattern << "), not to a file";
    ASSERT_EQ(kill(pid, SIGSEGV), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reaped = true;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(status));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind("core", 0), std::string::npos) << entry.path();
}

TEST_F(ProcessShield, ADebuggerOfTheSameUserCannotDumpIt) {
    if (!Have("gcore")) GTEST_SKIP() << "gcore (gdb) is needed";
    // Root may trace anything with CAP_SYS_PTRACE: drop it, so only the process's own flag decides.
    std::string command = "gcore -o '" + folder + "/dump' " + std::to_string(pid) + " >/dev/null 2>&1";
    if (geteuid() == 0) command = "setpriv --bounding-set -sys_ptrace " + command;
    std::system(("timeout 120 " + command).c_str());
    EXPECT_FALSE(fs::exists(folder + "/dump." + std::to_string(pid)));
    EXPECT_EQ(kill(pid, 0), 0) << "the program must survive the attempt";
}

}  // namespace
