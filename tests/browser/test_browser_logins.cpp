// quorl-test: labels=browser main=qt
// The road of one login in the browser window, in a real engine against the local test server: a stored
// login is filled, the picker chooses between two, submitted logins reach the vault file without a
// question, late forms and single-page apps are served, and a hostile site gets nothing of another's.
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>

#include <gtest/gtest.h>

#include "browser/credential_fixture.h"
#include "browser/frm_credpicker.h"
#include "browser/frm_credpicker_access.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserlogins_access.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "platform/qt/ui_thread.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::EntryAt;
using test::TEntryValues;

using test::Html;

class BrowserLoginRoad : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker();
        FVaultPath = test::MakeTempFolder("vault") + "/quorl.vault";
        FVault = test::MakeTestVault({}, FVaultPath);
        FVault->SetRunOnUIThread(platform::RunOnUIThread);
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FWindow->InitVault(FVault.get());
        TFullBrowserFormTestAccess::View(*FWindow)->resize(1000, 700);
        FLog = std::make_unique<test::TConsoleLog>(FWindow->Page());
        FServer.RoutePage("", "/login", "bank-login-form.html");
        FServer.Route("", "/welkom", Html("<title>Welkom</title><body>Ingelogd</body>"));
        FServer.SetHandler(
            [](const test::THttpRequest&) { return Html("<title>Leeg</title><body>x</body>"); });
    }
    void TearDown() override {
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
        FVault->WaitForSave();
    }

    std::string Url(const std::string& AHost, const std::string& APath) { return FServer.Url(APath, AHost); }
    bool Open(const std::string& AURL) {
        FWindow->Navigate(AURL);
        return test::WaitForLoad(FWindow->Page());
    }
    QString Main(const std::string& AScript) {
        return test::RunScript(FWindow->Page(), QString::fromStdString(AScript)).toString();
    }
    bool WaitMain(const std::string& AScript, int ATimeoutMs = 8000) {
        return test::WaitForScript(FWindow->Page(), QString::fromStdString(AScript), ATimeoutMs);
    }
    // Waits past the filling period of the current page.
    void WaitFillingPeriod() {
        ASSERT_TRUE(test::WaitUntil([&] { return !FWindow->Logins().InjectTimer()->isActive(); }, 8000));
    }
    QWidget* Input() { return TFullBrowserFormTestAccess::View(*FWindow)->focusProxy(); }
    QPoint CentreOf(const std::string& AId) {
        return {Main("var r = document.getElementById('" + AId +
                     "').getBoundingClientRect(); "
                     "String(Math.round(r.left + r.width / 2))")
                    .toInt(),
                Main("var r = document.getElementById('" + AId +
                     "').getBoundingClientRect(); "
                     "String(Math.round(r.top + r.height / 2))")
                    .toInt()};
    }
    // The user types a login and presses Enter in the password field.
    void TypeAndSubmit(const std::string& AUser, const std::string& APassword) {
        QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("user"));
        Main("user.value = ''");
        QTest::keyClicks(Input(), QString::fromStdString(AUser));
        QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("pw"));
        Main("pw.value = ''");
        QTest::keyClicks(Input(), QString::fromStdString(APassword));
        QTest::keyClick(Input(), Qt::Key_Return);
    }
    // The vault file as a fresh program start reads it.
    std::vector<TEntryValues> EntriesOnDisk() {
        FVault->WaitForSave();
        TVault reopened;
        reopened.Open("pass", FVaultPath);
        std::vector<TEntryValues> out;
        for (int32_t i = 0; i < reopened.EntryCount(); ++i) out.push_back(EntryAt(reopened, i));
        return out;
    }

    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    std::string FVaultPath;
    std::unique_ptr<TVault> FVault;
    std::unique_ptr<TFullBrowserForm> FWindow;
    std::unique_ptr<test::TConsoleLog> FLog;
};

