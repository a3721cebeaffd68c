// What a killed Quorl left behind is removed at the next start, and nothing else: browser storage
// folders of processes that are gone, our writer's temporary files, the old vault of a move cut short
// after its switch and the complete copy of one cut short before it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <filesystem>

#include "common/file_faults.h"
#include "common/test_env.h"
#include "common/test_util.h"
#include "common/vault_holder.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/vault_lock.h"
#include "shell/qz_leftovers.h"
#include "shell/qz_settingsactions.h"
#include "vault/qz_fileformat.h"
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

    RemoveStartLeftovers(nullptr, "");
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(endedRetry));
    EXPECT_TRUE(fs::exists(running + "/Cookies"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(elsewhere + "/keep"));
}

// The first bytes of a real vault file.
std::string VaultHead(std::size_t n) {
    const std::string path = test::MakeTempFolder("head") + "/h.vault";
    TVault v;
    v.SetMemoryKB(64);
    v.SetIterations(1);
    v.NewVault("pass", path);
    return test::ReadFile(path).substr(0, n);
}

// A name our writer gives a write of `path` today.
std::string WriterName(const std::string& path) {
    return platform::WriterTempPath(path);
}

TEST(StartLeftovers, OnlyTemporaryFilesOurWritersMadeGo) {
    const std::string roaming = platform::RoamingFolder();
    const std::string shared = test::MakeTempFolder("Documents");  // a folder the user keeps files in
    const std::string other = test::MakeTempFolder("other");
    const std::string ini = SettingsFilePath(), homeVault = roaming + "/quorl.vault";
    const std::string vault = shared + "/my.vault", db = shared + "/quorl.db";
    for (const auto& f : {ini, homeVault, vault, db}) test::WriteFile(f, "managed");
    test::WriteFile(other + "/outside", "not ours");
    const std::string sqlite("SQLite format 3\0rest of a page", 30);
    const std::string userText = "notes of the user\n";
    const std::string dbCopy = WriterName(db);
    const struct {
        std::string Path;
        std::string Content;
        bool Gone;
    } cases[] = {
        // In the settings folder our writer's names go by the name alone.
        {WriterName(ini), "[Vault]\nPa", true},
        {WriterName(homeVault), userText, true},
        // Names of earlier versions only with the content of their kind, wherever they lie.
        {ini + ".tmp0a1b2c3d", "; mine\n[Vault]\r\nPath=/v\n\n[Launcher]\nLeft=1", true},
        {ini + ".tmp1a2b3c4d", "a letter to the bank\n", false},
        {ini + ".tmp2a2b3c4d", std::string("[Vault]\n\0\1", 10), false},
        {homeVault + ".tmp", userText, false},
        {homeVault + ".tmpdeadbeef", VaultHead(42) + "ciphertext", true},
        // Beside a vault in a shared folder: the name and the content.
        {vault + ".tmp", userText, false},              // the user's own quorl.vault.tmp
        {vault + ".tmp1a2b3c4d", userText, false},      // and <vault>.tmp1a2b3c4d
        {WriterName(vault), userText, false},           // a file that only took our name
        {vault + ".tmp0badf00d", VaultHead(60), true},  // a whole header and more
        {vault + ".tmp12345678", VaultHead(9), true},   // a write cut short inside the header
        {vault + ".tmp5a5a5a5a", "", true},             // created, nothing written yet
        {WriterName(vault), VaultHead(42), true},
        {vault + ".tmpaaaaaaaa", std::string("\2\0", 2) + std::string(40, '\0'), false},  // no Argon2 passes
        {db + ".tmp12345678", sqlite, true},
        {db + ".tmp12345678-journal", userText, true},  // goes with its copy
        {db + ".tmp12345678-wal", "", true},
        {dbCopy, "", true},
        {dbCopy + "-journal", "journal", true},
        {db + ".tmpabcdef01", userText, false},
        {db + ".tmpabcdef01-journal", "journal", false},  // stays with the file it belongs to
        {db + ".tmpabcdef02", "SQLite", false},           // a part of a page SQLite never writes
        {db + ".tmp0000beef-wal", "", false},             // a companion without its copy
        // Not names of ours at all.
        {ini + ".tmp0A1B2C3D", "[V]\n", false},  // upper case
        {ini + ".tmp0a1b2c3", "[V]\n", false},   // seven digits
        {ini + ".tmp0a1b2c3d0", "[V]\n", false},
        {ini + ".tmpnothexxx", "[V]\n", false},
        {vault + ".tmp12345678-wal", "", false},  // only a database copy has companions
        {shared + "/notes.txt.tmp12345678", "", false},
        {roaming + "/quorl.ini.bak", "[V]\n", false},
    };
    for (const auto& c : cases) test::WriteFile(c.Path, c.Content);
    // A link with a writer's name, pointing outside our folders, and a folder with such a name.
    fs::create_symlink(other + "/outside", homeVault + ".tmpcafebabe");
    fs::create_directory(db + ".tmpabcdef03");
    // A file of another user (only root can make one).
    const std::string foreign = WriterName(ini);
    test::WriteFile(foreign, "theirs");
    const bool haveForeign = geteuid() == 0 && chown(foreign.c_str(), 65534, 65534) == 0;

    std::vector<std::string> removed = RemoveWriterTempFiles({{ini, TManagedKind::mkSettings},
                                                              {homeVault, TManagedKind::mkVault},
                                                              {vault, TManagedKind::mkVault},
                                                              {db, TManagedKind::mkDatabase}});
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(c.Path), !c.Gone) << c.Path << " holding \"" << c.Content << '"';
        if (c.Gone) expected.push_back(c.Path);
    }
    if (!haveForeign) expected.push_back(foreign);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& f : {ini, homeVault, vault, db}) EXPECT_EQ(test::ReadFile(f), "managed");
    EXPECT_TRUE(fs::is_symlink(homeVault + ".tmpcafebabe"));
    EXPECT_EQ(test::ReadFile(other + "/outside"), "not ours");
    EXPECT_TRUE(fs::is_directory(db + ".tmpabcdef03"));
    EXPECT_EQ(fs::exists(foreign), haveForeign);
}

