// quorl-test: labels=browser main=qt
// Keys and focus around a page load in the real window, the keys sent as the keyboard sends them (to
// where the window's focus is): after a sign-up form is sent, Ctrl+L and a typed address open that
// address however the page's load ends meanwhile; a Tab the engine hands back just after a load never
// carries the next keys into the address bar; the login form on the next page takes user name, Tab and
// password, and only a Tab from the page's last field reaches the address bar.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include "browser/credential_fixture.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_toolbarpanel_access.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "platform/qt/ui_thread.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::Html;

class BrowserFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker();
        FVault = test::MakeTestVault();
        FVault->SetRunOnUIThread(platform::RunOnUIThread);
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FWindow->InitVault(FVault.get());
        FLog = std::make_unique<test::TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
        FServer.RoutePage("", "/aanmelden", "sign-up-form.html");
        // The page after the sign-up ends its load late (a slow picture): the user types meanwhile.
        test::THttpResponse slow;
        slow.DelayMs = 1500;
        slow.Headers = {{"Content-Type", "image/png"}};
        FServer.Route("", "/traag.png", slow);
        FServer.Route("", "/welkom", Html("<title>Welkom</title><body>Welkom<img src='/traag.png'></body>"));
        FServer.RoutePage("shop.localhost", "/inloggen", "bank-login-form.html");
        FWindow->show();
        FWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
    }
    void TearDown() override {
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
        FVault->WaitForSave();
    }

    QString Main(const std::string& AScript) {
        return test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), QString::fromStdString(AScript))
            .toString();
    }
    QLineEdit* Bar() {
        return TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(*FWindow));
    }
    bool FocusInPage() {
        QWidget* focus = QApplication::focusWidget();
        QWebEngineView* view = TFullBrowserFormTestAccess::View(*FWindow);
        return focus && (focus == view || view->isAncestorOf(focus));
    }
    // Keys as the keyboard sends them: to the focus of the active window.
    void Type(const std::string& AText) {
        for (char c : AText) QTest::keyClick(FWindow->windowHandle(), c);
    }
    void Press(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
        QTest::keyClick(FWindow->windowHandle(), AKey, AModifiers);
    }
    // A click of the user on the element, repeated until the page has taken it: the engine holds a
    // page's input for a moment after its load.
    void ClickInto(const std::string& AId) {
        const std::string rect = "var r = document.getElementById('" + AId + "').getBoundingClientRect(); ";
        QWidget* page = TFullBrowserFormTestAccess::View(*FWindow)->focusProxy();
        const QPoint centre(Main(rect + "String(Math.round(r.left + r.width / 2))").toInt(),
                            Main(rect + "String(Math.round(r.top + r.height / 2))").toInt());
        ASSERT_TRUE(test::WaitUntil([&] {
            QTest::mouseClick(FWindow->windowHandle(), Qt::LeftButton, {},
                              page->mapTo(FWindow.get(), centre));
            return Main("document.activeElement.id") == QString::fromStdString(AId);
        }));
    }
    // Waits until the engine has answered the keys sent to the page so far: a Shift, which no page
    // takes, comes back to the window after them (or the focus has left the page meanwhile).
    void WaitForTheEngine() {
        struct TShiftBack : QObject {
            bool Seen = false;
            bool eventFilter(QObject*, QEvent* AEvent) override {
                if (AEvent->type() == QEvent::KeyPress &&
                    static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Shift)
                    Seen = true;
                return false;
            }
        } back;
        FWindow->installEventFilter(&back);
        Press(Qt::Key_Shift);
        EXPECT_TRUE(test::WaitUntil([&] { return back.Seen || !FocusInPage(); }));
        FWindow->removeEventFilter(&back);
    }
    bool Loaded(const std::string& AURL) {
        return test::WaitUntil([&] {
            return !TFullBrowserFormTestAccess::Page(*FWindow)->isLoading() &&
                   TFullBrowserFormTestAccess::Page(*FWindow)
                           ->url()
                           .toString(QUrl::FullyEncoded)
                           .toStdString() == AURL;
        });
    }
    // The user signs up on the host's form (user name, password and its repeat, Enter); the next page
    // has begun to load when this returns.
    void SignUp(const std::string& AHost) {
        FWindow->Navigate(FServer.Url("/aanmelden", AHost));
        ASSERT_TRUE(Loaded(FServer.Url("/aanmelden", AHost)));
        // The user reads the form while the window puts its scripts into the page.
        ASSERT_TRUE(test::WaitUntil([&] {
            return test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                   "window._fbSubmitReady === true", QWebEngineScript::ApplicationWorld)
                .toBool();
        }));
        ClickInto("user");
        Type("anna");
        Press(Qt::Key_Tab);
        Type("geheim1");
        Press(Qt::Key_Tab);
        Type("geheim1");
        Press(Qt::Key_Return);
        ASSERT_TRUE(test::WaitUntil(
            [&] { return TFullBrowserFormTestAccess::Page(*FWindow)->url().path() == "/welkom"; }));
    }

    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::unique_ptr<TVault> FVault;
    std::unique_ptr<TFullBrowserForm> FWindow;
    std::unique_ptr<test::TConsoleLog> FLog;
};

