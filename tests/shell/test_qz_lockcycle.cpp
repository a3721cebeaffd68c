// quorl-test: labels=ui main=qt
// The vault's life in the start menu: seeding an empty menu, the lock triggers, the re-unlock, the
// close sequence and the hand-over receiver, with a recording browser window and scripted passphrase
// dialogs. Vaults are real files with small key-derivation settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <thread>

#include "browser/qz_browserhost.h"
#include "common/file_faults.h"
#include "common/qt_wait.h"
#include "common/test_env.h"
#include "common/test_util.h"
#include "common/vault_holder.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_menuconfig_access.h"
#include "platform/qt/application.h"
#include "platform/qt/session_events.h"
#include "platform/single_instance.h"
#include "platform/vault_lock.h"
#include "shell/frm_launcher.h"
#include "shell/frm_main.h"
#include "shell/frm_main_access.h"
#include "shell/qz_lockcycle.h"
#include "shell/qz_lockcycle_access.h"
#include "vault/qz_vault.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

using test::WaitFor;

// --- Seeding ----------------------------------------------------------------------------------------

// The tree as text: folders as "Name/" with their children indented, bookmarks as "Name -> URL".
void Describe(const TMenuNode* node, int depth, std::string& out) {
    for (const auto& child : node->Children()) {
        out += std::string(depth * 2, ' ');
        if (child->ItemType() == mitFolder)
            out += "[" + child->Name() + "]\n";
        else
            out += child->Name() + " -> " + child->Path() + "\n";
        Describe(child.get(), depth + 1, out);
    }
}

std::string TreeText(const TMenuConfig& config) {
    std::string out;
    Describe(config.Root(), 0, out);
    return out;
}

class SeedTest : public testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<TQuorlDB>(test::MakeTempFolder("seed") + "/quorl.db");
        config = std::make_unique<TMenuConfig>(db.get());
    }
    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMenuConfig> config;
};

TEST_F(SeedTest, GroupsBecomeSortedFoldersAndEntriesBookmarksInVaultOrder) {
    struct Case {
        const char* name;
        std::vector<TSeedEntry> entries;
        const char* tree;
    } cases[] = {
        {"nested groups",
         {{"Mail", "https://mail.nl", "Work/Mail"},
          {"Bank", "https://bank.nl", "Home"},
          {"Wiki", "https://wiki.nl", "Work"},
          {"Loose", "https://loose.nl", ""}},
         "[Home]\n"
         "  Bank -> https://bank.nl\n"
         "[Work]\n"
         "  [Mail]\n"
         "    Mail -> https://mail.nl\n"
         "  Wiki -> https://wiki.nl\n"
         "Loose -> https://loose.nl\n"},
        {"case variants: one folder spelled as met first; the other spelling stops where it fails",
         {{"A", "a", "work/Mail"}, {"B", "b", "Work/mail"}, {"C", "c", "work/Mail/x"}},
         "[work]\n"
         "  [Mail]\n"
         "    [x]\n"
         "      C -> c\n"
         "    A -> a\n"
         "B -> b\n"},
        {"another group text is another folder, also when it differs only in case from a parent",
         {{"A", "a", "work/Mail"}, {"C", "c", "WORK"}},
         "[WORK]\n"
         "  C -> c\n"
         "[work]\n"
         "  [Mail]\n"
         "    A -> a\n"},
        {"two slashes in a row give a folder with an empty name",
         {{"X", "x", "a//b"}},
         "[a]\n"
         "  []\n"
         "    [b]\n"
         "      X -> x\n"},
        {"sorted without regard to case",
         {{"1", "1", "beta"}, {"2", "2", "Alpha"}, {"3", "3", "gamma"}},
         "[Alpha]\n"
         "  2 -> 2\n"
         "[beta]\n"
         "  1 -> 1\n"
         "[gamma]\n"
         "  3 -> 3\n"},
        {"a trailing slash keeps the empty last part",
         {{"T", "t", "Top/"}},
         "[Top]\n"
         "  []\n"
         "    T -> t\n"},
    };
    for (const Case& c : cases) {
        TMenuConfig fresh(db.get());
        SeedMenuTree(fresh, c.entries);
        EXPECT_EQ(TreeText(fresh), c.tree) << c.name;
    }
}

