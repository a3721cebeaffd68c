// quorl-test: labels=browser main=qt
// The browser window in a real engine against the local test server: loads, the request filter,
// the warning page and its trust action, the message port's isolation and a second window.
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_toolbarpanel_access.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_toolbar.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "data/qz_adblock.h"

namespace quorl {
namespace {

using test::THttpResponse;

using test::Html;

THttpResponse Png() {
    // A 1 x 1 transparent PNG.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
        0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
        0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    THttpResponse r;
    r.Headers = {{"Content-Type", "image/png"}};
    // The length is passed along because the data contains zero bytes, at which a plain C string
    // would end.
    r.Body.assign(reinterpret_cast<const char*>(kPng), sizeof kPng);
    return r;
}

// Gives each test a fresh blocker, a window using it and a local server. The other tests steer the
// window through Open and look at the page through MainWorld, while the server's counters tell
// which requests really went out.
class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker({"ads.localhost"});
        TAdBlocker& blocker = *FSetup.Blocker;
        blocker.SetListEnabled(kListMalware, true);
        blocker.SetListEnabled(kListPhishing, true);
        // Both lists are in hosts-file form. The host both.localhost is on each of them, so that a
        // test can see which category wins.
        blocker.UpdateListFromData(kListMalware, "0.0.0.0 evil.localhost\n0.0.0.0 both.localhost\n");
        blocker.UpdateListFromData(kListPhishing, "0.0.0.0 phish.localhost\n0.0.0.0 both.localhost\n");
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FLog = std::make_unique<test::TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
        // The pictures are registered without a host name, so different hosts can serve the same
        // path. When one fails to load, the filter stopped it and not a missing file.
        FServer.Route("", "/pixel.png", Png());
        FServer.Route("", "/ads/banner.png", Png());
        // Answers what has no route of its own, with the host in the title. Tests rely on that
        // title to see which site they landed on.
        FServer.SetHandler(
            [](const test::THttpRequest& r) { return Html("<title>Site " + r.Host + "</title>ok"); });
    }

    void TearDown() override {
        // Makes each test fail when one of the program's own scripts logged an error, even if its
        // other checks passed. A test that provokes such an error has to replace the log first.
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
    }

    // Opens the address through the window and waits for the load.
    bool Open(const std::string& url) {
        FWindow->Navigate(url);
        return test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    }

    // Runs the script in the page's own world, with the same view of window and document that the
    // site's scripts have. The result comes back as text.
    QString MainWorld(const QString& script) {
        return test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), script).toString();
    }

    // Members are destroyed from the last to the first, so the window goes before the server and
    // before the blocker and database it was given.
    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::unique_ptr<TFullBrowserForm> FWindow;
    std::unique_ptr<test::TConsoleLog> FLog;
};

TEST_F(BrowserWindowTest, PageLoadsWithItsTitleInTheCaptionAndItsAddressInTheBar) {
    FServer.Route("shop.localhost", "/", Html("<title>Winkel</title><body>Hallo</body>"));
    const std::string url = FServer.Url("/", "shop.localhost");
    ASSERT_TRUE(Open(url));
    EXPECT_EQ(FWindow->windowTitle(), QString::fromUtf8("Winkel \u2014 Quorl"));
    EXPECT_EQ(TFullBrowserFormTestAccess::AddressText(*FWindow).toStdString(), url);
    EXPECT_EQ(MainWorld("document.body.textContent"), "Hallo");
    // Exactly one request: opening an address must not fetch the page twice.
    EXPECT_EQ(FServer.CountFor("shop.localhost", "/"), 1);
}

TEST_F(BrowserWindowTest, RequestToABlockedHostNeverReachesTheServerAndFiresOnerror) {
    FServer.RoutePage("shop.localhost", "/", "image-from-blocked-host.html");
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    // The page reports the failed picture through its title. Waiting for that makes the counts
    // below final, as the request has been decided by then.
    ASSERT_TRUE(
        test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title === 'failed'"));
    EXPECT_EQ(FServer.CountFor("ads.localhost", ""), 0);
    EXPECT_EQ(FServer.CountFor("ads.localhost", "/pixel.png"), 0);
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 1);
}

