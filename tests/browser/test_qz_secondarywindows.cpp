// quorl-test: labels=browser main=qt
// The browser window's toolbar, keys, full screen, secondary windows, hiding and the help page in a
// real engine against the local test server.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>
#include <filesystem>

#include <gtest/gtest.h>

#include "browser/frm_bookmarkbar.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_pagemenu.h"
#include "browser/frm_pagemenu_access.h"
#include "browser/frm_toolbarpanel.h"
#include "browser/frm_toolbarpanel_access.h"
#include "browser/qz_browserchrome.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_pagescripts.h"
#include "browser/qz_secondarywindows.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_tranco.h"

namespace quorl {
namespace {

using test::THttpResponse;

using test::Html;

// A few seconds of silent 8 kHz mono PCM.
THttpResponse Wav() {
    // Four seconds at 8000 samples a second makes 32000 samples. At two bytes each the data block
    // is 64000 bytes.
    const uint32_t samples = 8000 * 4;
    std::string body = "RIFF";
    // WAV numbers are little-endian, so the bytes go out lowest first, whatever the machine's own
    // order. The size 64036 is 0xFA24 and is written as 24 FA 00 00.
    auto u32 = [&body](uint32_t v) {
        for (int i = 0; i < 4; ++i) body += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&body](uint16_t v) {
        body += static_cast<char>(v & 0xFF);
        body += static_cast<char>(v >> 8);
    };
    // The RIFF size counts everything after this field: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    u32(36 + samples * 2);
    body += "WAVEfmt ";
    // The format chunk is 16 bytes long: plain PCM, one channel, 8000 samples a second, 16000
    // bytes a second, 2 bytes per sample frame and 16 bits per sample. The rates have to agree
    // with each other and with the sample count above.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    body += "data";
    u32(samples * 2);
    // Samples of 16 bits are signed, so zero bytes are silence.
    body.append(samples * 2, '\0');
    THttpResponse r;
    r.Headers = {{"Content-Type", "audio/wav"}};
    r.Body = std::move(body);
    return r;
}

// Builds one main browser window per test on a fresh database, blocker, site list and menu tree,
// with a local server behind it. The window's signals and its file opening are recorded in
// members, so a test can check how often and in what order things happened.
class BrowserChromeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker({"ads.localhost"});
        const std::string root = test::MakeTempFolder("tranco");
        // The list holds one name that starts with "shop", so typing those letters in the address
        // bar has a single possible completion.
        test::WriteFile(root + "/program/tranco_top1m.csv", "1,google.com\r\n2,shoplist.localhost\r\n");
        FTranco = std::make_shared<TTrancoList>(FSetup.Database, TTrancoFolders{root, root + "/program"});
        FTranco->LoadFromCache();
        FMenu = std::make_unique<TMenuConfig>(FSetup.Database.get());
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, FTranco});
        // One entry is added per signal. A test that compares the whole vector therefore also
        // catches a signal that came twice or in the wrong order.
        QObject::connect(FWindow.get(), &TFullBrowserForm::fullScreenChanged,
                         [this](bool full) { FLauncherHidden.push_back(full); });
        QObject::connect(FWindow.get(), &TFullBrowserForm::bookmarkMenuChanged,
                         [this] { ++FBookmarkChanges; });
        // The window gets a plain pointer and FMenu keeps the ownership, so the menu has to
        // outlive the window.
        FWindow->SetMenuConfig(FMenu.get());
        TFullBrowserFormTestAccess::SetHelpFile(*FWindow, std::string(QUORL_BINARY_DIR) + "/bin/help.html");
        // Default answer for hosts and paths a test sets no route for. The host in the title shows
        // which site answered.
        FServer.SetHandler([](const test::THttpRequest& r) {
            return Html("<title>Site " + r.Host + "</title><body>ok</body>");
        });
        // Replaces the window's way of opening a file with a recorder, so sharing the help page
        // adds a path to FOpened and starts no mail program.
        TFullBrowserFormTestAccess::OpenFile(*FWindow) = [this](const std::string& path) {
            FOpened.push_back(path);
        };
        // The mouse away from the band at the window's top, where it would bring the toolbar back.
        QCursor::setPos(FWindow->geometry().center());
    }

    // The window has to go before the members do. Members are destroyed in reverse order, so
    // FLauncherHidden and FOpened would be gone before FWindow, and a signal raised while the
    // window closes would write into a destroyed vector.
    void TearDown() override { FWindow.reset(); }

    // Starts the navigation and waits for the load to finish. The result must be checked with
    // ASSERT_TRUE, since the steps after it read the loaded page.
    bool Open(const std::string& url) {
        FWindow->Navigate(url);
        return test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    }
    // Our isolated scripts as the window's filling period would put them in.
    void InjectContextMenuScript() {
        // The application world shares the page's DOM but not its script variables. What is
        // injected lives in the current document, so call this again after each load that needs
        // it.
        test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                        QString::fromStdString(PageScriptText(TPageScript::psContextMenu)),
                        QWebEngineScript::ApplicationWorld);
    }
    // The web view passes its focus to an inner widget that takes the input. Keys and clicks have
    // to be sent there to reach the page.
    QWidget* PageWidget() const { return TFullBrowserFormTestAccess::View(*FWindow)->focusProxy(); }
    // A real click of the user on the element with this id.
    void ClickOn(TFullBrowserForm& AWindow, const std::string& AId) {
        // This prefix runs twice in the same page. A var may be declared again, where let or const
        // would fail the second time.
        const QString rect = QString::fromStdString("var r = document.getElementById('" + AId +
                                                    "').getBoundingClientRect(); ");
        // The rectangle is relative to the visible part of the page, which matches the widget's
        // coordinates as long as the page is not zoomed. An element at left 10 with width 80 is
        // clicked at x 50.
        const QPoint centre(test::RunScript(TFullBrowserFormTestAccess::Page(AWindow),
                                            rect + "Math.round(r.left + r.width / 2)")
                                .toInt(),
                            test::RunScript(TFullBrowserFormTestAccess::Page(AWindow),
                                            rect + "Math.round(r.top + r.height / 2)")
                                .toInt());
        // A mouse event through the widget counts as a user gesture in the engine. A click() from
        // script would not, and the tests on opening windows depend on that difference.
        QTest::mouseClick(TFullBrowserFormTestAccess::View(AWindow)->focusProxy(), Qt::LeftButton, {},
                          centre);
    }
    // Returns the first secondary window found, or null when there is none. The order of top-level
    // widgets is not fixed, so use it when one secondary window is open. The QPointer turns null
    // by itself once that window is deleted.
    static QPointer<TFullBrowserForm> TheSecondaryWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<TFullBrowserForm*>(w);
                b && TFullBrowserFormTestAccess::IsSecondary(*b))
                return b;
        return nullptr;
    }

    test::TBlockerSetup FSetup;
    std::shared_ptr<TTrancoList> FTranco;
    std::unique_ptr<TMenuConfig> FMenu;
    test::TLocalHttpServer FServer;
    // Declared after the database, list, menu and server it works with, so these are still there
    // when it is destroyed.
    std::unique_ptr<TFullBrowserForm> FWindow;
    std::vector<bool> FLauncherHidden;
    int FBookmarkChanges = 0;
    std::vector<std::string> FOpened;
};

