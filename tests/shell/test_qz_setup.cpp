// Registrations as freedesktop files, read back from disk in a temporary XDG_DATA_HOME and
// XDG_CONFIG_HOME; start at log-on; the uninstall run and the clean-up of browser data folders.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/desktop_entry.h"
#include "platform/paths.h"
#include "platform/qt/fixed_icons.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_setup.h"
#include "shell/qz_urlhandler.h"

namespace fs = std::filesystem;
using namespace quorl;
using quorl::test::ReadFile;
using quorl::test::WriteFile;

namespace {

// A program path that needs every kind of quoting in Exec lines.
const std::string kAwkwardName = "Mijn \"Q\" $HOME `id` 100% caf\xC3\xA9";

// Returns the arguments a launcher would get, with the quoting undone, so the tests compare plain
// words and not the written form. A missing Exec key gives an empty list.
std::vector<std::string> ExecOf(const std::string& file, const std::string& group) {
    const auto exec = platform::TDesktopFile::Load(file).Get(group, "Exec");
    return exec ? platform::SplitExecValue(*exec) : std::vector<std::string>{};
}

// Every regular file and link under `root` with its contents.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keys are paths below root. Folders are not recorded, so an empty folder that stays behind
    // makes no difference between two snapshots.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const auto rel = fs::relative(e.path(), root).string();
        // The link test comes first because is_regular_file follows a link and would record the
        // target's contents.
        if (e.is_symlink())
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            files[rel] = ReadFile(e.path().string());
    }
    return files;
}

// Runs the desktop-file-validate tool and returns what it prints on either stream; an empty result
// means the entry passes. The path is put between single quotes for the shell, so it must not
// contain one itself.
std::string Validate(const std::string& file) {
    FILE* p = popen(("desktop-file-validate '" + file + "' 2>&1").c_str(), "r");
    std::string out;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    // An exit code other than 0 adds text, so a tool that fails silently or is not installed
    // cannot pass for a valid entry.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "(exit code not 0)";
    return out;
}

// Step 4 of the start-up.
void StartUpRegistrations(const std::string& exe) {
    // The order matters: RegisterUninstallEntry adds its action to the entry RegisterAsBrowser
    // writes and does nothing when there is none. The first is skipped while the entry still fits
    // exe, the second runs at each start.
    if (!IsRegisteredAsBrowser(exe)) RegisterAsBrowser(exe);
    RegisterUninstallEntry(exe);
}

// Each test gets empty XDG data and config folders and a program file of its own.
class Registrations : public ::testing::Test {
protected:
    void SetUp() override {
        FRoot = test::MakeTempFolder("reg");
        // Kept for TearDown. Both variables need a value beforehand, since getenv gives null for
        // an unset one and a std::string cannot be made from that.
        FSavedData = std::getenv("XDG_DATA_HOME");
        FSavedConfig = std::getenv("XDG_CONFIG_HOME");
        setenv("XDG_DATA_HOME", (FRoot + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (FRoot + "/config").c_str(), 1);
        // The awkward name is a folder in the program path, so tests that compare the Exec
        // arguments of FExe also test the quoting.
        FExe = FRoot + "/programs/" + kAwkwardName + "/Quorl";
        WriteFile(FExe, "#!/bin/sh\n");
    }
    void TearDown() override {
        // Later tests in this process would otherwise inherit folders that belong to this one.
        setenv("XDG_DATA_HOME", FSavedData.c_str(), 1);
        setenv("XDG_CONFIG_HOME", FSavedConfig.c_str(), 1);
    }
    std::string FRoot, FExe, FSavedData, FSavedConfig;
};

// Stands in for the two dialogs: gives the answer set at construction and notes each text, so a
// test sees both wording and order.
class TRecordingPrompts : public IUninstallPrompts {
public:
    explicit TRecordingPrompts(bool answer) : FAnswer(answer) {}
    bool Confirm(const std::string& caption, const std::string& text) override {
        Shown.push_back("confirm|" + caption + "|" + text);
        return FAnswer;
    }
    void Inform(const std::string& caption, const std::string& text) override {
        Shown.push_back("inform|" + caption + "|" + text);
    }
    std::vector<std::string> Shown;

private:
    bool FAnswer;
};

}  // namespace