TEST_F(BrowserWindowTest, PatternAddressLoadsFromTheFirstPartyButNotFromAnotherSite) {
    FServer.RoutePage("shop.localhost", "/", "banner-from-own-and-other-site.html");
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    // Both pictures have to report a result first, whichever comes first; reading only after the
    // load could be too early.
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "!!(own.dataset.r && other.dataset.r)"));
    EXPECT_EQ(MainWorld("own.dataset.r"), "loaded");
    EXPECT_EQ(MainWorld("other.dataset.r"), "failed");
    // Both addresses have the path /ads/banner.png. It is fetched from shop.localhost, the page's
    // own site, and stopped for cdn.localhost, so the path pattern counts for other sites only.
    EXPECT_EQ(FServer.CountFor("shop.localhost", "/ads/banner.png"), 1);
    EXPECT_EQ(FServer.CountFor("cdn.localhost", "/ads/banner.png"), 0);
}

TEST_F(BrowserWindowTest, DangerousHostShowsTheWarningPageWithItsCategory) {
    struct TCase {
        std::string Host, Category;
    } cases[] = {
        {"evil.localhost", "Malware"}, {"phish.localhost", "Phishing"}, {"both.localhost", "Malware"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host);
        const std::string url = FServer.Url("/login?x=1", c.Host);
        ASSERT_TRUE(Open(url));
        // The page on screen is an internal one with the quorl scheme, while the address bar,
        // checked below, keeps showing the address that was asked for.
        EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().scheme(), "quorl");
        // A host on both lists is reported as Malware, so that category goes before Phishing.
        EXPECT_EQ(MainWorld("document.querySelector('.reason b').textContent").toStdString(), c.Category);
        EXPECT_EQ(MainWorld("document.querySelector('.domain').textContent").toStdString(), c.Host);
        EXPECT_EQ(TFullBrowserFormTestAccess::AddressText(*FWindow).toStdString(), url);
        // Stays 1 in each round of the loop, because every new navigation starts the count again.
        // Otherwise it would read 1, 2, 3.
        EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 1);
        EXPECT_EQ(FWindow->windowTitle(), "Quorl Browser [1 geblokkeerd]");
        EXPECT_EQ(FServer.CountFor(c.Host, "/login"), 0);
    }
}

TEST_F(BrowserWindowTest, TrustButtonWhitelistsTheDomainAndOpensTheSite) {
    const std::string url = FServer.Url("/start", "evil.localhost");
    ASSERT_TRUE(Open(url));
    ASSERT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().scheme(), "quorl");
    // The name must not be visible from the page's own world, where any script of the page could
    // read it.
    EXPECT_EQ(MainWorld("typeof window.__quorlBoot"), "undefined");
    // The closing 'x' gives the script a plain string as its result.
    MainWorld("document.querySelector('.btn-trust').click(); 'x'");
    // Two waits, because the server sees the request before the engine has switched the page's
    // address from quorl to http.
    ASSERT_TRUE(test::WaitUntil([&] { return FServer.CountFor("evil.localhost", "/start") == 1; }));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return TFullBrowserFormTestAccess::Page(*FWindow)->url().scheme() == "http"; }));
    EXPECT_TRUE(FSetup.Blocker->IsWhitelisted("evil.localhost"));
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().toString().toStdString(), url);
}