TEST_F(BrowserChromeTest, AddressBarCompletesAndEnterOpensTheAddress) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    QLineEdit* bar = TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow));
    ASSERT_TRUE(TFullBrowserFormTestAccess::Toolbar(*FWindow)->isVisible());
    bar->setFocus();
    bar->clear();
    // Typed key by key, because the completion has to react to the user's typing. The offer may
    // come later than the last key, hence the wait.
    QTest::keyClicks(bar, QStringLiteral("shop"));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->text() == QLatin1String("shoplist.localhost"); }, 3000))
        << bar->text().toStdString();
    // The added part is selected, so typing on replaces it: "shop" was typed and "list.localhost"
    // was offered.
    EXPECT_EQ(bar->selectedText(), QStringLiteral("list.localhost"));
    // Esc takes the offer back; what is left opens as a search on Enter.
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(bar->text(), QStringLiteral("shop"));
    QTest::keyClick(bar, Qt::Key_Return);
    // Read straight after the key without waiting for a load, so the test does not depend on the
    // search service answering.
    EXPECT_EQ(TFullBrowserFormTestAccess::CurrentURL(*FWindow), std::string(kSearchEndpoint) + "shop");

    // A typed server address opens as typed, and the page takes the focus.
    const std::string page = FServer.Url("/typed", "shop.localhost");
    bar->setText(QString::fromStdString(page));
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().toString().toStdString(), page);
    // Without this the next keys of the user would still land in the address bar instead of the
    // page.
    EXPECT_FALSE(bar->hasFocus());
}

// Ctrl+D is the window's outside the page (inside, it is the page's own key).
TEST_F(BrowserChromeTest, CtrlDInTheWindowBookmarksThePageAndTheStartMenuRebuilds) {
    // The title differs from the host, so the bookmark's name below can only match if it was taken
    // from the page.
    FServer.Route("shop.localhost", "/", Html("<title>Winkel</title><body>hallo</body>"));
    const std::string url = FServer.Url("/", "shop.localhost");
    ASSERT_TRUE(Open(url));
    FWindow->show();
    QLineEdit* bar = TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow));
    // With the focus in the address bar the key reaches the window without passing through the
    // page.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_D, Qt::ControlModifier);
    // The bookmark is not there yet when the key event returns, so its arrival in the tree is
    // awaited.
    ASSERT_TRUE(test::WaitUntil([&] { return FMenu->BookmarkRoot()->Count() == 1; }, 10000));
    const TMenuNode* node = FMenu->BookmarkRoot()->Child(0);
    EXPECT_EQ(node->ItemType(), mitBookmark);
    EXPECT_EQ(node->Name(), "Winkel");
    EXPECT_EQ(node->Path(), url);
    EXPECT_EQ(FBookmarkChanges, 1);
    EXPECT_TRUE(TFullBrowserFormTestAccess::BookmarkPanel(*FWindow)->isVisible());
    // Saved: a fresh tree from the database holds it.
    TMenuConfig stored(FSetup.Database.get());
    stored.LoadFromDB();
    ASSERT_EQ(stored.BookmarkRoot()->Count(), 1u);
    EXPECT_EQ(stored.BookmarkRoot()->Child(0)->Path(), url);

    // The toolbar's bookmark button does the same.
    TToolbarPanelTestAccess::btnBookmark(*TFullBrowserFormTestAccess::Toolbar(*FWindow))->click();
    // The same address is bookmarked a second time and becomes a second entry; duplicates are not
    // merged.
    ASSERT_TRUE(test::WaitUntil([&] { return FMenu->BookmarkRoot()->Count() == 2; }, 10000));
    EXPECT_EQ(FBookmarkChanges, 2);
}

