// quorl-test: labels=browser main=qt
// The road of one login in the browser window, in a real engine against the local test server: a stored
// login is filled, the picker chooses between two, a new login the user typed reaches the vault file
// without a question, a typed change of a stored password waits for the user's answer in the window's
// bar, late forms and single-page apps are served, and a hostile site gets nothing of another's.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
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
#include "browser/frm_replacebar.h"
#include "browser/frm_replacebar_access.h"
#include "browser/login_window_fixture.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "platform/qt/ui_thread.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::EntryAt;
using test::TEntryValues;

using test::Html;

class BrowserLoginRoad : public test::TLoginWindowFixture {
protected:
    void SetUp() override {
        TLoginWindowFixture::SetUp();
        FServer.RoutePage("", "/login", "bank-login-form.html");
        ServeWelcomeAndEmptyPages();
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
};

TEST_F(BrowserLoginRoad, AStoredLoginIsFilled) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "ge\"he'im\\", "", "");
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    ASSERT_TRUE(WaitMain("user.value === 'anna' && pw.value === 'ge\"he\\'im\\\\'"));
    WaitFillingPeriod();
    EXPECT_FALSE(
        TFullBrowserFormTestAccess::Logins(*FWindow).Held().HoldsSecret());  // wiped after the fifth tick
    // The fill found the user input by itself and the entry learned it.
    FVault->WaitForSave();
    EXPECT_EQ(EntryAt(*FVault, 0).UserField, "user");
    EXPECT_EQ(EntriesOnDisk().at(0).UserField, "user");
}

// While the picker asks, the caption already names the page it asks for.
TEST_F(BrowserLoginRoad, WithTwoLoginsThePickerChooses) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "pw-anna", "", "");
    FVault->AddEntry("Bank 2", "BANK.localhost", "bert", "pw-bert", "", "");
    ASSERT_TRUE(Open(Url("shop.localhost", "/")));
    ASSERT_EQ(FWindow->windowTitle(), QString::fromUtf8("Leeg \u2014 Quorl"));
    std::vector<QString> shown;
    QString caption;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this, timer, &shown, &caption] {
        auto* picker = qobject_cast<TCredPickerForm*>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        caption = FWindow->windowTitle();
        for (int i = 0; i < TCredPickerFormTestAccess::ListBox(*picker)->count(); ++i)
            shown.push_back(TCredPickerFormTestAccess::ListBox(*picker)->item(i)->text());
        TCredPickerFormTestAccess::ListBox(*picker)->setCurrentRow(1);
        TCredPickerFormTestAccess::BtnOK(*picker)->click();
    });
    timer->start();
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    ASSERT_TRUE(WaitMain("user.value === 'bert' && pw.value === 'pw-bert'"));
    EXPECT_EQ(shown, (std::vector<QString>{QString::fromUtf16(u"\u2068anna\u2069"),
                                           QString::fromUtf16(u"\u2068bert\u2069")}));
    EXPECT_EQ(caption, QString::fromUtf8("Bank - Inloggen \u2014 Quorl"));
    EXPECT_FALSE(TFullBrowserFormTestAccess::Logins(*FWindow).PickerActive());
}