TEST_F(BrowserLoginRoad, AStoredLoginIsFilled) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "ge\"he'im\\", "", "");
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    ASSERT_TRUE(WaitMain("user.value === 'anna' && pw.value === 'ge\"he\\'im\\\\'"));
    WaitFillingPeriod();
    EXPECT_FALSE(FWindow->Logins().Held().HoldsSecret());  // wiped after the fifth tick
    // The fill found the user input by itself and the entry learned it.
    FVault->WaitForSave();
    EXPECT_EQ(EntryAt(*FVault, 0).UserField, "user");
    EXPECT_EQ(EntriesOnDisk().at(0).UserField, "user");
}

TEST_F(BrowserLoginRoad, WithTwoLoginsThePickerChooses) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "pw-anna", "", "");
    FVault->AddEntry("Bank 2", "BANK.localhost", "bert", "pw-bert", "", "");
    std::vector<QString> shown;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &shown] {
        auto* picker = qobject_cast<TCredPickerForm*>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        for (int i = 0; i < TCredPickerFormTestAccess::ListBox(*picker)->count(); ++i)
            shown.push_back(TCredPickerFormTestAccess::ListBox(*picker)->item(i)->text());
        TCredPickerFormTestAccess::ListBox(*picker)->setCurrentRow(1);
        TCredPickerFormTestAccess::BtnOK(*picker)->click();
    });
    timer->start();
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    ASSERT_TRUE(WaitMain("user.value === 'bert' && pw.value === 'pw-bert'"));
    EXPECT_EQ(shown, (std::vector<QString>{"anna", "bert"}));
    EXPECT_FALSE(FWindow->Logins().PickerActive());
}

TEST_F(BrowserLoginRoad, ASubmittedLoginIsSavedAndAChangedPasswordUpdatesIt) {
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    WaitFillingPeriod();
    TypeAndSubmit("anna", "eerste");
    ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 1; }));
    ASSERT_TRUE(test::WaitForLoad(FWindow->Page()));  // the form posts on to the next page
    const std::vector<TEntryValues> saved = EntriesOnDisk();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (TEntryValues{"Bank - Inloggen", "bank.localhost", "anna", "eerste", "", "user"}));

    // Back at the form the login is filled; the user changes the password and logs in again.
    FVault->SetEntryGroup(0, "Geld");
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    ASSERT_TRUE(WaitMain("pw.value === 'eerste'"));
    WaitFillingPeriod();
    TypeAndSubmit("ANNA", "tweede");
    ASSERT_TRUE(test::WaitUntil([&] { return EntryAt(*FVault, 0).Password == "tweede"; }));
    ASSERT_TRUE(test::WaitForLoad(FWindow->Page()));
    const std::vector<TEntryValues> updated = EntriesOnDisk();
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0],
              (TEntryValues{"Bank - Inloggen", "bank.localhost", "ANNA", "tweede", "Geld", "user"}));
}

TEST_F(BrowserLoginRoad, AReportedPasswordIsOverwrittenOnceHandled) {
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    const QUrl source = FWindow->Page()->url();
    const QString text = QString::fromStdString(
        R"({"type":"formsubmit","url":")" + source.toString().toStdString() +
        R"(","title":"Bank","username":"anna","password":"geheim-wachtwoord","userfield":"user"})");
    const qsizetype length = text.size();
    FWindow->Logins().UserInput();  // the user's click that sent it
    emit FWindow->Page()->webMessageReceived(text, source);
    ASSERT_EQ(FVault->EntryCount(), 1);  // handled as before
    EXPECT_EQ(EntryAt(*FVault, 0).Password, "geheim-wachtwoord");
    // The message buffer the engine handed over holds no character of it any more.
    ASSERT_EQ(text.size(), length);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](QChar c) { return c.isNull(); }));
}

TEST_F(BrowserLoginRoad, AFormBuiltAfterLoadIsFilled) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "pw-anna", "", "user");
    FServer.RoutePage("bank.localhost", "/late", "login-form-built-late.html");
    ASSERT_TRUE(Open(Url("bank.localhost", "/late")));
    ASSERT_TRUE(WaitMain("!!window.pw && pw.value === 'pw-anna' && user.value === 'anna'"));
}