TEST_F(BrowserWindowTest, TrustFromAHostileAddressOpensExactlyThatAddress) {
    // The query holds an encoded quote, a single backslash, an encoded closing script tag and the
    // three UTF-8 bytes of U+2028. Placed unescaped in a page's script, such characters could end
    // a string or the script itself.
    const std::string url = FServer.Url("/p?q=%22a\\b%3C/script%3E&u=\xE2\x80\xA8", "evil.localhost");
    ASSERT_TRUE(Open(url));
    ASSERT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().scheme(), "quorl");
    // Taken before the click, as the reference for everything below: the address the user saw is
    // the one that has to be opened.
    const std::string shown = TFullBrowserFormTestAccess::AddressText(*FWindow).toStdString();
    MainWorld("document.querySelector('.btn-trust').click(); 'x'");
    ASSERT_TRUE(test::WaitUntil([&] { return FServer.CountFor("evil.localhost", "/p") == 1; }));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    // Compared in fully encoded form, so that a character decoded for display cannot hide a
    // difference.
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().toString(QUrl::FullyEncoded).toStdString(),
              shown);
    const QUrl asked(QString::fromStdString(shown));
    std::string askedPath;
    // Picks the request out by its path and query, since the server's list may hold others as
    // well.
    for (const test::THttpRequest& r : FServer.Requests())
        if (r.Path.rfind("/p?", 0) == 0) askedPath = r.Path;
    // The server sees path and query alone, so scheme and authority are taken off the shown
    // address before comparing.
    EXPECT_EQ(askedPath,
              asked.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString());
}

TEST_F(BrowserWindowTest, PageScriptCannotPostAnyMessage) {
    std::vector<std::string> received;
    // Takes the place of the real handlers, so that any message getting through is recorded
    // instead of acted on.
    auto record = [&](const TWebMessage& m) { received.push_back(m.Value.dump()); };
    TFullBrowserFormTestAccess::Dispatcher(*FWindow).Handlers.OnNewPassword = record;
    TFullBrowserFormTestAccess::Dispatcher(*FWindow).Handlers.OnTrustDomain = record;
    TFullBrowserFormTestAccess::Dispatcher(*FWindow).Handlers.OnKey = record;

    // The warning exists, so a trust message would name a real token if the page could reach one.
    ASSERT_TRUE(Open(FServer.Url("/", "evil.localhost")));
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    // Checks the two objects through which a page might reach the port, window.chrome.webview and
    // qt. Neither exists in the page's world.
    EXPECT_EQ(MainWorld("typeof window.chrome === 'object' && window.chrome.webview ? 'reachable' : 'none'"),
              "none");
    EXPECT_EQ(MainWorld("typeof qt"), "undefined");
    // Tries three kinds of message in two ways each: as a quorl-message event on the document, and
    // through the port object if there were one. The try keeps the script going when that object
    // is absent.
    MainWorld(R"(
        for (const m of [{type: 'newpassword'}, {type: 'key', key: 'refresh'},
                         {type: 'trustdomain', domain: 'evil.localhost', url: 'http://evil.localhost/'}]) {
            document.dispatchEvent(new CustomEvent('quorl-message', {detail: JSON.stringify(m)}));
            try { window.chrome.webview.postMessage(JSON.stringify(m)); } catch (e) {}
        }
        'sent')");
    // Our own world still reaches the port: its message arrives, the page's never do.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "window.chrome.webview.postMessage(JSON.stringify({type: 'key', key: 'own'}))",
                    QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(test::WaitUntil([&] { return !received.empty(); }));
    // Messages arrive asynchronously. The extra wait gives a late one from the page time to show
    // up, so that the count of one means something.
    QTest::qWait(300);
    ASSERT_EQ(received.size(), 1u);
    // The dump puts the keys in alphabetical order, so key stands before type although the script
    // wrote them the other way round.
    EXPECT_EQ(received[0], R"({"key":"own","type":"key"})");
    EXPECT_FALSE(FSetup.Blocker->IsWhitelisted("evil.localhost"));
}

