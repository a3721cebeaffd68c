/*
 * Tests the settings file, an INI file in the user's roaming folder that holds the vault path, the
 * database path, the launcher placement and the records of moved files. The tests plant text or
 * call the write functions, then check both the values read back and the exact bytes on disk. The
 * functions share no object, only the file, so each write has to keep what the others stored. The
 * fixture points the configuration folder at a new temporary folder before each test.
 */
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
    // The path is computed from the environment and does not mean that the file exists.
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
    // Size is limited to 48 through 128, so 200 becomes 128 and 20 becomes 48, while both limits
    // themselves pass. Left may be negative. A missing, blank or non-numeric value gives the
    // default of its own field only: with SIZE=x the size is 72, yet left=-20 still counts.
    // Section and key names match in any case.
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
    // The second write replaces the value where it stands. The expected text below has one Path in
    // [Vault], and the section is still the first.
    WriteVaultPath("/home/u/other.vault");  // written again even when unchanged elsewhere
    EXPECT_EQ(ReadVaultPath(), "/home/u/other.vault");
    EXPECT_EQ(ReadDatabasePath(), "/data/quorl.db");
    EXPECT_EQ(Fields(ReadLauncherPlacement()), std::make_tuple(120, 340, 64));
    EXPECT_EQ(test::ReadFile(SettingsFilePath()),
              "[Vault]\nPath=/home/u/other.vault\n\n[Database]\nPath=/data/quorl.db\n\n"
              "[Launcher]\nLeft=120\nTop=340\nSize=64\n");
}

TEST_F(SettingsFile, MoveRecordsReadBackAndLeaveNoTrace) {
    test::WriteFile(SettingsFilePath(), "[Vault]\nPath=/v/a.vault\n");
    const std::string hash(64, 'a');
    // The fields are From, Size, SHA256 and To, in that order. Each kind of file keeps its record
    // in a section of its own, so the two do not mix.
    WriteMoveRecord(TMovedFile::mfVault, {"/v/a.vault", 1234, hash, "/stick/a.vault"});
    WriteMoveRecord(TMovedFile::mfDatabase, {"/c/quorl.db", 0, "", "/d/quorl.db"});
    TMoveRecord v = ReadMoveRecord(TMovedFile::mfVault);
    EXPECT_EQ(std::make_tuple(v.From, v.Size, v.SHA256, v.To),
              std::make_tuple(std::string("/v/a.vault"), 1234ull, hash, std::string("/stick/a.vault")));
    EXPECT_TRUE(v.OldFileKnown());
    TMoveRecord d = ReadMoveRecord(TMovedFile::mfDatabase);
    EXPECT_EQ(std::make_tuple(d.From, d.To),
              std::make_tuple(std::string("/c/quorl.db"), std::string("/d/quorl.db")));
    // With size 0 and an empty hash there is nothing to recognise the old file by, even though its
    // path is known.
    EXPECT_FALSE(d.OldFileKnown());
    EXPECT_EQ(ReadVaultPath(), "/v/a.vault");

    // After a vault was created, only the target is left.
    ForgetMovedOldFile(TMovedFile::mfVault);
    v = ReadMoveRecord(TMovedFile::mfVault);
    EXPECT_TRUE(v.From.empty());
    EXPECT_FALSE(v.OldFileKnown());
    EXPECT_EQ(v.To, "/stick/a.vault");

    ClearMoveRecord(TMovedFile::mfVault);
    ClearMoveRecord(TMovedFile::mfDatabase);
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfDatabase).Empty());
    // Clearing removes the keys and also the [Database] section that existed only for them, which
    // brings back the starting text byte for byte.
    EXPECT_EQ(test::ReadFile(SettingsFilePath()), "[Vault]\nPath=/v/a.vault\n");

    // A record of an earlier version names no target; one whose size or hash does not parse names no
    // old file's content.
    const std::pair<const char*, bool> planted[] = {
        {"MovedFrom=/v/a.vault\nMovedFromSize=12\nMovedFromSHA256=", true},
        {"MovedFrom=/v/a.vault\nMovedFromSize=-12\nMovedFromSHA256=", false},
        {"MovedFrom=/v/a.vault\nMovedFromSize=12x\nMovedFromSHA256=", false},
    };
    for (const auto& [keys, known] : planted) {
        SCOPED_TRACE(keys);
        test::WriteFile(SettingsFilePath(), std::string("[Vault]\nPath=/v/b.vault\n") + keys + hash + "\n");
        v = ReadMoveRecord(TMovedFile::mfVault);
        EXPECT_EQ(v.From, "/v/a.vault");
        EXPECT_TRUE(v.To.empty());
        EXPECT_EQ(v.OldFileKnown(), known);
    }
    // The length of 64 is right but G is not a hex digit, so the length alone does not make a hash
    // valid.
    test::WriteFile(SettingsFilePath(),
                    "[Vault]\nMovedFrom=/a\nMovedFromSize=1\nMovedFromSHA256=" + std::string(64, 'G') + "\n");
    EXPECT_FALSE(ReadMoveRecord(TMovedFile::mfVault).OldFileKnown());
}

}  // namespace
}  // namespace quorl