TEST_F(BrowserLoginRoad, ASubmittedLoginIsSavedAndAChangedPasswordReplacesItOnTheAnswer) {
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    WaitFillingPeriod();
    TypeAndSubmit("anna", "eerste");
    ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 1; }));
    ASSERT_TRUE(
        test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow)));  // the form posts on to the next page
    const std::vector<TEntryValues> saved = EntriesOnDisk();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (TEntryValues{"Bank - Inloggen", "bank.localhost", "anna", "eerste", "", "user"}));

    EXPECT_FALSE(BarShown());  // a new login asks nothing

    // Back at the form the login is filled; the user changes the password and logs in again. The
    // window asks; the form's own load of the next page keeps the question, and only the answer
    // stores the new password.
    FVault->SetEntryGroup(0, "Geld");
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    ASSERT_TRUE(WaitMain("pw.value === 'eerste'"));
    WaitFillingPeriod();
    TypeAndSubmit("ANNA", "tweede");
    ExpectQuestion("anna");
    ASSERT_TRUE(WaitMain("document.title === 'Welkom'"));
    WaitFillingPeriod();
    EXPECT_TRUE(BarShown());
    EXPECT_EQ(EntriesOnDisk().at(0).Password, "eerste");
    ClickAfterWait(Bar()->ReplaceButton());
    EXPECT_FALSE(BarShown());
    ASSERT_TRUE(test::WaitUntil([&] { return EntryAt(*FVault, 0).Password == "tweede"; }));
    const std::vector<TEntryValues> updated = EntriesOnDisk();
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0],
              (TEntryValues{"Bank - Inloggen", "bank.localhost", "ANNA", "tweede", "Geld", "user"}));
}

TEST_F(BrowserLoginRoad, AReportedPasswordIsOverwrittenOnceHandled) {
    ASSERT_TRUE(Open(Url("bank.localhost", "/login")));
    const QUrl source = TFullBrowserFormTestAccess::Page(*FWindow)->url();
    const QString text = QString::fromStdString(
        R"({"type":"formsubmit","url":")" + source.toString().toStdString() +
        R"(","title":"Bank","username":"anna","password":"geheim-wachtwoord","userfield":"user","typed":true})");
    const qsizetype length = text.size();
    TFullBrowserFormTestAccess::Logins(*FWindow).UserInput();  // the user's click that sent it
    emit TFullBrowserFormTestAccess::Page(*FWindow)->webMessageReceived(text, source);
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
    EXPECT_EQ(TFullBrowserFormTestAccess::CurrentURL(*FWindow), Url("bank.localhost", "/app/login"));
    WaitFillingPeriod();
    // The user changes the password and logs in with the app's button: a fetch, no form.
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("pw"));
    Main("pw.value = ''");
    QTest::keyClicks(Input(), "nieuw");
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("go"));
    ExpectQuestion("anna");
    EXPECT_EQ(EntryAt(*FVault, 0).Password, "pw-anna");
    ClickAfterWait(Bar()->ReplaceButton());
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
    TFullBrowserFormTestAccess::Dispatcher(*FWindow).Dispatch(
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

// The page fills its own form by script and sends it every way there is: fetch POST, XHR POST, fetch
// GET, the page hooks' own event and requestSubmit, each with another login, then tries the stored
// login with a password of its own. It does so on a timer while it loads, after a click on its button
// and after Enter in a field. No password of its script is the user's: nothing is stored, nothing asked.
TEST_F(BrowserLoginRoad, APageCannotPlantOrChangeLoginsByScriptEvenAfterTheUsersInput) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "echt", "", "user");
    const TEntryValues stored = EntryAt(*FVault, 0);
    FServer.RoutePage("bank.localhost", "/zelf", "login-sent-every-way.html");
    ASSERT_TRUE(Open(Url("bank.localhost", "/zelf")));
    ASSERT_TRUE(WaitMain("n >= 25"));
    WaitFillingPeriod();
    QTest::qWait(500);
    EXPECT_GT(FServer.CountFor("bank.localhost", "/api/login"), 50);
    // A real click on its button, then Enter in a field of the page. Each time the capture reports what
    // the page's script sent first and what its form sent, and the window refuses both.
    EXPECT_EQ(FRefusedAfterInput, 0);
    const int sent = FServer.CountFor("bank.localhost", "/api/login");
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("go"));
    ASSERT_TRUE(
        test::WaitUntil([&] { return FServer.CountFor("bank.localhost", "/api/login") >= sent + 3; }));
    ASSERT_TRUE(test::WaitUntil([&] { return FRefusedAfterInput >= 2; }));
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("field"));
    QTest::keyClick(Input(), Qt::Key_Return);
    ASSERT_TRUE(
        test::WaitUntil([&] { return FServer.CountFor("bank.localhost", "/api/login") >= sent + 6; }));
    ASSERT_TRUE(test::WaitUntil([&] { return FRefusedAfterInput >= 4; }));
    ASSERT_EQ(FVault->EntryCount(), 1);
    EXPECT_EQ(EntryAt(*FVault, 0), stored);
    EXPECT_FALSE(FVault->Saving());
    EXPECT_FALSE(BarShown());
}