TEST_F(BrowserWindowTest, PageCannotReachTheTrustActionThroughAQuorlAddress) {
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    // The page itself navigates to a warning address with a made-up token, one that no warning was
    // issued for.
    MainWorld("location.href = 'quorl:warning?t=00000000000000000000000000000000'; 'x'");
    // The result is ignored, because the load may be refused and then never finish; the checks
    // below count either way.
    test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow), 5000);
    EXPECT_NE(MainWorld("document.querySelector('.btn-trust') ? 'warning' : 'none'"), "warning");
    MainWorld(R"(document.dispatchEvent(new CustomEvent('quorl-message', {detail: JSON.stringify(
        {type: 'trustdomain', domain: 'evil.localhost', url: 'http://evil.localhost/'})})); 'x')");
    QTest::qWait(300);
    // The real handlers are in place in this test, so a trust message that got through would show
    // up here as a whitelisted host.
    EXPECT_FALSE(FSetup.Blocker->IsWhitelisted("evil.localhost"));
}

TEST_F(BrowserWindowTest, WarningTokenIsUsedOnce) {
    ASSERT_TRUE(Open(FServer.Url("/a", "evil.localhost")));
    // Keeps the warning's address, token included, to come back to after the button has used it.
    const QUrl warning = TFullBrowserFormTestAccess::Page(*FWindow)->url();
    MainWorld("document.querySelector('.btn-trust').click(); 'x'");
    // Once the site has been fetched, the token has certainly been used. Going back earlier could
    // still find the warning valid.
    ASSERT_TRUE(test::WaitUntil([&] { return FServer.CountFor("evil.localhost", "/a") == 1; }));
    // Coming back to the used warning address shows no page with a trust button.
    test::LoadAndWait(TFullBrowserFormTestAccess::Page(*FWindow), warning, 5000);
    EXPECT_EQ(MainWorld("document.querySelector('.btn-trust') ? 'warning' : 'none'"), "none");
}

TEST_F(BrowserWindowTest, FramedDangerousDocumentGetsTheWarning) {
    FServer.RoutePage("shop.localhost", "/", "frame-from-dangerous-host.html");
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    ASSERT_TRUE(
        test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title === 'framed'"));
    // The framed document was replaced before any request for it reached its server.
    EXPECT_EQ(FServer.CountFor("phish.localhost", "/frame"), 0);
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 1);
    // A danger in a frame replaces that frame alone: the page around it stays where it was, and
    // the block counts once for it.
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().host().toStdString(), "shop.localhost");
}

TEST_F(BrowserWindowTest, SecondWindowAndAPlainProfilePageBlockAsWell) {
    FServer.RoutePage("shop.localhost", "/", "image-from-blocked-host.html");
    // Another window with the same database and blocker. It lives on the stack and is not closed
    // here, so it ends with the test.
    TFullBrowserForm second(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr}, false);
    EXPECT_EQ(TFullBrowserFormTestAccess::BrowserWindowCount(), 2);
    second.Navigate(FServer.Url("/", "shop.localhost"));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(second)));
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(second), "document.title === 'failed'"));

    // Gets the profile for the same blocker without going through a window, to show that the
    // filter works on the profile's pages and does not depend on the window around them.
    std::shared_ptr<TBrowserProfile> profile = TBrowserProfile::Acquire(FSetup.Blocker);
    QWebEngineView view;
    TBrowserPage* page = profile->NewPage(&view);
    view.setPage(page);
    ASSERT_TRUE(test::LoadAndWait(page, QUrl(QString::fromStdString(FServer.Url("/", "shop.localhost")))));
    ASSERT_TRUE(test::WaitForScript(page, "document.title === 'failed'"));
    // Covers both loads above, since neither page may have fetched the picture.
    EXPECT_EQ(FServer.CountFor("ads.localhost", "/pixel.png"), 0);
    // An engine page has to be gone before the profile it uses, so it is deleted by hand while the
    // profile is still held.
    delete page;
}