TEST_F(SeedTest, EachNewIDIsCheckedWithoutAWalkOfTheTree) {
    // A menu that already holds nodes, and a vault of a few thousand entries in nested groups: the
    // seeding may walk the tree a few times, never once per ID it draws (millions of nodes here).
    for (int i = 0; i < 200; ++i) config->CreateNewNode(nullptr, mitApp);
    std::vector<TSeedEntry> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back({"Entry " + std::to_string(i), "https://site" + std::to_string(i) + ".nl",
                           "Group " + std::to_string(i % 40) + "/Sub " + std::to_string(i % 3)});
    const std::uint64_t before = TMenuConfigTestAccess::NodesWalked(*config);
    SeedMenuTree(*config, entries);
    const std::size_t nodes = config->NodeIDs().size();
    ASSERT_EQ(nodes, 2u + 200u + 40u + 120u + 3000u);
    // A few walks of the whole tree at most; the count taken here is one of them.
    EXPECT_LE(TMenuConfigTestAccess::NodesWalked(*config) - before, 4 * nodes);
}

TEST(HandOverAddress, OnlyWebAndFileAddresses) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://a.nl/", true},
        {"HTTPS://A.NL/", true},
        {"file:///home/a.html", true},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>", false},
        {"quorl:warning", false},
        {"", false},
        {"www.example.org", false},
        {"ftp://a.nl/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsHandOverAddress(c.url), c.ok) << c.url;
}

// --- The cycle ----------------------------------------------------------------------------------------

class TFakeBrowser : public IBrowserWindow {
public:
    void InitVault(TVault* vault) override {
        Vault = vault;
        Log.push_back(vault ? "InitVault" : "InitVault(null)");
    }
    void SetMenuConfig(TMenuConfig* config) override {
        Config = config;
        Log.push_back("SetMenuConfig");
    }
    void Navigate(const std::string& url) override { Log.push_back("Navigate " + url); }
    void ShowAndResume() override {
        Visible = true;
        Log.push_back("ShowAndResume");
    }
    void HideWithPause() override {
        Visible = false;
        Log.push_back("HideWithPause");
    }
    bool IsBrowserVisible() const override { return Visible; }
    void RefreshBookmarkBar() override { Log.push_back("RefreshBookmarkBar"); }
    void CloseBrowser() override { Log.push_back("CloseBrowser"); }

    bool Contains(const std::string& call) const {
        return std::find(Log.begin(), Log.end(), call) != Log.end();
    }

    TVault* Vault = nullptr;
    TMenuConfig* Config = nullptr;
    bool Visible = false;
    std::vector<std::string> Log;
};

constexpr const char* kPassphrase = "correct horse";

std::unique_ptr<TVault> SmallVault() {
    auto vault = std::make_unique<TVault>();
    vault->SetMemoryKB(64);
    vault->SetIterations(1);
    return vault;
}

std::unique_ptr<TVault> OpenVault(const std::string& path) {
    auto vault = SmallVault();
    vault->Open(kPassphrase, path);
    return vault;
}

class LockCycleTest : public testing::Test {
protected:
    void SetUp() override {
        folder = test::MakeTempFolder("cycle");
        vaultPath = folder + "/quorl.vault";
        {
            auto vault = SmallVault();
            vault->NewVault(kPassphrase, vaultPath);
            vault->AddEntry("Bank", "https://bank.nl/login", "anna", "geheim", "Thuis", "");
            vault->Save();
        }
        db = std::make_unique<TQuorlDB>(folder + "/quorl.db");
        form = std::make_unique<TMainForm>(BorrowedServices(db.get()));
        form->SetBrowserWindow(&browser);
        TLockCycleTestAccess::AskPassphrase(form->LockCycle()) = [this]() -> std::unique_ptr<TVault> {
            ++dialogs;
            if (duringDialog) duringDialog();
            return answer ? answer() : nullptr;
        };
        TLockCycleTestAccess::RequestQuit(form->LockCycle()) = [this] { ++quits; };
        TMainFormTestAccess::ShowCloseError(*form) = [this](const QString& text) {
            errors.push_back(text.toStdString());
        };
        events = std::make_unique<platform::TSessionEvents>();
        form->LockCycle().AttachSessionEvents(events.get());
        form->InitVault(OpenVault(vaultPath));
        // The empty menu is seeded on a later turn of the event loop.
        ASSERT_TRUE(WaitFor([this] { return form->MenuConfig()->Root()->Count() > 0; }));
        browser.Log.clear();
    }