class MovedVaultLeftover : public ::testing::Test {
protected:
    static constexpr int32_t kEntries = 60;
    void SetUp() override {
        fs::remove(SettingsFilePath());
        folder = test::MakeTempFolder("moved");
        oldPath = folder + "/old.vault";
        vault = NewVault(oldPath);
        for (int i = 0; i < kEntries; ++i)
            vault->AddEntry("entry " + std::to_string(i), "https://site" + std::to_string(i) + ".example",
                            "user", "password " + std::to_string(i) + std::string(40, 'p'), "", "");
        vault->Save();
        WriteVaultPath(oldPath);
    }
    static std::unique_ptr<TVault> NewVault(const std::string& path) {
        auto v = std::make_unique<TVault>();
        v->SetMemoryKB(64);
        v->SetIterations(1);
        v->NewVault("pass", path);
        return v;
    }
    // The vault at `path`, opened as a start opens it.
    static std::unique_ptr<TVault> Opened(const std::string& path) {
        auto v = std::make_unique<TVault>();
        v->SetMemoryKB(64);  // for its saves
        v->SetIterations(1);
        v->Open("pass", path);
        return v;
    }
    // The entry count of the vault at `path`.
    static int32_t EntriesIn(const std::string& path) { return Opened(path)->EntryCount(); }
    // Moves the vault to `newPath` while the old file cannot be deleted; false when this cannot be set up.
    bool MoveWithUndeletableOldFile(const std::string& newPath) {
        test::SetReadOnly(folder, true);
        test::TNoFileOverride readOnly;
        if (!readOnly.Active()) {
            test::SetReadOnly(folder, false);
            return false;
        }
        EXPECT_EQ(test::ErrorOf<EInOutError>([&] {
                      MoveVaultFile(*vault, newPath, {});
                  }).rfind("Kan het oude vault-bestand niet verwijderen: ", 0),
                  0u);
        test::SetReadOnly(folder, false);
        return true;
    }
    // A database beside the old vault with a marker row, named in the settings file; `fillerRows` of
    // 100 bytes make it larger. Returns its path.
    std::string NamedDatabase(int fillerRows = 0) {
        const std::string dbPath = folder + "/quorl.db";
        {
            TQuorlDB db(dbPath);
            db.SetMeta("marker", "kept");
            for (int i = 0; i < fillerRows; ++i)
                db.SetMeta("filler" + std::to_string(i), std::string(100, 'x'));
        }
        WriteDatabasePath(dbPath);
        return dbPath;
    }
    std::string folder, oldPath;
    std::unique_ptr<TVault> vault;
};

