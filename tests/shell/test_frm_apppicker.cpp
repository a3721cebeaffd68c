// quorl-test: labels=ui main=qt
// The program picker: the desktop's applications from desktop entries in fixture folders, the filter, and
// what a pick returns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>

#include "common/test_env.h"
#include "platform/qt/input_dialogs.h"
#include "platform/desktop_apps.h"
#include "shell/frm_apppicker.h"
#include "shell/frm_apppicker_access.h"

namespace quorl {
namespace {

// Writes desktop entries into a user folder and a system folder, points the XDG variables at them,
// and checks the list EnumInstalledApps builds and what the picker does with it. Answer replaces
// the global RunModalDialog with a function that works the real form, so PickInstalledApp runs
// through without anyone at the screen. The folders are written once and shared by the tests,
// while SetUp renews the environment and the dialog count before each one. Expected lists name the
// fixture entries literally, so a new entry file means updating them.
std::string Entry(const std::string& body) {
    return "[Desktop Entry]\nType=Application\nExec=true\n" + body;
}

class AppPickerTest : public ::testing::Test {
protected:
    // Runs once, before the first test. Of the twelve files written under the two applications
    // folders, five give a row in the list; the others cover a reason to leave an entry out.
    static void SetUpTestSuite() {
        const std::string root = test::MakeTempFolder("apps");
        home = root + "/home";
        system = root + "/system";
        icon = root + "/icon.png";
        // Solid red, so that a later test can recognise this icon in a row from one pixel at its
        // centre.
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString(icon));
        const std::string h = home + "/applications/", s = system + "/applications/";
        test::WriteFile(h + "editor.desktop", Entry("Name=Teksteditor\nIcon=" + icon + "\n"));
        test::WriteFile(h + "secret.desktop", Entry("Name=Geheim\nHidden=true\n"));
        // The subfolder becomes part of the ID, kde/konsole.desktop giving "kde-konsole.desktop".
        // Its icon file does not exist, which must cost the entry its icon but not its row.
        test::WriteFile(h + "kde/konsole.desktop", Entry("Name=Konsole\nIcon=/no/such/icon.png\n"));
        test::WriteFile(s + "editor.desktop", Entry("Name=Oude editor\n"));     // hidden by the user's own
        test::WriteFile(s + "secret.desktop", Entry("Name=Geheim systeem\n"));  // hidden by the user's Hidden
        test::WriteFile(
            s + "calc.desktop",
            Entry("Name=Calculator\nName[nl]=Rekenmachine\nName[de]=Rechner\nIcon=" + icon + "\n"));
        test::WriteFile(s + "settings.desktop", Entry("Name=Instellingen-daemon\nNoDisplay=true\n"));
        test::WriteFile(s + "site.desktop", "[Desktop Entry]\nType=Link\nName=Website\nURL=https://x\n");
        test::WriteFile(s + "noname.desktop", Entry(""));
        // Two IDs and two names that differ in case alone: both must be listed, so neither lookup
        // nor sorting may merge them. This needs a file system that tells case apart.
        test::WriteFile(s + "ALPHA.desktop", Entry("Name=ALPHA\n"));
        test::WriteFile(s + "alpha.desktop", Entry("Name=alpha\n"));
        test::WriteFile(s + "readme.txt", "not an entry");
    }

    void SetUp() override {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        // A relative folder comes first in the list; the expected rows come from the home folder
        // and the absolute one after it.
        setenv("XDG_DATA_DIRS", ("relative/ignored:" + system).c_str(), 1);
        setenv("LANG", "nl_NL.UTF-8", 1);
        // Both variables take precedence over LANG, so a value inherited from the shell that runs
        // the tests would change which translated names are chosen.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        dialogs = 0;
    }
    void TearDown() override {
        // The function Answer installs captures this fixture and is stored in a global, so it has
        // to be replaced before the fixture is destroyed.
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }

    // Answers the picker: picks the row with that text (none when empty) and presses the button.
    void Answer(const QString& row, const char* button = "btnOK", bool doubleClick = false) {
        // Runs after Answer has returned, hence the copies. Of the button name just the pointer is
        // copied, so pass a string literal or something else that lives long enough.
        RunModalDialog = [=, this](QDialog& d) {
            ++dialogs;
            auto& form = dynamic_cast<TAppPickerForm&>(d);
            EXPECT_EQ(form.windowTitle(), "Programma toevoegen");
            // Looks the row up by its text. An empty text matches no fixture row, which leaves the
            // form's own selection as it was.
            for (int i = 0; i < TAppPickerFormTestAccess::ListView(form)->count(); ++i)
                if (TAppPickerFormTestAccess::ListView(form)->item(i)->text() == row) {
                    TAppPickerFormTestAccess::ListView(form)->setCurrentRow(i);
                    if (doubleClick)
                        emit TAppPickerFormTestAccess::ListView(form)->itemDoubleClicked(
                            TAppPickerFormTestAccess::ListView(form)->item(i));
                }
            // A double click has to close the form by itself, so no button is pressed then. The
            // dialog is never executed: the result comes from the accept or reject that the click
            // triggered.
            if (!doubleClick) form.findChild<QPushButton*>(button)->click();
            return d.result();
        };
    }

