// What a killed Quorl left behind is removed at the next start, and nothing else: browser storage
// folders of processes that are gone, our writer's temporary files, the old vault of a cut-short move.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/file_faults.h"
#include "common/test_env.h"
#include "data/qz_settingsfile.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "shell/qz_leftovers.h"
#include "shell/qz_settingsactions.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;

std::string Hex8(unsigned long v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%08lX", v);
    return buf;
}

// A process id that no process has any more.
pid_t EndedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(StartLeftovers, BrowserFoldersOfEndedProcessesGoOthersStay) {
    const std::string temp = platform::PrivateTempFolder();
    const std::string ended = temp + "/QuorlBrowser_" + Hex8(static_cast<unsigned long>(EndedProcess()));
    const std::string endedRetry = ended + "_0000ABCD";
    const std::string running = temp + "/QuorlBrowser_" + Hex8(static_cast<unsigned long>(getppid()));
    for (const auto& f : {ended, endedRetry, running}) test::WriteFile(f + "/Cookies", "session");
    // A link named like a folder of an ended process, pointing elsewhere: neither it nor its target goes.
    const std::string elsewhere = test::MakeTempFolder("elsewhere");
    test::WriteFile(elsewhere + "/keep", "x");
    const std::string link = temp + "/QuorlBrowser_" + Hex8(static_cast<unsigned long>(EndedProcess()));
    fs::create_directory_symlink(elsewhere, link);

    RemoveStartLeftovers("", "");
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(endedRetry));
    EXPECT_TRUE(fs::exists(running + "/Cookies"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(elsewhere + "/keep"));
}

TEST(StartLeftovers, OnlyOurWritersTemporaryFilesBesideManagedFilesGo) {
    const std::string folder = test::MakeTempFolder("managed");
    const std::string other = test::MakeTempFolder("other");
    const std::string vault = folder + "/my.vault", db = folder + "/quorl.db", ini = folder + "/quorl.ini";
    for (const auto& f : {vault, db, ini}) test::WriteFile(f, "managed");
    test::WriteFile(other + "/outside", "not ours");
    const std::vector<std::string> gone = {
        vault + ".tmp",      ini + ".tmp0a1b2c3d",        vault + ".tmpdeadbeef",
        db + ".tmp12345678", db + ".tmp12345678-journal", db + ".tmp12345678-wal",
    };
    const std::vector<std::string> kept = {
        ini + ".tmp0A1B2C3D",   // upper case: not what the writer makes
        ini + ".tmp0a1b2c3",    // seven digits
        ini + ".tmp0a1b2c3d0",  // nine
        ini + ".tmpnothexxx",
        vault + ".tmp12345678-wal",  // only a database copy has companions
        folder + "/notes.txt.tmp12345678",
        folder + "/quorl.ini.bak",
    };
    for (const auto& f : gone) test::WriteFile(f, "left");
    for (const auto& f : kept) test::WriteFile(f, "keep");
    // A link with a writer's name, pointing outside our folders, and a folder with such a name.
    fs::create_symlink(other + "/outside", vault + ".tmpcafebabe");
    fs::create_directory(db + ".tmpabcdef01");
    // A file of another user (only root can make one).
    const std::string foreign = ini + ".tmp00000001";
    test::WriteFile(foreign, "theirs");
    const bool haveForeign = geteuid() == 0 && chown(foreign.c_str(), 65534, 65534) == 0;

    std::vector<std::string> removed = RemoveWriterTempFiles({vault, db, ini});
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = gone;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& f : gone) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
    for (const auto& f : {vault, db, ini}) EXPECT_EQ(test::ReadFile(f), "managed");
    EXPECT_TRUE(fs::is_symlink(vault + ".tmpcafebabe"));
    EXPECT_EQ(test::ReadFile(other + "/outside"), "not ours");
    EXPECT_TRUE(fs::is_directory(db + ".tmpabcdef01"));
    if (haveForeign)
        EXPECT_TRUE(fs::exists(foreign));
    else
        EXPECT_FALSE(fs::exists(foreign));
}