// The old vault's folder refuses the delete after the switch: exactly the state a kill there leaves.
TEST_F(MovedVaultLeftover, MoveCutShortAfterTheSwitchIsFinishedAtTheNextStart) {
    const std::string newPath = test::MakeTempFolder("new") + "/new.vault";
    if (!MoveWithUndeletableOldFile(newPath))
        GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
    ASSERT_EQ(ReadVaultPath(), newPath);
    ASSERT_TRUE(fs::exists(oldPath));
    const TMoveRecord record = ReadMoveRecord(TMovedFile::mfVault);
    EXPECT_EQ(record.From, oldPath);
    EXPECT_EQ(record.To, newPath);

    // A start that opened no vault leaves the old one alone.
    EXPECT_FALSE(RemoveMovedVaultLeftover(nullptr, false));
    EXPECT_TRUE(fs::exists(oldPath));
    WriteMoveRecord(TMovedFile::mfVault,
                    {oldPath, fs::file_size(oldPath),
                     SHA256Hex(std::vector<uint8_t>(fs::file_size(oldPath), 0)), newPath});
    EXPECT_FALSE(RemoveMovedVaultLeftover(Opened(newPath).get(), false));  // the record names other bytes
    EXPECT_TRUE(fs::exists(oldPath));
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());

    // The start that opened the copy, which holds every entry of the old file, finishes the move.
    WriteMoveRecord(TMovedFile::mfVault, record);
    EXPECT_TRUE(RemoveMovedVaultLeftover(Opened(newPath).get(), false));
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_EQ(EntriesIn(newPath), kEntries);
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
}

// The copy is gone when Quorl starts next (a stick not plugged in, a user going back); the user creates
// a new, empty vault there. The old file is the only copy of its entries: it stays, at that start and
// at the one after it.
TEST_F(MovedVaultLeftover, AVaultCreatedWhereTheCopyWasMissingKeepsTheOldFile) {
    const std::string newPath = test::MakeTempFolder("stick") + "/quorl.vault";
    if (!MoveWithUndeletableOldFile(newPath))
        GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
    fs::remove(newPath);
    ASSERT_EQ(ReadVaultPath(), newPath);

    RemoveStartLeftovers(NewVault(newPath).get(), "", /*ACreated=*/true);  // "Vault maken" there
    ASSERT_TRUE(fs::exists(oldPath));
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());

    RemoveStartLeftovers(Opened(newPath).get(), "", false);  // the start after it opens the new vault
    EXPECT_EQ(EntriesIn(oldPath), kEntries);
    EXPECT_EQ(EntriesIn(newPath), 0);
}