TEST_F(BrowserWindowTest, EachPageCountsItsOwnBlocksFromItsLastNavigateOn) {
    const auto blockedImages = [&](int ACount) {
        std::string images;
        // Each picture gets its own query, such as /pixel.png?0 and /pixel.png?1. With one shared
        // address the engine could fold them into a single request and the count would be too low.
        for (int i = 0; i < ACount; ++i)
            images += "<img src='" + FServer.Url("/pixel.png?" + std::to_string(i), "ads.localhost") + "'>";
        return images;
    };
    FServer.Route("news.localhost", "/two", Html("<title>Nieuws</title>" + blockedImages(2)));
    FServer.Route("news.localhost", "/one", Html("<title>Nieuws</title>" + blockedImages(1)));
    FServer.RoutePage("shop.localhost", "/", "link-to-news.html");
    // The window has to be on screen for the mouse click further down to land on the link.
    FWindow->show();
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 0);
    // A link to another site: that site's page counts its blocks.
    QTest::mouseClick(TFullBrowserFormTestAccess::View(*FWindow)->focusProxy(), Qt::LeftButton, {},
                      QPoint(50, 50));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().host().toStdString(), "news.localhost");
    // The load was started by a click and not by Navigate, so the count has to follow the page
    // change itself.
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 2);
    EXPECT_TRUE(FWindow->windowTitle().contains(QStringLiteral("[2 geblokkeerd]")))
        << FWindow->windowTitle().toStdString();

    // A second window on the same site counts only its own.
    TFullBrowserForm second(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr}, false);
    second.Navigate(FServer.Url("/one", "news.localhost"));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(second)));
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(second), 1);
    // Both windows share one blocker, yet the block in the second window must not be added to this
    // one.
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 2);
    EXPECT_TRUE(second.windowTitle().contains(QStringLiteral("[1 geblokkeerd]")))
        << second.windowTitle().toStdString();
    // Navigate starts the count again.
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    // The earlier 2 is gone; shop.localhost itself blocks nothing here.
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 0);
}

// The caption shows what belongs to the page on screen, however the page came: a link, back, forward.
TEST_F(BrowserWindowTest, TheCaptionCountsTheBlocksOfThePageOnScreenBackAndForwardIncluded) {
    std::string images;
    for (int i = 0; i < 2; ++i)
        images += "<img src='" + FServer.Url("/pixel.png?" + std::to_string(i), "ads.localhost") + "'>";
    // With no body margin and a link shown as a block of 300 by 100 pixels, the link covers the
    // top left corner, and a click at (50, 50) is sure to hit it.
    FServer.Route(
        "news.localhost", "/two",
        Html("<title>Nieuws</title><body style='margin:0'><a href='" + FServer.Url("/", "shop.localhost") +
             "' style='display:block;width:300px;height:100px'>winkel</a>" + images + "</body>"));
    FWindow->show();
    const QString blocked = QString::fromUtf8("Nieuws \u2014 Quorl [2 geblokkeerd]");
    // The title comes from the server's general answer. A page without blocks gets no count in its
    // caption at all, not a zero.
    const QString plain = QString::fromUtf8("Site shop.localhost \u2014 Quorl");
    ASSERT_TRUE(Open(FServer.Url("/two", "news.localhost")));
    // Input goes to the view's focus proxy, the inner widget that handles mouse and keys for the
    // engine; events sent to the view itself would not reach the page.
    QWidget* page = TFullBrowserFormTestAccess::View(*FWindow)->focusProxy();
    EXPECT_EQ(FWindow->windowTitle(), blocked);

    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(50, 50));  // the link, to a page that blocks nothing
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    ASSERT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().host(), "shop.localhost");
    EXPECT_EQ(FWindow->windowTitle(), plain);
    EXPECT_EQ(TFullBrowserFormTestAccess::BlockedCount(*FWindow), 0);

    struct TStep {
        // Alt with the arrow keys walks the history: back to the news page, forward to the shop,
        // and back once more.
        Qt::Key Key;
        QString Caption;
    } const steps[] = {{Qt::Key_Left, blocked}, {Qt::Key_Right, plain}, {Qt::Key_Left, blocked}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Caption.toStdString());
        TFullBrowserFormTestAccess::View(*FWindow)->setFocus();
        QTest::keyClick(page, step.Key, Qt::AltModifier);
        ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
        // The news page has to show 2 on each return, whether the engine restores it or loads it
        // again. A count that kept adding up would reach 4, and one that was merely reset would
        // show none.
        EXPECT_EQ(FWindow->windowTitle(), step.Caption);
    }
}