    static std::vector<std::string> Rows(const TAppPickerForm& form) {
        std::vector<std::string> rows;
        for (int i = 0; i < TAppPickerFormTestAccess::ListView(form)->count(); ++i)
            rows.push_back(TAppPickerFormTestAccess::ListView(form)->item(i)->text().toStdString());
        return rows;
    }

    // Static because SetUpTestSuite is static and fills them before any fixture object exists.
    static inline std::string home, system, icon;
    int dialogs = 0;
    // The real listing by default; tests that need other entries, none, or a failure assign their
    // own function.
    TAppsSource source = EnumInstalledApps;
};

TEST_F(AppPickerTest, ListsVisibleApplicationsByLocalizedNameInOrder) {
    const auto apps = EnumInstalledApps();
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& a : apps) got.emplace_back(a.Name, a.AppID);
    // The order ignores case: by plain character codes "alpha" would come last, after
    // "Teksteditor". ALPHA before alpha settles the tie.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"ALPHA", "ALPHA.desktop"},         {"alpha", "alpha.desktop"},
        {"Konsole", "kde-konsole.desktop"}, {"Rekenmachine", "calc.desktop"},
        {"Teksteditor", "editor.desktop"},
    };
    EXPECT_EQ(got, want);
    // Compares two conditions, so it fails both for a missing icon on calc or editor and for an
    // unexpected one elsewhere.
    for (const auto& a : apps)
        EXPECT_EQ(a.Icon.isNull(), a.AppID != "calc.desktop" && a.AppID != "editor.desktop") << a.AppID;
}

TEST_F(AppPickerTest, LocalizedNameFallsBackThroughTheLocaleParts) {
    struct Case {
        const char* locale;
        std::vector<std::string> keys;
    } cases[] = {
        {"nl_BE.UTF-8@euro", {"Name[nl_BE@euro]", "Name[nl_BE]", "Name[nl@euro]", "Name[nl]", "Name"}},
        {"de_DE.UTF-8", {"Name[de_DE]", "Name[de]", "Name"}},
        {"fr", {"Name[fr]", "Name"}},
        {"C.UTF-8", {"Name"}},
        {"", {"Name"}},
    };
    // Keys run from most to least specific: language with country and modifier, with country, with
    // modifier, language alone, then the bare key. The encoding is dropped, and "C" or an empty
    // locale leaves the bare key.
    for (const auto& c : cases) EXPECT_EQ(platform::LocalizedKeys("Name", c.locale), c.keys) << c.locale;

    setenv("LANG", "de_AT.UTF-8", 1);
    setenv("LC_MESSAGES", "C", 1);
    // With untranslated names the order is ALPHA, alpha, Calculator, so index 2 is the calculator.
    // In German it would be Konsole.
    EXPECT_EQ(EnumInstalledApps().at(2).Name, "Calculator");  // LC_MESSAGES wins over LANG
    unsetenv("LC_MESSAGES");
    // The entry has no Name[de_AT], so the lookup falls back to Name[de].
    auto apps = EnumInstalledApps();
    EXPECT_TRUE(std::any_of(apps.begin(), apps.end(), [](const TAppInfo& a) { return a.Name == "Rechner"; }));
}

TEST_F(AppPickerTest, FilterKeepsMatchesInAnyCaseAndClearingShowsAll) {
    TAppPickerForm form(EnumInstalledApps());
    EXPECT_EQ(TAppPickerFormTestAccess::edtFilter(form)->placeholderText(), "Zoeken...");
    // Found in the middle of "Rekenmachine", so the filter matches anywhere in the name and not
    // just at its start.
    TAppPickerFormTestAccess::edtFilter(form)->setText("KENMA");
    EXPECT_EQ(Rows(form), std::vector<std::string>{"Rekenmachine"});
    TAppPickerFormTestAccess::edtFilter(form)->setText("l");
    EXPECT_EQ(Rows(form), (std::vector<std::string>{"ALPHA", "alpha", "Konsole"}));
    TAppPickerFormTestAccess::edtFilter(form)->setText("");
    EXPECT_EQ(Rows(form),
              (std::vector<std::string>{"ALPHA", "alpha", "Konsole", "Rekenmachine", "Teksteditor"}));
    // Each row carries its entry's index, so a filtered row still picks the right entry.
    TAppPickerFormTestAccess::edtFilter(form)->setText("edit");
    // The filter leaves one row, number 0, while its entry is number 4 in Apps(). Using the row
    // number as the index would pick ALPHA.
    TAppPickerFormTestAccess::ListView(form)->setCurrentRow(0);
    EXPECT_EQ(form.Apps().at(form.SelectedIndex()).AppID, "editor.desktop");
}