// Records nobody's move wrote, or that the start does not fit: no vault is removed.
TEST_F(MovedVaultLeftover, APlantedRecordRemovesNoVault) {
    const std::string bytes = test::ReadFile(oldPath);
    const std::string hash = SHA256Hex(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const std::string elsewhere = test::MakeTempFolder("elsewhere") + "/other.vault";
    NewVault(elsewhere);
    const struct {
        const char* Label;
        std::string Keys;    // the Vault section's record keys
        std::string Path;    // Path in the settings file
        std::string Opened;  // the vault this start opened
        bool Created;
    } cases[] = {
        {"a record of an earlier version, without a target",
         "MovedFrom=" + oldPath + "\nMovedFromSize=" + std::to_string(bytes.size()) +
             "\nMovedFromSHA256=" + hash,
         elsewhere, elsewhere, false},
        {"the target is not what was opened",
         "MovedFrom=" + oldPath + "\nMovedFromSize=" + std::to_string(bytes.size()) +
             "\nMovedFromSHA256=" + hash + "\nMovedTo=" + folder + "/nowhere.vault",
         elsewhere, elsewhere, false},
        {"written before the switch: Path names the old file",
         "MovedFrom=" + oldPath + "\nMovedFromSize=" + std::to_string(bytes.size()) +
             "\nMovedFromSHA256=" + hash + "\nMovedTo=" + elsewhere,
         oldPath, oldPath, false},
        {"Path names another file than the target",
         "MovedFrom=" + oldPath + "\nMovedFromSize=" + std::to_string(bytes.size()) +
             "\nMovedFromSHA256=" + hash + "\nMovedTo=" + elsewhere,
         folder + "/third.vault", elsewhere, false},
        {"the target was created at this start",
         "MovedFrom=" + oldPath + "\nMovedFromSize=" + std::to_string(bytes.size()) +
             "\nMovedFromSHA256=" + hash + "\nMovedTo=" + elsewhere,
         elsewhere, elsewhere, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        test::WriteFile(SettingsFilePath(), "[Vault]\nPath=" + c.Path + "\n" + c.Keys + "\n");
        RemoveStartLeftovers(Opened(c.Opened).get(), "", c.Created);
        EXPECT_EQ(EntriesIn(oldPath), kEntries);
        EXPECT_TRUE(fs::exists(elsewhere));
        EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
        RemoveStartLeftovers(Opened(c.Opened).get(), "", false);  // and the start after it
        EXPECT_EQ(EntriesIn(oldPath), kEntries);
    }
}

TEST_F(MovedVaultLeftover, OldFileGoesOnlyWhileItMatchesTheRecord) {
    const std::string newPath = folder + "/new.vault";
    fs::copy_file(oldPath, newPath);
    WriteVaultPath(newPath);
    const std::string bytes = test::ReadFile(oldPath);
    const TMoveRecord record{oldPath, bytes.size(),
                             SHA256Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())), newPath};

    // Changed since the record (one byte), a link in its place, the open vault itself: all stay.
    std::string changed = bytes;
    changed.back() ^= 1;
    test::WriteFile(oldPath, changed);
    WriteMoveRecord(TMovedFile::mfVault, record);
    EXPECT_FALSE(RemoveMovedVaultLeftover(Opened(newPath).get(), false));
    EXPECT_TRUE(fs::exists(oldPath));

    fs::remove(oldPath);
    test::WriteFile(folder + "/target", bytes);
    fs::create_symlink(folder + "/target", oldPath);
    WriteMoveRecord(TMovedFile::mfVault, record);
    EXPECT_FALSE(RemoveMovedVaultLeftover(Opened(newPath).get(), false));
    EXPECT_TRUE(fs::is_symlink(oldPath));
    EXPECT_TRUE(fs::exists(folder + "/target"));
    fs::remove(oldPath);

    test::WriteFile(oldPath, bytes);
    WriteMoveRecord(TMovedFile::mfVault, record);
    EXPECT_FALSE(RemoveMovedVaultLeftover(Opened(oldPath).get(), false));
    EXPECT_TRUE(fs::exists(oldPath));

    // Unchanged, another file than the open vault, which is the target Path names: removed, and the
    // record with it.
    WriteMoveRecord(TMovedFile::mfVault, record);
    EXPECT_TRUE(RemoveMovedVaultLeftover(Opened(newPath).get(), false));
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_TRUE(fs::exists(newPath));
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
}