    // Empties the menu, in memory and stored, so the next hand-over seeds it.
    void EmptyMenu() {
        form->MenuConfig()->Root()->Children().clear();
        form->MenuConfig()->SaveToDB();
    }

    void TearDown() override {
        form.reset();
        events.reset();
    }

    // The vault file as a fresh open sees it.
    int StoredEntryCount() { return OpenVault(vaultPath)->EntryCount(); }

    // A path no save can write, also as root: its folder is a file.
    std::string UnwritablePath() {
        test::WriteFile(folder + "/plain", "");
        return folder + "/plain/quorl.vault";
    }

    void ChangeVault() { form->Vault()->AddEntry("Mail", "https://mail.nl", "anna", "pw", "", ""); }

    std::string folder, vaultPath;
    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<platform::TSessionEvents> events;
    TFakeBrowser browser;
    std::vector<std::string> errors;
    int dialogs = 0, quits = 0;
    std::function<void()> duringDialog;
    std::function<std::unique_ptr<TVault>()> answer;
};

TEST_F(LockCycleTest, HandOverSeedsTheEmptyMenuAndLendsTheVault) {
    // SetUp handed over a vault with one entry in group "Thuis": the empty menu was seeded and saved.
    TMenuConfig stored(db.get());
    stored.LoadFromDB();
    EXPECT_EQ(TreeText(stored), "[Thuis]\n  Bank -> https://bank.nl/login\n");
    EXPECT_TRUE(form->IsUnlocked());
    EXPECT_TRUE(TMainFormTestAccess::IsInitialized(*form));
    EXPECT_TRUE(form->AutoLockTimer()->isActive());
    EXPECT_EQ(form->AutoLockTimer()->interval(), 86'400'000);
    EXPECT_EQ(browser.Vault, form->Vault());
    EXPECT_EQ(browser.Config, form->MenuConfig());

    // A menu with any child, even a lone bookmark, is never seeded again.
    form->LockCycle().InitVault(OpenVault(vaultPath));
    stored.LoadFromDB();
    EXPECT_EQ(TreeText(stored), "[Thuis]\n  Bank -> https://bank.nl/login\n");
}

// Seeding grows with the vault, so it waits for the launcher's picture; a path handed over meanwhile
// (as "/addlink" is, right after the hand-over) still ends up after the seeded rows.
TEST_F(LockCycleTest, AnEmptyMenuIsSeededAfterTheLauncherPaintsAndKeepsWhatCameMeanwhileLast) {
    EmptyMenu();
    TMenuConfig& config = *form->MenuConfig();
    TLauncherForm launcher;
    form->LockCycle().SetLauncher(&launcher);
    launcher.show();
    struct TPaintSeen : QObject {
        bool Painted = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) Painted = true;
            return false;
        }
    } paints;
    launcher.installEventFilter(&paints);
    bool paintedBeforeSeeding = false;
    const auto handler = config.AddChangeHandler([&] {
        if (config.Root()->Count() > 1) paintedBeforeSeeding = paints.Painted;
    });

    form->InitVault(OpenVault(vaultPath));
    EXPECT_EQ(config.Root()->Count(), 0u);
    const std::string document = folder + "/report.pdf";
    test::WriteFile(document, "");
    form->AddLinkToMenu(document);
    ASSERT_TRUE(WaitFor([&] { return config.Root()->Count() > 1; }));
    EXPECT_TRUE(paintedBeforeSeeding);
    const std::string expected = "[Thuis]\n  Bank -> https://bank.nl/login\nreport -> " + document + "\n";
    EXPECT_EQ(TreeText(config), expected);
    TMenuConfig stored(db.get());
    stored.LoadFromDB();
    EXPECT_EQ(TreeText(stored), expected);

    config.RemoveChangeHandler(handler);
    launcher.removeEventFilter(&paints);
}

