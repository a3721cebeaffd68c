// quorl-test: labels=browser main=qt
// A page that is being left must not be able to speak for the warning page that replaces it: the trust
// action is honoured only with the warning's own token, which the leaving page never sees.
#include <QTest>

#include <gtest/gtest.h>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "data/qz_adblock.h"

namespace quorl {
namespace {

class TrustRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker({});
        FSetup.Blocker->SetListEnabled(kListMalware, true);
        FSetup.Blocker->UpdateListFromData(kListMalware, "0.0.0.0 evil.localhost\n");
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        // Keeps asking to trust the blocked site: on a timer, while the page is hidden and while it unloads.
        FServer.RoutePage("shop.localhost", "/", "asks-to-trust-blocked-site.html");
        FServer.SetHandler([](const test::THttpRequest&) {
            test::THttpResponse r;
            r.Body = "<!DOCTYPE html><html>payload</html>";
            return r;
        });
    }
    void TearDown() override { FWindow.reset(); }

    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::unique_ptr<TFullBrowserForm> FWindow;
};

TEST_F(TrustRaceTest, LeavingPageCannotTrustTheWarningThatReplacesIt) {
    for (const bool pageLeaves : {true, false}) {
        SCOPED_TRACE(pageLeaves ? "the page navigates itself" : "the user opens the blocked address");
        FWindow->Navigate(FServer.Url("/", "shop.localhost"));
        ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));
        const std::string blocked = FServer.Url("/x", "evil.localhost");
        if (pageLeaves)
            test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                            QString::fromStdString("location.href = '" + blocked + "'; 'x'"));
        else
            FWindow->Navigate(blocked);
        ASSERT_TRUE(test::WaitUntil(
            [&] { return TFullBrowserFormTestAccess::Page(*FWindow)->url().scheme() == "quorl"; }));
        QTest::qWait(1000);
        EXPECT_FALSE(FSetup.Blocker->IsWhitelisted("evil.localhost"));
        EXPECT_EQ(FServer.CountFor("evil.localhost", "/payload"), 0);
        EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().scheme(), "quorl");
    }
}

}  // namespace
}  // namespace quorl
