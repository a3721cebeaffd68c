// quorl-test: labels=browser main=qt
// The browser window's ad hiding with the site tables pointed at hosts of the local test server: the
// sponsored-results filter with the blocker's per-site rules from a filter list that holds selectors the
// engine cannot parse, and the video site's ad hiding.
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "browser/frm_fullbrowser.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_pagescripts.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "data/qz_adblock.h"

namespace quorl {
namespace {

test::THttpResponse Html(const std::string& ABody) {
    test::THttpResponse r;
    r.Body = "<!DOCTYPE html><html>" + ABody + "</html>";
    return r;
}

class BrowserAdHiding : public ::testing::Test {
protected:
    void SetUp() override {
        TSiteTables tables = DefaultSiteTables();
        tables.VideoDomain = "video.localhost";
        tables.SponsoredDomains = {"google.localhost"};  // the page side knows it by "google."
        SetSiteTables(tables);
        FSetup = test::MakeBlocker();
        FWindow =
            std::make_unique<TFullBrowserForm>(TBrowserServices{FSetup.Database, FSetup.Blocker, nullptr});
        FLog = std::make_unique<test::TConsoleLog>(FWindow->Page());
    }
    void TearDown() override {
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
        ResetSiteTables();
    }
    bool Open(const std::string& AURL) {
        FWindow->Navigate(AURL);
        return test::WaitForLoad(FWindow->Page());
    }
    std::string Display(const std::string& ASelector, int AIndex = 0) {
        const std::string script = "getComputedStyle(document.querySelectorAll('" + ASelector + "')[" +
                                   std::to_string(AIndex) + "]).display";
        return test::RunScript(FWindow->Page(), QString::fromStdString(script)).toString().toStdString();
    }

    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::unique_ptr<TFullBrowserForm> FWindow;
    std::unique_ptr<test::TConsoleLog> FLog;
};

TEST_F(BrowserAdHiding, SponsoredResultsHideByTheListsRulesAndTheirLabels) {
    // A filter list as they come: selectors this engine does not support or cannot parse among good ones.
    FSetup.Blocker->UpdateCosmeticListFromData(0,
                                               "! comment\n"
                                               "google.*##.ad-one\n"
                                               "google.*##div:has(> .promo)\n"
                                               "google.*##.ad-two,.x:-unknown(1)\n"
                                               "google.*##a[href^=\"http\n"
                                               "www.google.*##.ad-three\n");
    FServer.Route("www.google.localhost", "/search",
                  Html("<title>Zoeken</title><body><div class=ad-one>1</div><div class=ad-two>2</div>"
                       "<div class=ad-three>3</div><div class=result>gewoon</div>"
                       "<div class=card style='height:150px'><img src='/x.png' width=10 height=10>"
                       "<span>Gesponsord</span></div><div class=card style='height:150px'>"
                       "<img src='/y.png' width=10 height=10><span>Resultaat</span></div></body>"));
    ASSERT_TRUE(Open(FServer.Url("/search", "www.google.localhost")));
    ASSERT_TRUE(test::WaitForScript(FWindow->Page(), "!!document.getElementById('quorl-sponsored-filter')"));
    EXPECT_EQ(Display(".ad-one"), "none");
    EXPECT_EQ(Display(".ad-two"), "none");
    EXPECT_EQ(Display(".ad-three"), "none");
    EXPECT_EQ(Display(".result"), "block");
    ASSERT_TRUE(test::WaitForScript(FWindow->Page(),
                                    "document.querySelectorAll('.card')[0].style.display === 'none'"));
    EXPECT_EQ(Display(".card", 1), "block");

    // Switched off, the page keeps its results.
    FSetup.Blocker->SetSponsoredFilterEnabled(false);
    ASSERT_TRUE(Open(FServer.Url("/search", "www.google.localhost")));
    QTest::qWait(1500);
    EXPECT_EQ(Display(".ad-one"), "block");
    EXPECT_EQ(Display(".card"), "block");
}

TEST_F(BrowserAdHiding, TheVideoSitesAdsAreHidden) {
    FServer.Route(
        "www.video.localhost", "/watch",
        Html("<body><div class='ytd-display-ad-renderer'>ad</div><div class=video>film</div></body>"));
    FServer.Route("other.localhost", "/watch",
                  Html("<body><div class='ytd-display-ad-renderer'>geen ad</div></body>"));
    ASSERT_TRUE(Open(FServer.Url("/watch", "www.video.localhost")));
    ASSERT_TRUE(test::WaitForScript(
        FWindow->Page(),
        "getComputedStyle(document.querySelector('.ytd-display-ad-renderer')).display === 'none'"));
    EXPECT_EQ(Display(".video"), "block");
    ASSERT_TRUE(Open(FServer.Url("/watch", "other.localhost")));
    QTest::qWait(1500);
    EXPECT_EQ(Display(".ytd-display-ad-renderer"), "block");
}

}  // namespace
}  // namespace quorl