// A lock before the seeding ran seeds nothing from the locked vault; the re-unlock's vault seeds, once.
TEST_F(LockCycleTest, ALockBeforeTheSeedingSeedsOnceFromTheNextVault) {
    EmptyMenu();
    const std::string otherPath = folder + "/other.vault";
    {
        auto vault = SmallVault();
        vault->NewVault(kPassphrase, otherPath);
        vault->AddEntry("Mail", "https://mail.nl", "anna", "pw", "Werk", "");
        vault->Save();
    }
    form->InitVault(OpenVault(vaultPath));
    std::string duringLock = "not asked";
    duringDialog = [&] {
        QCoreApplication::processEvents();  // the seeding's turn comes while the vault is locked
        duringLock = TreeText(*form->MenuConfig());
    };
    answer = [&] { return OpenVault(otherPath); };
    form->LockVault();
    EXPECT_EQ(duringLock, "");
    ASSERT_TRUE(WaitFor([&] { return form->MenuConfig()->Root()->Count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(TreeText(*form->MenuConfig()), "[Werk]\n  Mail -> https://mail.nl\n");
}

TEST_F(LockCycleTest, EachTriggerHidesSavesLocksAndTheNewUnlockReplacesTheVault) {
    struct Trigger {
        const char* name;
        std::function<void()> fire;
    } triggers[] = {
        {"session lock", [this] { emit events->SessionLocked(); }},
        {"suspend", [this] { emit events->Suspending(); }},
        {"24-hour timer",
         [this] {
             form->AutoLockTimer()->setInterval(1);
             form->RestartAutoLockTimer();
             EXPECT_TRUE(WaitFor([this] { return dialogs == 1; }));
         }},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        dialogs = 0;
        ChangeVault();
        const int before = form->Vault()->EntryCount();
        form->ShowMenuAt(10, 10);
        browser.ShowAndResume();
        browser.Log.clear();
        TVault* old = form->Vault();
        bool sawLocked = false;
        duringDialog = [&] {
            form->AutoLockTimer()->setInterval(86'400'000);
            // While the dialog asks: windows hidden, vault saved and locked, browser without a vault.
            sawLocked = !form->IsUnlocked() && !TMainFormTestAccess::IsInitialized(*form) &&
                        !form->IsMenuVisible() && !browser.Visible && browser.Vault == nullptr &&
                        old->EntryCount() == 0;
            // A second trigger now does nothing.
            emit events->SessionLocked();
        };
        TVault* fresh = nullptr;
        answer = [&] {
            auto vault = OpenVault(vaultPath);
            fresh = vault.get();
            return vault;
        };
        trigger.fire();
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(sawLocked);
        EXPECT_EQ(StoredEntryCount(), before);
        EXPECT_EQ(form->Vault(), fresh);
        EXPECT_EQ(browser.Vault, fresh);
        EXPECT_TRUE(form->IsUnlocked());
        EXPECT_TRUE(form->AutoLockTimer()->isActive());
        EXPECT_EQ(browser.Log.front(), "HideWithPause");
    }
}

// One process per vault: the lock taken at the unlock stays while the vault is locked and the dialog
// asks, passes to the vault of the re-unlock, and goes only when the program closes.
TEST_F(LockCycleTest, TheVaultsLockIsHeldThroughALockAndTheReUnlockUntilTheClose) {
    const auto withLock = [this] {
        auto vault = OpenVault(vaultPath);
        vault->HoldFileLock(platform::TVaultLock::Take(vaultPath));
        return vault;
    };
    form->InitVault(withLock());
    ASSERT_FALSE(test::AnotherProcessCanTake(vaultPath));
    bool heldWhileAsked = false;
    duringDialog = [&] { heldWhileAsked = !form->IsUnlocked() && !test::AnotherProcessCanTake(vaultPath); };
    answer = withLock;
    emit events->SessionLocked();
    EXPECT_TRUE(heldWhileAsked);
    ASSERT_TRUE(form->IsUnlocked());
    EXPECT_FALSE(test::AnotherProcessCanTake(vaultPath));

    // A cancelled re-unlock ends the program: the lock goes with the close, not before.
    heldWhileAsked = false;
    answer = nullptr;
    emit events->SessionLocked();
    EXPECT_TRUE(heldWhileAsked);
    EXPECT_EQ(form->Vault(), nullptr);
    EXPECT_TRUE(test::AnotherProcessCanTake(vaultPath));
}

TEST_F(LockCycleTest, AnUnchangedVaultIsNotWrittenAgain) {
    struct stat before {};
    ASSERT_EQ(stat(vaultPath.c_str(), &before), 0);
    answer = [&] { return OpenVault(vaultPath); };
    ::chmod(folder.c_str(), 0500);  // a write would fail (unless running as root, then mtime tells)
    form->LockVault();
    ::chmod(folder.c_str(), 0700);
    struct stat after {};
    ASSERT_EQ(stat(vaultPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(LockCycleTest, ACancelledReUnlockEndsTheProgramWithoutSavingAgain) {
    ChangeVault();
    QSignalSpy closed(form.get(), &TMainForm::Closed);
    struct stat saved {};
    duringDialog = [&] { ASSERT_EQ(stat(vaultPath.c_str(), &saved), 0); };
    emit events->SessionLocked();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(form->Vault(), nullptr);
    EXPECT_FALSE(events->IsRegistered());
    EXPECT_TRUE(browser.Contains("CloseBrowser"));
    struct stat after {};
    ASSERT_EQ(stat(vaultPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, saved.st_ino);  // the close wrote nothing more
    EXPECT_EQ(StoredEntryCount(), 2);
}

TEST_F(LockCycleTest, TheStartMenuGoneDuringTheDialogIsNotTouchedAfterIt) {
    duringDialog = [&] { form.reset(); };
    answer = [&] { return OpenVault(vaultPath); };
    emit events->SessionLocked();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(browser.Vault, nullptr);
}

TEST_F(LockCycleTest, AFailedSaveDuringALockKeepsTheVaultOpenAndALockScheduled) {
    ChangeVault();
    form->Vault()->SetFilePath(UnwritablePath());
    form->ShowMenuAt(10, 10);
    // The timer's tick stops it before it locks.
    form->AutoLockTimer()->stop();
    EXPECT_NE(test::ErrorOf([&] { form->LockVault(); }), "<none>");
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(form->IsUnlocked());
    EXPECT_TRUE(form->Vault()->Modified());
    EXPECT_EQ(form->Vault()->EntryCount(), 2);
    EXPECT_TRUE(form->AutoLockTimer()->isActive());
    EXPECT_FALSE(form->IsMenuVisible());
    EXPECT_FALSE(form->LockCycle().IsLocking());

    // Once the file can be written again, the next lock goes through.
    form->Vault()->SetFilePath(vaultPath);
    answer = [&] { return OpenVault(vaultPath); };
    form->LockVault();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(StoredEntryCount(), 2);
}

TEST_F(LockCycleTest, AFailedSaveOnClosingKeepsTheWindowVaultAndTriggers) {
    events->Register();
    ChangeVault();
    form->Vault()->SetFilePath(UnwritablePath());
    QSignalSpy closed(form.get(), &TMainForm::Closed);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(form->IsUnlocked());
    ASSERT_NE(form->Vault(), nullptr);
    EXPECT_EQ(form->Vault()->EntryCount(), 2);
    EXPECT_TRUE(events->IsRegistered());
    EXPECT_FALSE(browser.Contains("CloseBrowser"));

    form->Vault()->SetFilePath(vaultPath);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(events->IsRegistered());
    EXPECT_EQ(StoredEntryCount(), 2);
}

TEST_F(LockCycleTest, EndOfSessionSavesLocksAndQuits) {
    ChangeVault();
    TVault* vault = form->Vault();
    emit events->SessionEnding();
    EXPECT_FALSE(form->LockCycle().FinalSaveFailed());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(vault->EntryCount(), 0);
    EXPECT_EQ(StoredEntryCount(), 2);
    EXPECT_EQ(browser.Vault, nullptr);
    // A handed-over address now waits instead of reaching a browser with a locked vault.
    form->LockCycle().ReceiveCopyData(platform::kTagOpenURL, u"https://a.nl/");
    EXPECT_FALSE(browser.Contains("Navigate https://a.nl/"));
}

// At start the browser window comes after the launcher: an address asked for before it exists waits
// and opens as soon as the window is set; while the vault is locked it keeps waiting.
TEST_F(LockCycleTest, AnAddressAskedForBeforeTheBrowserWindowExistsOpensWhenItIsSet) {
    form->SetBrowserWindow(nullptr);
    form->OpenURL("https://a.nl/");
    EXPECT_EQ(TMainFormTestAccess::PendingURL(*form), "https://a.nl/");
    form->SetBrowserWindow(&browser);
    EXPECT_EQ(browser.Log, (std::vector<std::string>{"Navigate https://a.nl/", "ShowAndResume"}));
    EXPECT_TRUE(TMainFormTestAccess::PendingURL(*form).empty());

    form->SetBrowserWindow(nullptr);
    emit events->SessionEnding();
    form->OpenURL("https://b.nl/");
    browser.Log.clear();
    form->SetBrowserWindow(&browser);
    EXPECT_FALSE(browser.Contains("Navigate https://b.nl/"));
}

// The vault's folder turned read-only (as root too): the end of the session cannot save, the old file
// stays as it was, the vault is locked all the same and the failure is remembered for the exit code.
TEST_F(LockCycleTest, FailedFinalSaveIsRememberedAndKeepsTheOldFile) {
    ChangeVault();
    const std::string before = test::ReadFile(vaultPath);
    test::SetReadOnly(folder, true);
    {
        test::TNoFileOverride readOnly;
        if (!readOnly.Active()) {
            test::SetReadOnly(folder, false);
            GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
        }
        emit events->SessionEnding();
    }
    test::SetReadOnly(folder, false);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(form->LockCycle().FinalSaveFailed());
    EXPECT_EQ(test::ReadFile(vaultPath), before);
    EXPECT_EQ(StoredEntryCount(), 1);
    EXPECT_EQ(browser.Vault, nullptr);
}

// A background save that cannot write tells the user, and the change stays for a later save.
TEST_F(LockCycleTest, AFailedBackgroundSaveIsShownToTheUser) {
    const int stored = StoredEntryCount();
    ChangeVault();
    test::SetReadOnly(folder, true);
    {
        test::TNoFileOverride readOnly;
        if (!readOnly.Active()) {
            test::SetReadOnly(folder, false);
            GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
        }
        form->Vault()->SaveAsync();
        form->Vault()->WaitForSave();
    }
    test::SetReadOnly(folder, false);
    QMessageBox* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SaveErrorBox") && w->isVisible())
            shown = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("Kan vault niet opslaan: ")))
        << shown->text().toStdString();
    EXPECT_TRUE(shown->text().contains(QStringLiteral("quorl.vault"))) << shown->text().toStdString();
    EXPECT_TRUE(form->Vault()->Modified());
    shown->close();
    form->Vault()->Save();
    EXPECT_EQ(StoredEntryCount(), stored + 1);
}

// While the folder stays unwritable every save fails again: one box says so, in Dutch, belonging to the
// start menu, and a later failure only updates it. Once it is closed, the next failure shows it again.
TEST_F(LockCycleTest, AnUnwritableFolderShowsOneSaveErrorAtATime) {
    ChangeVault();
    const auto shownBoxes = [] {
        std::vector<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("SaveErrorBox") && w->isVisible())
                shown.push_back(qobject_cast<QMessageBox*>(w));
        return shown;
    };
    const auto failSaves = [&](int times) {
        test::SetReadOnly(folder, true);
        {
            test::TNoFileOverride readOnly;
            if (!readOnly.Active()) return false;
            for (int i = 0; i < times; ++i) {
                form->Vault()->SaveAsync();
                form->Vault()->WaitForSave();
            }
        }
        test::SetReadOnly(folder, false);
        return true;
    };
    if (!failSaves(3)) {
        test::SetReadOnly(folder, false);
        GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
    }
    std::vector<QMessageBox*> shown = shownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->parentWidget(), form.get());
    EXPECT_EQ(shown[0]->windowModality(), Qt::NonModal);
    EXPECT_EQ(shown[0]->text().toStdString(),
              "Kan vault niet opslaan: Kan " + vaultPath +
                  " niet aanmaken: de map of het bestand is alleen-lezen (geen schrijfrechten)");
    shown[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(failSaves(1));
    EXPECT_EQ(shownBoxes().size(), 1u);
    for (QMessageBox* box : shownBoxes()) box->close();
}

TEST_F(LockCycleTest, AddressesHandedOverWhileLockedWaitForTheUnlockAndOnlyTheLastOpens) {
    duringDialog = [&] {
        auto& cycle = form->LockCycle();
        EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagOpenURL, u"https://first.nl/"), 1);
        EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagOpenURL, u"https://second.nl/"), 1);
        // A path while locked is dropped.
        EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagAddLink, u"/tmp/report.pdf"), 1);
        // Restore commands wait for the hand-over too.
        cycle.ReceiveSysCommand(platform::kSysCommandRestore);
        EXPECT_FALSE(form->IsMenuVisible());
    };
    answer = [&] { return OpenVault(vaultPath); };
    const std::size_t rows = form->MenuConfig()->Root()->Count();
    emit events->SessionLocked();
    EXPECT_FALSE(browser.Contains("Navigate https://first.nl/"));
    const auto navigate = std::find(browser.Log.begin(), browser.Log.end(), "Navigate https://second.nl/");
    ASSERT_NE(navigate, browser.Log.end());
    EXPECT_EQ(*std::next(navigate), "ShowAndResume");
    EXPECT_TRUE(TMainFormTestAccess::PendingURL(*form).empty());
    EXPECT_EQ(form->MenuConfig()->Root()->Count(), rows);
}

