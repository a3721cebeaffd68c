// quorl-test: labels=ui main=qt
// The launcher square offscreen: moving, resizing, the stored place across a restart, the taskbar
// round trip, and its strips opening the start menu or the browser window (a recording fake).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <filesystem>

#include "browser/qz_browserhost.h"
#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "platform/qt/fixed_icons.h"
#include "shell/frm_about.h"
#include "shell/frm_about_access.h"
#include "shell/frm_launcher.h"
#include "shell/frm_launcher_access.h"
#include "shell/frm_main.h"
#include "vault/qz_vault.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

// Sends made-up mouse and wheel events to a real launcher that is connected to a real start menu
// and to a fake browser which counts its calls. Events are delivered directly, so a test can check
// the outcome on the next line. The launcher's place and size live in the settings file, which
// SetUp removes; a test that wants another start writes a placement before calling MakeLauncher.
// Points are relative to the launcher, and at size 72 they decide whether a click lands on the
// body, the right strip or the bottom strip.
class TFakeBrowser : public IBrowserWindow {
public:
    void InitVault(TVault*) override {}
    void SetMenuConfig(TMenuConfig*) override {}
    void Navigate(const std::string&) override {}
    void ShowAndResume() override {
        Visible = true;
        ++Shown;
    }
    void HideWithPause() override {
        Visible = false;
        ++Hidden;
    }
    bool IsBrowserVisible() const override { return Visible; }
    void RefreshBookmarkBar() override {}
    void CloseBrowser() override {}
    bool Visible = false;
    // Counts as well as the flag, since showing a browser that is already visible would leave the
    // flag unchanged.
    int Shown = 0, Hidden = 0;
};

void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    // In Qt the button being released is no longer among those held down, while on a press it is.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The global point follows from where the widget is now, so the same local point means another
    // place on the screen once a drag has moved the window.
    QMouseEvent event(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Click(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonPress, local, button);
    Mouse(w, QEvent::MouseButtonRelease, local, button);
}

// Returns whether the widget took the event. A delta of 120 is one notch of an ordinary wheel.
bool Wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods) {
    const QPointF at(20, 20);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        // A placement left by an earlier test would move the launcher from its defaults. Removing
        // a file that is not there is no error.
        std::filesystem::remove(SettingsFilePath());
        db = std::make_unique<TQuorlDB>(test::MakeTempFolder("launcher") + "/quorl.db");
        menu = std::make_unique<TMainForm>(BorrowedServices(db.get()));
        menu->InitVault(std::make_unique<TVault>());
    }
    void TearDown() override {
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }

    // The launcher gets plain pointers to the menu and the browser, which stay the fixture's. It
    // is returned to the test body and so normally goes before them.
    std::unique_ptr<TLauncherForm> MakeLauncher() {
        auto launcher = std::make_unique<TLauncherForm>();
        launcher->SetStartMenu(menu.get());
        launcher->SetBrowserWindow(&browser);
        launcher->show();
        return launcher;
    }

    // Reads the placement back instead of asking the launcher, to see what a restart would find.
    static TLauncherPlacement Stored() { return ReadLauncherPlacement(); }

    // Declared before the menu, which borrows it: members are destroyed in reverse order, so the
    // database goes last.
    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMainForm> menu;
    TFakeBrowser browser;
};