TEST_F(BrowserWindowTest, TheNewPasswordHintLeavesWithItsPageAndComesBackWithIt) {
    FServer.RoutePage("bank.localhost", "/aanmelden", "sign-up-form.html");
    FServer.Route("bank.localhost", "/welkom", Html("<title>Welkom</title><body>ingeschreven</body>"));
    FWindow->show();
    const QString hint =
        QString::fromUtf8("Aanmelden \u2014 Quorl [Nieuw wachtwoord? Rechtermuisklik \u2192 Genereer]");
    ASSERT_TRUE(Open(FServer.Url("/aanmelden", "bank.localhost")));
    QWidget* page = TFullBrowserFormTestAccess::View(*FWindow)->focusProxy();
    // The hint comes after the load, once the form has been recognised, so the caption is polled
    // for up to 8 seconds.
    ASSERT_TRUE(test::WaitUntil([&] { return FWindow->windowTitle() == hint; }, 8000))
        << FWindow->windowTitle().toStdString();

    // The form is sent (Enter in its field): the next page has no new-password form.
    MainWorld("user.focus(); 'x'");
    TFullBrowserFormTestAccess::View(*FWindow)->setFocus();
    QTest::keyClick(page, Qt::Key_Return);
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    ASSERT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().path(), "/welkom");
    EXPECT_EQ(FWindow->windowTitle(), QString::fromUtf8("Welkom \u2014 Quorl"));
    // While this timer runs, the new page is still being looked at and a late hint could appear.
    // The caption is therefore checked right after the load and again when the timer has stopped.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !TFullBrowserFormTestAccess::Logins(*FWindow).InjectTimer()->isActive(); }, 8000));
    EXPECT_EQ(FWindow->windowTitle(), QString::fromUtf8("Welkom \u2014 Quorl"));

    // Back on the form, its hint is back.
    QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
    // Returning through the history has to bring the hint back as well, again some time after the
    // load.
    EXPECT_TRUE(test::WaitUntil([&] { return FWindow->windowTitle() == hint; }, 8000))
        << FWindow->windowTitle().toStdString();
}

TEST_F(BrowserWindowTest, FailedLoadShowsTheErrorTextInTheCaption) {
    // A server is started and ended at once to learn a port number on which nothing listens any
    // more. Connecting to it is refused straight away, without waiting for a timeout.
    uint16_t closedPort;
    {
        test::TLocalHttpServer gone;
        closedPort = gone.Port();
    }
    FWindow->Navigate("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    // The load is expected to fail, so its result is not checked; the wait just lets it finish.
    test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    EXPECT_EQ(FWindow->windowTitle(), "Quorl Browser - Verbinding is geweigerd");
}

TEST_F(BrowserWindowTest, StorageFolderLivesWhileAWindowDoes) {
    const QString folder =
        QString::fromStdString(TFullBrowserFormTestAccess::Profile(*FWindow).StorageFolder());
    // Only the last part of the path is compared, slash included, as the folder in front of it may
    // be written differently.
    EXPECT_TRUE(folder.endsWith(
        QString::fromStdString(BrowserStorageFolderName().substr(BrowserStorageFolderName().rfind('/')))));
    EXPECT_TRUE(QDir(folder).exists());
    // This is the sole window, so closing it gives up the last hold on the profile, and the
    // storage folder has to go with it.
    FWindow.reset();
    EXPECT_EQ(TFullBrowserFormTestAccess::BrowserWindowCount(), 0);
    EXPECT_FALSE(QDir(folder).exists());
    // TearDown reads the log and resets the window, so both are made anew. The old log belonged to
    // a page that no longer exists.
    FWindow = std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
    FLog = std::make_unique<test::TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
}

}  // namespace
}  // namespace quorl

