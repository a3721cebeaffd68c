// quorl-test: labels=browser main=qt
// A screenshot for the README, made only when QUORL_TOOLBAR_SCREENSHOT names a folder and the test runs
// on a real X display (xcb under Xvfb): the browser window with its toolbar, completing a typed name.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include <gtest/gtest.h>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_toolbarpanel.h"
#include "browser/frm_toolbarpanel_access.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "common/screen_shot.h"
#include "common/test_env.h"
#include "data/qz_tranco.h"

namespace quorl {
namespace {

TEST(ToolbarScreenshot, AddressCompletion) {
    const char* dir = std::getenv("QUORL_TOOLBAR_SCREENSHOT");
    // Both conditions must hold: the picture is cut from the display by an external command, and
    // dir is used further down without another check.
    if (!dir || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "screenshots need xcb";
    QIcon::setThemeName("Adwaita");
    test::TBlockerSetup setup = test::MakeBlocker();
    const std::string root = test::MakeTempFolder("tranco");
    // Each row is a rank and a domain. Typing wiki matches wikipedia.org at rank 5 and
    // wikimedia.org at rank 800; the test expects the better-ranked one.
    test::WriteFile(root + "/program/tranco_top1m.csv",
                    "1,google.com\r\n5,wikipedia.org\r\n40,nos.nl\r\n90,nu.nl\r\n300,weer.nl\r\n"
                    "800,wikimedia.org\r\n");
    auto tranco = std::make_shared<TTrancoList>(setup.Database, TTrancoFolders{root, root + "/program"});
    tranco->LoadFromCache();

    test::TLocalHttpServer server;
    server.Route("nieuws.localhost", "/",
                 test::THttpResponse{
                     200, {{"Content-Type", "text/html; charset=utf-8"}}, server.Page("news-article.html")});

    TFullBrowserForm window(TProgramServices{setup.Database, setup.Blocker, tranco});
    window.setGeometry(80, 60, 900, 520);
    window.Navigate(server.Url("/", "nieuws.localhost"));
    // WaitForLoad connects only now, so nothing that runs the event loop may come between Navigate
    // and this line, or the signal could be missed.
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(window)));
    window.show();
    window.activateWindow();
    QTest::qWait(600);
    QLineEdit* bar = TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(window));
    bar->setFocus();
    bar->clear();
    QTest::keyClicks(bar, QStringLiteral("wiki"));
    // Only wiki is typed; the completion has to fill in the rest, and the wait keeps the event
    // loop running for it.
    ASSERT_TRUE(test::WaitUntil([&] { return bar->text() == QLatin1String("wikipedia.org"); }, 3000));
    QTest::qWait(600);

    auto shoot = [&](const std::string& name) {
        // The window frame plus 12 pixels on each side: without decorations, 900 by 520 at 80, 60
        // becomes 924 by 544 at 68, 48.
        const QRect r = window.frameGeometry().adjusted(-12, -12, 12, 12);
        const std::string cmd = test::ScreenCropCommand(r, std::string(dir) + "/" + name);
        // A failed ASSERT leaves only the lambda, so the test still goes on to the help page.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    shoot("address-completion.png");

    // The help page beside the program.
    TFullBrowserFormTestAccess::SetHelpFile(window, std::string(QUORL_BINARY_DIR) + "/bin/help.html");
    TFullBrowserFormTestAccess::btnHelpClick(window);
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(window)));
    window.setGeometry(80, 60, 900, 760);
    // Gives the page time to lay itself out and paint at the new height before the picture is
    // taken.
    QTest::qWait(800);
    shoot("help-page.png");
}

}  // namespace
}  // namespace quorl