TEST_F(BrowserChromeTest, F11FullScreenHidesTheLauncherAndRestoresEverything) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    FWindow->show();
    // Taken before F11, as leaving full screen must give back exactly this position and size.
    const QRect before = FWindow->geometry();
    FWindow->activateWindow();
    QTest::keyClick(FWindow.get(), Qt::Key_F11);
    EXPECT_TRUE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    EXPECT_EQ(FLauncherHidden, std::vector<bool>{true});
    EXPECT_FALSE(TFullBrowserFormTestAccess::Toolbar(*FWindow)->isVisible());
    // The window system resizes the window in its own time, while the state and the signal above
    // are expected at once.
    ASSERT_TRUE(test::WaitUntil([&] { return FWindow->geometry() == FWindow->screen()->geometry(); }, 3000));

    // Esc leaves full screen; outside it, Esc does nothing.
    QTest::keyClick(FWindow.get(), Qt::Key_Escape);
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    EXPECT_EQ(FLauncherHidden, (std::vector<bool>{true, false}));
    ASSERT_TRUE(test::WaitUntil([&] { return FWindow->geometry() == before; }, 3000));
    QTest::keyClick(FWindow.get(), Qt::Key_Escape);
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    // Still two entries, so an Esc outside full screen raises no signal either.
    EXPECT_EQ(FLauncherHidden.size(), 2u);

    // Closing the window in full screen gives the launcher back.
    TFullBrowserFormTestAccess::ToggleFullScreen(*FWindow);
    // Closing must raise the signal with false as well, or the launcher would stay hidden with no
    // window left to bring it back.
    FWindow->close();
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    EXPECT_EQ(FLauncherHidden, (std::vector<bool>{true, false, true, false}));
}

// A key pressed in the page can reach the window both through the widget and through the injected
// script. F11 is a toggle, so acting on both would enter full screen and leave it again at once.
TEST_F(BrowserChromeTest, AKeyTypedInThePageActsOnce) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    FWindow->show();
    InjectContextMenuScript();
    TFullBrowserFormTestAccess::View(*FWindow)->setFocus();
    QTest::keyClick(PageWidget(), Qt::Key_F11);
    ASSERT_TRUE(test::WaitUntil([&] { return TFullBrowserFormTestAccess::IsFullScreen(*FWindow); }, 5000));
    QTest::qWait(300);  // a second action would have come by now
    EXPECT_TRUE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    // A double action would have left {true, false} here, even if the window looked right at some
    // moment in between.
    EXPECT_EQ(FLauncherHidden, std::vector<bool>{true});
    QTest::keyClick(PageWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::WaitUntil([&] { return !TFullBrowserFormTestAccess::IsFullScreen(*FWindow); }, 5000));
    QTest::qWait(300);
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    EXPECT_EQ(FLauncherHidden, (std::vector<bool>{true, false}));
}

