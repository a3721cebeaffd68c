// quorl-test: labels=ui main=qt
// Screenshots for the README, made only when QUORL_EDIT_SCREENSHOTS names a folder and the test runs on
// a real X display (xcb under Xvfb): the start menu with its context menu open, and the program picker.
// On such a display a real pointer drag (xdotool) also moves a row into a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QListWidget>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "common/screen_shot.h"
#include "common/test_env.h"
#include "platform/qt/input_dialogs.h"
#include "shell/frm_apppicker.h"
#include "shell/frm_apppicker_access.h"
#include "shell/frm_main.h"
#include "shell/frm_menucontextmenu.h"
#include "shell/frm_menucontextmenu_access.h"
#include "shell/menu_fixture.h"
#include "vault/qz_vault.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

// Renders the start menu's context menu and the program picker to picture files, and drives a
// mouse drag through the real window system. SetUp prepares a small set of made-up programs and
// points the desktop-entry search at them, so it has to run before a test builds a form or opens
// the picker. The menu tests fill a database first and then build the form on it, while the picker
// test swaps the program-wide RunModalDialog for its own function and puts a plain one back. Shoot
// turns a screen area into a file in the chosen folder.
class EditingScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("QUORL_EDIT_SCREENSHOTS");
        // Skipping in SetUp also keeps the test body from running. The null check has to come
        // before the assignment below, because a std::string cannot be built from a null pointer.
        if (!dir || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "screenshots need xcb";
        folder = dir;
        QIcon::setThemeName("Adwaita");
        const std::string apps = test::IsolatedRoot() + "/shots/applications/";
        // The id becomes the file name, and the menu paths in the first test end in that same id:
        // firefox-esr.desktop here is shell:AppsFolder\firefox-esr.desktop there.
        auto entry = [&](const std::string& id, const std::string& name, const std::string& icon) {
            test::WriteFile(apps + id, "[Desktop Entry]\nType=Application\nExec=true\nName=" + name +
                                           "\nIcon=" + icon + "\n");
        };
        entry("org.gnome.Terminal.desktop", "Terminal", "utilities-terminal-symbolic");
        entry("org.gnome.TextEditor.desktop", "Teksteditor", "accessories-text-editor-symbolic");
        entry("org.gnome.Calculator.desktop", "Rekenmachine", "accessories-calculator-symbolic");
        entry("org.gnome.Nautilus.desktop", "Bestanden", "system-file-manager-symbolic");
        entry("firefox-esr.desktop", "Firefox ESR", "web-browser-symbolic");
        entry("org.gnome.Settings.desktop", "Instellingen", "preferences-system-details-symbolic");
        // XDG_DATA_HOME names the parent of the applications folder, not the folder itself, so the
        // entries under shots/applications are found from shots.
        setenv("XDG_DATA_HOME", (test::IsolatedRoot() + "/shots").c_str(), 1);
        setenv("XDG_DATA_DIRS", "/usr/share", 1);
    }

    // The area is in screen coordinates and gains 12 pixels on each side: 300 x 200 at (40, 40)
    // becomes 324 x 224 at (28, 28). The wait handles events so that pending painting is done
    // first. A failed assertion returns from Shoot only, so the calling test still reaches its own
    // clean-up.
    void Shoot(const QRect& area, const std::string& name) {
        QTest::qWait(400);
        const QRect r = area.adjusted(-12, -12, 12, 12);
        const std::string cmd = test::ScreenCropCommand(r, folder + "/" + name);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    std::string folder;
};

