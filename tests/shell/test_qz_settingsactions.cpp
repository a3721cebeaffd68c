/*
 * Tests the actions behind the settings dialog: moving the vault file, wording a blocklist's
 * status, widening the dialog and carrying out its results. The move tests start from a saved
 * vault named by the settings file, call MoveVaultFile, then compare the vault's own path, the
 * path in the settings file and the files on disk. The status and width tests feed values to plain
 * functions. The last group records import calls as strings while start-up and context-menu
 * registrations change real files, which outlast a test and so are cleared in SetUp.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "common/test_env.h"
#include "common/test_util.h"
#include "common/vault_holder.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "platform/error_text.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/vault_lock.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_settingsactions.h"
#include "shell/qz_setup.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;

// Completions of background saves wait here until the test runs them, like a user-interface queue.
struct TUIQueue {
    std::deque<std::function<void()>> calls;
    std::mutex lock;
    TVault::TRunOnUIThread Runner() {
        // The lambda keeps a pointer to this queue, so the queue must outlive the vault that holds
        // the runner; the lock is there because a save may post its completion from another
        // thread.
        return [this](std::function<void()> call) {
            std::lock_guard g(lock);
            calls.push_back(std::move(call));
        };
    }
};

// 64 KB and one iteration keep opening and saving quick. A test that needs a slow save raises
// memoryKB instead of sleeping.
std::unique_ptr<TVault> SmallVault(TVault::TRunOnUIThread ui = nullptr, uint32_t memoryKB = 64) {
    auto v = std::make_unique<TVault>(std::move(ui));
    v->SetMemoryKB(memoryKB);
    v->SetIterations(1);
    return v;
}

// The entry names of the vault file at `path`, opened with `pass`.
std::vector<std::string> NamesIn(const std::string& path, const std::string& pass) {
    // A second vault object reads the file, so the result is what reached the disk and not what
    // the tested vault holds in memory.
    auto v = SmallVault();
    v->Open(pass, path);
    std::vector<std::string> names;
    for (int32_t i = 0; i < v->EntryCount(); ++i) names.push_back(v->GetEntry(i).Name);
    return names;
}

TEST(CheckMoveTargetTest, BlankSameNameAndSameFile) {
    const std::string folder = test::MakeTempFolder("chk");
    const std::string current = folder + "/quorl.vault";
    test::WriteFile(current, "x");
    // Both links have another name but lead to the same file, so comparing paths as text would not
    // be enough to recognise them.
    fs::create_symlink(current, folder + "/link.vault");
    fs::create_hard_link(current, folder + "/hard.vault");
    fs::create_directory(folder + "/sub");
    struct TCase {
        std::string target;
        TMoveTargetCheck expected;
    } cases[] = {
        {"", TMoveTargetCheck::mtEmpty},
        {" \t ", TMoveTargetCheck::mtEmpty},
        {current, TMoveTargetCheck::mtSameAsCurrent},
        {"  " + current + " ", TMoveTargetCheck::mtSameAsCurrent},
        {folder + "/QUORL.Vault", TMoveTargetCheck::mtSameAsCurrent},  // another letter case
        {folder + "/link.vault", TMoveTargetCheck::mtSameAsCurrent},
        {folder + "/hard.vault", TMoveTargetCheck::mtSameAsCurrent},
        {folder + "/sub/../quorl.vault", TMoveTargetCheck::mtSameAsCurrent},
        {folder + "/sub/quorl.vault", TMoveTargetCheck::mtOK},
        {folder + "/other.vault", TMoveTargetCheck::mtOK},
    };
    // QUORL.Vault was not created, so that case is matched by its name and not by the file behind
    // it. Blanks round the current path are trimmed before the comparison.
    for (const TCase& c : cases) EXPECT_EQ(CheckMoveTarget(current, c.target), c.expected) << c.target;
}

// The starting point of a move: a vault with the one entry "first", saved at old.vault and named
// in the settings file, plus a database in the same folder.
class MoveVaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings file is shared by the tests. fs::remove also takes away an empty folder,
        // which one test puts in its place.
        fs::remove(SettingsFilePath());
        folder = test::MakeTempFolder("mv");
        oldPath = folder + "/old.vault";
        vault = SmallVault();
        vault->NewVault("pass", oldPath);
        vault->AddEntry("first", "https://a.example", "u", "p", "", "");
        vault->Save();
        WriteVaultPath(oldPath);
        db = std::make_unique<TQuorlDB>(folder + "/quorl.db");
    }

    // Refused: nothing moved, nothing written.
    void ExpectNothingMoved(const std::string& target) {
        // Three places tell where the vault is, and a refused move must leave them in agreement:
        // the open vault, the settings file and the disk.
        EXPECT_EQ(vault->FilePath(), oldPath);
        EXPECT_EQ(ReadVaultPath(), oldPath);
        EXPECT_TRUE(fs::exists(oldPath));
        EXPECT_EQ(NamesIn(oldPath, "pass"), std::vector<std::string>{"first"});
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(target).parent_path(), ec))
            EXPECT_TRUE(e.path().filename().string().find(".tmp") == std::string::npos &&
                        e.path().filename().string().find("quorltmp") == std::string::npos)
                << "left over: " << e.path();
    }

    std::string folder, oldPath;
    std::unique_ptr<TVault> vault;
    std::unique_ptr<TQuorlDB> db;
};

TEST_F(MoveVaultTest, CopiesNamesTheNewFileThenDeletesTheOld) {
    const std::string target = test::MakeTempFolder("dest") + "/moved.vault";
    MoveVaultFile(*vault, target, ProgramOwnFiles(db.get()));
    EXPECT_EQ(vault->FilePath(), target);
    EXPECT_EQ(ReadVaultPath(), target);  // at once, not when the dialog closes
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_EQ(NamesIn(target, "pass"), std::vector<std::string>{"first"});
    // The owner may read and write and nobody else may do anything: mode 0600 once the bits
    // outside 0777 are masked off.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Later saves go to the new place.
    vault->AddEntry("second", "", "", "", "", "");
    vault->Save();
    EXPECT_EQ(NamesIn(target, "pass"), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(fs::exists(oldPath));
}

TEST_F(MoveVaultTest, ReplacesAnExistingFileAtTheTarget) {
    const std::string target = folder + "/existing.vault";
    test::WriteFile(target, "something else");
    MoveVaultFile(*vault, target, ProgramOwnFiles(db.get()));
    EXPECT_EQ(NamesIn(target, "pass"), std::vector<std::string>{"first"});
}

TEST_F(MoveVaultTest, WaitsForARunningBackgroundSave) {
    // Nothing in this test runs the queued completions. Saving() turning false therefore comes
    // from MoveVaultFile finishing the save by itself; waiting for the queue would hang.
    TUIQueue ui;
    const std::string path = folder + "/slow.vault";
    auto slow = SmallVault(ui.Runner(), 32 * 1024);  // a save that takes a noticeable moment
    slow->NewVault("pass", path);
    WriteVaultPath(path);
    slow->AddEntry("late", "", "", "", "", "");
    slow->SaveAsync();
    // If the save had already ended, the rest would pass without showing that the move waits.
    ASSERT_TRUE(slow->Saving());
    const std::string target = folder + "/slow-moved.vault";
    MoveVaultFile(*slow, target, ProgramOwnFiles(db.get()));
    EXPECT_FALSE(slow->Saving());
    EXPECT_FALSE(slow->Modified());
    // The copy holds the change, and no late write brought the old file back.
    EXPECT_EQ(NamesIn(target, "pass"), std::vector<std::string>{"late"});
    EXPECT_FALSE(fs::exists(path));
    slow.reset();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(MoveVaultTest, RefusesTheSameFileAndTheProgramsOwnFiles) {
    fs::create_symlink(oldPath, folder + "/link.vault");
    // The list of own files is empty, so this refusal comes from the same-file check.
    EXPECT_EQ(test::ErrorOf<EArgumentException>([&] { MoveVaultFile(*vault, folder + "/link.vault", {}); }),
              "Het doel is hetzelfde bestand als de vault.");
    ExpectNothingMoved(oldPath);

    const std::vector<std::string> own = ProgramOwnFiles(db.get());
    // The settings file, the database and its log, the program: each refused, also through a link.
    fs::create_symlink(SettingsFilePath(), folder + "/ini-link");
    for (const std::string& target : {SettingsFilePath(), folder + "/ini-link", db->DBPath(),
                                      db->DBPath() + "-wal", platform::ProgramFile()}) {
        std::string error = test::ErrorOf<EArgumentException>([&] { MoveVaultFile(*vault, target, own); });
        EXPECT_EQ(error.rfind("Het doel is een bestand van het programma zelf: ", 0), 0u)
            << target << ": " << error;
        ExpectNothingMoved(oldPath);
    }
    EXPECT_TRUE(fs::exists(db->DBPath()));
    EXPECT_EQ(ReadVaultPath(), oldPath);
}

TEST_F(MoveVaultTest, AnUnwritableTargetChangesNothing) {
    const std::string notAFolder = folder + "/plain-file";
    test::WriteFile(notAFolder, "x");
    // The first path runs through a plain file, the second through a folder that does not exist,
    // and the move creates neither.
    for (const std::string& target : {notAFolder + "/v.vault", folder + "/missing/v.vault"}) {
        EXPECT_NE(test::ErrorOf<EInOutError>([&] { MoveVaultFile(*vault, target, {}); }), "<none>") << target;
        ExpectNothingMoved(oldPath);
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(MoveVaultTest, WhenTheSettingsFileCannotBeWrittenTheOldFileStays) {
    // A folder where the settings file should be: the copy is made and verified, naming it fails.
    fs::remove(SettingsFilePath());
    fs::create_directory(SettingsFilePath());
    const std::string target = folder + "/new.vault";
    EXPECT_NE(test::ErrorOf([&] { MoveVaultFile(*vault, target, {}); }), "<none>");
    fs::remove(SettingsFilePath());
    // The failure comes after the copy is made, so the move has to undo that step and leave the
    // vault on its old path.
    EXPECT_EQ(vault->FilePath(), oldPath);
    EXPECT_TRUE(fs::exists(oldPath));
    EXPECT_FALSE(fs::exists(target));  // the copy is removed again
}

// A move takes the target's lock before anything is written: a vault another process has open there
// is not replaced. Once moved, the vault holds the target's lock and the old place's lock goes with
// the old file.
TEST_F(MoveVaultTest, TheTargetsLockComesFirstAndTheLockMovesWithTheVault) {
    vault->HoldFileLock(platform::TVaultLock::Take(oldPath));
    const std::string dest = test::MakeTempFolder("dest");
    const std::string target = dest + "/quorl.vault";
    test::WriteFile(target, "the other process's vault");
    {
        // Holds the target for the length of this block; its end releases the lock, which lets the
        // same move succeed further down.
        test::TVaultHolder other(target);
        ASSERT_TRUE(other.Taken());
        try {
            MoveVaultFile(*vault, target, ProgramOwnFiles(db.get()));
            ADD_FAILURE() << "moved onto a vault another process has open";
        } catch (const platform::EVaultInUse& e) {
            EXPECT_EQ(platform::DescribeError(e), "Quorl heeft deze vault al geopend: " + target);
        }
        EXPECT_EQ(test::ReadFile(target), "the other process's vault");
        EXPECT_EQ(vault->FilePath(), oldPath);
        EXPECT_EQ(ReadVaultPath(), oldPath);
        // An empty record shows that the refusal came before the move noted anything on disk.
        EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
        // A failed attempt must not cost the vault the lock it already had.
        EXPECT_FALSE(test::AnotherProcessCanTake(oldPath));
    }
    MoveVaultFile(*vault, target, ProgramOwnFiles(db.get()));
    EXPECT_EQ(NamesIn(target, "pass"), std::vector<std::string>{"first"});
    ASSERT_NE(vault->FileLock(), nullptr);
    // The lock names the resolved path, so the expected value goes through canonical as well.
    EXPECT_EQ(vault->FileLock()->Target(), fs::canonical(target).string());
    EXPECT_FALSE(fs::exists(folder + "/.old.vault.quorl-lock"));  // no vault is there any more
    EXPECT_FALSE(test::AnotherProcessCanTake(target));
    EXPECT_TRUE(test::AnotherProcessCanTake(oldPath));
}

TEST(BlocklistStatusTextTest, CountAndDateOrNotYetDownloaded) {
    // A fixed zone makes the text the same on any machine: one hour ahead of UTC in winter, two in
    // summer.
    test::TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    TBlocklistInfo info;
    EXPECT_EQ(BlocklistStatusText(info), "  Nog niet gedownload");
    // A count without a date still reads as not downloaded: the date decides.
    info.DomainCount = 12345;
    EXPECT_EQ(BlocklistStatusText(info), "  Nog niet gedownload");
    // 2026-03-08 13:05:09 UTC is 14:05 in Amsterdam; 2026-07-01 06:07 UTC is 08:07 (summer time).
    info.LastUpdate = std::chrono::system_clock::from_time_t(1772975109);
    EXPECT_EQ(BlocklistStatusText(info), "  12345 domeinen - Laatste update: 08-03-2026 14:05");
    // The reverse case: a date with zero domains counts as downloaded.
    info.DomainCount = 0;
    info.LastUpdate = std::chrono::system_clock::from_time_t(1782886020);
    EXPECT_EQ(BlocklistStatusText(info), "  0 domeinen - Laatste update: 01-07-2026 08:07");
}

TEST(WidenedSettingsWidthTest, GrowsBy200UpTo80PercentOfTheWorkArea) {
    struct TCase {
        // An expected 0 means that the width stays as it is.
        int height, width, workWidth, workHeight, expected;
    } cases[] = {
        {640, 500, 1280, 800, 0},     // exactly 80 percent high: fits
        {641, 500, 1280, 800, 700},   // taller: 200 wider
        {641, 900, 1280, 800, 1024},  // but never past 80 percent of the width
        {641, 1024, 1280, 800, 0},    // already at the limit: stays
        {900, 500, 999, 1000, 700},   // 80 percent of 999 is 799 in integers
        {900, 700, 999, 1000, 799},  {900, 799, 999, 1000, 0},
    };
    // Height 641 is over 80 percent of 800, which is 640, so width 900 grows to 1100 and is cut to
    // 1024, 80 percent of 1280. In the last rows 700 would become 900, but 80 percent of 999
    // rounds down to 799.
    for (const TCase& c : cases)
        EXPECT_EQ(WidenedSettingsWidth(c.height, c.width, c.workWidth, c.workHeight), c.expected)
            << c.height << " " << c.width;
}

class ApplySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove(AutostartEntryPath());
        UnregisterContextMenu();
        calls.clear();
        // The hooks write to one list, so it shows the order as well as the arguments.
        hooks.ImportBookmarks = [this](const std::string& p) { calls.push_back("bookmarks " + p); };
        hooks.ImportPasswords = [this](const std::string& p) { calls.push_back("passwords " + p); };
    }
    std::vector<std::string> calls;
    TSettingsHooks hooks;
};

TEST_F(ApplySettingsTest, RegistrationsChangeOnlyWhenTheBoxChanged) {
    struct TCase {
        bool was, checked, expectedAfter;
    } cases[] = {{false, false, false}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const TCase& c : cases) {
        // Start from the state the dialog saw, through the real routines.
        if (IsStartupEnabled() != c.was) ToggleStartup();
        // These two set the state outright, while ToggleStartup reverses what it finds and so
        // needs the test above.
        if (c.was)
            RegisterContextMenu();
        else
            UnregisterContextMenu();
        TSettingsResults r;
        r.StartupWasEnabled = r.ContextMenuWasRegistered = c.was;
        r.StartupChecked = r.ContextMenuChecked = c.checked;
        ApplySettingsResults(r, hooks);
        EXPECT_EQ(IsStartupEnabled(), c.expectedAfter) << c.was << c.checked;
        EXPECT_EQ(fs::exists(AutostartEntryPath()), c.expectedAfter);
        EXPECT_EQ(IsContextMenuRegistered(), c.expectedAfter);
        EXPECT_EQ(fs::exists(KdeServiceMenuPath()), c.expectedAfter);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(ApplySettingsTest, ImportsRunBookmarksFirstAndNotAfterALock) {
    TSettingsResults r;
    r.BookmarksImported = true;
    r.HTMLPath = "/home/u/bookmarks.html";
    r.CSVImported = true;
    r.CSVPath = "/home/u/passwords.csv";
    ApplySettingsResults(r, hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"bookmarks /home/u/bookmarks.html",
                                               "passwords /home/u/passwords.csv"}));

    calls.clear();
    // Both import flags are still set, so the empty list below is due to the lock alone.
    r.ClosedByLock = true;
    r.StartupChecked = true;  // the registrations still follow the boxes
    ApplySettingsResults(r, hooks);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(IsStartupEnabled());
    r.StartupChecked = false;

    calls.clear();
    ApplySettingsResults(TSettingsResults{}, hooks);  // nothing chosen
    ApplySettingsResults(r, TSettingsHooks{});        // nothing wired
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace quorl