TEST_F(BrowserChromeTest, APageThatSwallowsEveryKeyLeavesTheUserTheWindowsKeys) {
    FServer.RoutePage("trap.localhost", "/trap", "page-swallows-every-key.html");
    // Loaded only to give the window a history, so that Alt+Left further down has a page to go
    // back to.
    ASSERT_TRUE(Open(FServer.Url("/first", "trap.localhost")));
    ASSERT_TRUE(Open(FServer.Url("/trap", "trap.localhost")));
    FWindow->show();
    InjectContextMenuScript();
    TFullBrowserFormTestAccess::View(*FWindow)->setFocus();

    // Outside full screen Esc is the page's.
    QTest::keyClick(PageWidget(), Qt::Key_Escape);
    // The page counts the Esc keys it receives in its own variable. This first one must arrive, as
    // the window has no use for it outside full screen.
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "escapes === 1"));
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    // F11 enters and leaves full screen; Esc leaves it, and the page never sees that Esc.
    QTest::keyClick(PageWidget(), Qt::Key_F11);
    // Checked without waiting: the window must act during the key event itself and cannot depend
    // on the page passing the key on.
    EXPECT_TRUE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    QTest::keyClick(PageWidget(), Qt::Key_Escape);
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    QTest::keyClick(PageWidget(), Qt::Key_F11);
    EXPECT_TRUE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    QTest::keyClick(PageWidget(), Qt::Key_F11);
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    EXPECT_EQ(FLauncherHidden, (std::vector<bool>{true, false, true, false}));
    // Still 1 after the Esc that left full screen, so the window kept that key from the page.
    EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "escapes").toInt(), 1);

    // F5 reloads, Ctrl+L goes to the address bar, Alt+Left goes back.
    QTest::keyClick(PageWidget(), Qt::Key_F5);
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    // One request from the first load and one from F5.
    EXPECT_EQ(FServer.CountFor("trap.localhost", "/trap"), 2);
    // Hidden first, so that Ctrl+L has to bring the toolbar back as well as select the address.
    TFullBrowserFormTestAccess::Toolbar(*FWindow)->hide();
    QTest::keyClick(PageWidget(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(TFullBrowserFormTestAccess::Toolbar(*FWindow)->isVisible());
    EXPECT_EQ(TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow))->selectedText(),
              TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow))->text());
    // Two empty strings would also pass the comparison above, so the text is checked to be there.
    EXPECT_FALSE(
        TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow))->text().isEmpty());
    QTest::keyClick(PageWidget(), Qt::Key_Left, Qt::AltModifier);
    // The path alone may change before the document is ready, so both are awaited before the next
    // key is sent.
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "location.pathname === '/first' && document.readyState === 'complete'"));
    // Alt+Right goes forward again; Ctrl+= and Ctrl+- zoom the page.
    TFullBrowserFormTestAccess::View(*FWindow)->setFocus();
    QTest::keyClick(PageWidget(), Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "location.pathname === '/trap' && document.readyState === 'complete'"));
    // Two steps up and one down: 1 goes to 1.1, then 1.2, then back to 1.1. The exact text also
    // shows that no rounding remainder such as 1.0999 is left in the style.
    QTest::keyClick(PageWidget(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(PageWidget(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(PageWidget(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.body.style.zoom === '1.1'"));
}

// Inside a page only the keys our page script knows are the window's; every other one is the page's,
// also when the page leaves it unhandled (Ctrl+D aside, below).
TEST_F(BrowserChromeTest, KeysThePageMayUseReachItAndLeaveTheWindowAlone) {
    FServer.RoutePage("mail.localhost", "/", "page-with-own-shortcuts.html");
    ASSERT_TRUE(Open(FServer.Url("/", "mail.localhost")));
    FWindow->show();
    InjectContextMenuScript();
    TToolbarPanel* toolbar = TFullBrowserFormTestAccess::Toolbar(*FWindow);
    // Hidden, so that a key wrongly taken for Ctrl+L would show itself by bringing the toolbar
    // back.
    toolbar->hide();
    TFullBrowserFormTestAccess::View(*FWindow)->setFocus();
    QTest::keyClick(PageWidget(), Qt::Key_D, Qt::ControlModifier);
    // This key and the next hold Ctrl and L plus one more modifier. They must not count as the
    // window's own Ctrl+L.
    QTest::keyClick(PageWidget(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(PageWidget(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "keys.length === 3"));
    // The joined list checks the order as well, and that each key arrived once.
    EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "keys.join()").toString(),
              QStringLiteral("Ctrl+d,Ctrl+Shift+l,Ctrl+Alt+l"));
    QTest::qWait(500);  // an add-bookmark answer would have come by now
    EXPECT_EQ(FMenu->BookmarkRoot()->Count(), 0u);
    EXPECT_EQ(FBookmarkChanges, 0);
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_FALSE(TToolbarPanelTestAccess::edtURL(*toolbar)->hasFocus());
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
}

// Ctrl+D goes to the page first; the window bookmarks the page only when the page leaves it unhandled.
TEST_F(BrowserChromeTest, CtrlDInAPageBookmarksItUnlessThePageTakesIt) {
    FServer.RoutePage("krant.localhost", "/", "page-notes-its-keys.html");
    FServer.RoutePage("mail.localhost", "/", "page-with-own-shortcuts.html");
    // One row per situation: focus on the body, focus in the element zoek, and a page that takes
    // the key for itself. PageSaw is what the page must have noted before the window may act.
    struct TCase {
        std::string Host, FocusScript, PageSaw;
        bool Bookmarked;
    } const cases[] = {
        {"krant.localhost", "document.activeElement.blur()", "Ctrl+d@body", true},
        {"krant.localhost", "zoek.focus()", "Ctrl+d@zoek", true},
        {"mail.localhost", "document.activeElement.blur()", "Ctrl+d", false},
    };
    FWindow->show();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host + " " + c.FocusScript);
        const std::string url = FServer.Url("/", c.Host);
        ASSERT_TRUE(Open(url));
        InjectContextMenuScript();
        // The focus inside the page is set first. Giving the view the focus afterwards leaves the
        // chosen element active in the document.
        test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), QString::fromStdString(c.FocusScript));
        // The count before the key is also the index of the bookmark to come: 0 in the first case,
        // 1 in the second. In the third case it stays at 2.
        const unsigned before = FMenu->BookmarkRoot()->Count();
        TFullBrowserFormTestAccess::View(*FWindow)->setFocus();
        QTest::keyClick(PageWidget(), Qt::Key_D, Qt::ControlModifier);
        // Each case loads the page anew and so starts with an empty key list. The page must see
        // the key in all three cases.
        ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "keys.length === 1"));
        EXPECT_EQ(
            test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "keys[0]").toString().toStdString(),
            c.PageSaw);
        if (c.Bookmarked) {
            ASSERT_TRUE(test::WaitUntil([&] { return FMenu->BookmarkRoot()->Count() == before + 1; }, 10000));
            const TMenuNode* node = FMenu->BookmarkRoot()->Child(before);
            EXPECT_EQ(node->Name(), "Krant");
            EXPECT_EQ(node->Path(), url);
        } else {
            QTest::qWait(500);  // an add-bookmark answer would have come by now
            EXPECT_EQ(FMenu->BookmarkRoot()->Count(), before);
        }
    }
    // One signal for each of the two cases that bookmark, and none for the page that kept the key.
    EXPECT_EQ(FBookmarkChanges, 2);
    EXPECT_FALSE(TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow))->hasFocus());
}

