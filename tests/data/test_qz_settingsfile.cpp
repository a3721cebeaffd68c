#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "common/test_env.h"
#include "data/qz_settingsfile.h"
#include "platform/files.h"

namespace quorl {
namespace {

// Left, Top and Size, so one assertion shows all three.
std::tuple<int, int, int> Fields(const TLauncherPlacement& p) {
    return {p.Left, p.Top, p.Size};
}

// Each test gets its own roaming folder.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", test::MakeTempFolder("cfg").c_str(), 1); }
};

TEST_F(SettingsFile, LivesInTheRoamingFolder) {
    EXPECT_EQ(SettingsFilePath(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/quorl/quorl.ini");
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(SettingsFile, FirstStartWithoutFile) {
    EXPECT_EQ(ReadVaultPath(), "");
    EXPECT_EQ(ReadDatabasePath(), "");
    EXPECT_EQ(Fields(ReadLauncherPlacement()), std::make_tuple(10, 10, 72));
    EXPECT_FALSE(SettingsFileExists());  // reading never creates it
}

TEST_F(SettingsFile, LauncherPlacementDefaultsAndClamping) {
    struct TCase {
        const char* Content;
        int Left, Top, Size;
    };
    const TCase cases[] = {
        {"[Launcher]\nLeft=300\nTop=40\nSize=96\n", 300, 40, 96},
        {"[Launcher]\nSize=200\n", 10, 10, 128},
        {"[Launcher]\nSize=20\n", 10, 10, 48},
        {"[Launcher]\nSize=48\n", 10, 10, 48},
        {"[Launcher]\nSize=128\n", 10, 10, 128},
        {"[Launcher]\nTop=5\n", 10, 5, 72},
        {"[launcher]\nleft=-20\nSIZE=x\n", -20, 10, 72},
        {"[Launcher]\nLeft=\nTop= \n", 10, 10, 72},
        {"[Vault]\nPath=/v\n", 10, 10, 72},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Content);
        test::WriteFile(SettingsFilePath(), c.Content);
        EXPECT_EQ(Fields(ReadLauncherPlacement()), std::make_tuple(c.Left, c.Top, c.Size));
    }
}

TEST_F(SettingsFile, WritesKeepEachOther) {
    WriteVaultPath("/home/u/quorl.vault");
    WriteDatabasePath("/data/quorl.db");
    WriteLauncherPlacement({120, 340, 64});
    WriteVaultPath("/home/u/other.vault");  // written again even when unchanged elsewhere
    EXPECT_EQ(ReadVaultPath(), "/home/u/other.vault");
    EXPECT_EQ(ReadDatabasePath(), "/data/quorl.db");
    EXPECT_EQ(Fields(ReadLauncherPlacement()), std::make_tuple(120, 340, 64));
    EXPECT_EQ(test::ReadFile(SettingsFilePath()),
              "[Vault]\nPath=/home/u/other.vault\n\n[Database]\nPath=/data/quorl.db\n\n"
              "[Launcher]\nLeft=120\nTop=340\nSize=64\n");
}

}  // namespace
}  // namespace quorl
