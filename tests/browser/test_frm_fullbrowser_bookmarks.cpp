// quorl-test: labels=browser main=qt
// The bookmark bar in the browser window: placed in the bookmark panel below the toolbar, a bookmark
// opens in the window, changes made on the bar are saved and reported to the shell, and the bar
// follows changes made elsewhere.
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "browser/bookmark_fixture.h"
#include "browser/frm_bookmarkbar.h"
#include "browser/frm_bookmarkdropdown.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "browser/frm_bookmarkbar_access.h"
#include "browser/frm_bookmarkdropdown_access.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"

namespace quorl {
namespace {

// Sends a left press and release straight to the widget. sendEvent() delivers synchronously, so
// the widget's handlers have run by the time this returns. The release carries NoButton as its
// button state because Qt reports the buttons still held after the event.
void Click(QWidget* w, QPoint pos = {6, 6}) {
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class BrowserBookmarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker();
        // One handler answers every host and path, so both bookmark sites below are served by the
        // same local server and differ only in the host shown in the title.
        FServer.SetHandler([](const test::THttpRequest& r) {
            test::THttpResponse response;
            response.Body = "<!DOCTYPE html><html><title>Site " + r.Host + "</title>ok</html>";
            return response;
        });
        FConfig = std::make_unique<TMenuConfig>(FSetup.Database.get());
        // The shape string gives a top-level bookmark Nieuws and a folder d that holds Bank. The
        // paths are filled in afterwards because they come from the running server.
        test::BuildBookmarks(FConfig->BookmarkRoot(), "Nieuws d[Bank]");
        FConfig->FindNodeByID("Nieuws")->SetPath(FServer.Url("/", "nieuws.localhost"));
        FConfig->FindNodeByID("Bank")->SetPath(FServer.Url("/login", "bank.localhost"));
        // Saved before the window exists, so the database starts with the same tree and this save
        // cannot add to FShellNotified.
        FConfig->SaveToDB();
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        // Connected before the tree is handed over, so a report sent by SetMenuConfig() itself
        // would also be counted and break the expected totals.
        QObject::connect(FWindow.get(), &TFullBrowserForm::bookmarkMenuChanged, [this] { ++FShellNotified; });
        FWindow->SetMenuConfig(FConfig.get());
    }

    void TearDown() override {
        // The window goes first because it was given a raw pointer to the tree in FConfig.
        FWindow.reset();
        FConfig.reset();
    }

    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::unique_ptr<TMenuConfig> FConfig;
    std::unique_ptr<TFullBrowserForm> FWindow;
    int FShellNotified = 0;
};

TEST_F(BrowserBookmarksTest, TheBarSitsBelowTheToolbarAndItsBookmarksOpenInTheWindow) {
    TBookmarkBar* bar = TFullBrowserFormTestAccess::BookmarkBar(*FWindow);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), TFullBrowserFormTestAccess::BookmarkPanel(*FWindow));
    EXPECT_EQ(bar->FontSize(), 12) << "the toolbar's font size";
    FWindow->ShowAndResume();
    // Lets pending layout and show events run before positions are read.
    QApplication::processEvents();
    EXPECT_TRUE(TFullBrowserFormTestAccess::BookmarkPanel(*FWindow)->isVisible());
    const QWidget* toolbar = FWindow->findChild<QWidget*>(QStringLiteral("pnlToolbar"));
    EXPECT_EQ(TFullBrowserFormTestAccess::BookmarkPanel(*FWindow)->y(), toolbar->y() + toolbar->height());
    // Two labels, Nieuws and d: Bank sits inside the folder and gets none of its own.
    ASSERT_EQ(TBookmarkBarTestAccess::Labels(*bar).size(), 2);

    Click(TBookmarkBarTestAccess::LabelOf(*bar, "Nieuws"));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    EXPECT_EQ(TFullBrowserFormTestAccess::CurrentURL(*FWindow), FServer.Url("/", "nieuws.localhost"));
    // Exactly one request shows that a single click does not load the page twice.
    EXPECT_EQ(FServer.CountFor("nieuws.localhost", "/"), 1);

    // From a folder's drop-down.
    Click(TBookmarkBarTestAccess::LabelOf(*bar, "d"));
    TBookmarkDropdownForm* dropdown = TBookmarkBarTestAccess::Dropdown(*bar);
    ASSERT_TRUE(dropdown->isVisible());
    QTreeWidget* tree = TBookmarkDropdownFormTestAccess::Tree(*dropdown);
    // Tree items are not widgets, so the click goes to the viewport, at the centre of the item's
    // rectangle, which visualItemRect() gives in viewport coordinates.
    Click(tree->viewport(),
          tree->visualItemRect(TBookmarkDropdownFormTestAccess::ItemOf(*dropdown, "Bank")).center());
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    EXPECT_EQ(TFullBrowserFormTestAccess::CurrentURL(*FWindow), FServer.Url("/login", "bank.localhost"));
    EXPECT_FALSE(dropdown->isVisible());
}

TEST_F(BrowserBookmarksTest, ChangesOnTheBarAreSavedAndReportedAndChangesElsewhereShow) {
    TBookmarkBar* bar = TFullBrowserFormTestAccess::BookmarkBar(*FWindow);
    // Answers the confirmation at once, so the deletion does not wait for a dialog.
    bar->Dialogs().Confirm = [](const std::string&) { return true; };
    // The delete item works on the context node, so that must be set before the action is
    // triggered.
    bar->SetContextNodeID("Nieuws");
    TBookmarkBarTestAccess::mnuDelete(*bar)->trigger();
    EXPECT_EQ(FShellNotified, 1);
    // A second tree read from the same database shows that the deletion was stored, not just made
    // in memory: "Nieuws d[Bank]" becomes "d[Bank]".
    TMenuConfig stored(FSetup.Database.get());
    stored.LoadFromDB();
    EXPECT_EQ(test::BookmarkShape(stored.BookmarkRoot()), "d[Bank]");

    // Another view (the start menu, an import) deletes the rest: the tree's announcement alone brings the
    // bar up to date and takes the panel away; a first bookmark added there brings it back.
    FWindow->ShowAndResume();
    FConfig->BookmarkRoot()->Children().clear();
    FConfig->SaveToDB();
    EXPECT_TRUE(TBookmarkBarTestAccess::Labels(*bar).empty());
    // isVisible() is also false for a child of a hidden window, so this check depends on the
    // window having been shown above.
    EXPECT_FALSE(TFullBrowserFormTestAccess::BookmarkPanel(*FWindow)->isVisible());
    test::BuildBookmarks(FConfig->BookmarkRoot(), "Nieuw");
    FConfig->SaveToDB();
    EXPECT_EQ(TBookmarkBarTestAccess::Labels(*bar).size(), 1);
    EXPECT_TRUE(TFullBrowserFormTestAccess::BookmarkPanel(*FWindow)->isVisible());
    // The count is still the 1 from the deletion on the bar; the two saves made directly on the
    // tree added nothing.
    EXPECT_EQ(FShellNotified, 1) << "changes made elsewhere are not reported back";
}

}  // namespace
}  // namespace quorl