TEST_F(BrowserChromeTest, ZoomKeysAndCtrlWheelSizing) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    FWindow->show();
    FWindow->setFocus();
    QTest::keyClick(FWindow.get(), Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.body.style.zoom === '1.1'"));
    // From 1.1 eight steps down reach 0.3. The ninth would give 0.2, so it shows that the zoom
    // stops at 0.3.
    for (int i = 0; i < 9; ++i) QTest::keyClick(FWindow.get(), Qt::Key_Minus, Qt::ControlModifier);
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.body.style.zoom === '0.3'"));

    // Ctrl+wheel over the toolbar sizes it, the bookmark bar with it, and the size is stored.
    TToolbarPanel* toolbar = TFullBrowserFormTestAccess::Toolbar(*FWindow);
    ASSERT_EQ(TFullBrowserFormTestAccess::Chrome(*FWindow).ToolbarFontSize(), 12);
    // An angle of 120 is one notch of an ordinary mouse wheel, turned upwards, which makes the
    // font one size larger: 12 becomes 13.
    QWheelEvent up(QPointF(300, 10), toolbar->mapToGlobal(QPointF(300, 10)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // Sent to the address field, not to the toolbar itself, since in real use the mouse is over
    // one of the toolbar's children.
    QApplication::sendEvent(TToolbarPanelTestAccess::edtURL(*toolbar), &up);
    EXPECT_EQ(TFullBrowserFormTestAccess::Chrome(*FWindow).ToolbarFontSize(), 13);
    EXPECT_EQ(toolbar->height(), ToolbarGeometry(13, toolbar->width()).Height);
    EXPECT_EQ(TFullBrowserFormTestAccess::BookmarkBar(*FWindow)->FontSize(), 13);
    EXPECT_EQ(FSetup.Database->GetMeta("toolbarFontSize", ""), "13");
    {
        // A new window on the same database must read the size back. It lives in its own block, so
        // it is gone before the fixture is taken down.
        const TFullBrowserForm reopened(TProgramServices{FSetup.Database, FSetup.Blocker, FTranco});
        EXPECT_EQ(TFullBrowserFormTestAccess::Chrome(reopened).ToolbarFontSize(), 13);
    }
}

TEST_F(BrowserChromeTest, AVideoFrameOpensItsWatchPageAndNothingElse) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    // Messages are handed to the dispatcher with the address of the page they come from. Here that
    // is the address of the page now loaded, in its fully encoded form.
    const std::string source =
        TFullBrowserFormTestAccess::Page(*FWindow)->url().toString(QUrl::FullyEncoded).toStdString();
    TFullBrowserFormTestAccess::Dispatcher(*FWindow).Dispatch(
        R"({"type":"contextmenu","videoUrl":"file:///etc/passwd?www.youtube.com"})", source);
    EXPECT_EQ(TFullBrowserFormTestAccess::PageMenu(*FWindow)->VisibleCaptions(),
              QStringList{"Video openen in nieuw venster"});
    TPageContextMenuTestAccess::mnuOpenVideo(*TFullBrowserFormTestAccess::PageMenu(*FWindow))->trigger();
    EXPECT_EQ(SecondaryWindowCount(), 0);  // only web addresses open

    // The embed address becomes the watch page of the same video: abc123 moves from the path to
    // the v parameter and autoplay is dropped.
    TFullBrowserFormTestAccess::Dispatcher(*FWindow).Dispatch(
        R"({"type":"contextmenu","videoUrl":"https://www.youtube.com/embed/abc123?autoplay=1"})", source);
    TPageContextMenuTestAccess::mnuOpenVideo(*TFullBrowserFormTestAccess::PageMenu(*FWindow))->trigger();
    TFullBrowserFormTestAccess::PageMenu(*FWindow)->hide();
    ASSERT_EQ(SecondaryWindowCount(), 1);
    QPointer<TFullBrowserForm> secondary;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TFullBrowserForm*>(w); b && TFullBrowserFormTestAccess::IsSecondary(*b))
            secondary = b;
    ASSERT_TRUE(secondary);
    EXPECT_EQ(TFullBrowserFormTestAccess::CurrentURL(*secondary), "https://www.youtube.com/watch?v=abc123");
    // Deleted by hand, because the fixture owns only the main window and the count of secondary
    // windows is shared by the tests in this program.
    delete secondary.data();
}

TEST_F(BrowserChromeTest, APageCannotPutTheWindowInFullScreen) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    FWindow->show();
    // The request runs from a timer and the script itself ends in true, so RunScript gets a plain
    // value back instead of a promise. Whether the engine grants or refuses the request does not
    // matter; the window's own state does.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "window.asked = 'no'; setTimeout(() => document.documentElement.requestFullscreen()"
                    ".then(() => asked = 'yes', () => asked = 'refused'), 0); true");
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "asked !== 'no'"));
    QTest::qWait(200);
    EXPECT_FALSE(TFullBrowserFormTestAccess::IsFullScreen(*FWindow));
    EXPECT_TRUE(FLauncherHidden.empty());
}

