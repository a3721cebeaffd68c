// The file-manager command "Aan Quorl toevoegen": the Nautilus script is run for real against a stand-in
// program at an awkward path, the KDE service menu is read back and validated.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/desktop_entry.h"
#include "shell/qz_contextmenu.h"

namespace fs = std::filesystem;
using namespace quorl;
using quorl::test::ReadFile;
using quorl::test::WriteFile;

namespace {

class ContextMenu : public ::testing::Test {
protected:
    void SetUp() override {
        FRoot = test::MakeTempFolder("ctx");
        FSavedData = std::getenv("XDG_DATA_HOME");
        setenv("XDG_DATA_HOME", (FRoot + "/data").c_str(), 1);
        // A stand-in program that writes its arguments, one per line, to a file of its own; the file
        // appears whole (renamed into place) so a reader never sees it half written.
        FExe = FRoot + "/Mijn 'Q' \"$HOME\" `id` 100%/Quorl";
        FLog = FRoot + "/calls";
        WriteFile(FExe,
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QUORL_TEST_LOG-part.$$\" && "
                  "mv \"$QUORL_TEST_LOG-part.$$\" \"$QUORL_TEST_LOG.$$\"\n");
        chmod(FExe.c_str(), 0700);
    }
    void TearDown() override { setenv("XDG_DATA_HOME", FSavedData.c_str(), 1); }

    // The stand-in's calls, sorted (the script starts them side by side).
    std::vector<std::string> Calls(std::size_t expected) {
        std::vector<std::string> calls;
        for (int i = 0; i < 500 && calls.size() < expected; ++i) {
            calls.clear();
            for (const auto& e : fs::directory_iterator(FRoot))
                if (e.path().filename().string().rfind("calls.", 0) == 0)
                    calls.push_back(ReadFile(e.path().string()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::sort(calls.begin(), calls.end());
        return calls;
    }

    std::string FRoot, FExe, FLog, FSavedData;
};

}  // namespace

TEST_F(ContextMenu, RegisterWritesBothAndTheCheckReadsTheScriptBack) {
    EXPECT_FALSE(IsContextMenuRegistered());
    RegisterContextMenu(FExe);
    EXPECT_TRUE(IsContextMenuRegistered());
    EXPECT_EQ(NautilusScriptPath(), FRoot + "/data/nautilus/scripts/Aan Quorl toevoegen");
    EXPECT_EQ(KdeServiceMenuPath(), FRoot + "/data/kio/servicemenus/quorl-add.desktop");
    EXPECT_TRUE(access(NautilusScriptPath().c_str(), X_OK) == 0);
    EXPECT_TRUE(access(KdeServiceMenuPath().c_str(), X_OK) == 0);  // KDE insists on it

    // Only the first of the two counts, like the key for files.
    unlink(KdeServiceMenuPath().c_str());
    EXPECT_TRUE(IsContextMenuRegistered());
    RegisterContextMenu(FExe);
    unlink(NautilusScriptPath().c_str());
    EXPECT_FALSE(IsContextMenuRegistered());

    RegisterContextMenu(FExe);
    UnregisterContextMenu();
    EXPECT_FALSE(IsContextMenuRegistered());
    EXPECT_FALSE(fs::exists(NautilusScriptPath()));
    EXPECT_FALSE(fs::exists(KdeServiceMenuPath()));
    UnregisterContextMenu();  // nothing left: no error either
}

TEST_F(ContextMenu, KdeServiceMenuPassesAddlinkAndThePath) {
    RegisterContextMenu(FExe);
    const auto file = platform::TDesktopFile::Load(KdeServiceMenuPath());
    EXPECT_EQ(file.Get("Desktop Entry", "MimeType"), "application/octet-stream;inode/directory;");
    EXPECT_EQ(file.Get("Desktop Action QuorlAdd", "Name"), "Aan Quorl toevoegen");
    const auto exec = file.Get("Desktop Action QuorlAdd", "Exec");
    ASSERT_TRUE(exec.has_value());
    EXPECT_EQ(platform::SplitExecValue(*exec), (std::vector<std::string>{FExe, "/addlink", "%f"}));

    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) GTEST_SKIP();
    FILE* p = popen(("desktop-file-validate '" + KdeServiceMenuPath() + "' 2>&1").c_str(), "r");
    char buf[1024];
    std::string out;
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out, "");
}

TEST_F(ContextMenu, NautilusScriptStartsTheProgramWithAddlinkForEachSelectedPath) {
    RegisterContextMenu(FExe);
    // Nautilus runs the script in the folder shown, with the selection as arguments.
    const std::string shown = FRoot + "/shown folder";
    WriteFile(shown + "/it's a file.txt", "x");
    fs::create_directories(FRoot + "/other $dir");
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(shown.c_str()) != 0) _exit(2);
        setenv("QUORL_TEST_LOG", (FRoot + "/calls").c_str(), 1);
        const std::string script = NautilusScriptPath(), rel = "it's a file.txt", abs = FRoot + "/other $dir";
        execl(script.c_str(), script.c_str(), rel.c_str(), abs.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto calls = Calls(2);
    std::vector<std::string> expected = {"/addlink\n" + FRoot + "/other $dir\n",
                                         "/addlink\n" + shown + "/it's a file.txt\n"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
}