TEST_F(AppPickerTest, EntryWithoutIconShowsAnEmptyImageAndOthersKeepTheirs) {
    std::vector<TAppInfo> apps = EnumInstalledApps();
    TAppPickerForm form(apps);
    for (int i = 0; i < TAppPickerFormTestAccess::ListView(form)->count(); ++i) {
        const auto& app =
            apps.at(TAppPickerFormTestAccess::ListView(form)->item(i)->data(Qt::UserRole).toInt());
        const QImage shown =
            TAppPickerFormTestAccess::ListView(form)->item(i)->icon().pixmap(16, 16).toImage();
        // A row without an icon still needs a pixmap of its own. The assert also stops the test
        // before a pixel is read from a null image.
        ASSERT_FALSE(shown.isNull()) << app.Name;
        EXPECT_EQ(shown.pixelColor(8, 8) == QColor(Qt::red), !app.Icon.isNull()) << app.Name;
    }
}

TEST_F(AppPickerTest, PickReturnsNameAndAppsFolderPath) {
    struct Case {
        const char* what;
        QString row;
        const char* button;
        bool doubleClick;
        bool result;
        std::string name, path;
    } cases[] = {
        {"OK on a row", "Rekenmachine", "btnOK", false, true, "Rekenmachine",
         "shell:AppsFolder\\calc.desktop"},
        {"double click", "Konsole", "", true, true, "Konsole", "shell:AppsFolder\\kde-konsole.desktop"},
        {"OK without a row", "", "btnOK", false, false, "", ""},
        {"cancel", "Konsole", "btnCancel", false, false, "", ""},
    };
    for (const auto& c : cases) {
        Answer(c.row, c.button, c.doubleClick);
        // Start values that no case expects, so the two failing cases prove that both strings are
        // emptied and not left alone.
        std::string name = "old", path = "old";
        EXPECT_EQ(PickInstalledApp(name, path, source), c.result) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
    }
}

TEST_F(AppPickerTest, WaitWindowShowsWhileListingAndNoDialogWithoutApps) {
    bool waitShown = false;
    source = [&] {
        // The source is called in the middle of PickInstalledApp, the moment at which the wait
        // window should be on screen.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "WaitWindow" && w->isVisible()) {
                auto labels = w->findChildren<QLabel*>();
                waitShown = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
                    return l->text() == "Informatie aan het verzamelen voor Toevoegen programma.";
                });
            }
        return std::vector<TAppInfo>{};
    };
    Answer("x");
    std::string name, path;
    EXPECT_FALSE(PickInstalledApp(name, path, source));
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(dialogs, 0);
    // Checks that the window is gone from the application, not merely hidden.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "WaitWindow");

    // The exception must stay inside PickInstalledApp and come out as false, again without opening
    // the picker.
    source = []() -> std::vector<TAppInfo> { throw std::runtime_error("unreadable"); };
    EXPECT_FALSE(PickInstalledApp(name, path, source));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(AppPickerTest, DrivePathIsKeptAsItIs) {
    // A letter and colon are not enough: a backslash has to follow, so "C:" and "C:/x" are
    // refused.
    EXPECT_TRUE(IsDrivePath("C:\\Tools\\x.exe"));
    EXPECT_FALSE(IsDrivePath("C:"));
    EXPECT_FALSE(IsDrivePath("C:/x"));
    EXPECT_FALSE(IsDrivePath("calc.desktop"));
    // An ID that is a drive path is returned without the "shell:AppsFolder\" prefix that other IDs
    // get.
    source = [] { return std::vector<TAppInfo>{{"Tool", "C:\\Tools\\x.exe", {}}}; };
    Answer("Tool");
    std::string name, path;
    EXPECT_TRUE(PickInstalledApp(name, path, source));
    EXPECT_EQ(path, "C:\\Tools\\x.exe");
}

}  // namespace
}  // namespace quorl