// The page's own script writes a password into the filled field with execCommand, which the engine
// marks as a trusted edit: after a click on its cookie banner, with delete, insertText and
// requestSubmit, after a click anywhere on a page wrapped as a button, from the password field's
// keydown handler while the user types, and 50 ms after the user's last key. The stored password stays
// and nothing is asked.
TEST_F(BrowserLoginRoad, AScriptsEditOfThePasswordFieldNeitherChangesNorAsks) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "echt", "", "user");
    const TEntryValues stored = EntryAt(*FVault, 0);
    FServer.RoutePage("bank.localhost", "/cookies", "script-writes-password.html");
    for (const char* how : {"banner", "submit", "wrapped", "keydown", "timer"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(Open(Url("bank.localhost", std::string("/cookies?") + how)));
        ASSERT_TRUE(WaitMain("pw.value === 'echt'"));
        WaitFillingPeriod();
        const int refused = FRefusedAfterInput;
        const std::string what = how;
        if (what == "banner" || what == "submit") {
            QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("ok"));
        } else if (what == "wrapped") {
            QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("text"));
        } else {
            QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("pw"));
            Main("pw.value = ''");
            QTest::keyClicks(Input(), "nieuw");
            QTest::qWait(300);
            QTest::keyClick(Input(), Qt::Key_Return);
        }
        // requestSubmit loads the next page: the next case starts after that load.
        ASSERT_TRUE(WaitMain(what == "submit" ? "document.title === 'Welkom'" : "window.done === true"));
        ASSERT_TRUE(test::WaitUntil([&] { return FRefusedAfterInput > refused; }));
        ASSERT_EQ(FVault->EntryCount(), 1);
        EXPECT_EQ(EntryAt(*FVault, 0), stored);
        EXPECT_FALSE(BarShown());
    }
}

// The user's own keys, sent into the password field by a page that moves the focus there when the
// search box is clicked, or that lays an invisible password field over its search box: the window asks
// first. "Vervangen" replaces once; "Niet vervangen", the close cross and Esc keep the stored password.
TEST_F(BrowserLoginRoad, KeysThatAPageLeadsIntoThePasswordFieldOnlyAsk) {
    FVault->AddEntry("Bank", "bank.localhost", "alice", "echt", "", "user");
    FServer.RoutePage("bank.localhost", "/zoek", "focus-moves-to-password.html");
    struct TCase {
        const char* Page;
        const char* Typed;
        const char* Answer;
        const char* Stored;  // afterwards
    };
    const TCase cases[] = {
        {"/zoek", "fietsen", "Vervangen", "fietsen"},
        {"/zoek?invisible", "wandelen", "Niet vervangen", "fietsen"},
        {"/zoek", "zwemmen", "cross", "fietsen"},
        {"/zoek?invisible", "roeien", "Esc", "fietsen"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Page) + " " + c.Answer);
        const std::string before = EntryAt(*FVault, 0).Password;
        ASSERT_TRUE(Open(Url("bank.localhost", c.Page)));
        ASSERT_TRUE(WaitMain("pw.value === '" + before + "'"));
        WaitFillingPeriod();
        QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("q"));
        ASSERT_TRUE(WaitMain("document.activeElement === pw && pw.value === ''"));
        QTest::keyClicks(Input(), c.Typed);
        ASSERT_TRUE(WaitMain(std::string("pw.value === '") + c.Typed + "'"));
        QTest::keyClick(Input(), Qt::Key_Return);
        ExpectQuestion("alice");
        EXPECT_EQ(EntryAt(*FVault, 0).Password, before);
        const std::string answer = c.Answer;
        if (answer == "Vervangen") {
            ClickAfterWait(Bar()->ReplaceButton());
        } else if (answer == "Niet vervangen") {
            ClickAfterWait(Bar()->KeepButton());
        } else if (answer == "cross") {
            ClickAfterWait(Bar()->CloseButton());
        } else {
            FWindow->activateWindow();
            QTest::keyClick(Input(), Qt::Key_Escape);
        }
        ASSERT_TRUE(test::WaitUntil([&] { return !BarShown(); }));
        FVault->WaitForSave();
        EXPECT_EQ(EntryAt(*FVault, 0).Password, c.Stored);
        EXPECT_EQ(EntriesOnDisk().at(0).Password, c.Stored);
        // The question never took the keyboard focus from the page.
        EXPECT_EQ(QApplication::focusWidget(), Input());
    }
}