namespace quorl {
namespace {

TEST_F(BrowserWindowTest, ConsoleLogTellsOurScriptErrorsFromThePagesOwn) {
    // Injected into the application world, where the program's own scripts run. Calling a method
    // on null throws as soon as the document is ready.
    QWebEngineScript broken;
    broken.setName(QStringLiteral("quorl-broken-for-test"));
    broken.setInjectionPoint(QWebEngineScript::DocumentReady);
    broken.setWorldId(QWebEngineScript::ApplicationWorld);
    broken.setSourceCode(QStringLiteral("null.boom();"));
    TFullBrowserFormTestAccess::Page(*FWindow)->scripts().insert(broken);
    FServer.Route("shop.localhost", "/",
                  Html("<title>Shop</title><script>console.error('page says no')</script>"));
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    ASSERT_TRUE(test::WaitUntil([&] { return !FLog->OwnScriptErrors().empty(); }, 5000));
    // The log must hold the injected error and leave out the page's console.error, so that
    // TearDown does not blame the program for what a site writes.
    EXPECT_NE(FLog->OwnScriptErrorText().find("boom"), std::string::npos);
    EXPECT_EQ(FLog->OwnScriptErrorText().find("page says no"), std::string::npos);
    // The error was intended. Without removing the script and starting a fresh log, TearDown would
    // find boom in it and fail the test.
    TFullBrowserFormTestAccess::Page(*FWindow)->scripts().remove(broken);
    FLog = std::make_unique<test::TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
}

}  // namespace
}  // namespace quorl

namespace quorl {
namespace {

// What typed text makes the engine load: the address bar's rule alone decides, the window adds nothing.
TEST_F(BrowserWindowTest, TypedTextLoadsExactlyTheAddressOrSearchItBecomes) {
    FServer.Route("shop.localhost", "/start", Html("<title>Start</title><body>start</body>"));
    const std::string start = FServer.Url("/start", "shop.localhost");
    const std::string port = std::to_string(FServer.Port());
    ASSERT_TRUE(Open(start));
    // A variable on window disappears with any new document, so finding it again at the end proves
    // that the page was not replaced, not even by a reload of the same address.
    MainWorld("window.quorlMarker = 1");
    QStringList started;
    // Records the address of each load as it starts. A load that later fails is therefore seen
    // too, which matters for the https case against a plain http server.
    QObject::connect(TFullBrowserFormTestAccess::Page(*FWindow), &QWebEnginePage::loadingChanged,
                     [&started](const QWebEngineLoadingInfo& info) {
                         if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                             started << info.url().toString(QUrl::FullyEncoded);
                     });
    const QString search = QString::fromUtf8(kSearchEndpoint.data(), int(kSearchEndpoint.size()));
    struct TCase {
        std::string Typed;
        QString Loads;  // empty: nothing loads
    };
    // Text with a host and no scheme gets https and a closing slash; a full http address stays as
    // typed. Two words become a search with the space as %20. about:blank is searched for as well,
    // its colon written as %3A, and the script address loads nothing.
    const TCase cases[] = {
        {"shop.localhost:" + port, QString::fromStdString("https://shop.localhost:" + port + "/")},
        {"http://shop.localhost:" + port + "/a/b.html?x=1",
         QString::fromStdString("http://shop.localhost:" + port + "/a/b.html?x=1")},
        {"twee woorden", search + "twee%20woorden"},
        {"about:blank", search + "about%3Ablank"},
        {"javascript:document.title='x'//.x", QString()},
    };
    QLineEdit* bar = TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        started.clear();
        bar->setText(QString::fromStdString(c.Typed));
        QTest::keyClick(bar, Qt::Key_Return);
        if (c.Loads.isEmpty()) {
            // There is no event for a load that does not happen, so the test waits a full second
            // before concluding it.
            QTest::qWait(1000);
            EXPECT_EQ(started, QStringList());
            EXPECT_EQ(bar->text().toStdString(), c.Typed);  // the text stays for mending
            continue;
        }
        ASSERT_TRUE(test::WaitUntil([&] { return !started.isEmpty(); }, 5000));
        // The first start is the one that counts; redirects or error pages may add others after
        // it.
        EXPECT_EQ(started.front(), c.Loads);
        test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow),
                          10000);  // fails or loads; either is fine here
        // Every case that loaded something goes back to the same start page and marks it again, so
        // the next case, the script address included, begins from a known page.
        ASSERT_TRUE(Open(start));
        MainWorld("window.quorlMarker = 1");
    }
    // The script would have set the title to x. Title and marker together show that it neither ran
    // nor replaced the page.
    EXPECT_EQ(MainWorld("document.title"), "Start");
    EXPECT_EQ(MainWorld("String(window.quorlMarker)"), "1");
}

