// quorl-test: labels=ui,browser main=qt
// The browser window's pictures for the README: a plain page, the warning page of a malware site, and the
// question before a typed password replaces a stored one, over a bank's change-password page after the
// user typed a new password and pressed Enter. Made only when QUORL_BROWSER_SCREENSHOTS names a folder
// and the test runs on a real X display (xcb under Xvfb with a window manager).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <cstdlib>
#include <memory>

#include "browser/credential_fixture.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_replacebar.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "common/screen_shot.h"
#include "data/qz_adblock.h"
#include "platform/qt/ui_thread.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

class BrowserScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("QUORL_BROWSER_SCREENSHOTS");
        if (!folder || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "screenshots need xcb";
        FFolder = folder;
        QIcon::setThemeName("Adwaita");
        FSetup = test::MakeBlocker();
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FWindow->setGeometry(60, 40, 1000, 640);
        FWindow->show();
        FWindow->activateWindow();
    }

    bool Open(const std::string& AURL) {
        FWindow->Navigate(AURL);
        return test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    }
    // Shoots the window with its frame into the folder as AName.
    void Shoot(const std::string& AName) {
        QTest::qWait(1200);
        const QRect r = FWindow->frameGeometry().adjusted(-10, -10, 10, 10);
        const std::string cmd = test::ScreenCropCommand(r, FFolder + "/" + AName);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    std::string FFolder;
    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::unique_ptr<TFullBrowserForm> FWindow;
};

TEST_F(BrowserScreenshots, APlainPage) {
    FServer.RoutePage("bakkerij.localhost", "/", "bakery-home.html");
    ASSERT_TRUE(Open(FServer.Url("/", "bakkerij.localhost")));
    Shoot("browser.png");
}

TEST_F(BrowserScreenshots, TheWarningPageOfAMalwareSite) {
    FSetup.Blocker->SetListEnabled(kListMalware, true);
    FSetup.Blocker->UpdateListFromData(kListMalware, "0.0.0.0 gratis-prijzen.localhost\n");
    ASSERT_TRUE(Open(FServer.Url("/actie/winnen", "gratis-prijzen.localhost")));
    ASSERT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().scheme(), QStringLiteral("quorl"));
    Shoot("warning-page.png");
}

TEST_F(BrowserScreenshots, TheReplaceQuestionAfterATypedNewPassword) {
    FServer.RoutePage("bank.localhost", "/wachtwoord", "styled-bank-change-password.html");
    auto vault = test::MakeTestVault({{"Mijn Bank", "bank.localhost", "alice", "oud-wachtwoord", "", ""}});
    vault->SetRunOnUIThread(platform::RunOnUIThread);
    FWindow->InitVault(vault.get());
    ASSERT_TRUE(Open(FServer.Url("/wachtwoord", "bank.localhost")));
    QWebEnginePage* page = TFullBrowserFormTestAccess::Page(*FWindow);
    ASSERT_TRUE(test::WaitForScript(page, "user.value === 'alice' && pw.value === 'oud-wachtwoord'"));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !TFullBrowserFormTestAccess::Logins(*FWindow).InjectTimer()->isActive(); }, 8000));

    // The user empties the filled password, types a new one and presses Enter.
    QWidget* input = TFullBrowserFormTestAccess::View(*FWindow)->focusProxy();
    const QString rect = QStringLiteral("var r = document.getElementById('pw').getBoundingClientRect(); ");
    const QPoint centre(test::RunScript(page, rect + "Math.round(r.left + r.width / 2)").toInt(),
                        test::RunScript(page, rect + "Math.round(r.top + r.height / 2)").toInt());
    QTest::mouseClick(input, Qt::LeftButton, {}, centre);
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, QStringLiteral("Zomer-2026!"));
    QTest::keyClick(input, Qt::Key_Return);

    TReplacePasswordBar* bar = TFullBrowserFormTestAccess::ReplaceBar(*FWindow);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->isVisible(); }, 8000));
    EXPECT_EQ(
        bar->Question()->text(),
        QString::fromUtf16(u"Het opgeslagen wachtwoord van \u2068alice\u2069 voor \u2068bank.localhost\u2069 "
                           u"vervangen?"));
    Shoot("replace-password-bar.png");
    EXPECT_EQ(test::EntryAt(*vault, 0).Password, "oud-wachtwoord");  // only the answer replaces it
    FWindow.reset();                                                 // before the vault it borrows
}

}  // namespace
}  // namespace quorl