// Two typed changes in a row: one question, about the newer, and its answer changes only that login.
TEST_F(BrowserLoginRoad, OfTwoTypedChangesTheNewerIsAsked) {
    FVault->AddEntry("Bank", "bank.localhost", "alice", "a-echt", "", "user");
    FVault->AddEntry("Bank", "bank.localhost", "bob", "b-echt", "", "user");
    TBrowserLoginsTestAccess::Pick(TFullBrowserFormTestAccess::Logins(*FWindow)) =
        [](const std::vector<std::string>&, int& deleteIndex) {
            deleteIndex = -1;
            return -1;
        };
    FServer.RoutePage("bank.localhost", "/blijf", "login-stays-on-page.html");
    ASSERT_TRUE(Open(Url("bank.localhost", "/blijf")));
    WaitFillingPeriod();
    TypeAndSubmit("alice", "a-nieuw");
    ExpectQuestion("alice");
    TypeAndSubmit("bob", "b-nieuw");
    ExpectQuestion("bob");
    ClickAfterWait(Bar()->ReplaceButton());
    FVault->WaitForSave();
    EXPECT_EQ(EntryAt(*FVault, 0).Password, "a-echt");
    EXPECT_EQ(EntryAt(*FVault, 1).Password, "b-nieuw");
    EXPECT_FALSE(BarShown());
}

// A lock while the question shows, in the main window and in a secondary one: after the re-unlock the
// stored password is unchanged and no question shows.
TEST_F(BrowserLoginRoad, ALockDropsTheQuestionInEveryWindow) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "echt", "", "user");
    FServer.RoutePage("bank.localhost", "/blijf", "login-stays-on-page.html");
    QPointer<TFullBrowserForm> second = FWindow->OpenInNewWindow(Url("bank.localhost", "/blijf"));
    ASSERT_TRUE(second);
    test::TConsoleLog secondLog(TFullBrowserFormTestAccess::Page(*second));
    ASSERT_TRUE(Open(Url("bank.localhost", "/blijf")));
    WaitFillingPeriod();
    TypeAndSubmit("anna", "nieuw");
    ExpectQuestion("anna");
    // The same in the secondary window.
    QWidget* input = TFullBrowserFormTestAccess::View(*second)->focusProxy();
    ASSERT_TRUE(
        test::WaitForScript(TFullBrowserFormTestAccess::Page(*second), "!!window.pw && pw.value === 'echt'"));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !TFullBrowserFormTestAccess::Logins(*second).InjectTimer()->isActive(); }, 8000));
    const auto centre = [&](const char* AId) {
        const QString r =
            QStringLiteral("var r = document.getElementById('%1').getBoundingClientRect(); ").arg(AId);
        return QPoint(
            test::RunScript(TFullBrowserFormTestAccess::Page(*second), r + "Math.round(r.left + r.width / 2)")
                .toInt(),
            test::RunScript(TFullBrowserFormTestAccess::Page(*second), r + "Math.round(r.top + r.height / 2)")
                .toInt());
    };
    QTest::mouseClick(input, Qt::LeftButton, {}, centre("pw"));
    test::RunScript(TFullBrowserFormTestAccess::Page(*second), "pw.value = ''");
    QTest::keyClicks(input, "anders");
    QTest::keyClick(input, Qt::Key_Return);
    TReplacePasswordBar* secondBar = TFullBrowserFormTestAccess::ReplaceBar(*second);
    ASSERT_TRUE(test::WaitUntil([&] { return secondBar->isVisible(); }, 8000));

    FWindow->InitVault(nullptr);  // the lock
    EXPECT_FALSE(BarShown());
    EXPECT_FALSE(secondBar->isVisible());
    FWindow->InitVault(FVault.get());  // the re-unlock
    QTest::qWait(300);
    EXPECT_FALSE(BarShown());
    EXPECT_FALSE(secondBar->isVisible());
    EXPECT_FALSE(TFullBrowserFormTestAccess::Logins(*FWindow).ChangePending());
    EXPECT_FALSE(TFullBrowserFormTestAccess::Logins(*second).ChangePending());
    EXPECT_EQ(EntryAt(*FVault, 0).Password, "echt");
    EXPECT_EQ(secondLog.OwnScriptErrorText(), "");
    second->close();
    ASSERT_TRUE(test::WaitUntil([&] { return second.isNull(); }));
}