TEST_F(Registrations, FirstStartWritesAllSecondOnlyTheUninstallEntry) {
    const std::string entry = BrowserDesktopEntryPath();
    EXPECT_EQ(entry, FRoot + "/data/applications/quorl.desktop");
    EXPECT_FALSE(IsRegisteredAsBrowser(FExe));

    StartUpRegistrations(FExe);
    EXPECT_TRUE(IsRegisteredAsBrowser(FExe));
    const auto file = platform::TDesktopFile::Load(entry);
    EXPECT_EQ(file.Get("Desktop Entry", "Name"), "Quorl");
    EXPECT_EQ(file.Get("Desktop Entry", "GenericName"), "Quorl Password Manager Browser");
    EXPECT_EQ(file.Get("Desktop Entry", "MimeType"),
              "x-scheme-handler/http;x-scheme-handler/https;text/html;");
    EXPECT_EQ(file.Get("Desktop Entry", "Actions"), "uninstall;");
    // %u is the desktop entry field where a launcher puts the address to open; it has to stay an
    // argument of its own.
    EXPECT_EQ(ExecOf(entry, "Desktop Entry"), (std::vector<std::string>{FExe, "%u"}));
    EXPECT_EQ(ExecOf(entry, "Desktop Action uninstall"), (std::vector<std::string>{FExe, "/uninstall"}));
    EXPECT_EQ(file.Get("Desktop Action uninstall", "Name"), "Quorl verwijderen");
    EXPECT_EQ(Validate(entry), "");
    // The entry and its icon, named by its path; start at log-on and the file-manager command are the
    // user's choice.
    const std::string icon = FRoot + "/data/icons/hicolor/scalable/apps/quorl.svg";
    EXPECT_EQ(file.Get("Desktop Entry", "Icon"), icon);
    const auto data = Snapshot(FRoot + "/data");
    EXPECT_EQ(data.size(), 2u);
    ASSERT_TRUE(data.contains("icons/hicolor/scalable/apps/quorl.svg"));
    EXPECT_EQ(data.at("icons/hicolor/scalable/apps/quorl.svg"), platform::ProgramIconSvg().toStdString());
    EXPECT_TRUE(data.at("icons/hicolor/scalable/apps/quorl.svg").starts_with("<svg"));
    EXPECT_FALSE(fs::exists(FRoot + "/config/autostart"));

    // Tamper with both parts: the second start rewrites only the uninstall entry.
    auto tampered = file;
    // The edited name shows whether the browser part was rewritten, the removed group whether the
    // uninstall part was.
    tampered.Set("Desktop Entry", "GenericName", "Edited by hand");
    tampered.RemoveGroup("Desktop Action uninstall");
    tampered.Save(entry, 0600);
    StartUpRegistrations(FExe);
    const auto second = platform::TDesktopFile::Load(entry);
    // The edit survives because the entry still names this program and its icon, so
    // StartUpRegistrations skips RegisterAsBrowser.
    EXPECT_EQ(second.Get("Desktop Entry", "GenericName"), "Edited by hand");
    EXPECT_EQ(ExecOf(entry, "Desktop Action uninstall"), (std::vector<std::string>{FExe, "/uninstall"}));
    EXPECT_EQ(Validate(entry), "");
}