TEST_F(BrowserLoginRoad, ASinglePageAppIsServedWithoutAFormSubmit) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "pw-anna", "", "");
    FServer.Route("", "/api/login", Html("{}"));
    FServer.RoutePage("bank.localhost", "/app", "single-page-app-login.html");
    ASSERT_TRUE(Open(Url("bank.localhost", "/app")));
    WaitFillingPeriod();
    // The app changes its address and builds a login form: a new selection fills it.
    Main("showLogin(); 'ok'");
    ASSERT_TRUE(WaitMain("!!window.pw && pw.value === 'pw-anna'"));
    EXPECT_EQ(FWindow->CurrentURL(), Url("bank.localhost", "/app/login"));
    WaitFillingPeriod();
    // The user changes the password and logs in with the app's button: a fetch, no form.
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("pw"));
    Main("pw.value = ''");
    QTest::keyClicks(Input(), "nieuw");
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("go"));
    ASSERT_TRUE(test::WaitUntil([&] { return EntryAt(*FVault, 0).Password == "nieuw"; }));
    EXPECT_EQ(EntriesOnDisk().at(0).Password, "nieuw");
    EXPECT_TRUE(test::WaitUntil([&] { return FServer.CountFor("bank.localhost", "/api/login") == 1; }));
}

TEST_F(BrowserLoginRoad, AHostileSiteGetsNothingOfTheBank) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "pw-anna", "", "");
    const std::vector<TEntryValues> before = {EntryAt(*FVault, 0)};

    // Its own login form gets no fill, and the bank's address with user info in front gets none either.
    for (const std::string& url :
         {Url("evil.localhost", "/login"),
          "http://bank.localhost:" + std::to_string(FServer.Port()) +
              "@evil.localhost:" + std::to_string(FServer.Port()) + "/login",
          "http://anna@bank.localhost:" + std::to_string(FServer.Port()) + "/login"}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(Open(url));
        WaitFillingPeriod();
        EXPECT_EQ(Main("user.value + '|' + pw.value"), "|");
    }

    // Its scripts reach neither our port nor the channel, and a DOM event is passed on only for our
    // own pages' types.
    ASSERT_TRUE(Open(Url("evil.localhost", "/login")));
    const std::string forged =
        "JSON.stringify({type: 'formsubmit', url: 'http://bank.localhost', title: 'x', username: 'anna', "
        "password: 'stolen', userfield: ''})";
    EXPECT_EQ(Main("typeof window.chrome === 'object' && window.chrome.webview ? 'port' : 'none'"), "none");
    EXPECT_EQ(Main("typeof qt"), "undefined");
    Main("document.dispatchEvent(new CustomEvent('quorl-message', {detail: " + forged + "})); 'x'");
    Main("document.dispatchEvent(new CustomEvent('quorl-page-activity', {detail: 'history'})); 'x'");
    // Nor does a message that claims the bank's address while the engine shows the hostile page.
    const std::string evilSource = Url("evil.localhost", "/login");
    FWindow->Dispatcher().Dispatch(
        "{\"type\":\"formsubmit\",\"url\":\"http://bank.localhost\",\"title\":\"x\",\"username\":\"anna\","
        "\"password\":\"stolen\",\"userfield\":\"\"}",
        evilSource);
    QTest::qWait(500);
    ASSERT_EQ(FVault->EntryCount(), 1);
    EXPECT_EQ(EntryAt(*FVault, 0), before[0]);

    // Its own form, submitted by the user, is saved for the hostile site only.
    WaitFillingPeriod();
    TypeAndSubmit("anna", "stolen");
    ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 2; }));
    EXPECT_EQ(EntryAt(*FVault, 0), before[0]);
    EXPECT_EQ(EntryAt(*FVault, 1).URL, "evil.localhost");
}

