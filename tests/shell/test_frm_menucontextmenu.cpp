// quorl-test: labels=ui main=qt
// The start menu's popup: its items in order, rows as high as the menu's at every font size, and its own
// drawing of the separator and the hot row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "shell/frm_menucontextmenu.h"
#include "shell/frm_menucontextmenu_access.h"
#include "shell/menu_fixture.h"

namespace quorl {
namespace {

// Checks the start menu's popup on its own, without the main window. Each test builds a fresh
// TMenuContextMenu on the fixture's config, with an owner widget declared first so that it
// outlives the menu. The font is set before PopupFor and the menu is shown before its geometry or
// pixels are read, since rows are laid out for the popup. Expected heights come from the font, and
// the drawing is checked on a grabbed image.
class MenuContextMenuTest : public ::testing::Test {
protected:
    std::unique_ptr<test::TMenuFixture> fixture = std::make_unique<test::TMenuFixture>("a b[b1 b2[x]] c");
};

TEST_F(MenuContextMenuTest, ItemsInOrderWithTheBookmarkItemHidden) {
    QWidget owner;
    TMenuContextMenu menu(*fixture->config, &owner);
    std::vector<std::string> items;
    // Hidden actions are listed too, so the string shows that the bookmark item exists and is only
    // invisible.
    for (QAction* a : menu.actions())
        items.push_back(a->objectName().toStdString() + "=" +
                        (a->isSeparator() ? "-" : a->text().toStdString()) +
                        (a->isVisible() ? "" : " (hidden)"));
    EXPECT_EQ(items, (std::vector<std::string>{
                         "mnuEdit=Bewerken...", "mnuDelete=Verwijderen", "mnuSep1=-",
                         "mnuAddFolder=Menumap toevoegen...", "mnuAddFile=Document toevoegen...",
                         "mnuAddApp=Programma toevoegen...", "mnuAddDirectory=Directory toevoegen...",
                         "mnuAddBookmark=Nieuwe bladwijzer... (hidden)"}));
}

TEST_F(MenuContextMenuTest, RowsAreAsHighAsTheStartMenuRowsAtEveryFontSize) {
    QWidget owner;
    TMenuContextMenu menu(*fixture->config, &owner);
    for (int points : {8, 9, 12, 16, 24}) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        menu.SetTreeFont(font);
        menu.PopupFor("a", QPoint(10, 10));
        // QFontInfo gives the pixel size really used at this screen's resolution: 9 points at 96
        // dpi are 12 pixels, so rows of 26.
        const int h = QFontInfo(font).pixelSize();
        for (QAction* a : menu.actions())
            if (a->isVisible()) {
                EXPECT_EQ(menu.actionGeometry(a).height(), h + 14) << points << " pt";
            }
        const int textWidth = QFontMetrics(font).horizontalAdvance("Directory toevoegen...");
        EXPECT_GE(menu.actionGeometry(TMenuContextMenuTestAccess::mnuAddDirectory(menu)).width(),
                  textWidth + 32);
        menu.hide();
    }
}

TEST_F(MenuContextMenuTest, SeparatorDrawsOnlyAGreyLineAndTheHotRowIsWhite) {
    QWidget owner;
    TMenuContextMenu menu(*fixture->config, &owner);
    menu.PopupFor("a", QPoint(10, 10));
    // Makes the row hot without moving a mouse over it.
    menu.setActiveAction(TMenuContextMenuTestAccess::mnuEdit(menu));
    const QImage image = menu.grab().toImage();
    const QRect sep = menu.actionGeometry(TMenuContextMenuTestAccess::mnuSep1(menu));
    // A pixel near the separator's corner, away from its line, serves as the reference background.
    const QColor back = image.pixelColor(sep.left() + 1, sep.top() + 1);
    // The one pixel row where the line may be: top 52 and height 26 give 65.
    const int m = sep.top() + sep.height() / 2;
    // Six pixels at either end are left out. The ASSERT stops at the first wrong pixel instead of
    // reporting thousands.
    for (int y = sep.top(); y <= sep.bottom(); ++y)
        for (int x = sep.left() + 6; x < sep.right() - 6; ++x)
            if (y != m) {
                ASSERT_EQ(image.pixelColor(x, y), back) << x << "," << y;
            }
    EXPECT_NE(image.pixelColor(sep.center().x(), m), back);
    const QRect hot = menu.actionGeometry(TMenuContextMenuTestAccess::mnuEdit(menu));
    // Sampled close to the top right corner, clear of the item's text.
    EXPECT_EQ(image.pixelColor(hot.right() - 2, hot.top() + 2), QColor(Qt::white));
    menu.hide();
}

}  // namespace
}  // namespace quorl
