// quorl-test: labels=browser main=qt
// The browser window's handling of the page messages that come with the page scripts: the link badge,
// a reported bookmark, a form report from a page the window has left, and a user field learned by the
// fill of the page's own site.
#include <QPointingDevice>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "browser/credential_fixture.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_linkbadge.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

class BrowserWindowMessages : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker();
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FServer.SetHandler([](const test::THttpRequest&) {
            test::THttpResponse r;
            r.Body = "<!DOCTYPE html><html><title>Pagina</title><body>x</body></html>";
            return r;
        });
        FWindow->Navigate(FServer.Url("/", "bank.localhost"));
        ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    }
    std::string Source() {
        return TFullBrowserFormTestAccess::Page(*FWindow)->url().toString(QUrl::FullyEncoded).toStdString();
    }
    TDispatchResult Post(const std::string& AJson) {
        return TFullBrowserFormTestAccess::Dispatcher(*FWindow).Dispatch(AJson, Source());
    }

    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::unique_ptr<TFullBrowserForm> FWindow;
};

TEST_F(BrowserWindowMessages, TheLinkBadgeShowsTheDomainAndHidesForNone) {
    EXPECT_EQ(Post(R"({"type":"externlink","domain":"ander.nl"})"), TDispatchResult::drHandled);
    ASSERT_TRUE(TFullBrowserFormTestAccess::ExternLinkBadge(*FWindow)->isVisible());
    EXPECT_EQ(TFullBrowserFormTestAccess::ExternLinkBadge(*FWindow)->Label()->text(),
              " Bevat link naar ander.nl ");
    EXPECT_EQ(Post(R"({"type":"externlink","domain":""})"), TDispatchResult::drHandled);
    EXPECT_FALSE(TFullBrowserFormTestAccess::ExternLinkBadge(*FWindow)->isVisible());
    Post(R"({"type":"externlink","domain":"ander.nl"})");
    FWindow->Navigate(FServer.Url("/volgende", "bank.localhost"));  // a new navigation hides it
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    EXPECT_FALSE(TFullBrowserFormTestAccess::ExternLinkBadge(*FWindow)->isVisible());
    EXPECT_EQ(Post(R"({"type":"externlink","domain":5})"), TDispatchResult::drMemberError);
}

TEST_F(BrowserWindowMessages, AReportedBookmarkGoesUnderTheBookmarkRoot) {
    EXPECT_EQ(Post(R"({"type":"addbookmark","title":"Bank","url":"https://bank.localhost/","icon":""})"),
              TDispatchResult::drHandled);  // no menu tree yet: nothing happens
    TMenuConfig config(FSetup.Database.get());
    config.LoadFromDB();
    FWindow->SetMenuConfig(&config);
    EXPECT_FALSE(TFullBrowserFormTestAccess::BookmarkPanel(*FWindow)->isVisibleTo(FWindow.get()));
    Post(R"({"type":"addbookmark","title":"Bank","url":"https://bank.localhost/","icon":"iVBORw0KGgo="})");
    ASSERT_EQ(config.BookmarkRoot()->Count(), 1u);
    EXPECT_EQ(config.BookmarkRoot()->Child(0)->Name(), "Bank");
    EXPECT_EQ(config.BookmarkRoot()->Child(0)->Path(), "https://bank.localhost/");
    EXPECT_TRUE(TFullBrowserFormTestAccess::BookmarkPanel(*FWindow)->isVisibleTo(FWindow.get()));
    FWindow->SetMenuConfig(nullptr);
}

TEST_F(BrowserWindowMessages, LoginReportsCountOnlyForThePostingPagesSite) {
    auto vault = test::MakeTestVault();
    FWindow->InitVault(vault.get());
    // Without an input of the user on the page nothing is saved.
    Post(
        R"({"type":"formdata","url":"http://bank.localhost/login","title":"Bank","username":"a","password":"b"})");
    EXPECT_EQ(vault->EntryCount(), 0);
    TFullBrowserFormTestAccess::Logins(*FWindow).UserInput();
    // The page that posts is bank.localhost; a report read in another document is dropped.
    Post(R"({"type":"formsubmit","url":"http://evil.localhost","title":"x","username":"a","password":"b"})");
    Post(
        R"({"type":"formdata","url":"http://evil.localhost/login","title":"x","username":"a","password":"b"})");
    EXPECT_EQ(vault->EntryCount(), 0);
    // A submitted login whose password the user did not type makes no entry; the page menu's save
    // command, the user's own word, does.
    Post(R"({"type":"formsubmit","url":"http://bank.localhost","title":"x","username":"a","password":"b"})");
    EXPECT_EQ(vault->EntryCount(), 0);
    Post(
        R"({"type":"formdata","url":"http://bank.localhost/login","title":"Bank","username":"a","password":"b"})");
    ASSERT_EQ(vault->EntryCount(), 1);
    EXPECT_EQ(test::EntryAt(*vault, 0), (test::TEntryValues{"Bank", "bank.localhost", "a", "b", "", ""}));
    // A learned field needs a held login of the page's site.
    Post(R"({"type":"learnfield","userfield":"user"})");
    EXPECT_EQ(test::EntryAt(*vault, 0).UserField, "");
    vault->WaitForSave();
    FWindow->InitVault(nullptr);
}

// Every way the user sends a form arms the window's input gate: a tap and a Space on a focused button
// too, not only a click and Enter. A typed login reported without any of them is dropped, and so is one
// after a Space that went into the page's text.
TEST_F(BrowserWindowMessages, ATapOrSpaceOnAButtonInThePageLetsATypedLoginCount) {
    auto vault = test::MakeTestVault();
    FWindow->InitVault(vault.get());
    QWidget* page = TFullBrowserFormTestAccess::View(*FWindow)->focusProxy();
    ASSERT_NE(page, nullptr);
    QPointingDevice* touch = QTest::createTouchDevice();
    const auto report = [&](const char* AUser) {
        Post(
            std::string(R"({"type":"formsubmit","url":"http://bank.localhost","title":"Bank","username":")") +
            AUser + R"(","password":"pw","typed":true})");
        return vault->EntryCount();
    };
    EXPECT_EQ(report("niemand"), 0);
    QTest::touchEvent(page, touch).press(0, QPoint(20, 20));
    QTest::touchEvent(page, touch).release(0, QPoint(20, 20));
    EXPECT_EQ(report("tik"), 1);
    QTest::keyClick(page, Qt::Key_Space);
    EXPECT_EQ(report("spatie"), 1);
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "var b = document.createElement('button'); document.body.appendChild(b); b.focus(); 0");
    QTest::keyClick(page, Qt::Key_Space);
    // Our page script's word that the Space activated the button follows the key.
    EXPECT_TRUE(test::WaitUntil([&] { return report("spatie") == 2; }));
    vault->WaitForSave();
    FWindow->InitVault(nullptr);
}

}  // namespace
}  // namespace quorl