// The next page's load ends while the user types the address, or between Ctrl+L and the typing.
TEST_F(BrowserFocusTest, AfterASignUpCtrlLAndATypedAddressOpenIt) {
    struct TCase {
        std::string Host;
        bool TypedWhileLoading;
    } const cases[] = {{"bank.localhost", true}, {"klant.localhost", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host);
        SignUp(c.Host);
        ASSERT_TRUE(TFullBrowserFormTestAccess::Page(*FWindow)->isLoading());
        Press(Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(Bar()->hasFocus());
        EXPECT_EQ(Bar()->selectedText(), Bar()->text());
        const std::string address = FServer.Url("/inloggen?na=" + c.Host, "shop.localhost");
        if (c.TypedWhileLoading) Type(address);
        ASSERT_TRUE(Loaded(FServer.Url("/welkom", c.Host)));
        if (!c.TypedWhileLoading) Type(address);
        EXPECT_EQ(Bar()->text().toStdString(), address);
        Press(Qt::Key_Return);
        EXPECT_TRUE(Loaded(address))
            << TFullBrowserFormTestAccess::Page(*FWindow)->url().toString().toStdString();
        EXPECT_EQ(FServer.CountFor("shop.localhost", "/inloggen?na=" + c.Host), 1);
    }
    // Each sign-up was a real one: its login is in the vault.
    EXPECT_EQ(FVault->EntryCount(), 2);
}

// The page after the sign-up asks to log in.
TEST_F(BrowserFocusTest, TheLoginFormOnTheNextPageTakesUserNameTabPassword) {
    FServer.RoutePage("login.localhost", "/welkom", "login-form-without-text.html");
    SignUp("login.localhost");
    const std::string address = FServer.Url("/welkom", "login.localhost");
    ASSERT_TRUE(Loaded(address));

    // At once, while the engine still hands the page's keys back: the Tab stays with the page, and
    // nothing typed after it reaches the address bar.
    Type("piet");
    Press(Qt::Key_Tab);
    WaitForTheEngine();
    Type("geheim2");
    WaitForTheEngine();
    EXPECT_TRUE(FocusInPage());
    EXPECT_FALSE(Bar()->hasFocus());
    EXPECT_EQ(Bar()->text().toStdString(), address);

    // When the page takes keys (and the window has filled in the login just made): user name, Tab,
    // password into its fields.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !TFullBrowserFormTestAccess::Logins(*FWindow).InjectTimer()->isActive(); }, 8000));
    ClickInto("user");
    Main("user.value = ''; pw.value = ''");
    Type("piet");
    Press(Qt::Key_Tab);
    Type("geheim2");
    EXPECT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "user.value === 'piet' && pw.value === 'geheim2'"))
        << Main("user.value + '|' + pw.value").toStdString();
    EXPECT_EQ(Main("document.activeElement.id"), "pw");
    EXPECT_TRUE(FocusInPage());
    EXPECT_EQ(Bar()->text().toStdString(), address);

    // Only a Tab from the page's last field goes on to the address bar.
    Press(Qt::Key_Tab);
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.activeElement.id === 'go'"));
    EXPECT_TRUE(FocusInPage());
    Press(Qt::Key_Tab);
    EXPECT_TRUE(test::WaitUntil([&] { return Bar()->hasFocus(); }));
}

}  // namespace
}  // namespace quorl