TEST_F(EditingScreenshots, ContextMenu) {
    test::TMenuFixture f;
    TMenuConfig& c = *f.config;
    auto add = [&](TMenuNode* parent, TMenuItemType type, const std::string& name,
                   const std::string& path = "") {
        TMenuNode* n = c.CreateNewNode(parent, type);
        n->SetName(name);
        n->SetPath(path);
        return n;
    };
    TMenuNode* programs = add(nullptr, mitFolder, "Programma's");
    // Stored as expanded so that the folder's children have rows; the row looked up below belongs
    // to one of them.
    programs->SetExpanded(true);
    add(programs, mitApp, "Terminal", "shell:AppsFolder\\org.gnome.Terminal.desktop");
    add(programs, mitApp, "Teksteditor", "shell:AppsFolder\\org.gnome.TextEditor.desktop");
    add(programs, mitApp, "Rekenmachine", "shell:AppsFolder\\org.gnome.Calculator.desktop");
    add(nullptr, mitFolder, "Documenten");
    add(nullptr, mitDirectory, "Projecten", "/home/jan/projecten")->SetOpenMode("orvek");
    add(nullptr, mitApp, "Firefox ESR", "shell:AppsFolder\\firefox-esr.desktop");
    // The form works on a configuration of its own, and this tree reaches it only through the
    // database, so the save must come before the form is built.
    c.SaveToDB();

    TMainForm form(BorrowedServices(f.db.get()));
    form.ShowMenuAt(40, 40);
    QTest::qWait(200);
    // The nodes of the fixture's configuration are not the form's nodes; the ID is what links the
    // two.
    const int row = form.FindRowOfNode(form.MenuConfig()->FindNodeByID(programs->Child(1)->ID()));
    const QRect rect = form.TreeView()->RowRect(row);
    QTest::mouseMove(form.TreeView()->viewport(), rect.center());
    const QPoint at = form.TreeView()->viewport()->mapToGlobal(QPoint(rect.left() + 70, rect.center().y()));
    // Emitting the signal stands in for a right click. The visibility check follows without a
    // wait, so the menu has to be open by the time the emit returns.
    emit form.ContextMenuRequested(row, at);
    auto* menu = form.findChild<TMenuContextMenu*>();
    ASSERT_TRUE(menu->isVisible());
    QTest::qWait(200);
    menu->setActiveAction(TMenuContextMenuTestAccess::mnuAddApp(*menu));
    // Both rectangles are in screen coordinates, so their union covers the form and the menu even
    // where the menu sticks out.
    Shoot(form.frameGeometry().united(menu->geometry()), "menu-editing.png");
    menu->hide();
}

TEST_F(EditingScreenshots, ProgramPicker) {
    // The dialog's own exec is not entered: the replacement shows the picker, takes the picture
    // and returns Rejected, which is why PickInstalledApp must report false. The cast to a
    // reference throws if some other dialog turns up.
    RunModalDialog = [this](QDialog& d) {
        auto& picker = dynamic_cast<TAppPickerForm&>(d);
        picker.move(40, 40);
        picker.show();
        QTest::qWait(300);
        TAppPickerFormTestAccess::ListView(picker)->setCurrentRow(3);
        TAppPickerFormTestAccess::ListView(picker)->setFocus();
        Shoot(picker.frameGeometry(), "program-picker.png");
        return int(QDialog::Rejected);
    };
    std::string name, path;
    EXPECT_FALSE(PickInstalledApp(name, path));
    // The replacement captured this test object, which is gone after the test, so it must not stay
    // installed.
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

TEST_F(EditingScreenshots, RealPointerDragIntoAFolder) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    test::TMenuFixture f("a b[b1] c");
    TMainForm form(BorrowedServices(f.db.get()));
    form.InitVault(std::make_unique<TVault>());  // a handed-over vault: losing activation hides the menu
    form.ShowMenuAt(300, 200);
    QTest::qWait(300);
    // Gives the screen position, as xdotool needs it, of a point dy pixels below the top of the
    // node's row and halfway along its width.
    auto global = [&](const std::string& id, int dy) {
        const QRect r = form.TreeView()->RowRect(form.FindRowOfNode(form.MenuConfig()->FindNodeByID(id)));
        return form.TreeView()->viewport()->mapToGlobal(QPoint(r.center().x(), r.top() + dy));
    };
    const QPoint from = global("a", 10), to = global("b", 13);
    // The pointer runs in the background: once the drag starts, its own event loop holds this thread.
    auto at = [](QPoint p) { return " mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()); };
    std::string script = "xdotool" + at(from) + " mousedown 1 sleep 0.8";
    // Six short moves instead of one jump; over a distance of 60 pixels they stop at 10, 20 and so
    // on, and the sixth lands exactly on the target.
    for (int step = 1; step <= 6; ++step) script += at(from + (to - from) * step / 6) + " sleep 0.1";
    // With the trailing ampersand the shell returns at once, so a zero here says only that the
    // script was launched, not that the drag worked.
    ASSERT_EQ(std::system((script + " mouseup 1 &").c_str()), 0);
    // The script sleeps 0.8 + 6 x 0.1 = 1.4 seconds, which leaves about a second for the drop, and
    // the wait keeps this thread handling events meanwhile.
    QTest::qWait(2500);
    // The dragged row becomes the folder's first child, ahead of b1.
    EXPECT_EQ(f.Stored(), "b[a b1] c");
    EXPECT_TRUE(form.IsMenuVisible());
}

}  // namespace
}  // namespace quorl