TEST_F(Registrations, AMovedProgramIsRegisteredAgain) {
    StartUpRegistrations(FExe);
    // Three paths probe the comparison: another folder, the same path in another letter case, and
    // one that begins with the registered path.
    const std::string moved = FRoot + "/elsewhere/Quorl";
    const std::string renamed = FRoot + "/programs/" + kAwkwardName + "/quorl";  // case matters here
    const std::string longer = FExe + "2";
    for (const auto& other : {moved, renamed, longer}) EXPECT_FALSE(IsRegisteredAsBrowser(other)) << other;

    auto tampered = platform::TDesktopFile::Load(BrowserDesktopEntryPath());
    tampered.Set("Desktop Entry", "GenericName", "Edited by hand");
    tampered.Save(BrowserDesktopEntryPath(), 0600);
    StartUpRegistrations(moved);
    EXPECT_TRUE(IsRegisteredAsBrowser(moved));
    // There is one entry file, so registering the new place ends the registration of the old one.
    EXPECT_FALSE(IsRegisteredAsBrowser(FExe));
    const auto file = platform::TDesktopFile::Load(BrowserDesktopEntryPath());
    EXPECT_EQ(file.Get("Desktop Entry", "GenericName"), "Quorl Password Manager Browser");  // written anew
    EXPECT_EQ(ExecOf(BrowserDesktopEntryPath(), "Desktop Action uninstall"),
              (std::vector<std::string>{moved, "/uninstall"}));
    EXPECT_EQ(Validate(BrowserDesktopEntryPath()), "");
}