TEST_F(BrowserChromeTest, WindowOpenOpensAFilteringSecondaryWindowThatFreesItself) {
    // The page's title changes only when the image fails to load, so the title tells that the
    // filter worked in the new window.
    FServer.Route("pop.localhost", "/",
                  Html("<title>Pop</title><img src='" + FServer.Url("/banner.png", "ads.localhost") +
                       "' onerror='document.title=\"blocked\"'>"));
    FServer.RoutePage("shop.localhost", "/", "button-opens-window.html");
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    FWindow->show();
    ASSERT_EQ(SecondaryWindowCount(), 0);
    // The user clicks a button whose handler opens the window.
    ClickOn(*FWindow, "open");
    ASSERT_TRUE(test::WaitUntil([] { return SecondaryWindowCount() == 1; }, 10000));
    QPointer<TFullBrowserForm> secondary = TheSecondaryWindow();
    ASSERT_TRUE(secondary);
    // This count includes the main window, while SecondaryWindowCount leaves it out.
    EXPECT_EQ(TFullBrowserFormTestAccess::BrowserWindowCount(), 2);
    EXPECT_EQ(secondary->pos(), FWindow->pos() + QPoint(20, 20));
    ASSERT_TRUE(
        test::WaitForScript(TFullBrowserFormTestAccess::Page(*secondary), "document.title === 'blocked'"));
    // Nothing reached the server for the ad host: the request was stopped before it went out, not
    // answered and then thrown away.
    EXPECT_EQ(FServer.CountFor("ads.localhost", ""), 0);
    EXPECT_EQ(FServer.CountFor("pop.localhost", "/"), 1);
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*secondary), 1);
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().host().toStdString(),
              "shop.localhost");  // the opener stays

    secondary->close();
    // Closing a secondary window must also delete it. That may happen after close() returns, so
    // the pointer is watched until it turns null.
    ASSERT_TRUE(test::WaitUntil([&] { return secondary.isNull(); }, 5000));
    EXPECT_EQ(SecondaryWindowCount(), 0);
    EXPECT_EQ(TFullBrowserFormTestAccess::BrowserWindowCount(), 1);
    // The opener must still load pages after the window it opened is gone.
    ASSERT_TRUE(Open(FServer.Url("/again", "shop.localhost")));
}

TEST_F(BrowserChromeTest, WindowsOpenOnlyFromTheUsersClickOneAtATime) {
    FServer.RoutePage("storm.localhost", "/", "window-storm.html");
    ASSERT_TRUE(Open(FServer.Url("/", "storm.localhost")));
    FWindow->show();
    // A page that opens windows while it loads and on a timer opens nothing.
    QTest::qWait(1500);
    EXPECT_EQ(SecondaryWindowCount(), 0);
    EXPECT_EQ(FServer.CountFor("pop.localhost", ""), 0);

    struct TCase {
        const char* Element;
        const char* Path;
    };
    // The first element stands for a plain single opening, the second for a click that tries to
    // open more. Both must end with one window.
    for (const TCase& c : {TCase{"link", "/"}, TCase{"many", "/"}}) {
        SCOPED_TRACE(c.Element);
        ClickOn(*FWindow, c.Element);
        ASSERT_TRUE(test::WaitUntil([] { return SecondaryWindowCount() == 1; }, 10000));
        QPointer<TFullBrowserForm> secondary = TheSecondaryWindow();
        ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*secondary)));
        EXPECT_EQ(TFullBrowserFormTestAccess::Page(*secondary)->url().host().toStdString(), "pop.localhost");
        // Gives further windows from the same click the time to appear before they are counted
        // again.
        QTest::qWait(500);
        EXPECT_EQ(SecondaryWindowCount(), 1);  // one click, one window
        // Removed before the next case, which waits for a count of exactly one and would otherwise
        // be satisfied by this window.
        delete secondary.data();
        ASSERT_EQ(SecondaryWindowCount(), 0);
    }
}