// Record and settings file say the move is done, but the vault opened at the target does not hold
// everything of the old file: the old file stays, whatever the record says.
TEST_F(MovedVaultLeftover, OldFileGoesOnlyWhenTheOpenedVaultHoldsAllOfIt) {
    const std::string newPath = test::MakeTempFolder("target") + "/quorl.vault";
    const std::string bytes = test::ReadFile(oldPath);
    const TMoveRecord record{oldPath, bytes.size(),
                             SHA256Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())), newPath};
    WriteVaultPath(newPath);
    const struct {
        const char* Label;
        std::function<void(TVault&)> Change;  // what became of the copy before this start
    } cases[] = {
        {"an entry missing", [](TVault& v) { v.DeleteEntry(7); }},
        {"an entry's password changed",
         [](TVault& v) {
             const TEntryCopy e(v, 3);
             v.UpdateEntry(3, e.Entry.Name, e.Entry.URL, e.Entry.Username, "changed", "", "");
         }},
        {"another vault with the same entries' names",
         [](TVault& v) {
             const int32_t n = v.EntryCount();
             for (int32_t i = 0; i < n; ++i) {
                 const TEntryCopy e(v, 0);
                 const std::string password = v.DecryptSessionPw(e.Entry.Password);
                 v.DeleteEntry(0);
                 v.AddEntry(e.Entry.Name, e.Entry.URL, e.Entry.Username, password, "", "");  // new IDs
             }
         }},
        {"under another passphrase", [](TVault& v) { v.ChangePassphrase("other"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        fs::copy_file(oldPath, newPath, fs::copy_options::overwrite_existing);
        auto opened = Opened(newPath);
        c.Change(*opened);
        if (opened->Modified()) opened->Save();
        WriteMoveRecord(TMovedFile::mfVault, record);
        EXPECT_FALSE(RemoveMovedVaultLeftover(opened.get(), false));
        EXPECT_EQ(test::ReadFile(oldPath), bytes);
    }
    // Entries added to the copy since take nothing away: the old file goes.
    fs::copy_file(oldPath, newPath, fs::copy_options::overwrite_existing);
    auto opened = Opened(newPath);
    opened->AddEntry("later", "https://later.example", "u", "p", "", "");
    opened->Save();
    WriteMoveRecord(TMovedFile::mfVault, record);
    EXPECT_TRUE(RemoveMovedVaultLeftover(opened.get(), false));
    EXPECT_FALSE(fs::exists(oldPath));
}

TEST_F(MovedVaultLeftover, ACompletedMoveLeavesNoRecord) {
    const std::string newPath = test::MakeTempFolder("done") + "/new.vault";
    MoveVaultFile(*vault, newPath, {});
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
    EXPECT_EQ(test::ReadFile(SettingsFilePath()), "[Vault]\nPath=" + newPath + "\n");
}

// Runs `move` in a child process without a core dump. True when the child died of `signal`.
bool DiedOf(int signal, const std::function<void()>& move) {
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        try {
            move();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// Runs `move` in a child that the kernel stops while the copy is being written (the file size limit
// is below the copy's size), as a crash or a kill at that moment would. True when it died that way.
bool KilledWhileCopying(const std::function<void()>& move) {
    return DiedOf(SIGXFSZ, [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{4000, 4000};  // the settings file stays below it, the copies do not
        setrlimit(RLIMIT_FSIZE, &small);
        move();
    });
}

// A move killed before its switch: its partial copy beside the target goes at the next start, and the
// vault and the database open where they were.
TEST_F(MovedVaultLeftover, AMoveKilledBeforeItsSwitchLeavesNoPartialCopy) {
    const std::string dbPath = NamedDatabase(200);
    ASSERT_GT(fs::file_size(oldPath), 4000u);
    const std::string stick = test::MakeTempFolder("stick");

    ASSERT_TRUE(KilledWhileCopying([&] { MoveVaultFile(*vault, stick + "/quorl.vault", {}); }));
    ASSERT_TRUE(KilledWhileCopying([&] {
        TQuorlDB db(dbPath);
        db.MoveDatabase(stick + "/quorl.db");
    }));
    std::vector<std::string> partial;
    for (const auto& e : fs::directory_iterator(stick)) partial.push_back(e.path().filename().string());
    ASSERT_FALSE(partial.empty());  // what the killed moves left

    RemoveStartLeftovers(Opened(oldPath).get(), dbPath, false);
    for (const auto& e : fs::directory_iterator(stick)) ADD_FAILURE() << "left over: " << e.path();
    EXPECT_EQ(ReadVaultPath(), oldPath);
    EXPECT_EQ(EntriesIn(oldPath), kEntries);
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfDatabase).Empty());
    TQuorlDB db;
    EXPECT_EQ(db.DBPath(), dbPath);
    EXPECT_EQ(db.GetMeta("marker", ""), "kept");
}

// The moment between a move's complete copy and its switch: the copy renamed into place, the settings
// file not yet naming it.
void KillAtTheCopysRename(TVaultWriteStep AStep) {
    if (AStep == TVaultWriteStep::Renamed) kill(getpid(), SIGKILL);
}
class TKilledBeforeItsSwitchDB : public TQuorlDB {
public:
    using TQuorlDB::TQuorlDB;

protected:
    void StoreDatabasePath(const std::string&) override { kill(getpid(), SIGKILL); }
};

// Runs `move` in a child that is killed where `move` arranges it. True when it died that way.
bool KilledByItself(const std::function<void()>& move) {
    return DiedOf(SIGKILL, move);
}

// A move killed after its copy was complete and before the settings file named it: the next start
// opens the old files and leaves nothing at the target.
TEST_F(MovedVaultLeftover, AMoveKilledAfterItsCopyLeavesNoCopy) {
    const std::string dbPath = NamedDatabase();
    const std::string vaultBytes = test::ReadFile(oldPath), dbBytes = test::ReadFile(dbPath);
    const std::string stick = test::MakeTempFolder("stick");

    ASSERT_TRUE(KilledByItself([&] {
        SetVaultWriteHookForTesting(KillAtTheCopysRename);
        MoveVaultFile(*vault, stick + "/quorl.vault", {});
    }));
    ASSERT_TRUE(KilledByItself([&] {
        TKilledBeforeItsSwitchDB db(dbPath);
        db.MoveDatabase(stick + "/quorl.db");
    }));
    // What the killed moves left: whole copies at the target, the old files named and recorded.
    ASSERT_EQ(test::ReadFile(stick + "/quorl.vault"), vaultBytes);
    ASSERT_EQ(test::ReadFile(stick + "/quorl.db"), dbBytes);
    ASSERT_EQ(ReadVaultPath(), oldPath);
    ASSERT_EQ(ReadDatabasePath(), dbPath);
    ASSERT_TRUE(ReadMoveRecord(TMovedFile::mfVault).OldFileKnown());
    ASSERT_TRUE(ReadMoveRecord(TMovedFile::mfDatabase).OldFileKnown());

    // The next start.
    TQuorlDB db;
    RemoveStartLeftovers(Opened(oldPath).get(), db.DBPath(), false);
    for (const auto& e : fs::directory_iterator(stick)) ADD_FAILURE() << "left over: " << e.path();
    EXPECT_EQ(EntriesIn(oldPath), kEntries);
    EXPECT_EQ(db.DBPath(), dbPath);
    EXPECT_EQ(db.GetMeta("marker", ""), "kept");
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
    EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfDatabase).Empty());
}

