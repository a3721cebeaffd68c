// quorl-test: labels=ui main=qt
// The fixed icons the windows show come with the program: with no icon theme to be found at all, the
// toolbar's glyphs, the start menu's folder, program and document icons and the bookmark drop-down's
// globe are all there, sharp at the sizes they are drawn at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "browser/bookmark_fixture.h"
#include "browser/frm_bookmarkbar.h"
#include "browser/frm_bookmarkdropdown.h"
#include "browser/frm_toolbarpanel.h"
#include "browser/frm_toolbarpanel_access.h"
#include "browser/frm_bookmarkbar_access.h"
#include "browser/frm_bookmarkdropdown_access.h"
#include "common/qt_wait.h"
#include "common/test_env.h"
#include "shell/qz_menupaint.h"

namespace quorl {
namespace {

// Checks icons by the pixels they produce, since an icon object can exist and still draw nothing.
// The suite first cuts Qt off from its icon themes, once for all the tests, so what still draws
// cannot have come from a theme. Toolbar and start-menu icons are rendered directly and judged by
// Draws, at the sizes the buttons report or at fixed ones. The drop-down's icon is judged from a
// grab of the opened list instead, after a simulated click on the bookmark bar.
class FixedIcons : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt looks in the fallback paths and the fallback theme separately from the main ones, so
        // all four settings are needed to shut the themes out.
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName("quorl-no-such-theme");
        QIcon::setFallbackThemeName("quorl-no-such-theme");
    }
};

// True when the icon draws something at `side` pixels (more than a few stray pixels).
bool Draws(const QIcon& icon, int side) {
    if (icon.isNull()) return false;
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    // A QIcon does not enlarge a bitmap: one that holds only 16 pixels, asked for 32, returns 16
    // and fails here. This is what tests sharpness.
    if (image.width() != side || image.height() != side) return false;
    int opaque = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
    // The bar grows with the size: 16 of the 256 pixels at side 16, 32 of the 1024 at side 32,
    // counting only pixels more than about half opaque.
    return opaque >= side;
}

TEST_F(FixedIcons, TheToolbarShowsItsGlyphsAtEveryFontSize) {
    TToolbarPanel panel;
    panel.resize(800, 60);
    for (int fontSize : {8, 12, 24}) {
        // The layout has to be applied before the icon sizes are read, as the check below uses the
        // size each button reports at that moment.
        panel.ApplyLayout(fontSize);
        for (QPushButton* button :
             {TToolbarPanelTestAccess::btnBack(panel), TToolbarPanelTestAccess::btnRefresh(panel),
              TToolbarPanelTestAccess::btnForward(panel), TToolbarPanelTestAccess::btnSearch(panel),
              TToolbarPanelTestAccess::btnBookmark(panel), TToolbarPanelTestAccess::btnHelp(panel)}) {
            SCOPED_TRACE(button->objectName().toStdString() + " at " + std::to_string(fontSize));
            // A button that fell back to a text label would fail here, even if it also had an
            // icon.
            EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
            EXPECT_TRUE(Draws(button->icon(), button->iconSize().width()));
        }
    }
}

TEST_F(FixedIcons, TheStartMenuHasFolderProgramAndDocumentIcons) {
    const QString folder = QString::fromStdString(test::MakeTempFolder("icons"));
    QFile program(folder + "/tool");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // The execute permission is what sets this file apart as a program. The other three paths are
    // never created, so the cache has to supply an icon for a missing file too, whether or not its
    // extension is known.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TMenuIconCache cache;
    const QIcon icons[] = {cache.DirectoryIcon(), cache.IconForPath(folder + "/tool"),
                           cache.IconForPath(folder + "/gone"), cache.IconForPath(folder + "/report.pdf"),
                           cache.IconForPath(folder + "/notes.quorl-unknown")};
    for (const QIcon& icon : icons)
        for (int side : {16, 20, 32}) EXPECT_TRUE(Draws(icon, side)) << side;
}

// Sends the event straight to the widget and returns once it is handled. The last button argument
// is the state after the event, so a release reports no button held while a press reports the left
// one.
void Mouse(QWidget* w, QEvent::Type type, QPoint pos) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(FixedIcons, TheDropDownDrawsTheGlobeForABookmarkWithoutIcon) {
    // One folder d on the bar, holding a single bookmark x that has no icon of its own.
    test::TBookmarkFixture f("d[x]");
    QWidget window;
    window.resize(600, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QWidget(&window);
    panel->setFixedHeight(28);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* bar = new TBookmarkBar(panel);
    inner->addWidget(bar);
    layout->addWidget(panel);
    bar->SetMenuConfig(f.config.get());
    window.show();
    // Showing the window and handling its events gives the bar its laid-out size before Rebuild
    // fills it.
    QApplication::processEvents();
    bar->Rebuild();
    QLabel* label = TBookmarkBarTestAccess::LabelOf(*bar, "d");
    ASSERT_NE(label, nullptr);
    Mouse(label, QEvent::MouseButtonPress, {6, 6});
    // Press and release share one point, so this is a click and cannot count as the start of a
    // drag.
    Mouse(label, QEvent::MouseButtonRelease, {6, 6});
    TBookmarkDropdownForm* dropdown = TBookmarkBarTestAccess::Dropdown(*bar);
    ASSERT_NE(dropdown, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return dropdown->isVisible(); }));

    QTreeWidget* tree = TBookmarkDropdownFormTestAccess::Tree(*dropdown);
    // The item's rectangle is in viewport coordinates, which is why the viewport is grabbed and
    // not the whole tree.
    const QRect row = tree->visualItemRect(TBookmarkDropdownFormTestAccess::ItemOf(*dropdown, "x"));
    const QImage image = tree->viewport()->grab().toImage();
    // The icon's place in the row: 8 pixels in, centred in the row's height.
    const QRect place(8, row.top() + (row.height() - 16) / 2, 16, 16);
    int blue = 0;
    // The bottom and right of a QRect are inclusive, hence the <= in both loops: a top of 4 with
    // height 16 covers rows 4 to 19.
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White, grey and black have equal red and blue and do not count, so plain background
            // and text add nothing; a colour such as (40, 110, 200) does.
            blue += c.blue() > c.red() + 40;
        }
    EXPECT_GE(blue, 20);
}

}  // namespace
}  // namespace quorl
