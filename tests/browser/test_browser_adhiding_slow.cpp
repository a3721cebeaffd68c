// quorl-test: labels=browser,slow main=qt
// The sponsored-results filter on a large shop page that never calms down, with a filter-list rule
// whose :has() looks at later siblings: the page keeps running its own timers while the rule is
// matched, and what the rule matches is hidden within a couple of seconds. Half a minute long.
#include <QElapsedTimer>
#include <QTest>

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

TEST(BrowserAdHidingSlow, ABusyLargePageWithASiblingHasRuleKeepsRunning) {
    TSiteTables tables = DefaultSiteTables();
    tables.SponsoredDomains = {"amazon.localhost"};  // the page side knows it by "amazon."
    SetSiteTables(tables);
    test::TBlockerSetup setup = test::MakeBlocker();
    setup.Blocker->UpdateCosmeticListFromData(0, "amazon.*##.n3:has(~ .n4 .s2)\n");
    test::TLocalHttpServer server;
    server.RoutePage("www.amazon.localhost", "/s", "shop-busy-list-with-sibling-rule.html");
    auto window =
        std::make_unique<TFullBrowserForm>(TProgramServices{setup.Database, setup.Blocker, nullptr});
    test::TConsoleLog log(TFullBrowserFormTestAccess::Page(*window));
    TBrowserPage* page = TFullBrowserFormTestAccess::Page(*window);
    auto run = [page](const char* AScript) { return test::RunScript(page, QString::fromLatin1(AScript)); };
    auto waitUntil = [](const QElapsedTimer& AClock, qint64 AMs) {
        QTest::qWait(static_cast<int>(std::max<qint64>(0, AMs - AClock.elapsed())));
    };

    window->Navigate(server.Url("/s", "www.amazon.localhost"));
    ASSERT_TRUE(test::WaitForLoad(page));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::WaitForScript(page, "!!document.getElementById('quorl-sponsored-filter')"));

    // What the rule matches at 5 s is hidden by 7 s (read from the elements' own style: a computed
    // style would have the page restyle its whole list).
    waitUntil(clock, 5000);
    const QVariant expected = run("window.expected = matchingNow(); expected.length");
    ASSERT_TRUE(expected.isValid()) << "the page does not answer";
    EXPECT_GT(expected.toInt(), 3000);
    waitUntil(clock, 7000);
    EXPECT_EQ(run("expected.filter(e => e.style.display !== 'none').length").toInt(), 0);

    // Its timer never waited long over half a minute, while the list kept growing.
    waitUntil(clock, 30000);
    const QVariant gap = run("maxGap");
    ASSERT_TRUE(gap.isValid()) << "the page does not answer";
    EXPECT_LT(gap.toDouble(), 200.0);
    EXPECT_GT(run("ticks").toInt(), 1000);
    // Nothing the rule does not match is hidden.
    EXPECT_EQ(
        run("var now = new Set(matchingNow());"
            "Array.from(document.querySelectorAll('[data-quorl-hidden]')).filter(e => !now.has(e)).length")
            .toInt(),
        0);
    EXPECT_EQ(log.OwnScriptErrorText(), "");
    window.reset();
    ResetSiteTables();
}

}  // namespace
}  // namespace quorl