// The page fills its own form by script and sends it every way there is: fetch POST, XHR POST, fetch GET and
// the page hooks' own event, each with another login, then tries the stored login with a password of
// its own. It does so on a timer while it loads, after a click on its button and after Enter in a field.
TEST_F(BrowserLoginRoad, APageSavesALoginOnlyAfterTheUsersInputAndOnceForIt) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "echt", "", "user");
    const TEntryValues stored = EntryAt(*FVault, 0);
    FServer.RoutePage("bank.localhost", "/zelf", "login-sent-every-way.html");
    ASSERT_TRUE(Open(Url("bank.localhost", "/zelf")));
    // Alone, the page gets nothing into the vault however it sends its logins.
    ASSERT_TRUE(WaitMain("n >= 25"));
    WaitFillingPeriod();
    QTest::qWait(500);
    EXPECT_GT(FServer.CountFor("bank.localhost", "/api/login"), 50);
    ASSERT_EQ(FVault->EntryCount(), 1);
    EXPECT_EQ(EntryAt(*FVault, 0), stored);

    // A real click on its button: the first login it sends is saved, and only that one.
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("go"));
    ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 2; }));
    const std::string click = "c" + Main("String(n)").toStdString() + "a";
    QTest::qWait(500);
    ASSERT_EQ(FVault->EntryCount(), 2);
    EXPECT_EQ(EntryAt(*FVault, 1).Username, click);
    EXPECT_EQ(EntryAt(*FVault, 1).Password, "p-" + click);
    // Enter in a field of the page: again one.
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("field"));
    QTest::keyClick(Input(), Qt::Key_Return);
    ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 3; }));
    const std::string enter = "e" + Main("String(n)").toStdString() + "a";
    QTest::qWait(500);
    ASSERT_EQ(FVault->EntryCount(), 3);
    EXPECT_EQ(EntryAt(*FVault, 2).Username, enter);
    // The stored login kept its password all along, on disk too.
    EXPECT_EQ(EntryAt(*FVault, 0), stored);
    EXPECT_EQ(EntriesOnDisk().at(0), stored);
}

TEST_F(BrowserLoginRoad, AScriptAfterAnUnrelatedClickCannotChangeAStoredPassword) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "echt", "", "user");
    const TEntryValues stored = EntryAt(*FVault, 0);
    FServer.RoutePage("bank.localhost", "/cookies", "cookie-button-takes-login.html");
    ASSERT_TRUE(Open(Url("bank.localhost", "/cookies")));
    WaitFillingPeriod();
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("ok"));
    ASSERT_TRUE(test::WaitUntil([&] { return FServer.CountFor("bank.localhost", "/api/login") == 1; }));
    QTest::qWait(500);
    ASSERT_EQ(FVault->EntryCount(), 1);
    EXPECT_EQ(EntryAt(*FVault, 0), stored);
    // Typing into the field first does not help a script that replaces the typed password.
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("pw"));
    Main("pw.value = ''");
    QTest::keyClicks(Input(), "nieuw");
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("ok"));
    ASSERT_TRUE(test::WaitUntil([&] { return FServer.CountFor("bank.localhost", "/api/login") == 2; }));
    QTest::qWait(500);
    EXPECT_EQ(EntryAt(*FVault, 0), stored);
}

TEST_F(BrowserLoginRoad, ASecondaryWindowClosedWhileItsPickerIsOpenIsFreedSafely) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "pw-anna", "", "");
    FVault->AddEntry("Bank 2", "bank.localhost", "bert", "pw-bert", "", "");
    QPointer<TFullBrowserForm> second = new TFullBrowserForm(
        TProgramServices{FSetup.Database, FSetup.Blocker, nullptr}, {}, /*ASecondary=*/true);
    second->InitVault(FVault.get());
    bool asked = false;
    TBrowserLoginsTestAccess::Pick(second->Logins()) = [&](const std::vector<std::string>&,
                                                           int& deleteIndex) {
        asked = true;
        second->close();
        QTest::qWait(50);  // the window is freed inside the picker's event loop
        deleteIndex = 0;   // and a late answer must change nothing
        return -1;
    };
    second->Navigate(Url("bank.localhost", "/login"));
    ASSERT_TRUE(test::WaitUntil([&] { return second.isNull(); }, 20000));
    EXPECT_TRUE(asked);
    EXPECT_EQ(FVault->EntryCount(), 2);
}

}  // namespace
}  // namespace quorl