// A record of a move that never switched, naming at its target what is no mere copy of the old file's
// bytes: the old file itself under another name, a link, a copy that differs. Nothing goes but a
// plain copy of the very bytes.
TEST_F(MovedVaultLeftover, AnUnswitchedMoveRemovesOnlyAPlainCopyOfTheOldBytes) {
    const std::string dbPath = NamedDatabase();
    const std::string elsewhere = test::MakeTempFolder("elsewhere");
    const struct {
        const char* Label;
        // Makes what the record's target names, given the old file; returns that target.
        std::function<std::string(const std::string& AOld, int ARow)> Make;
        bool VaultCopyGoes, DatabaseCopyGoes;
    } cases[] = {
        {"the old file itself", [](const std::string& o, int) { return o; }, false, false},
        {"the old file spelled another way",
         [](const std::string& o, int) {
             return fs::path(o).parent_path().string() + "/./" + fs::path(o).filename().string();
         },
         false, false},
        {"a link to the old file",
         [&](const std::string& o, int row) {
             const std::string to = elsewhere + "/link" + std::to_string(row);
             fs::create_symlink(o, to);
             return to;
         },
         false, false},
        {"a hard link to the old file",
         [&](const std::string& o, int row) {
             const std::string to = folder + "/hard" + std::to_string(row);
             fs::create_hard_link(o, to);
             return to;
         },
         false, false},
        {"a link to a copy",
         [&](const std::string& o, int row) {
             const std::string copy = elsewhere + "/copy" + std::to_string(row), to = copy + ".link";
             fs::copy_file(o, copy);
             fs::create_symlink(copy, to);
             return to;
         },
         false, false},
        {"a copy that differs in one byte",
         [&](const std::string& o, int row) {
             std::string bytes = test::ReadFile(o);
             bytes[bytes.size() / 2] ^= 1;
             const std::string to = elsewhere + "/changed" + std::to_string(row);
             test::WriteFile(to, bytes);
             return to;
         },
         false, false},
        {"a plain copy of the bytes",
         [&](const std::string& o, int row) {
             const std::string to = elsewhere + "/copy-of-bytes" + std::to_string(row);
             fs::copy_file(o, to);
             test::WriteFile(to + "-wal", "");  // as a database copy opened once leaves them
             test::WriteFile(to + "-shm", "index");
             return to;
         },
         true, true},
        // A database copy keeps writes of its own in its "-wal": then it is no mere copy.
        {"a copy with a \"-wal\" of its own",
         [&](const std::string& o, int row) {
             const std::string to = elsewhere + "/written" + std::to_string(row);
             fs::copy_file(o, to);
             test::WriteFile(to + "-wal", "frames of its own");
             return to;
         },
         true, false},
    };
    int row = 0;
    for (const TMovedFile kind : {TMovedFile::mfVault, TMovedFile::mfDatabase})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind == TMovedFile::mfVault ? "vault: " : "database: ") + c.Label);
            const std::string from = kind == TMovedFile::mfVault ? oldPath : dbPath;
            const std::string bytes = test::ReadFile(from);
            const std::string to = c.Make(from, ++row);
            const bool removed = kind == TMovedFile::mfVault ? c.VaultCopyGoes : c.DatabaseCopyGoes;
            const auto type = fs::symlink_status(to).type();
            WriteMoveRecord(
                kind, {from, bytes.size(), SHA256Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())), to});
            {
                TQuorlDB db;
                RemoveStartLeftovers(Opened(oldPath).get(), db.DBPath(), false);
                EXPECT_EQ(db.GetMeta("marker", ""), "kept");
            }
            EXPECT_EQ(test::ReadFile(from), bytes);
            if (removed) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
                if (kind == TMovedFile::mfDatabase) {
                    EXPECT_FALSE(fs::exists(to + "-wal"));
                    EXPECT_FALSE(fs::exists(to + "-shm"));
                }
            } else
                EXPECT_EQ(fs::symlink_status(to).type(), type);
            EXPECT_TRUE(ReadMoveRecord(kind).Empty());
        }
    EXPECT_EQ(EntriesIn(oldPath), kEntries);
}

