// quorl-test: labels=ui main=qt
// Boxes and the rest of the program, on a desktop of two screens: a page's box holds only the browser
// window it belongs to, so the launcher square and the start menu keep taking real clicks while it
// waits; the start menu's commands that would stack another modal window on it or end the program
// answer it as cancelled first; and a box whose owner is hidden opens on the screen under the pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "browser/qz_browserhost.h"
#include "browser/qz_pagedialogs.h"
#include "common/borrowed_services.h"
#include "common/test_env.h"
#include "platform/qt/input_dialogs.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "platform/single_instance.h"
#include "shell/frm_launcher.h"
#include "shell/frm_main.h"
#include "shell/frm_main_access.h"
#include "shell/qz_lockcycle.h"
#include "shell/qz_menulaunch.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

// A laptop (1280 x 800 at the origin) with a larger monitor to its right. A platform chosen outside
// the binary other than the plain offscreen one still wins.
[[maybe_unused]] const bool kTwoScreens = [] {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string_view(platform) == "offscreen")
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUORL_FIXTURES "/screens/two-screens.json", 1);
    return true;
}();

const QRect kLaptop(0, 0, 1280, 800);
const QRect kMonitor(1280, 0, 1600, 1000);

bool PageBoxWaits() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "PageDialog" && widget->isVisible()) return true;
    return false;
}

// The main browser window as the shell sees it: a plain window that hides and closes.
class TBrowserWindow : public QWidget, public IBrowserWindow {
public:
    void InitVault(TVault*) override {}
    void SetMenuConfig(TMenuConfig*) override {}
    void Navigate(const std::string&) override {}
    void ShowAndResume() override { show(); }
    void HideWithPause() override { hide(); }
    bool IsBrowserVisible() const override { return isVisible(); }
    void RefreshBookmarkBar() override {}
    void CloseBrowser() override {
        BoxWaitedAtClose = PageBoxWaits();
        close();
    }
    bool BoxWaitedAtClose = false;
};

// A real click, delivered as the window system delivers it, so a modal window can hold it back.
void Click(QWidget* AWidget, QPoint ALocal) {
    QWidget* window = AWidget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, AWidget->mapTo(window, ALocal));
}

class PageBoxAndTheShell : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(SettingsFilePath());
        const std::string folder = test::MakeTempFolder("boxes");
        program = folder + "/editor";
        test::WriteFile(program, "#!/bin/sh\n");
        db = std::make_unique<TQuorlDB>(folder + "/quorl.db");
        {
            TMenuConfig config(db.get());
            TMenuNode* editor = config.CreateNewNode(nullptr, mitApp);
            editor->SetName("Editor");
            editor->SetPath(program);
            config.SaveToDB();
        }
        QCursor::setPos(300, 300);
        menu = std::make_unique<TMainForm>(BorrowedServices(db.get()));
        menu->SetShellLauncher(&launcher);
        menu->SetBrowserWindow(&browser);
        menu->InitVault(std::make_unique<TVault>());
        square = std::make_unique<TLauncherForm>();
        square->SetStartMenu(menu.get());
        square->SetBrowserWindow(&browser);
        square->show();
        browser.setGeometry(200, 150, 800, 500);
        browser.show();
        // The page's box runs for real; what the test does while it waits comes from WhileTheBoxWaits.
        // Any other dialog is recorded with whether the page's box still waited, and cancelled.
        RunModalDialog = [this](QDialog& d) {
            if (d.objectName() != "PageDialog") {
                Others.push_back({d.metaObject()->className(), PageBoxWaits()});
                return static_cast<int>(QDialog::Rejected);
            }
            QTimer::singleShot(0, &d, [this, &d] {
                WhileTheBoxWaits();
                if (d.isVisible()) d.reject();  // never left waiting
            });
            return d.exec();
        };
    }
    void TearDown() override {
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }

    TPageDialogAnswer AskConfirm() {
        return RunPageDialog(&browser, {TPageDialogKind::pdConfirm, QUrl("https://bank.example"),
                                        "Overboeking uitvoeren?", QString()});
    }
    int RowOf(const QString& AText) const {
        for (int i = 0; i < static_cast<int>(TMainFormTestAccess::Rows(*menu).size()); ++i)
            if (TMainFormTestAccess::Rows(*menu)[i].Text == AText) return i;
        return -1;
    }
    void ClickRow(int ARow) {
        ASSERT_GE(ARow, 0);
        Click(menu->TreeView()->viewport(), menu->TreeView()->RowRect(ARow).center());
    }

    struct TOther {
        std::string Class;
        bool BoxWaited;
        bool operator==(const TOther&) const = default;
        friend void PrintTo(const TOther& AOther, std::ostream* AOut) {
            *AOut << AOther.Class << (AOther.BoxWaited ? " over the waiting box" : " alone");
        }
    };

    std::string program;
    std::unique_ptr<TQuorlDB> db;
    TRecordingLauncher launcher;
    TBrowserWindow browser;
    std::unique_ptr<TMainForm> menu;
    std::unique_ptr<TLauncherForm> square;
    std::function<void()> WhileTheBoxWaits;
    std::vector<TOther> Others;
};