class MovedVaultLeftover : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove(SettingsFilePath());
        folder = test::MakeTempFolder("moved");
        oldPath = folder + "/old.vault";
        vault = std::make_unique<TVault>();
        vault->SetMemoryKB(64);
        vault->SetIterations(1);
        vault->NewVault("pass", oldPath);
        WriteVaultPath(oldPath);
    }
    std::string folder, oldPath;
    std::unique_ptr<TVault> vault;
};

// The old vault's folder refuses the delete after the switch: exactly the state a kill there leaves.
TEST_F(MovedVaultLeftover, MoveCutShortAfterTheSwitchIsFinishedAtTheNextStart) {
    const std::string newFolder = test::MakeTempFolder("new");
    const std::string newPath = newFolder + "/new.vault";
    test::SetReadOnly(folder, true);
    {
        test::TNoFileOverride readOnly;
        if (!readOnly.Active()) {
            test::SetReadOnly(folder, false);
            GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
        }
        EXPECT_THROW(MoveVaultFile(*vault, newPath, {}), EInOutError);
    }
    test::SetReadOnly(folder, false);
    ASSERT_EQ(ReadVaultPath(), newPath);
    ASSERT_TRUE(fs::exists(oldPath));
    EXPECT_EQ(ReadMovedVaultRecord().Path, oldPath);

    // A start that opened some other file than the new vault leaves the old one alone.
    EXPECT_FALSE(RemoveMovedVaultLeftover(""));
    WriteMovedVaultRecord(
        {oldPath, fs::file_size(oldPath), SHA256Hex(std::vector<uint8_t>(fs::file_size(oldPath), 0))});
    EXPECT_FALSE(RemoveMovedVaultLeftover(newPath));  // the record names other bytes
    EXPECT_TRUE(fs::exists(oldPath));
    EXPECT_TRUE(ReadMovedVaultRecord().Path.empty());
}

TEST_F(MovedVaultLeftover, OldFileGoesOnlyWhileItMatchesTheRecord) {
    const std::string newPath = folder + "/new.vault";
    fs::copy_file(oldPath, newPath);
    const std::string bytes = test::ReadFile(oldPath);
    const TMovedVaultRecord record{oldPath, bytes.size(),
                                   SHA256Hex(std::vector<uint8_t>(bytes.begin(), bytes.end()))};

    // Changed since the record (one byte), a link in its place, the open vault itself: all stay.
    std::string changed = bytes;
    changed.back() ^= 1;
    test::WriteFile(oldPath, changed);
    WriteMovedVaultRecord(record);
    EXPECT_FALSE(RemoveMovedVaultLeftover(newPath));
    EXPECT_TRUE(fs::exists(oldPath));

    fs::remove(oldPath);
    test::WriteFile(folder + "/target", bytes);
    fs::create_symlink(folder + "/target", oldPath);
    WriteMovedVaultRecord(record);
    EXPECT_FALSE(RemoveMovedVaultLeftover(newPath));
    EXPECT_TRUE(fs::is_symlink(oldPath));
    fs::remove(oldPath);

    test::WriteFile(oldPath, bytes);
    WriteMovedVaultRecord(record);
    EXPECT_FALSE(RemoveMovedVaultLeftover(oldPath));
    EXPECT_TRUE(fs::exists(oldPath));

    // Unchanged, another file than the open vault: removed, and the record with it.
    WriteMovedVaultRecord(record);
    EXPECT_TRUE(RemoveMovedVaultLeftover(newPath));
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_TRUE(fs::exists(newPath));
    EXPECT_TRUE(ReadMovedVaultRecord().Path.empty());
}

TEST_F(MovedVaultLeftover, ACompletedMoveLeavesNoRecord) {
    const std::string newPath = test::MakeTempFolder("done") + "/new.vault";
    MoveVaultFile(*vault, newPath, {});
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_TRUE(ReadMovedVaultRecord().Path.empty());
}

}  // namespace
}  // namespace quorl