// An entry whose icon is not there (written before the program had one, or its file deleted) is
// written anew at the next start, icon and all; the uninstall action and the command stay.
TEST_F(Registrations, AnEntryWithoutItsIconIsWrittenAgain) {
    const std::string entry = BrowserDesktopEntryPath();
    // The value is quoted by the Exec rules first and escaped as a desktop string second; reading
    // undoes the two in reverse, so swapping them would give another command.
    const std::string exec = platform::EscapeDesktopString(platform::QuoteExecArgument(FExe));
    // Complete apart from the Icon line, so the missing icon is the reason it no longer counts as
    // registered.
    const std::string oldEntry =
        "[Desktop Entry]\nType=Application\nName=Quorl\n"
        "GenericName=Quorl Password Manager Browser\nExec=" +
        exec +
        " %u\nTerminal=false\n"
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n"
        "Categories=Network;WebBrowser;\nActions=uninstall;\n\n"
        "[Desktop Action uninstall]\nName=Quorl verwijderen\nExec=" +
        exec + " /uninstall\n";
    struct TCase {
        const char* name;
        std::function<void()> damage;
    };
    const std::vector<TCase> cases = {
        {"an entry of the program before it had an icon", [&] { WriteFile(entry, oldEntry); }},
        {"the icon file deleted", [&] { fs::remove(ProgramIconPath()); }},
        {"the icon named by a file that is not there",
         [&] {
             auto file = platform::TDesktopFile::Load(entry);
             file.Set("Desktop Entry", "Icon", FRoot + "/gone/quorl.svg");
             file.Save(entry, 0600);
         }},
        {"the icon named by a theme name",
         [&] {
             auto file = platform::TDesktopFile::Load(entry);
             file.Set("Desktop Entry", "Icon", "quorl");
             file.Save(entry, 0600);
         }},
        {"an empty icon",
         [&] {
             auto file = platform::TDesktopFile::Load(entry);
             file.Set("Desktop Entry", "Icon", "");
             file.Save(entry, 0600);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back a complete entry and icon before the next damage, so the rounds do not depend
        // on each other.
        StartUpRegistrations(FExe);
        c.damage();
        EXPECT_FALSE(IsRegisteredAsBrowser(FExe));
        StartUpRegistrations(FExe);
        EXPECT_TRUE(IsRegisteredAsBrowser(FExe));
        const auto file = platform::TDesktopFile::Load(entry);
        // Whatever the entry named before, it ends with the full path of the icon file; a bare
        // theme name is not accepted either.
        EXPECT_EQ(file.Get("Desktop Entry", "Icon"), ProgramIconPath());
        EXPECT_EQ(ReadFile(ProgramIconPath()), platform::ProgramIconSvg().toStdString());
        EXPECT_EQ(ExecOf(entry, "Desktop Entry"), (std::vector<std::string>{FExe, "%u"}));
        EXPECT_EQ(ExecOf(entry, "Desktop Action uninstall"), (std::vector<std::string>{FExe, "/uninstall"}));
        EXPECT_EQ(file.Get("Desktop Entry", "Actions"), "uninstall;");
        EXPECT_EQ(Validate(entry), "");
    }
}

TEST_F(Registrations, RunningProgramIsTheDefault) {
    // Without an argument the functions take the running program, which here is the test itself.
    RegisterAsBrowser();
    RegisterUninstallEntry();
    EXPECT_TRUE(IsRegisteredAsBrowser());
    EXPECT_EQ(ExecOf(BrowserDesktopEntryPath(), "Desktop Entry").front(), platform::ProgramFile());
}

TEST_F(Registrations, UninstallEntryNeedsTheProgramEntry) {
    // Called without RegisterAsBrowser first: it extends an entry that is there and does not
    // create one.
    RegisterUninstallEntry(FExe);
    EXPECT_FALSE(fs::exists(BrowserDesktopEntryPath()));
    EXPECT_FALSE(IsRegisteredAsBrowser(FExe));
}

TEST_F(Registrations, ToggleStartupBothWays) {
    EXPECT_FALSE(IsStartupEnabled());
    ToggleStartup(FExe);
    EXPECT_TRUE(IsStartupEnabled());
    const std::string entry = AutostartEntryPath();
    EXPECT_EQ(entry, FRoot + "/config/autostart/quorl.desktop");
    EXPECT_EQ(ExecOf(entry, "Desktop Entry"), std::vector<std::string>{FExe});  // no argument
    EXPECT_EQ(Validate(entry), "");
    ToggleStartup(FExe);
    EXPECT_FALSE(IsStartupEnabled());
    EXPECT_FALSE(fs::exists(entry));

    // It reverses whatever is on disk at that moment.
    WriteFile(entry, "[Desktop Entry]\nType=Application\nName=Quorl\nExec=elsewhere\n");
    // The entry counts although its Exec names another command, and toggling then switches it off
    // instead of writing FExe into it.
    EXPECT_TRUE(IsStartupEnabled());
    ToggleStartup(FExe);
    EXPECT_FALSE(IsStartupEnabled());
}

TEST_F(Registrations, NoErrorLeavesTheRoutines) {
    // Folders that cannot exist: the data "folder" is a regular file.
    WriteFile(FRoot + "/blocked", "");
    // Creating a folder below a regular file fails even for root, which taking away permissions
    // would not ensure.
    setenv("XDG_DATA_HOME", (FRoot + "/blocked").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (FRoot + "/blocked").c_str(), 1);
    // The routines run one after another with nothing written by the ones before, so the removals
    // also meet the case of nothing to remove.
    EXPECT_NO_THROW({
        RegisterAsBrowser(FExe);
        RegisterUninstallEntry(FExe);
        RegisterContextMenu(FExe);
        ToggleStartup(FExe);
        UnregisterContextMenu();
        RemoveRegistrations();
        CleanupBrowserTempFolders(FRoot + "/blocked");
        CleanupBrowserTempFolders(FRoot + "/missing");
    });
    EXPECT_FALSE(IsRegisteredAsBrowser(FExe));
    EXPECT_FALSE(IsStartupEnabled());
    EXPECT_FALSE(IsContextMenuRegistered());
    // A program path that no desktop file can hold (not UTF-8) is passed over.
    setenv("XDG_DATA_HOME", (FRoot + "/data").c_str(), 1);
    // The byte FF does not occur in UTF-8. The data folder is usable again, so the absent entry is
    // due to the path alone.
    RegisterAsBrowser(FRoot + "/bad\xFF/Quorl");
    EXPECT_FALSE(fs::exists(BrowserDesktopEntryPath()));
}

// --- uninstall ----------------------------------------------------------------------------------------

TEST_F(Registrations, UninstallRemovesExactlyWhatWasWrittenTwiceWithoutError) {
    // What the user has: vault, settings and database, other programs' entries, the program files.
    const std::string roaming = platform::RoamingFolder();
    WriteFile(roaming + "/quorl.ini", "[Vault]\nPath=/x/quorl.vault\n");
    WriteFile(roaming + "/quorl.db", "SQLite format 3");
    WriteFile(roaming + "/quorl.vault", "vault bytes");
    // Entries of other programs lie in the very folders Quorl writes to, so a removal by folder
    // and not by file name would show.
    WriteFile(FRoot + "/data/applications/other.desktop", "[Desktop Entry]\nName=Other\n");
    WriteFile(FRoot + "/data/applications/mimeapps.list", "[Default Applications]\n");
    WriteFile(FRoot + "/config/autostart/other.desktop", "[Desktop Entry]\nName=Other\n");
    WriteFile(FRoot + "/data/nautilus/scripts/Other script", "#!/bin/sh\n");
    WriteFile(FRoot + "/data/kio/servicemenus/other.desktop", "[Desktop Entry]\n");
    WriteFile(fs::path(FExe).parent_path().string() + "/help.html", "<html>");
    const auto before = Snapshot(FRoot);
    // The roaming folder gets its own snapshot, so the check holds whether or not it lies below
    // FRoot.
    const auto roamingBefore = Snapshot(roaming);

    // Everything the program writes.
    StartUpRegistrations(FExe);
    ToggleStartup(FExe);
    RegisterContextMenu(FExe);
    // 7FFFFFF0 is read as a process id, 2147483632, far above what Linux gives out, so the folder
    // counts as left by a browser that has ended.
    const std::string browserFolder =
        platform::JoinPath(platform::PrivateTempFolder(), "QuorlBrowser_7FFFFFF0");
    WriteFile(browserFolder + "/Default/Cookies", "c");
    // Something must have been written, or finding the old state afterwards would prove nothing.
    ASSERT_NE(Snapshot(FRoot), before);

    const std::string question =
        "confirm|Quorl verwijderen|Quorl Password Manager verwijderen?\r\n\r\n"
        "Dit verwijdert alle Linux-registraties (contextmenu, startup, browser).\r\n"
        "Je vault-bestand en instellingen blijven bewaard.";
    const std::string info =
        "inform|Quorl verwijderd|Quorl is verwijderd uit Linux.\r\n\r\n"
        "De programmabestanden staan nog in:\r\n" +
        fs::path(FExe).parent_path().string() + "/\r\n\r\n" + "Je kunt deze map handmatig verwijderen.";
    // The second run finds nothing left to remove, yet asks, informs and returns 0 just as the
    // first.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        TRecordingPrompts prompts(true);
        EXPECT_EQ(PerformUninstall(prompts, FExe), 0);
        EXPECT_EQ(prompts.Shown, (std::vector<std::string>{question, info}));
        EXPECT_EQ(Snapshot(FRoot), before);
        EXPECT_EQ(Snapshot(roaming), roamingBefore);
        EXPECT_FALSE(fs::exists(browserFolder));
        EXPECT_FALSE(fs::exists(ProgramIconPath()));
        EXPECT_FALSE(IsRegisteredAsBrowser(FExe));
        EXPECT_FALSE(IsStartupEnabled());
        EXPECT_FALSE(IsContextMenuRegistered());
    }
}

TEST_F(Registrations, AnsweringNoChangesNothing) {
    StartUpRegistrations(FExe);
    ToggleStartup(FExe);
    RegisterContextMenu(FExe);
    const auto before = Snapshot(FRoot);
    TRecordingPrompts prompts(false);
    // Declining is not an error, so the result is 0 as well.
    EXPECT_EQ(PerformUninstall(prompts, FExe), 0);
    EXPECT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(Snapshot(FRoot), before);
}

TEST_F(Registrations, UninstallEntryKeepsOtherActionsOfTheEntry) {
    StartUpRegistrations(FExe);
    auto file = platform::TDesktopFile::Load(BrowserDesktopEntryPath());
    // Replaces the action list by a foreign one and, below, drops the uninstall group, so
    // RegisterUninstallEntry has to join an existing list instead of writing its own.
    file.Set("Desktop Entry", "Actions", "private;");
    file.RemoveGroup("Desktop Action uninstall");
    file.ReplaceGroup("Desktop Action private", {{"Name", "Private"}, {"Exec", "x"}});
    file.Save(BrowserDesktopEntryPath(), 0600);
    RegisterUninstallEntry(FExe);
    const auto back = platform::TDesktopFile::Load(BrowserDesktopEntryPath());
    // "private;" becomes "private;uninstall;": the new action is appended and the foreign group
    // stays.
    EXPECT_EQ(back.Get("Desktop Entry", "Actions"), "private;uninstall;");
    EXPECT_EQ(back.Get("Desktop Action private", "Exec"), "x");
    EXPECT_EQ(Validate(BrowserDesktopEntryPath()), "");
}

// --- browser data folders -----------------------------------------------------------------------------

TEST(CleanupBrowserTempFolders, RemovesOnlyFinishedBrowsersFoldersAndNeverFollowsLinks) {
    const std::string temp = test::MakeTempFolder("private");
    const std::string outside = test::MakeTempFolder("outside");
    WriteFile(outside + "/precious.txt", "keep");

    // A process id that is surely gone: a child that has ended and been reaped.
    const pid_t gone = fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffered
    // output it copied from the test process.
    if (gone == 0) _exit(0);
    // Until it is reaped, an ended child keeps its process id and would still be found as
    // existing.
    waitpid(gone, nullptr, 0);
    char deadName[32], liveName[32];
    // Eight hexadecimal digits with leading zeros: process id 4660 gives QuorlBrowser_00001234.
    std::snprintf(deadName, sizeof deadName, "QuorlBrowser_%08X", static_cast<unsigned>(gone));
    std::snprintf(liveName, sizeof liveName, "QuorlBrowser_%08X", static_cast<unsigned>(getpid()));

    struct TCase {
        std::string Name;
        bool Removed;
    };
    const std::vector<TCase> cases = {
        {deadName, true},                             // a browser that has ended
        {std::string(deadName) + "_0001ABCD", true},  // with the tick-count suffix
        {"QuorlBrowser_anything", true},              // no process id: nothing to protect
        {liveName, false},                            // a browser that still runs
        {std::string(liveName) + "_0001ABCD", false},
        {"QuorlBrowser_link", false},  // a symbolic link, not a folder
        {"QuorlBrowser_file", false},  // a file, not a folder
        {"OtherFolder", false},
    };
    for (const auto& c : cases) {
        const std::string p = temp + "/" + c.Name;
        if (c.Name == "QuorlBrowser_link") {
            fs::create_directory_symlink(outside, p);
        } else if (c.Name == "QuorlBrowser_file") {
            WriteFile(p, "x");
        } else {
            WriteFile(p + "/Default/Cache/data_1", "cache");
            fs::create_directory_symlink(outside, p + "/Default/link-out");  // inside: removed, not followed
            fs::create_symlink(outside + "/precious.txt", p + "/file-link");
        }
    }
    // Only direct children count.
    WriteFile(temp + "/OtherFolder/QuorlBrowser_nested/x", "x");

    CleanupBrowserTempFolders(temp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // symlink_status looks at the entry itself; exists on the plain path would follow a link
        // and report on its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(temp + "/" + c.Name)), !c.Removed);
    }
    EXPECT_TRUE(fs::exists(temp + "/OtherFolder/QuorlBrowser_nested/x"));
    // The file was reachable through the links in the deleted folders, so its contents show that
    // the deletion stopped at the links.
    EXPECT_EQ(ReadFile(outside + "/precious.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(temp + "/QuorlBrowser_link"));
}

TEST(CleanupBrowserTempFolders, DefaultsToThePrivateTemporaryFolder) {
    // No process has this id either, so a call without an argument removes the folder, provided it
    // looks in PrivateTempFolder.
    const std::string folder = platform::JoinPath(platform::PrivateTempFolder(), "QuorlBrowser_7FFFFFF1");
    WriteFile(folder + "/x", "x");
    CleanupBrowserTempFolders();
    EXPECT_FALSE(fs::exists(folder));
}
