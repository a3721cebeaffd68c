// quorl-test: labels=browser main=qt
// The browser window's ad hiding with the site tables pointed at hosts of the local test server: the
// sponsored-results filter with the blocker's per-site rules from a filter list that holds selectors the
// engine cannot parse, and the video site's ad hiding.
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_pagescripts.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "data/qz_adblock.h"

namespace quorl {
namespace {

using test::Html;

class BrowserAdHiding : public ::testing::Test {
protected:
    void SetUp() override {
        TSiteTables tables = DefaultSiteTables();
        tables.VideoDomain = "video.localhost";
        tables.SponsoredDomains = {"google.localhost"};  // the page side knows it by "google."
        SetSiteTables(tables);
        FSetup = test::MakeBlocker();
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FLog = std::make_unique<test::TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
    }
    void TearDown() override {
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
        ResetSiteTables();
    }
    bool Open(const std::string& AURL) {
        FWindow->Navigate(AURL);
        return test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    }
    std::string Display(const std::string& ASelector, int AIndex = 0) {
        const std::string script = "getComputedStyle(document.querySelectorAll('" + ASelector + "')[" +
                                   std::to_string(AIndex) + "]).display";
        return test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), QString::fromStdString(script))
            .toString()
            .toStdString();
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
    FServer.RoutePage("www.google.localhost", "/search", "search-results-with-ads.html");
    ASSERT_TRUE(Open(FServer.Url("/search", "www.google.localhost")));
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "!!document.getElementById('quorl-sponsored-filter')"));
    EXPECT_EQ(Display(".ad-one"), "none");
    EXPECT_EQ(Display(".ad-two"), "none");
    EXPECT_EQ(Display(".ad-three"), "none");
    EXPECT_EQ(Display(".result"), "block");
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.querySelectorAll('.card')[0].style.display === 'none'"));
    EXPECT_EQ(Display(".card", 1), "block");

    // Switched off, the page keeps its results.
    FSetup.Blocker->SetSponsoredFilterEnabled(false);
    ASSERT_TRUE(Open(FServer.Url("/search", "www.google.localhost")));
    QTest::qWait(1500);
    EXPECT_EQ(Display(".ad-one"), "block");
    EXPECT_EQ(Display(".card"), "block");
}

// This engine knows no :has(): rules that need it are matched by our script, each on its own.
TEST_F(BrowserAdHiding, RulesWithHasHideWhatTheWholeSelectorMatches) {
    FSetup.Blocker->UpdateCosmeticListFromData(
        0,
        "google.*##.card:has(.ad-label)\n"                           // alone
        "google.*##.plain-ad,.box:has(.promo)\n"                     // inside a selector list
        "google.*##ul:has(> li.sp)\n"                                // a child
        "google.*##div.wrap:has(.ad) > a\n"                          // not the last compound
        "google.*##h2:has(+ .sp-next)\n"                             // a sibling
        "google.*##.n1:has(.ad-label)::before\n"                     // a pseudo-element: unsupported
        "google.*##.n2:has(.x:has(.ad-label)),.ok:has(.ad-label)\n"  // nested :has() next to a good one
        "google.*##.n3:has(.ad-label\n"                              // malformed
        "google.*##.n4:has(>),.after-bad\n"
        "google.*##div:has(,.pl-x\n"             // brackets that never close: the member after them counts
        "google.*##.sib:has(~ .tail .deep)\n");  // a later sibling's descendant
    FServer.RoutePage("www.google.localhost", "/search", "search-results-for-has-selectors.html");
    ASSERT_TRUE(Open(FServer.Url("/search", "www.google.localhost")));
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "!!document.getElementById('quorl-sponsored-filter')"));
    struct TCase {
        const char* Selector;
        const char* Display;
    };
    const TCase cases[] = {
        {"#c1", "none"},  {"#c2", "block"}, {".plain-ad", "none"},  {"#b1", "none"},   {"#b2", "block"},
        {"#u1", "none"},  {"#u2", "block"}, {"#a1", "none"},        {"#a2", "inline"}, {"#w1", "block"},
        {"#h1", "none"},  {"#h2", "block"}, {".n1", "block"},       {".n2", "block"},  {".ok", "none"},
        {".n3", "block"}, {".n4", "block"}, {".after-bad", "none"}, {".pl-x", "none"}, {"#sb1", "block"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Display(c.Selector), c.Display) << c.Selector;

    // What the page adds later is matched again.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "document.getElementById('later').innerHTML = "
                    "'<div class=card id=c3><span class=ad-label>x</span></div>"
                    "<h2 id=h3>kop</h2><i id=gap>tussen</i><p class=sp-next>p</p>'");
    EXPECT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "getComputedStyle(c3).display === 'none'"));
    EXPECT_EQ(Display("#h3"), "block");
    // So are the earlier siblings of what is added deeper down, and the siblings a removal brings together.
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "document.querySelector('#t1 p').insertAdjacentHTML('beforeend', "
                    "'<b class=deep>d</b>'); gap.remove();");
    EXPECT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "getComputedStyle(sb1).display === 'none'"));
    EXPECT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "getComputedStyle(h3).display === 'none'"));
    EXPECT_EQ(Display("#sb2"), "block");
}

// The shop's own card selector uses :has(): a labelled card is found by it.
TEST_F(BrowserAdHiding, TheShopsHasCardSelectorFindsTheLabelledCard) {
    TSiteTables tables = SiteTables();
    tables.SponsoredDomains.push_back("amazon.localhost");
    SetSiteTables(tables);
    // No image and no height: only the card selector can find these cards.
    FServer.RoutePage("www.amazon.localhost", "/s", "shop-results-sponsored-card.html");
    ASSERT_TRUE(Open(FServer.Url("/s", "www.amazon.localhost")));
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.getElementById('r1').style.display === 'none'"));
    EXPECT_EQ(Display("#r2"), "block");
}

TEST_F(BrowserAdHiding, TheVideoSitesAdsAreHidden) {
    FServer.Route(
        "www.video.localhost", "/watch",
        Html("<body><div class='ytd-display-ad-renderer'>ad</div><div class=video>film</div></body>"));
    FServer.Route("other.localhost", "/watch",
                  Html("<body><div class='ytd-display-ad-renderer'>geen ad</div></body>"));
    ASSERT_TRUE(Open(FServer.Url("/watch", "www.video.localhost")));
    ASSERT_TRUE(test::WaitForScript(
        TFullBrowserFormTestAccess::Page(*FWindow),
        "getComputedStyle(document.querySelector('.ytd-display-ad-renderer')).display === 'none'"));
    EXPECT_EQ(Display(".video"), "block");
    ASSERT_TRUE(Open(FServer.Url("/watch", "other.localhost")));
    QTest::qWait(1500);
    EXPECT_EQ(Display(".ytd-display-ad-renderer"), "block");
}

}  // namespace
}  // namespace quorl