// A vault that is a link: the temporary files of its writes lie beside the file it leads to, and the
// start looks for them there.
TEST_F(MovedVaultLeftover, TheSweepFollowsALinkedVaultToItsFolder) {
    const std::string sync = test::MakeTempFolder("Sync");
    const std::string link = test::MakeTempFolder("Documents") + "/quorl.vault";
    fs::copy_file(oldPath, sync + "/quorl.vault");
    fs::create_symlink(sync + "/quorl.vault", link);
    test::WriteFile(sync + "/quorl.vault.tmp", test::ReadFile(oldPath).substr(0, 20));  // a write cut short
    test::WriteFile(sync + "/quorl.vault.tmp0a0b0c0d", "");
    RemoveStartLeftovers(Opened(link).get(), "", false);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sync)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"quorl.vault"});
    EXPECT_TRUE(fs::is_symlink(link));
}

// The start's sweep never takes a vault's lock file that a process holds: not the one of the vault this
// start opened, nor one another process has open at a move's recorded target. Only the lock a move cut
// short took at its target, which nobody holds, goes with the rest of that move.
TEST(StartLeftovers, TheLockOfAnOpenVaultStaysAndOnlyAnUnusedMoveTargetsLockGoes) {
    const std::string folder = test::MakeTempFolder("locks");
    const std::string opened = folder + "/quorl.vault";
    test::WriteFile(opened, "the open vault");
    const std::unique_ptr<platform::TVaultLock> ours = platform::TVaultLock::Take(opened);
    const std::string elsewhere = test::MakeTempFolder("other") + "/quorl.vault";
    test::TVaultHolder other(elsewhere);
    ASSERT_TRUE(other.Taken());
    const std::string cutShort = test::MakeTempFolder("stick") + "/quorl.vault";
    platform::TVaultLock::Take(cutShort);  // as the killed move took it

    const struct {
        const char* Label;
        std::string Target;
        bool Stays;
    } cases[] = {
        {"the vault this start opened", opened, true},
        {"a vault another process has open", elsewhere, true},
        {"the target of a move cut short", cutShort, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        WriteMoveRecord(TMovedFile::mfVault, {folder + "/gone.vault", 1, std::string(64, '0'), c.Target});
        RemoveStartLeftovers(nullptr, "", false);
        EXPECT_EQ(fs::exists(platform::VaultLockFilePath(c.Target)), c.Stays);
        EXPECT_TRUE(ReadMoveRecord(TMovedFile::mfVault).Empty());
    }
    EXPECT_FALSE(test::AnotherProcessCanTake(opened));
    EXPECT_FALSE(test::AnotherProcessCanTake(elsewhere));
}

}  // namespace
}  // namespace quorl