TEST_F(LauncherTest, StartsAtItsDefaultsAsAFloatingSquircle) {
    auto launcher = MakeLauncher();
    EXPECT_EQ(launcher->pos(), QPoint(10, 10));
    EXPECT_EQ(launcher->size(), QSize(72, 72));
    EXPECT_EQ(launcher->windowTitle(), "Quorl Launcher");
    EXPECT_TRUE(launcher->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(launcher->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(launcher->windowType(), Qt::Tool);
    // Only the squircle takes input: the corners are cut, the edges' middles are in.
    const QRegion mask = launcher->mask();
    // At size 72 the pixels run from 0 to 71, so these two are opposite corners. The point at (1,
    // 36) is just inside the middle of the left edge.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(71, 71)));
    EXPECT_TRUE(mask.contains(QPoint(1, 36)));
    EXPECT_TRUE(mask.contains(QPoint(36, 36)));
    EXPECT_TRUE(mask.contains(QPoint(12, 12)));  // fuller than a circle
    EXPECT_FALSE(SettingsFileExists());          // nothing is written on start
}

// Without a "quorl.ico" beside the program, the square, its taskbar button and the about box show the
// program's own icon.
TEST_F(LauncherTest, TheSquareAndTheAboutBoxShowTheProgramsIcon) {
    const QImage program = platform::ProgramIcon().pixmap(48, 48).toImage();
    ASSERT_FALSE(program.isNull());
    auto launcher = MakeLauncher();
    // Comparing images compares their size and pixels, so it does not matter that the icons are
    // separate objects.
    EXPECT_EQ(TLauncherFormTestAccess::Icon(*launcher).pixmap(48, 48).toImage(), program);
    EXPECT_EQ(launcher->windowIcon().pixmap(48, 48).toImage(), program);
    const TAboutForm about(nullptr, 9);
    EXPECT_EQ(TAboutFormTestAccess::imgIcon(about)->pixmap().toImage(), program);
}

TEST_F(LauncherTest, DraggingTheBodyMovesItAndTheStoredPlaceSurvivesARestart) {
    {
        // The block ends this launcher's life, so the one created after it knows the place from
        // storage alone.
        auto launcher = MakeLauncher();
        Mouse(launcher.get(), QEvent::MouseButtonPress, {20, 20});
        EXPECT_TRUE(launcher->IsDragging());
        // Moved 20 right and 30 down from the press, so the window goes from (10, 10) to (30, 40).
        Mouse(launcher.get(), QEvent::MouseMove, {40, 50});
        EXPECT_EQ(launcher->pos(), QPoint(30, 40));
        EXPECT_FALSE(SettingsFileExists());  // saved on release only
        // The window has moved, so this local point is now at (70, 90) on the screen. The release
        // must store the place reached and not move by that difference again.
        Mouse(launcher.get(), QEvent::MouseButtonRelease, {40, 50});
        EXPECT_FALSE(launcher->IsDragging());
        EXPECT_EQ(Stored().Left, 30);
        EXPECT_EQ(Stored().Top, 40);
        // Moving without a press does nothing.
        Mouse(launcher.get(), QEvent::MouseMove, {60, 60}, Qt::NoButton);
        EXPECT_EQ(launcher->pos(), QPoint(30, 40));
    }
    auto again = MakeLauncher();
    EXPECT_EQ(again->pos(), QPoint(30, 40));
    EXPECT_EQ(again->LauncherSize(), 72);
}

TEST_F(LauncherTest, ReleasedOffEveryWorkAreaItGoesBackToTheCorner) {
    auto launcher = MakeLauncher();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Mouse(launcher.get(), QEvent::MouseButtonPress, {20, 20});
    // Puts the left edge at area.right() + 110, past the work area. The place is judged on
    // release, and the corrected one is stored.
    Mouse(launcher.get(), QEvent::MouseMove, {20 + area.right() + 100, 20});
    Mouse(launcher.get(), QEvent::MouseButtonRelease, {20, 20});
    EXPECT_EQ(launcher->pos(), QPoint(10, 10));
    EXPECT_EQ(Stored().Left, 10);
    EXPECT_EQ(Stored().Top, 10);
}

TEST_F(LauncherTest, CtrlWheelResizesAroundTheCentreWithinItsLimits) {
    // Far enough from the edges to grow without the place being corrected, which would hide the
    // shift around the centre.
    WriteLauncherPlacement({200, 200, 72});
    auto launcher = MakeLauncher();
    EXPECT_FALSE(Wheel(launcher.get(), 120, Qt::NoModifier));  // left to others
    EXPECT_EQ(launcher->LauncherSize(), 72);
    EXPECT_TRUE(Wheel(launcher.get(), 120, Qt::ControlModifier));
    // One notch adds 8 pixels, and half of that, 4, comes off the left and the top: 200 becomes
    // 196.
    EXPECT_EQ(launcher->LauncherSize(), 80);
    EXPECT_EQ(launcher->size(), QSize(80, 80));
    EXPECT_EQ(launcher->pos(), QPoint(196, 196));
    EXPECT_EQ(Stored().Size, 80);
    EXPECT_EQ(Stored().Left, 196);
    // Six of these ten notches go from 80 to the limit of 128; the rest must have no effect.
    for (int i = 0; i < 10; ++i) Wheel(launcher.get(), 120, Qt::ControlModifier);
    EXPECT_EQ(launcher->LauncherSize(), 128);
    EXPECT_FALSE(launcher->mask().contains(QPoint(127, 127)));
    // This point lies outside a square of 72, so the mask must have been rebuilt for the new size.
    EXPECT_TRUE(launcher->mask().contains(QPoint(126, 64)));

    // At the limit nothing changes and nothing is written.
    std::filesystem::remove(SettingsFilePath());
    const QPoint at = launcher->pos();
    // Still accepted at the limit, so the notch is not passed on even though it changes nothing.
    EXPECT_TRUE(Wheel(launcher.get(), 120, Qt::ControlModifier));
    EXPECT_EQ(launcher->pos(), at);
    EXPECT_FALSE(SettingsFileExists());
    // From 128 down to 48 takes ten notches of 8; the eleventh runs into the lower limit.
    for (int i = 0; i < 11; ++i) Wheel(launcher.get(), -120, Qt::ControlModifier);
    EXPECT_EQ(launcher->LauncherSize(), 48);
    std::filesystem::remove(SettingsFilePath());
    Wheel(launcher.get(), -120, Qt::ControlModifier);
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(LauncherTest, StoredSizesAreClampedAndAPlaceOffScreenIsReplaced) {
    struct Case {
        TLauncherPlacement stored;
        QPoint pos;
        int size;
    } cases[] = {
        {{50, 60, 200}, {50, 60}, 128},
        {{50, 60, 10}, {50, 60}, 48},
        {{-5000, 60, 72}, {10, 10}, 72},
        {{50, 90000, 96}, {10, 10}, 96},
    };
    // Size and place are corrected apart from each other: a size outside 48 to 128 keeps its
    // place, and a place off the screen becomes (10, 10) but keeps its size.
    for (const Case& c : cases) {
        WriteLauncherPlacement(c.stored);
        auto launcher = MakeLauncher();
        EXPECT_EQ(launcher->pos(), c.pos) << c.stored.Left << "," << c.stored.Top;
        EXPECT_EQ(launcher->LauncherSize(), c.size);
        EXPECT_EQ(launcher->size(), QSize(c.size, c.size));
    }
}

TEST_F(LauncherTest, TheTaskbarRoundTripReturnsToTheSamePlace) {
    WriteLauncherPlacement({300, 250, 72});
    auto launcher = MakeLauncher();
    Mouse(launcher.get(), QEvent::MouseButtonDblClick, {60, 20});  // a strip: nothing
    EXPECT_FALSE(launcher->IsMinimizedToTaskbar());
    Mouse(launcher.get(), QEvent::MouseButtonDblClick, {20, 20});
    EXPECT_TRUE(launcher->IsMinimizedToTaskbar());
    EXPECT_EQ(launcher->windowType(), Qt::Window);  // an ordinary window with a taskbar button
    // The double click arrives here without an earlier press, and it must not leave a drag
    // running.
    EXPECT_FALSE(launcher->IsDragging());
    launcher->RestoreFromTaskbar();
    EXPECT_FALSE(launcher->IsMinimizedToTaskbar());
    EXPECT_EQ(launcher->windowType(), Qt::Tool);
    // Changing a window's flags hides it in Qt, so going back to a floating window has to include
    // showing it again, with its place and mask intact.
    EXPECT_TRUE(launcher->isVisible());
    EXPECT_EQ(launcher->pos(), QPoint(300, 250));
    EXPECT_FALSE(launcher->mask().isEmpty());

    // The taskbar button un-minimizes the window: it floats again.
    launcher->MinimizeToTaskbar();
    // No call to RestoreFromTaskbar here: the launcher has to notice the change of window state by
    // itself.
    launcher->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(launcher->windowType(), Qt::Tool);
    EXPECT_EQ(launcher->pos(), QPoint(300, 250));
}

TEST_F(LauncherTest, TheBottomStripTogglesTheStartMenuBelowAndHidesTheBrowser) {
    WriteLauncherPlacement({100, 120, 72});
    auto launcher = MakeLauncher();
    // Set directly, so the browser is visible while its Shown count is still 0.
    browser.Visible = true;
    // The last column left of the right strip: x = 49 opens the start menu, while x = 50 at the
    // same height belongs to the browser strip. In the corner where the strips meet, the right one
    // wins.
    Click(launcher.get(), {49, 60});
    EXPECT_TRUE(menu->IsMenuVisible());
    EXPECT_EQ(browser.Hidden, 1);
    EXPECT_FALSE(browser.Visible);
    const QRect outer = launcher->frameGeometry();
    // Top plus height is the first row below the window; QRect::bottom() would be one pixel less.
    EXPECT_EQ(menu->pos(), QPoint(outer.left(), outer.top() + outer.height()));
    Click(launcher.get(), {36, 66});
    EXPECT_FALSE(menu->IsMenuVisible());
    // Closing the menu does not bring back the browser that opening it had hidden.
    EXPECT_EQ(browser.Shown, 0);
}

TEST_F(LauncherTest, TheRightStripTogglesTheBrowserAndHidesTheStartMenu) {
    auto launcher = MakeLauncher();
    // Just below a launcher at its default place: 10 + 72 = 82.
    menu->ShowMenuAt(10, 82);
    Click(launcher.get(), {50, 60});
    EXPECT_FALSE(menu->IsMenuVisible());
    EXPECT_EQ(browser.Shown, 1);
    EXPECT_TRUE(browser.Visible);
    Click(launcher.get(), {66, 36});
    EXPECT_EQ(browser.Hidden, 1);
    EXPECT_FALSE(browser.Visible);
    // Hiding the browser leaves the start menu closed, so the strips do not switch back and forth
    // between the two.
    EXPECT_FALSE(menu->IsMenuVisible());
    // Without a browser window the strip does nothing.
    launcher->SetBrowserWindow(nullptr);
    Click(launcher.get(), {66, 36});
    EXPECT_EQ(browser.Shown, 1);
}

TEST_F(LauncherTest, TheRightClickMenuRunsItsItems) {
    auto launcher = MakeLauncher();
    QStringList items;
    for (QAction* action : TLauncherFormTestAccess::Popup(*launcher)->actions())
        items << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(items, QStringList({"Minimaliseer naar taakbalk", "-", "Instellingen...", "Over Quorl..."}));

    QAction* pick = nullptr;
    QPoint shownAt;
    // Takes the place of a popup that would wait for a choice. It reads pick by reference, so
    // assigning pick before a click decides what that click chooses.
    TLauncherFormTestAccess::RunPopup(*launcher) = [&](QMenu&, QPoint at) {
        shownAt = at;
        return pick;
    };
    int settings = 0;
    QString dialog;
    // Notes the title and returns without running the dialog, so nothing blocks. It refers to
    // locals of this test, which is why TearDown has to replace it.
    RunModalDialog = [&](QDialog& d) {
        dialog = d.windowTitle();
        if (dialog == "Instellingen") ++settings;
        return 0;
    };

    pick = TLauncherFormTestAccess::actSettings(*launcher);
    Click(launcher.get(), {30, 30}, Qt::RightButton);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(shownAt, launcher->mapToGlobal(QPoint(30, 30)));
    // A press with the right button opens the menu and must not start a drag.
    EXPECT_FALSE(launcher->IsDragging());
    pick = TLauncherFormTestAccess::actAbout(*launcher);
    Click(launcher.get(), {30, 30}, Qt::RightButton);
    EXPECT_EQ(dialog, "About Quorl");
    pick = nullptr;  // dismissed
    Click(launcher.get(), {30, 30}, Qt::RightButton);
    EXPECT_FALSE(launcher->IsMinimizedToTaskbar());
    // The start menu closed while the popup ran: the items that need it do nothing.
    pick = TLauncherFormTestAccess::actSettings(*launcher);
    TLauncherFormTestAccess::RunPopup(*launcher) = [&](QMenu&, QPoint) {
        // Destroys the start menu between opening the popup and acting on the choice. The launcher
        // must look at whether the menu still exists after the popup returns; a check made before
        // it would come too early.
        menu.reset();
        return pick;
    };
    Click(launcher.get(), {30, 30}, Qt::RightButton);
    EXPECT_EQ(settings, 1);
    // Minimizing needs no start menu, so it has to work even now that the menu is gone.
    TLauncherFormTestAccess::RunPopup(*launcher) = [&](QMenu&, QPoint) {
        return TLauncherFormTestAccess::actMinimize(*launcher);
    };
    Click(launcher.get(), {30, 30}, Qt::RightButton);
    EXPECT_TRUE(launcher->IsMinimizedToTaskbar());
}

}  // namespace
}  // namespace quorl