TEST_F(LockCycleTest, ReceiverChecksWhatArrives) {
    auto& cycle = form->LockCycle();
    const std::string dir = test::MakeTempFolder("docs");
    test::WriteFile(dir + "/report.pdf", "%PDF");
    const std::size_t rows = form->MenuConfig()->Root()->Count();

    EXPECT_EQ(cycle.ReceiveCopyData(0x41424344, u"https://a.nl/"), 0);  // unknown tag
    EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagOpenURL, u"javascript:alert(1)"), 1);
    EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagOpenURL, u""), 1);
    EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagAddLink, u""), 1);
    EXPECT_TRUE(browser.Log.empty());
    EXPECT_TRUE(TMainFormTestAccess::PendingURL(*form).empty());
    EXPECT_EQ(form->MenuConfig()->Root()->Count(), rows);

    EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagOpenURL, u"HTTPS://bank.nl/"), 1);
    EXPECT_EQ(browser.Log, (std::vector<std::string>{"Navigate HTTPS://bank.nl/", "ShowAndResume"}));

    EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagAddLink, platform::Utf8ToUtf16Lossy(dir + "/report.pdf")),
              1);
    EXPECT_EQ(cycle.ReceiveCopyData(platform::kTagAddLink, platform::Utf8ToUtf16Lossy(dir)), 1);
    ASSERT_EQ(form->MenuConfig()->Root()->Count(), rows + 2);
    const TMenuNode* file = form->MenuConfig()->Root()->Child(rows);
    const TMenuNode* folderNode = form->MenuConfig()->Root()->Child(rows + 1);
    EXPECT_EQ(file->Name(), "report");
    EXPECT_EQ(file->ItemType(), mitFile);
    EXPECT_EQ(folderNode->ItemType(), mitDirectory);
    EXPECT_EQ(folderNode->OpenMode(), "explorer");
    TMenuConfig stored(db.get());
    stored.LoadFromDB();
    EXPECT_EQ(stored.Root()->Count(), rows + 2);
}