// Bookmarks, hand-over and menu launches give Navigate their address as it is: a script address or a
// text that is no whole address loads nothing and runs nothing.
TEST_F(BrowserWindowTest, NavigateLoadsNoScriptAndNoPartialAddress) {
    FServer.Route("shop.localhost", "/start", Html("<title>Start</title><body>start</body>"));
    const std::string start = FServer.Url("/start", "shop.localhost");
    ASSERT_TRUE(Open(start));
    // The scheme is tried in lower and mixed case, since schemes ignore case. The third text has
    // no scheme. The fourth looks like https, but what follows the colon after its host is no port
    // number.
    for (const char* address : {"javascript:document.title='x'", "JavaScript:document.title='x'",
                                "shop.localhost/start", "https://javascript:document.title='x'//.x", ""}) {
        SCOPED_TRACE(address);
        FWindow->Navigate(address);
        // Nothing is supposed to happen, so there is no signal to wait for; half a second gives an
        // unwanted load or script time to show.
        QTest::qWait(500);
        EXPECT_EQ(MainWorld("document.title"), "Start");
        EXPECT_EQ(TFullBrowserFormTestAccess::CurrentURL(*FWindow), start);
    }
    // Still the single request from Open: none of the five calls fetched the page again, not even
    // the one that names it without a scheme.
    EXPECT_EQ(FServer.CountFor("shop.localhost", "/start"), 1);
}

TEST_F(BrowserWindowTest, ClosingHidesTheMainWindowOnAnEmptyPageAndFreesASecondOne) {
    // Creating the window does not show it.
    EXPECT_FALSE(FWindow->IsBrowserVisible());
    ASSERT_TRUE(Open(FServer.Url("/", "shop.localhost")));
    EXPECT_TRUE(FWindow->IsBrowserVisible());  // opening an address shows the window

    // Closing keeps this window alive but hidden, and moves it to an empty page so that the site
    // does not go on running out of sight.
    FWindow->close();
    test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow), 5000);
    EXPECT_FALSE(FWindow->IsBrowserVisible());
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().toString(), "about:blank");
    // The hidden window still counts, because it was not destroyed.
    EXPECT_EQ(TFullBrowserFormTestAccess::BrowserWindowCount(), 1);

    // Made with new and with true as its last argument, and nothing in this test deletes it:
    // closing has to free it. It must therefore not live on the stack.
    auto* second = new TFullBrowserForm(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr}, true);
    // A QPointer turns null when its object is destroyed, so the deletion can be observed without
    // touching a dangling pointer.
    QPointer<TFullBrowserForm> watch(second);
    second->Navigate(FServer.Url("/", "shop.localhost"));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*second)));
    EXPECT_EQ(TFullBrowserFormTestAccess::BrowserWindowCount(), 2);
    second->close();
    // The window may be freed only after close() has returned, once events are handled, so the
    // test polls instead of checking at once.
    ASSERT_TRUE(test::WaitUntil([&] { return watch.isNull(); }, 5000));
    EXPECT_EQ(TFullBrowserFormTestAccess::BrowserWindowCount(), 1);
}

}  // namespace
}  // namespace quorl
