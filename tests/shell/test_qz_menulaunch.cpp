/*
 * Checks which launcher call, if any, LaunchMenuItem makes for a menu node. The fixture writes two
 * desktop entries into a temporary data folder and points the XDG variables at it, so entry ids
 * resolve to known commands. Its Launch helper builds a node, runs it against a fresh recording
 * launcher and returns the recorded calls, which the tests compare with a literal list; an empty
 * list means nothing was started. The bookmark test also passes a fake browser window, to tell
 * addresses that go to the window from those that go to the launcher. The last test covers the
 * string helpers that find shell locations in a path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <filesystem>

#include "browser/qz_browserhost.h"
#include "common/test_env.h"
#include "data/qz_menuconfig.h"
#include "shell/qz_menulaunch.h"

namespace quorl {
namespace {

using TCall = TRecordingLauncher::TCall;

// Records what the start menu asks of the browser window.
class TFakeBrowser : public IBrowserWindow {
public:
    void InitVault(TVault*) override {}
    void SetMenuConfig(TMenuConfig*) override {}
    void Navigate(const std::string& url) override { Navigated.push_back(url); }
    void ShowAndResume() override {}
    void HideWithPause() override {}
    bool IsBrowserVisible() const override { return false; }
    void RefreshBookmarkBar() override {}
    void CloseBrowser() override {}
    // Addresses in order of arrival. Nothing clears the list between launches, so a test that
    // reuses one browser looks at back() for the newest.
    std::vector<std::string> Navigated;
};

class MenuLaunch : public testing::Test {
protected:
    // Environment variables outlive a test, so each one is set again here before the first launch.
    void SetUp() override {
        dir = QString::fromStdString(test::MakeTempFolder("launch"));
        data = test::MakeTempFolder("data");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        // A folder that does not exist keeps the applications installed on the machine from
        // answering an entry id.
        setenv("XDG_DATA_DIRS", "/nonexistent", 1);
        // Without this the table's x-terminal-emulator would depend on the machine, or on
        // TerminalFromTheEnvironment having run earlier in the same process.
        unsetenv("TERMINAL");
        // The %U must vanish from the arguments, and Path must come back as the working folder of
        // the call.
        test::WriteFile(
            data + "/applications/test-editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/editor --new-window %U\n"
            "Path=/srv/work\n");
        // The subfolder becomes part of the id, kde-viewer.desktop, and the quotes keep a program
        // path with a space in one piece.
        test::WriteFile(data + "/applications/kde/viewer.desktop",
                        "[Desktop Entry]\nType=Application\nExec=\"/opt/my viewer/run\" -x %f\n");
    }

    // The default null browser stands for a menu without a browser window. The launcher is new on
    // every call, so calls from an earlier launch cannot leak into the result.
    std::vector<TCall> Launch(TMenuItemType type, const QString& path, const std::string& args = "",
                              const std::string& mode = "", IBrowserWindow* browser = nullptr) {
        TMenuNode node;
        node.SetItemType(type);
        node.SetPath(path.toStdString());
        node.SetArguments(args);
        node.SetOpenMode(mode);
        TRecordingLauncher launcher;
        LaunchMenuItem(node, launcher, browser);
        return launcher.Calls;
    }

    // The file has to exist, because a path to nothing gives no call at all, as the "missing"
    // cases below show.
    QString File(const QString& name) {
        const QString path = dir + "/" + name;
        test::WriteFile(path.toStdString(), "x");
        return path;
    }

    QString dir;
    std::string data;
};

TEST_F(MenuLaunch, EachKindStartsWithItsArgumentList) {
    // A leading dash, quotes and spaces would change meaning if the path passed through a shell or
    // an option parser; the target must arrive unchanged.
    const QString odd = File("-rm \"quoted\" name.sh");
    const QString doc = File("Rapport 2026.pdf");
    const QString oddDoc = File("-v 'x'.txt");
    const QString sub = dir + "/Mijn map";
    QDir().mkpath(sub);
    // After orvek ends, exec replaces sh with the user's shell, so the terminal stays open; sh is
    // the fallback when SHELL is unset or empty.
    const QStringList orvek{"-e", "sh", "-c", "orvek; exec \"${SHELL:-sh}\""};
    struct TCase {
        const char* Name;
        TMenuItemType Type;
        QString Path;
        std::string Args, Mode;
        std::vector<TCall> Expected;
    };
    // A shell location is handled before the kind counts: a mitFile node with an AppsFolder id
    // still starts a program, and the node's own arguments are dropped. Folder, separator and
    // credential nodes start nothing even though their path exists.
    const std::vector<TCase> cases = {
        {"program with arguments",
         mitApp,
         odd,
         "--flag \"two words\" plain",
         "",
         {{"program", odd, {"--flag", "two words", "plain"}, ""}}},
        {"program without arguments", mitApp, odd, "", "", {{"program", odd, {}, ""}}},
        {"missing program", mitApp, dir + "/gone", "", "", {}},
        {"program that is a folder", mitApp, sub, "", "", {}},
        {"document", mitFile, doc, "ignored", "", {{"document", doc, {}, ""}}},
        {"document named like an option", mitFile, oddDoc, "", "", {{"document", oddDoc, {}, ""}}},
        {"missing document", mitFile, dir + "/gone.txt", "", "", {}},
        {"directory in the file manager", mitDirectory, sub, "", "explorer", {{"folder", sub, {}, ""}}},
        {"directory, no mode", mitDirectory, sub, "", "", {{"folder", sub, {}, ""}}},
        {"directory with orvek",
         mitDirectory,
         sub,
         "",
         "orvek",
         {{"program", "x-terminal-emulator", orvek, sub}}},
        {"open mode compared exactly", mitDirectory, sub, "", "Orvek", {{"folder", sub, {}, ""}}},
        {"directory without path", mitDirectory, "", "", "orvek", {}},
        {"applications-list entry",
         mitApp,
         "shell:AppsFolder\\test-editor.desktop",
         "--not-passed",
         "",
         {{"program", "/usr/bin/editor", {"--new-window"}, "/srv/work"}}},
        {"entry in a subfolder, any kind, cut at shell:",
         mitFile,
         "C:\\x shell:appsfolder\\kde-viewer.desktop",
         "",
         "",
         {{"program", "/opt/my viewer/run", {"-x"}, ""}}},
        {"unknown entry", mitApp, "shell:AppsFolder\\nothing.desktop", "", "", {}},
        {"entry id walking out", mitApp, "shell:AppsFolder\\../applications/test-editor.desktop", "", "", {}},
        {"other shell location", mitDirectory, "shell:Downloads", "", "", {}},
        {"folder", mitFolder, sub, "", "", {}},
        {"separator", mitSeparator, doc, "", "", {}},
        {"credential", mitCredential, doc, "", "", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Launch(c.Type, c.Path, c.Args, c.Mode), c.Expected);
    }
}

TEST_F(MenuLaunch, DesktopEntryFieldCodesExpandToNothingAndPercentSignsStay) {
    test::WriteFile(data + "/applications/percent.desktop",
                    "[Desktop Entry]\nType=Application\n"
                    "Exec=/usr/bin/printf \"100%%s\" %%x --url=%u %i %F \"%%\" --end\n");
    // Traced by argument: "100%%s" becomes 100%s, %%x becomes %x, --url=%u keeps its --url= part,
    // and the separate %i and %F disappear instead of leaving empty arguments.
    EXPECT_EQ(
        Launch(mitApp, "shell:AppsFolder\\percent.desktop"),
        (std::vector<TCall>{{"program", "/usr/bin/printf", {"100%s", "%x", "--url=", "%", "--end"}, ""}}));
}

TEST_F(MenuLaunch, TerminalFromTheEnvironment) {
    setenv("TERMINAL", "xterm", 1);
    const auto calls = Launch(mitDirectory, dir, "", "orvek");
    // An ASSERT, because calls[0] below would read past the end of an empty list.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Target, "xterm");
    EXPECT_EQ(calls[0].WorkingDir, dir);
}

TEST_F(MenuLaunch, BookmarksOpenInTheBrowserWindowElseTheDefaultBrowser) {
    TFakeBrowser browser;
    // With a window the launcher gets nothing, and the address is handed over as written, its
    // space unencoded.
    EXPECT_TRUE(Launch(mitBookmark, "https://example.org/a b", "", "", &browser).empty());
    EXPECT_EQ(browser.Navigated, std::vector<std::string>{"https://example.org/a b"});
    EXPECT_EQ(Launch(mitBookmark, "https://example.org/"),
              (std::vector<TCall>{{"browser", "https://example.org/", {}, ""}}));
    // Without the browser window only web addresses leave the program.
    EXPECT_TRUE(Launch(mitBookmark, "file:///etc/passwd").empty());
    EXPECT_TRUE(Launch(mitBookmark, "javascript:alert(1)").empty());
    EXPECT_TRUE(Launch(mitBookmark, "").empty());
    // A bare domain opens over https, as the address bar opens it; what is no domain is not guessed at.
    EXPECT_TRUE(Launch(mitBookmark, "example.org/b", "", "", &browser).empty());
    EXPECT_EQ(browser.Navigated.back(), "https://example.org/b");
    EXPECT_EQ(Launch(mitBookmark, "example.org"),
              (std::vector<TCall>{{"browser", "https://example.org", {}, ""}}));
    EXPECT_TRUE(Launch(mitBookmark, "intranet").empty());
}

// ShellLocationOf returns the text from "shell:" onwards in its original case, and needs the
// colon: /usr/bin/shell gives nothing. AppsFolderIdOf strips the AppsFolder prefix in whatever
// case and gives an empty id for other locations.
TEST(MenuShellLocations, Parsing) {
    EXPECT_EQ(ShellLocationOf("shell:AppsFolder\\a.desktop"), "shell:AppsFolder\\a.desktop");
    EXPECT_EQ(ShellLocationOf("x SHELL:Downloads"), "SHELL:Downloads");
    EXPECT_EQ(ShellLocationOf("/usr/bin/shell"), "");
    EXPECT_EQ(AppsFolderIdOf("SHELL:APPSFOLDER\\org.x.desktop"), "org.x.desktop");
    EXPECT_EQ(AppsFolderIdOf("shell:Downloads"), "");
}

}  // namespace
}  // namespace quorl