// A first login typed while the server still holds back an image of the page (before the filling
// timer's first tick injected anything), its password shown as text by the site's button, with a dead
// key's "é" from the input method, and sent with Space on the focused submit button: saved, unasked.
TEST_F(BrowserLoginRoad, ALoginTypedWhileThePageLoadsShownAsTextAndSentWithSpaceIsSaved) {
    test::THttpResponse image;
    image.Headers = {{"Content-Type", "image/png"}};
    image.DelayMs = 5000;
    FServer.Route("", "/slow.png", image);
    FServer.RoutePage("shop.localhost", "/login", "show-password-login.html");
    FWindow->Navigate(Url("shop.localhost", "/login"));
    ASSERT_TRUE(WaitMain("!!window.go"));
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("user"));
    QTest::keyClicks(Input(), "klant");
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("pw"));
    QTest::keyClicks(Input(), "sterk");
    QKeyEvent deadDown(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
    QApplication::sendEvent(Input(), &deadDown);
    QInputMethodEvent composed(QString(), {});  // the dead key and "e" as Qt's compose hands them on
    composed.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(Input(), &composed);
    ASSERT_TRUE(WaitMain("pw.value === 'sterk\u00e9'"));
    // Still loading: none of the filling period's scripts has run in the page yet.
    EXPECT_EQ(TFullBrowserFormTestAccess::Logins(*FWindow).InjectAttempts(), 0);
    EXPECT_FALSE(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "!!window._fbSubmitReady",
                                 QWebEngineScript::ApplicationWorld)
                     .toBool());
    // The site's button shows the password as text.
    QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("show"));
    ASSERT_TRUE(WaitMain("pw.type === 'text'"));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return TFullBrowserFormTestAccess::Logins(*FWindow).InjectAttempts() >= 1; }, 15000));
    // Long after the clicks: only Space itself lets the report count.
    auto& now = TBrowserLoginsTestAccess::Now(TFullBrowserFormTestAccess::Logins(*FWindow));
    now = [] { return TUserInputGate::TClock::now() + kUserInputWindow * 2; };
    Main("go.focus()");
    QTest::keyClick(Input(), Qt::Key_Space);
    ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 1; }));
    EXPECT_EQ(EntryAt(*FVault, 0).Username, "klant");
    EXPECT_EQ(EntryAt(*FVault, 0).Password, "sterk\u00e9");
    EXPECT_FALSE(BarShown());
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
    QPointer<TFullBrowserForm> second =
        new TFullBrowserForm(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr}, /*ASecondary=*/true);
    second->InitVault(FVault.get());
    bool asked = false;
    TBrowserLoginsTestAccess::Pick(TFullBrowserFormTestAccess::Logins(*second)) =
        [&](const std::vector<std::string>&, int& deleteIndex) {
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