TEST_F(LockCycleTest, RestoreShowsTheMenuOrBringsTheLauncherBack) {
    auto& cycle = form->LockCycle();
    cycle.ReceiveSysCommand(0xF060);  // close: not ours
    EXPECT_FALSE(form->IsMenuVisible());
    cycle.ReceiveSysCommand(platform::kSysCommandMaximize | 0x2);  // low bits are ignored
    EXPECT_TRUE(form->IsMenuVisible());
    form->HideMenu();

    TLauncherForm launcher;
    form->LockCycle().SetLauncher(&launcher);
    launcher.show();
    launcher.MinimizeToTaskbar();
    ASSERT_TRUE(launcher.IsMinimizedToTaskbar());
    cycle.ReceiveSysCommand(platform::kSysCommandRestore);
    EXPECT_FALSE(launcher.IsMinimizedToTaskbar());
    EXPECT_FALSE(form->IsMenuVisible());
}

TEST_F(LockCycleTest, FramesFromASecondStartReachTheReceiver) {
    const std::string handover = test::MakeTempFolder("handover");
    platform::TNamedMutex mutex("QuorlVaultMutex", handover);
    form->LockCycle().ListenForHandOver(mutex);
    ASSERT_TRUE(form->LockCycle().IsListening());
    int answer = -1;
    std::thread sender(
        [&] { platform::SendCopyData(platform::kTagOpenURL, u"https://a.nl/", &answer, handover, 5000); });
    EXPECT_TRUE(WaitFor([&] { return browser.Contains("Navigate https://a.nl/"); }));
    sender.join();
    EXPECT_EQ(answer, 1);
    ASSERT_TRUE(platform::PostSysCommand(platform::kSysCommandRestore, handover));
    EXPECT_TRUE(WaitFor([&] { return form->IsMenuVisible(); }));
}

}  // namespace
}  // namespace quorl