TEST_F(BrowserChromeTest, SecondaryWindowsFollowTheMainWindowsVault) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    // Only the pointer's value is compared. The one used later differs, so a window that kept the
    // old vault would be noticed.
    auto* vault = reinterpret_cast<TVault*>(0x1000);  // never used through here
    FWindow->InitVault(vault);
    // Opened after InitVault, so the new window must take over the vault the main window already
    // has. The later calls test windows that are open at that moment.
    QPointer<TFullBrowserForm> secondary = FWindow->OpenInNewWindow(FServer.Url("/", "pop.localhost"));
    EXPECT_EQ(TFullBrowserFormTestAccess::Vault(*secondary), vault);
    // A locked vault is gone from every window at once; an unlock brings the new one.
    FWindow->InitVault(nullptr);
    EXPECT_EQ(TFullBrowserFormTestAccess::Vault(*secondary), nullptr);
    auto* replaced = reinterpret_cast<TVault*>(0x2000);
    FWindow->InitVault(replaced);
    EXPECT_EQ(TFullBrowserFormTestAccess::Vault(*secondary), replaced);
    EXPECT_EQ(TFullBrowserFormTestAccess::State(*secondary).MenuConfig, FMenu.get());
    // At program end the secondary windows go first.
    QMetaObject::invokeMethod(qApp, "aboutToQuit");
    EXPECT_TRUE(secondary.isNull());
    EXPECT_EQ(SecondaryWindowCount(), 0);
}

TEST_F(BrowserChromeTest, HidingPausesPlayingMediaAndResumingPlaysItAgain) {
    // The media page asks for /a.wav on its own host, and this route with an empty host answers
    // it.
    FServer.Route("", "/a.wav", Wav());
    // Both sounds loop, since a clip of four seconds could end during the waits and would then
    // count as paused by itself. The second is never started and serves as a check on resuming.
    FServer.Route("media.localhost", "/",
                  Html("<title>Media</title><audio id='a' src='/a.wav' loop></audio>"
                       "<audio id='b' src='/a.wav' loop></audio>"));
    // The test starts the sound from script without a click, which the engine would refuse with
    // this setting on.
    TFullBrowserFormTestAccess::Page(*FWindow)->settings()->setAttribute(
        QWebEngineSettings::PlaybackRequiresUserGesture, false);
    ASSERT_TRUE(Open(FServer.Url("/", "media.localhost")));
    FWindow->show();
    // play() returns a promise; ending in true gives RunScript a plain value.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "a.play(); true");
    // Waits for the position to move, so the sound is really playing and not merely asked to.
    ASSERT_TRUE(
        test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "!a.paused && a.currentTime > 0"));
    ASSERT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "b.paused").toBool(), true);

    FWindow->HideWithPause();
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "a.paused"));
    ASSERT_TRUE(test::WaitUntil([&] { return !FWindow->isVisible(); }, 3000));
    EXPECT_TRUE(TFullBrowserFormTestAccess::Page(*FWindow)->isAudioMuted());

    FWindow->ShowAndResume();
    EXPECT_TRUE(FWindow->isVisible());
    EXPECT_FALSE(TFullBrowserFormTestAccess::Page(*FWindow)->isAudioMuted());
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "!a.paused"));
    EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "b.paused").toBool(),
              true);  // only what was paused plays

    // Shown again before the hide's pause took its course: the window stays, with its sound.
    FWindow->HideWithPause();
    FWindow->ShowAndResume();
    // Long enough for a late hide to strike, if one had been left pending.
    QTest::qWait(500);
    EXPECT_TRUE(FWindow->isVisible());
    EXPECT_FALSE(TFullBrowserFormTestAccess::Page(*FWindow)->isAudioMuted());
    EXPECT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "!a.paused"));
}

TEST_F(BrowserChromeTest, MinimisingTheMainWindowHidesItButASecondaryStaysReachable) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    FWindow->show();
    FWindow->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(test::WaitUntil([&] { return !FWindow->isVisible(); }, 3000));
    // The minimised state must be cleared as well as the window hidden, or the next show would
    // bring it back minimised.
    EXPECT_FALSE(FWindow->isMinimized());

    QPointer<TFullBrowserForm> secondary = FWindow->OpenInNewWindow(FServer.Url("/", "pop.localhost"));
    secondary->setWindowState(Qt::WindowMinimized);
    // Waits for a hide that must not come. The main window is hidden in the same situation, but a
    // secondary one is reached again through the task bar.
    QTest::qWait(400);
    EXPECT_TRUE(secondary->isVisible());
    EXPECT_TRUE(secondary->isMinimized());
    delete secondary.data();
}

// A secondary window stays visible when minimised, so its media has to follow the window state and
// not the hiding tested above.
TEST_F(BrowserChromeTest, AMinimisedSecondaryWindowRestsItsMediaUntilItIsRestored) {
    FServer.Route("", "/a.wav", Wav());
    FServer.Route("media.localhost", "/",
                  Html("<title>Media</title><audio id='a' src='/a.wav' loop></audio>"));
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    QPointer<TFullBrowserForm> secondary = FWindow->OpenInNewWindow(FServer.Url("/", "media.localhost"));
    // The page exists only once the window is open, so the setting comes after the navigation has
    // begun but before play() is called.
    TFullBrowserFormTestAccess::Page(*secondary)
        ->settings()
        ->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*secondary)));
    test::RunScript(TFullBrowserFormTestAccess::Page(*secondary), "a.play(); true");
    ASSERT_TRUE(
        test::WaitForScript(TFullBrowserFormTestAccess::Page(*secondary), "!a.paused && a.currentTime > 0"));

    secondary->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*secondary), "a.paused"));
    ASSERT_TRUE(
        test::WaitUntil([&] { return TFullBrowserFormTestAccess::Page(*secondary)->isAudioMuted(); }, 3000));
    EXPECT_TRUE(secondary->isVisible());  // still on the task bar
    EXPECT_TRUE(secondary->isMinimized());

    secondary->setWindowState(Qt::WindowNoState);
    // The sound is back as soon as the state changes, while the media itself starts again through
    // a script in the page and has to be awaited.
    EXPECT_FALSE(TFullBrowserFormTestAccess::Page(*secondary)->isAudioMuted());
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*secondary), "!a.paused"));
    delete secondary.data();
}