// The square's bottom strip opens the start menu (hiding the browser window, which answers its box),
// and a row of that menu starts its item.
TEST_F(PageBoxAndTheShell, TheSquaresBottomStripOpensTheStartMenuAndARowStartsItsItem) {
    bool menuOpened = false;
    WhileTheBoxWaits = [&] {
        ASSERT_TRUE(PageBoxWaits());
        Click(square.get(), QPoint(36, 64));
        menuOpened = menu->IsMenuVisible();
        EXPECT_FALSE(browser.isVisible());
        EXPECT_FALSE(PageBoxWaits());
        if (menuOpened) ClickRow(RowOf("Editor"));
    };
    EXPECT_FALSE(AskConfirm().Accepted);
    EXPECT_TRUE(menuOpened);
    EXPECT_EQ(launcher.Calls,
              (std::vector<TRecordingLauncher::TCall>{{"program", QString::fromStdString(program), {}, ""}}));
}

// A second start's start menu (the browser window stays) takes its rows while the box waits, and the
// box still waits for its answer afterwards.
TEST_F(PageBoxAndTheShell, TheStartMenusRowsWorkWhileTheBoxWaits) {
    bool stillWaiting = false;
    WhileTheBoxWaits = [&] {
        menu->LockCycle().ReceiveSysCommand(platform::kSysCommandRestore);  // as a second start asks
        ASSERT_TRUE(menu->IsMenuVisible());
        ClickRow(RowOf("Editor"));
        stillWaiting = PageBoxWaits();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "PageDialog" && widget->isVisible())
                Click(widget->findChild<QWidget*>("btnOK"), QPoint(5, 5));
    };
    EXPECT_TRUE(AskConfirm().Accepted);
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(launcher.Calls.size(), 1u);
}

// The settings row and the about row would stack their dialog on the box, "Afsluiten" would close the
// browser window under it: each answers the box as cancelled first.
TEST_F(PageBoxAndTheShell, RowsThatOpenADialogOrEndTheProgramAnswerTheBoxFirst) {
    struct TCase {
        QString Row;
        const char* Dialog;  // the dialog the row opens; none for "Afsluiten"
    } cases[] = {
        {kRowSettings, "quorl::TSettingsForm"}, {kRowAbout, "quorl::TAboutForm"}, {kRowExit, nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Row.toStdString());
        Others.clear();
        browser.BoxWaitedAtClose = true;
        WhileTheBoxWaits = [&] {
            menu->ShowMenuAtCursor();
            ClickRow(RowOf(c.Row));
        };
        EXPECT_FALSE(AskConfirm().Accepted);
        if (c.Dialog != nullptr) {
            EXPECT_EQ(Others, (std::vector<TOther>{{c.Dialog, false}}));
        } else {
            EXPECT_FALSE(browser.BoxWaitedAtClose);
            EXPECT_FALSE(menu->IsUnlocked());
        }
    }
}

// A box whose owner is hidden (the start menu, mostly) opens centred on the screen the user works on,
// the one under the pointer; a box whose owner shows opens on the owner's screen.
TEST(BoxesOnTheUsersScreen, AHiddenOwnersBoxOpensUnderThePointer) {
    if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "the desktop is the display's";
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the two-screen desktop is missing";
    std::filesystem::remove(SettingsFilePath());
    TQuorlDB db(test::MakeTempFolder("screens") + "/quorl.db");
    TMainForm menu(BorrowedServices(&db));
    menu.InitVault(std::make_unique<TVault>());
    ASSERT_FALSE(menu.isVisible());
    QWidget shown;
    shown.setGeometry(100, 100, 300, 200);
    shown.show();

    QRect placed;
    RunModalDialog = [&](QDialog& d) {
        d.show();
        QApplication::processEvents();
        placed = d.frameGeometry();
        d.reject();
        return d.result();
    };
    struct TCase {
        const char* Name;
        std::function<void()> Open;
        QRect Area;
        bool Centred = true;  // the settings dialog keeps its top where its sections unfold
    } cases[] = {
        {"question of the hidden start menu", [&] { ConfirmYesNo(&menu, "Item verwijderen?"); }, kMonitor},
        {"box without an owner",
         [&] {
             std::string name, value;
             InputNameAndValue("Bladwijzer bewerken", "URL:", "Nieuws", "https://example.org/", name, value);
         },
         kMonitor},
        {"about box of the hidden start menu", [&] { menu.ShowAbout(); }, kMonitor},
        {"settings dialog of the hidden start menu", [&] { menu.ShowSettings(); }, kMonitor, false},
        {"question of a shown window on the laptop", [&] { ConfirmYesNo(&shown, "Item verwijderen?"); },
         kLaptop},
        {"the save error box",
         [&] {
             menu.Vault()->OnSaveError(*menu.Vault(), "Schijf vol");
             QApplication::processEvents();
             auto* box = menu.findChild<QMessageBox*>("SaveErrorBox");
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->windowTitle(), "Fout");
             placed = box->frameGeometry();
             box->close();
         },
         kMonitor},
    };
    QCursor::setPos(kMonitor.center() + QPoint(300, 200));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        placed = QRect();
        c.Open();
        EXPECT_TRUE(c.Area.contains(placed)) << placed.x() << "," << placed.y();
        const QPoint offCentre = placed.center() - c.Area.center();
        EXPECT_LE(c.Centred ? offCentre.manhattanLength() : std::abs(offCentre.x()), 2)
            << placed.x() << "," << placed.y();
    }
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

}  // namespace
}  // namespace quorl