TEST_F(BrowserChromeTest, HelpPageSharesByMailAndClosesOnlyFromItself) {
    const std::string ordinary = FServer.Url("/", "shop.localhost");
    ASSERT_TRUE(Open(ordinary));
    // An ordinary page raising the help page's requests gets nothing done.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "document.dispatchEvent(new CustomEvent('quorl-message', {detail: "
                    "JSON.stringify({type: 'sharebyemail'})})); true");
    QTest::qWait(300);
    EXPECT_TRUE(FOpened.empty());

    TFullBrowserFormTestAccess::btnHelpClick(*FWindow);
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    EXPECT_EQ(TFullBrowserFormTestAccess::AddressText(*FWindow),
              QString());  // the help page never shows its address
    // A click from script is enough here, as the button only sends a message and needs no user
    // gesture.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "document.getElementById('btnShare').click(); true");
    ASSERT_TRUE(test::WaitUntil([&] { return !FOpened.empty(); }, 5000));
    EXPECT_EQ(std::filesystem::path(FOpened.front()).filename(), "quorl-share.eml");
    // The first 22 bytes are the three of the UTF-8 byte order mark and the 19 of the first header
    // line with its line end.
    EXPECT_EQ(test::ReadFile(FOpened.front()).substr(0, 22), "\xEF\xBB\xBFMIME-Version: 1.0\r\n");

    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "document.getElementById('btnClose').click(); true");
    // Closing the help page leads back to the address that was open before it.
    ASSERT_TRUE(
        test::WaitUntil([&] { return TFullBrowserFormTestAccess::CurrentURL(*FWindow) == ordinary; }, 10000));
    EXPECT_TRUE(TFullBrowserFormTestAccess::Toolbar(*FWindow)->isVisible());
}

TEST_F(BrowserChromeTest, APageBeingLeftForTheHelpPageCannotSpeakForIt) {
    // Asks for the help page's actions all the time, also while it is hidden and unloaded.
    FServer.RoutePage("shop.localhost", "/lure", "asks-help-page-actions.html");
    // Whether a message arrives just as the page changes is a matter of timing, so the change is
    // repeated three times. Each round leaves the help page for the asking page again.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Open(FServer.Url("/lure", "shop.localhost")));
        TFullBrowserFormTestAccess::btnHelpClick(*FWindow);
        ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
        // Messages sent by the old page may still be on their way after the help page has loaded,
        // so they get time to arrive.
        QTest::qWait(300);
        EXPECT_TRUE(FOpened.empty());
    }
}

TEST_F(BrowserChromeTest, GeneratedPasswordFillsFromTheClickedInputOnAndGoesToTheClipboard) {
    FServer.Route("shop.localhost", "/",
                  Html("<body><input id='p1' type='password'><input id='p2' type='password'>"
                       "</body>"));
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    InjectContextMenuScript();
    // A right click on the first field, as the context-menu script records and reports it.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "window._fbCtxEl = document.getElementById('p1'); true",
                    QWebEngineScript::ApplicationWorld);
    // Reports the click as the script would. The two flags describe the field, and the empty video
    // address keeps the video item out of the menu.
    TFullBrowserFormTestAccess::Dispatcher(*FWindow).Dispatch(
        R"({"type":"contextmenu","isInput":true,"isPassword":true,"videoUrl":""})",
        TFullBrowserFormTestAccess::Page(*FWindow)->url().toString(QUrl::FullyEncoded).toStdString());
    ASSERT_TRUE(
        test::WaitUntil([&] { return TFullBrowserFormTestAccess::PageMenu(*FWindow)->isVisible(); }, 5000));
    // The full list in order, with "-" for a separator. The last two captions belong to a password
    // field.
    EXPECT_EQ(TFullBrowserFormTestAccess::PageMenu(*FWindow)->VisibleCaptions(),
              (QStringList{"Knippen", "Kopiëren", "Plakken", "-", "Wachtwoord genereren",
                           "Credential opslaan...", "-"}));
    TPageContextMenuTestAccess::mnuGeneratePassword(*TFullBrowserFormTestAccess::PageMenu(*FWindow))
        ->trigger();
    TFullBrowserFormTestAccess::PageMenu(*FWindow)->hide();
    // The fill is done in the isolated world and read here in the page's own, which works because
    // both share the fields. Both must hold the same password of 20 characters.
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "p1.value.length === 20 && p2.value === p1.value"));
    // Compared with the field itself, as the password is newly generated and cannot be known
    // beforehand.
    EXPECT_EQ(QApplication::clipboard()->text(),
              test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "p1.value").toString());
}

}  // namespace
}  // namespace quorl
