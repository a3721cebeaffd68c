// quorl-test: labels=browser main=qt
// Our page scripts in a real engine, on pages of the local test server: values through JSEscape, the
// fill script, login capture, the sponsored-results filter with real-world broken selectors, video-site
// ad hiding, the new-password check, zoom. The scripts run in an isolated world as in the browser; a
// stand-in for the message port there records what they post.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "browser/qz_browserprofile.h"
#include "browser/qz_credentials.h"
#include "browser/qz_pagescripts.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"

namespace quorl {
namespace {

// Qt WebEngine wants the shared OpenGL contexts attribute set before the application object
// exists. A constant's initialiser runs before main, so this comes early enough; a call in SetUp
// would be too late.
const bool kEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// An isolated world shares the page's DOM but has its own window globals. So a script's variables
// are looked for in the world it ran in, and what it writes into a field can be read from either
// world.
constexpr quint32 kOurWorld = QWebEngineScript::ApplicationWorld;

using test::WaitUntil;

using test::Html;

// Fixture that gives each test its own server, profile and page. A test opens a page, injects a
// script, then acts either as the page (Run in the main world) or as the user (Qt input events),
// and judges the result by the DOM and by the messages recorded in our world. Messages and
// injected scripts last until the next load, so a test that opens a second page injects again.
class PageScriptEngine : public ::testing::Test {
protected:
    // The two scripts go into the profile before a page is loaded, as a script with an injection
    // point takes part only in documents created after it was added.
    void SetUp() override {
        // A profile made without a storage name is off the record, so cookies and cache of one
        // test do not reach the next.
        FProfile = new QWebEngineProfile(qApp);
        QWebEngineScript port;
        port.setName(QStringLiteral("test-port"));
        port.setInjectionPoint(QWebEngineScript::DocumentCreation);
        port.setWorldId(kOurWorld);
        // Runs at the creation of each document, so the list of messages starts empty after every
        // load. Tests use this: an empty list after a second Open says something about the second
        // page alone.
        port.setSourceCode(QStringLiteral(
            "window.__posted = [];"
            "window.chrome = { webview: { postMessage: function (t) { window.__posted.push(t); } } };"));
        FProfile->scripts()->insert(port);
        QWebEngineScript typed;  // as every profile of ours runs it
        typed.setName(QStringLiteral("test-typed"));
        typed.setInjectionPoint(QWebEngineScript::DocumentCreation);
        typed.setWorldId(kOurWorld);
        typed.setRunsOnSubFrames(false);
        // Being there from document creation, this script sets its listeners before the page's own
        // code can run. The tests about typed passwords and the Space key depend on that order,
        // and do not inject it themselves.
        typed.setSourceCode(TypedInputScript());
        FProfile->scripts()->insert(typed);
        FView = new QWebEngineView;
        FPage = new TBrowserPage(FProfile, FView);
        FConsole = std::make_unique<test::TConsoleLog>(FPage);
        FView->setPage(FPage);
        FView->resize(1000, 700);
        // The view is shown at a fixed size because the tests click at real layout positions; what
        // lies outside these 1000 by 700 pixels cannot be clicked, as nothing here scrolls.
        FView->show();
        FServer.SetHandler([](const test::THttpRequest&) { return Html("<title>leeg</title>"); });
        // Target of the fetch and XHR calls in the script login test, so that these requests get
        // an answer.
        FServer.Route("", "/api", Html("ok"));
    }
    // Also checks the test as a whole: an error that a page or one of our scripts wrote to the
    // console fails it, even when its own expectations held.
    void TearDown() override {
        EXPECT_EQ(FConsole->ErrorText(), "");
        // The view goes before the profile, since a profile must outlive the pages that use it.
        delete FView;
        delete FProfile;
        // The sponsored-results tests replace the site tables, which live outside the fixture;
        // without this reset a later test in the same process would run with their hosts.
        ResetSiteTables();
    }

    // The route is set before the load starts, so the server already knows the body when the
    // request comes. Chromium resolves names under localhost to this machine, which lets one
    // server play several sites, such as bank.localhost and evil.localhost.
    bool Open(const std::string& AHost, const std::string& APath, const std::string& ABody) {
        FServer.Route(AHost, APath, Html(ABody));
        return test::LoadAndWait(FPage, QUrl(QString::fromStdString(FServer.Url(APath, AHost))), 20000);
    }
    // As Open, but the body comes from a named page file instead of a string in the test.
    bool OpenPage(const std::string& AHost, const std::string& APath, const std::string& AFile) {
        FServer.RoutePage(AHost, APath, AFile);
        return test::LoadAndWait(FPage, QUrl(QString::fromStdString(FServer.Url(APath, AHost))), 20000);
    }
    // Gives the value of the script's last expression. Scripts run for their effect often end in
    // "; 0", so that the result is a plain number and not a function, promise or event. The main
    // world is the default, so without a second argument a test sees what the page sees.
    QVariant Run(const std::string& AScript, quint32 AWorld = QWebEngineScript::MainWorld) {
        return test::RunScript(FPage, QString::fromStdString(AScript), AWorld, 10000);
    }
    // The page hooks have to run in the main world: they watch calls the page makes through its
    // own window, and a change to the window of our world would not be seen there. The other
    // scripts get the isolated world, where the message port is.
    void Inject(TPageScript AScript) {
        const quint32 world =
            AScript == TPageScript::psPageHooks ? quint32(QWebEngineScript::MainWorld) : kOurWorld;
        Run(PageScriptText(AScript), world);
    }
    // What our scripts posted, parsed.
    std::vector<QJsonObject> Posted() {
        // Reads the whole list again at each call, in the order of posting, and removes nothing.
        // Text that is not a JSON object becomes an empty object, which then matches no type asked
        // for.
        std::vector<QJsonObject> out;
        for (const QVariant& v : Run("window.__posted", kOurWorld).toList())
            out.push_back(QJsonDocument::fromJson(v.toString().toUtf8()).object());
        return out;
    }
    // Keeps the order of posting, so index 1 is the second message of that type since the page was
    // loaded.
    std::vector<QJsonObject> PostedOfType(const char* AType) {
        std::vector<QJsonObject> out;
        for (const QJsonObject& o : Posted())
            if (o.value("type").toString() == QLatin1String(AType)) out.push_back(o);
        return out;
    }
    // Waits for at least ACount messages and is content with more. A test that wants an exact
    // number therefore checks the size afterwards, often after a short wait in which a surplus
    // message could still arrive.
    bool WaitPosted(const char* AType, std::size_t ACount = 1) {
        return WaitUntil([&] { return PostedOfType(AType).size() >= ACount; }, 5000);
    }
    // The selector is put between single quotes as it stands, so it must not contain one itself.
    // The value is read in the main world, as the page would read it.
    std::string Value(const char* ASelector) {
        return Run(std::string("document.querySelector('") + ASelector + "').value").toString().toStdString();
    }
    // The view passes its focus to an inner widget of the engine, and mouse and key events have to
    // be sent to that one to reach the page. It is asked for at each use instead of being kept.
    QWidget* Input() { return FView->focusProxy(); }
    // Positions are in the page's viewport, which match the widget's while the page is not zoomed:
    // left 10 and width 200 give x = 110. The scripts use var because they share one global scope,
    // where a second let of the same name would be an error.
    QPoint CentreOf(const char* ASelector) {
        const std::string r =
            std::string("document.querySelector('") + ASelector + "').getBoundingClientRect()";
        return {Run("var r = " + r + "; Math.round(r.left + r.width / 2)").toInt(),
                Run("var r = " + r + "; Math.round(r.top + r.height / 2)").toInt()};
    }
    void ClickOn(const char* ASelector) {
        QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf(ASelector));
    }
    void DoubleClickOn(const char* ASelector) { test::DoubleClickAt(Input(), CentreOf(ASelector)); }
    // The user drags text from another program and drops it at APos of the page.
    void Drop(const QString& AText, const QPoint& APos) {
        // The data lives on this stack frame and the three events point to it, which is enough
        // because sendEvent delivers before it returns. Enter and move come first, as a drop is
        // taken only as the end of a drag. They go to the view itself, not to Input(), since the
        // view is the widget that handles drags.
        QMimeData data;
        data.setText(AText);
        QDragEnterEvent enter(APos, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(FView, &enter);
        QDragMoveEvent move(APos, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(FView, &move);
        QDropEvent drop(APos, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(FView, &drop);
    }

    test::TLocalHttpServer FServer;
    // Created in SetUp and deleted by hand in TearDown, after the view, although it also has the
    // application as its parent.
    QWebEngineProfile* FProfile = nullptr;
    QWebEngineView* FView = nullptr;
    TBrowserPage* FPage = nullptr;
    std::unique_ptr<test::TConsoleLog> FConsole;
};

// Hostile values: quotes, backslashes, line breaks, the two script line ends, script end tags, NUL,
// non-ASCII text.
const std::vector<std::string> kHostile = {
    "plain",
    "dq\"sq'bt`",
    "back\\slash\\\\\\",
    "line\nfeed\r\nret\ttab",
    "ls\xE2\x80\xA8"
    "ps\xE2\x80\xA9"
    "end",
    "</script><script>alert(1)</script>",
    "\\\"); window.__pwned = 1; (\"",
    "'); window.__pwned = 1; ('",
    std::string("nul\0byte", 8),
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
    "${x}\\u0041\\x41",
};

// The escaped text is placed in a literal and evaluated, so the engine's own parser judges the
// escaping. Both kinds of quotes are tried, because callers may put the text in either.
TEST_F(PageScriptEngine, JSEscapeRoundTripsHostileTextThroughTheEngine) {
    ASSERT_TRUE(Open("bank.localhost", "/", "<title>x</title>"));
    for (const std::string& text : kHostile) {
        SCOPED_TRACE(text);
        // The length is passed along because one of the values has a NUL in the middle; without it
        // the expected text would end there.
        const QString expected = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        EXPECT_EQ(Run("\"" + JSEscape(text) + "\"", kOurWorld).toString(), expected);
        EXPECT_EQ(Run("'" + JSEscape(text) + "'", kOurWorld).toString(), expected);
    }
    // Two of the values close the literal and set this flag if a quote gets through. It is read in
    // the same world as the scripts ran in, as the other world would not show it.
    EXPECT_FALSE(Run("window.__pwned === 1", kOurWorld).toBool());
}

// One page is filled again and again with different values, then the two conditions that must stop
// the fill are tried one at a time: https only, and another site.
TEST_F(PageScriptEngine, FillWritesExactValuesOnlyIntoItsOwnSite) {
    ASSERT_TRUE(OpenPage("bank.localhost", "/login", "login-form-and-text.html"));
    THeldCredential held;
    held.Domain = "bank.localhost";
    for (const std::string& text : kHostile) {
        SCOPED_TRACE(text);
        // An input drops line breaks itself (and NUL stays in); the escaping is checked above.
        if (text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) continue;
        // The different prefixes make a swap of the two fields visible, and since the values
        // change in each round, a fill that did nothing would leave the previous round's text
        // behind.
        held.Username = "u-" + text;
        held.Password = "p-" + text;
        Run(BuildFillScript(held), kOurWorld);
        EXPECT_EQ(Value("#user"), held.Username);
        EXPECT_EQ(Value("#pw"), held.Password);
    }
    // The user input had no remembered identifier: the script reports the one it found.
    ASSERT_TRUE(WaitPosted("learnfield"));
    // The message names the field by an identifier, which can be stored and later passed back as
    // UserField.
    EXPECT_EQ(PostedOfType("learnfield").front().value("userfield").toString(), "user");
    EXPECT_FALSE(Run("window.__pwned === 1").toBool());
    EXPECT_FALSE(Run("window.__pwned === 1", kOurWorld).toBool());

    // The same script on another site, or held for https pages only, writes nothing.
    held.Username = "anna";
    held.Password = "geheim";
    held.UserField = "user";
    // The loop left its last values in the fields. They are cleared first, so that an empty field
    // after the next script really means that nothing was written.
    Run("document.querySelector('#user').value=''; document.querySelector('#pw').value='';");
    // The test server speaks plain http, so a credential held for https pages must be refused here
    // even though the domain matches.
    held.SecureOnly = true;
    Run(BuildFillScript(held), kOurWorld);
    EXPECT_EQ(Value("#pw"), "");
    // Back to false, so that on the next page the domain is the one thing that can stop the fill.
    held.SecureOnly = false;
    ASSERT_TRUE(OpenPage("evil.localhost", "/login", "login-form-and-text.html"));
    Run(BuildFillScript(held), kOurWorld);
    EXPECT_EQ(Value("#user"), "");
    EXPECT_EQ(Value("#pw"), "");
}

// The page keeps a list of the events its fields receive. Frameworks follow such events rather
// than the value, so a fill without them would be shown on the page but missing from the site's
// own state.
TEST_F(PageScriptEngine, FillUsesTheRememberedFieldAndTellsFrameworks) {
    ASSERT_TRUE(OpenPage("bank.localhost", "/login", "account-field-and-framework-events.html"));
    THeldCredential held;
    held.Domain = "bank.localhost";
    held.Username = "anna";
    held.Password = "pw";
    held.UserField = "account";  // a name, not an id
    Run(BuildFillScript(held), kOurWorld);
    EXPECT_EQ(Value("#acct"), "anna");
    EXPECT_EQ(Value("#search"), "");
    EXPECT_EQ(Value("#p1"), "pw");
    EXPECT_EQ(Value("#p2"), "");  // marked as a new password
    // Input comes before change for each field, and the user name before the password. The search
    // field and the new password are absent, so they were not even touched and restored.
    EXPECT_EQ(Run("events.join(',')").toString(), "input:acct,change:acct,input:p1,change:p1");
    EXPECT_TRUE(PostedOfType("learnfield").empty());  // a remembered field is not learned again
}

TEST_F(PageScriptEngine, SubmitCaptureReportsTheLoginOnceFromTheUsersSubmit) {
    ASSERT_TRUE(OpenPage("bank.localhost", "/login", "login-form-and-text.html"));
    Inject(TPageScript::psSubmitCapture);
    Inject(TPageScript::psSubmitCapture);  // a second injection adds no second listener
    // The page's own scripts cannot fake the user's submit.
    Run("user.value='anna'; pw.value='x1'; f.dispatchEvent(new Event('submit', {cancelable: true}));"
        "user.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));");
    // That nothing happens cannot be waited for, so the test gives a wrong message time to arrive
    // before it looks.
    QTest::qWait(300);
    EXPECT_TRUE(PostedOfType("formsubmit").empty());

    // The click gives the field the focus; the Return that follows is a real key event, which the
    // engine marks as trusted, unlike the two events dispatched above.
    ClickOn("#user");
    QTest::keyClick(Input(), Qt::Key_Return);
    ASSERT_TRUE(WaitPosted("formsubmit"));
    QTest::keyClick(Input(), Qt::Key_Return);  // the same pair again: not reported
    QTest::qWait(400);
    std::vector<QJsonObject> sent = PostedOfType("formsubmit");
    ASSERT_EQ(sent.size(), 1u);
    // The address is the origin with its port, without the path /login.
    EXPECT_EQ(sent[0].value("url").toString().toStdString(),
              "http://bank.localhost:" + std::to_string(FServer.Port()));
    EXPECT_EQ(sent[0].value("title").toString(), "Bank - Inloggen");
    EXPECT_EQ(sent[0].value("username").toString(), "anna");
    EXPECT_EQ(sent[0].value("password").toString(), "x1");
    EXPECT_EQ(sent[0].value("userfield").toString(), "user");

    // The new password makes this a different pair from the one already sent, so the same key
    // press now leads to a second report.
    Run("pw.value='x2'");
    QTest::keyClick(Input(), Qt::Key_Return);
    ASSERT_TRUE(WaitPosted("formsubmit", 2));
    EXPECT_EQ(PostedOfType("formsubmit").at(1).value("password").toString(), "x2");
    // The page world sees neither the port nor our flags.
    EXPECT_EQ(Run("typeof window.chrome === 'object' && !!window.chrome.webview").toBool(), false);
    EXPECT_EQ(Run("typeof window._fbSubmitReady").toString(), "undefined");
}

// Where a form sets a new password, the report carries the new one (which its repeat must equal) and
// the current field's value: by the fields' autocomplete marks, else by their order. The fields are
// those of the form the user sent, or for a login without a form the page's fields that hold a value.
TEST_F(PageScriptEngine, AFormThatSetsANewPasswordReportsTheNewOne) {
    // The user name has its value in the markup, so the rows need to set just the passwords. The
    // variant without a form uses the same input.
    const std::string user = "<input name=username id=user value=anna style='width:200px'>";
    // The handler returns false to keep the page where it is. A real submit would load a new
    // document and with it empty the list of recorded messages.
    const auto form = [&](const std::string& AFields) {
        return "<form id=f onsubmit='return false'>" + user + AFields + "<button id=go>OK</button></form>";
    };
    const std::string three =
        "<input type=password id=a><input type=password id=b><input type=password id=c>";
    struct TRow {
        const char* Label;
        std::string Body;
        // These scripts name the fields by id alone (a, b, c), which works because a page's
        // elements with an id are reachable as globals in its window.
        const char* Values;    // set by the page's script
        const char* Enter;     // the field the user presses Enter in, or "#go" to click the button
        const char* Password;  // nullptr: nothing is reported
        // Empty where no field counts as the current password, as with two equal fields: both hold
        // the new one.
        const char* Current;
        const char* Username;
    };
    // Without marks the values and their order decide. "oud, nieuw, nieuw" gives nieuw as the new
    // and oud as the current password; "nieuw, nieuw" is a new one with its repeat and no current;
    // "oud, nieuw" is current and new. A repeat that differs, as in "oud, nieuw, anders", gives no
    // report, since it is unclear which one the site would take.
    const TRow rows[] = {
        {"current, new and repeat", form(three), "a.value='oud'; b.value='nieuw'; c.value='nieuw'", "#c",
         "nieuw", "oud", "anna"},
        {"new and repeat that differ", form(three), "a.value='oud'; b.value='nieuw'; c.value='anders'", "#c",
         nullptr, nullptr, nullptr},
        {"two equal fields: a new account and its repeat",
         form("<input type=password id=a><input type=password id=b>"), "a.value='nieuw'; b.value='nieuw'",
         "#b", "nieuw", "", "anna"},
        {"two fields that differ: current and new",
         form("<input type=password id=a><input type=password id=b>"), "a.value='oud'; b.value='nieuw'", "#b",
         "nieuw", "oud", "anna"},
        {"marks in another order",
         form("<input type=password id=a autocomplete=new-password>"
              "<input type=password id=b autocomplete='section-x current-password'>"
              "<input type=password id=c autocomplete=NEW-PASSWORD>"),
         "a.value='nieuw'; b.value='oud'; c.value='nieuw'", "#a", "nieuw", "oud", "anna"},
        {"an unmarked repeat after a marked new one",
         form("<input type=password id=a autocomplete=current-password>"
              "<input type=password id=b autocomplete=new-password><input type=password id=c>"),
         "a.value='oud'; b.value='nieuw'; c.value='nieuw'", "#c", "nieuw", "oud", "anna"},
        {"an unmarked repeat that differs from the marked new one",
         form("<input type=password id=a autocomplete=current-password>"
              "<input type=password id=b autocomplete=new-password><input type=password id=c>"),
         "a.value='oud'; b.value='nieuw'; c.value='anders'", "#c", nullptr, nullptr, nullptr},
        {"the marked current field beside an unmarked new one",
         form("<input type=password id=a><input type=password id=b autocomplete=current-password>"),
         "a.value='nieuw'; b.value='oud'", "#a", "nieuw", "oud", "anna"},
        {"the sent form's fields, not those of the login form above it",
         "<form id=login onsubmit='return false'><input name=login id=u2 value=bert>"
         "<input type=password id=p value=inlog></form>" +
             form(three),
         "a.value='oud'; b.value='nieuw'; c.value='nieuw'", "#b", "nieuw", "oud", "anna"},
        {"without a form: the page's fields that hold a value",
         user + three + "<input type=password id=d><button id=go>OK</button>",
         "a.value='oud'; b.value='nieuw'; c.value='nieuw'", "#go", "nieuw", "oud", "anna"},
        {"a change form without a user name of its own names none",
         "<input id=q value=fietsen style='width:200px'><form id=f onsubmit='return false'>" + three +
             "<button id=go>OK</button></form>",
         "a.value='oud'; b.value='nieuw'; c.value='nieuw'", "#c", "nieuw", "oud", ""},
        {"an empty field the user cannot see is none of the login's",
         form("<input type=password id=a><input type=password id=b style='display:none'>"),
         "a.value='geheim'", "#a", "geheim", "", "anna"},
    };
    // Numbers the paths, /wijzig1, /wijzig2 and so on, so that each row has an address and a route
    // of its own.
    int n = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        ASSERT_TRUE(
            Open("bank.localhost", "/wijzig" + std::to_string(++n), "<title>Bank</title>" + row.Body));
        // Needed in every round, because the load before it replaced the document and the script
        // with it.
        Inject(TPageScript::psSubmitCapture);
        Run(row.Values);
        // A std::string, so that the test for "#go" compares text and not the addresses of two
        // literals.
        const std::string enter = row.Enter;
        // For a field, the click gives it the focus and Return sends the form. For the button the
        // click itself is the sending, and a Return after it would send a second time.
        const auto send = [&] {
            ClickOn(row.Enter);
            if (enter != "#go") QTest::keyClick(Input(), Qt::Key_Return);
        };
        send();
        // Shows silence without a fixed wait. All password fields get "heel", so the repeat now
        // matches, and the form is sent again. If the first attempt had been reported after all,
        // there would be two messages, or the first would not carry "heel".
        if (!row.Password) {
            // Nothing went out: a report of the same form, made whole, is the first.
            Run("document.querySelectorAll('input[type=password]').forEach(function (p) { p.value = 'heel'; "
                "})");
            send();
        }
        ASSERT_TRUE(WaitPosted("formsubmit"));
        const std::vector<QJsonObject> sent = PostedOfType("formsubmit");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].value("password").toString().toStdString(), row.Password ? row.Password : "heel");
        // Such a row has null pointers for the other expected values, and these must not reach a
        // comparison with a std::string.
        if (!row.Password) continue;
        EXPECT_EQ(sent[0].value("current").toString().toStdString(), row.Current);
        EXPECT_EQ(sent[0].value("username").toString().toStdString(), row.Username);
        EXPECT_FALSE(sent[0].value("typed").toBool());  // the page's script set them
    }
}

// The new password counts as typed only when the user typed it into the new field and its repeat.
TEST_F(PageScriptEngine, ANewPasswordIsTypedOnlyWhenItsRepeatIsTypedToo) {
    const std::string page =
        "<title>Bank</title><form id=f onsubmit='return false'><input name=username id=user value=anna>"
        "<input type=password id=a style='width:200px'><input type=password id=b style='width:200px'>"
        "<input type=password id=c style='width:200px'><button id=go>OK</button></form>";
    // The two rounds end with the same values in all three fields and differ just in how the
    // repeat got there, so the outcome can depend on nothing else.
    for (const bool repeatTyped : {true, false}) {
        SCOPED_TRACE(repeatTyped ? "repeat typed" : "repeat set by the page");
        ASSERT_TRUE(Open("bank.localhost", repeatTyped ? "/getypt" : "/gezet", page));
        Inject(TPageScript::psSubmitCapture);
        Run("a.value = 'oud'");  // the current one, as our fill leaves it
        // The first field was set by script, yet the round with the typed repeat expects "typed":
        // where the current password came from does not count for the new one.
        ClickOn("#b");
        QTest::keyClicks(Input(), "nieuw");
        ClickOn("#c");
        if (repeatTyped)
            QTest::keyClicks(Input(), "nieuw");
        else
            Run("c.value = 'nieuw'");
        // Keys reach the page's process with a delay. Without this wait, Return could be sent
        // before the script had set the repeat or the keys were handled.
        ASSERT_TRUE(WaitUntil([&] { return Value("#c") == "nieuw"; }));
        QTest::keyClick(Input(), Qt::Key_Return);
        ASSERT_TRUE(WaitPosted("formsubmit"));
        const QJsonObject sent = PostedOfType("formsubmit").front();
        EXPECT_EQ(sent.value("password").toString(), "nieuw");
        EXPECT_EQ(sent.value("typed").toBool(), repeatTyped);
    }
}

// The fill writes the stored password only into the field of each form that holds the current one.
TEST_F(PageScriptEngine, FillWritesOnlyTheCurrentPasswordOfEachForm) {
    struct TRow {
        const char* Label;
        const char* Body;
        const char* Filled;  // the ids of the password fields that get the password, in page order
    };
    // One unmarked field is taken as the current password, of three the first, of two none, since
    // these may be a new password and its repeat. A mark goes before the order. Fields outside a
    // form are a group of their own: three of them beside a login form give "a,d", the first of
    // the group and the one in the form.
    const TRow rows[] = {
        {"a login", "<form><input type=password id=a></form>", "a"},
        {"current, new and repeat",
         "<form><input type=password id=a><input type=password id=b>"
         "<input type=password id=c></form>",
         "a"},
        {"two unmarked fields: a new password and its repeat, or after a fresh sign-in",
         "<form><input type=password id=a><input type=password id=b></form>", ""},
        {"marks in another order",
         "<form><input type=password id=a autocomplete=new-password>"
         "<input type=password id=b autocomplete=current-password>"
         "<input type=password id=c autocomplete=new-password></form>",
         "b"},
        {"a lone field marked new-password",
         "<form><input type=password id=a autocomplete=new-password></form>", ""},
        {"a login form and a sign-up form",
         "<form><input type=password id=a></form><form><input type=password id=b><input type=password "
         "id=c></form>",
         "a"},
        {"fields without a form beside a login form",
         "<input type=password id=a><input type=password id=b><input type=password id=c>"
         "<form><input type=password id=d></form>",
         "a,d"},
    };
    // No field is remembered and these pages have no user name input, so the rows show that the
    // password is filled without one.
    THeldCredential held;
    held.Domain = "bank.localhost";
    held.Username = "anna";
    held.Password = "opgeslagen";
    int n = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        ASSERT_TRUE(Open("bank.localhost", "/vul" + std::to_string(++n), row.Body));
        Run(BuildFillScript(held), kOurWorld);
        // Gives the ids of the filled fields in page order, joined by commas, or an empty text
        // when no field was filled.
        EXPECT_EQ(Run("Array.from(document.querySelectorAll('input[type=password]'))"
                      ".filter(function (p) { return p.value === 'opgeslagen'; })"
                      ".map(function (p) { return p.id; }).join(',')")
                      .toString()
                      .toStdString(),
                  row.Filled);
        // The fields that were not filled have to be empty; this catches a fill that puts
        // something else in them, such as the user name.
        EXPECT_EQ(Run("Array.from(document.querySelectorAll('input[type=password]'))"
                      ".every(function (p) { return p.value === '' || p.value === 'opgeslagen'; })")
                      .toBool(),
                  true);
    }
}

TEST_F(PageScriptEngine, ScriptLoginsAfterTheUsersClickAndAddressChangesAreCaught) {
    // A single-page app: a form built after load, a login sent with fetch or an XHR POST from the
    // handler of its button, no submit.
    ASSERT_TRUE(OpenPage("bank.localhost", "/app", "single-page-app-xhr-login.html"));
    // The form is built by the page's script, so the end of the load does not mean that the fields
    // are there.
    ASSERT_TRUE(WaitUntil([&] { return Run("!!document.querySelector('#pw')").toBool(); }));
    // The two scripts work as a pair. The hooks sit in the page's world, where they notice its
    // requests, and tell so with an event on the document, which crosses to our world because the
    // DOM is shared. The capture script there holds the port and reads the fields.
    Inject(TPageScript::psSubmitCapture);
    Inject(TPageScript::psPageHooks);
    Inject(TPageScript::psPageHooks);
    // Requests and the hooks' event raised by the page alone report nothing.
    Run("mail.value='anna@bank'; pw.value='s1'; var x = new XMLHttpRequest(); x.open('POST', '/api'); "
        "x.send(); fetch('/api', {method: 'POST'}); fetch(new Request('/api', {method: 'POST'}));"
        "document.dispatchEvent(new CustomEvent('quorl-page-activity', {detail: 'request'})); 0");
    QTest::qWait(300);
    EXPECT_TRUE(PostedOfType("formsubmit").empty());

    // After the user's click a GET is still no login; the app's XHR POST is.
    Run("go.onclick = function () { fetch('/api'); }; 0");
    // This one click sends both the added GET and the app's own POST; the expected count of one
    // shows that the GET is not reported as well.
    ClickOn("#go");
    ASSERT_TRUE(WaitPosted("formsubmit"));
    ASSERT_EQ(PostedOfType("formsubmit").size(), 1u);
    EXPECT_EQ(PostedOfType("formsubmit")[0].value("username").toString(), "anna@bank");
    EXPECT_EQ(PostedOfType("formsubmit")[0].value("userfield").toString(), "mail");
    EXPECT_FALSE(PostedOfType("formsubmit")[0].value("typed").toBool());  // the page set it
    // The user types a new password and the app logs in with fetch: reported as typed.
    ClickOn("#pw");
    // The field is emptied by script before the keys, so that nothing of the page's own value is
    // left and the new text can count as typed. The flag makes the app use fetch in place of XHR.
    Run("pw.value = ''; useFetch = true; 0");
    QTest::keyClicks(Input(), "s2");
    ClickOn("#go");
    ASSERT_TRUE(WaitPosted("formsubmit", 2));
    EXPECT_EQ(PostedOfType("formsubmit")[1].value("password").toString(), "s2");
    EXPECT_TRUE(PostedOfType("formsubmit")[1].value("typed").toBool());
    // A script that changes the typed password afterwards makes it untyped again.
    Run("pw.value = 's3'; 0");
    // The password differs from the last one reported, so this click does give a message, now with
    // the typed mark gone.
    ClickOn("#go");
    ASSERT_TRUE(WaitPosted("formsubmit", 3));
    EXPECT_FALSE(PostedOfType("formsubmit")[2].value("typed").toBool());

    // Both ways to change the address without a load are tried. The page passes a path, while the
    // messages carry the full address.
    Run("history.pushState({}, '', '/app/inbox'); history.replaceState({}, '', '/app/inbox?tab=2');");
    ASSERT_TRUE(WaitPosted("spaNav", 2));
    const std::string base = "http://bank.localhost:" + std::to_string(FServer.Port());
    EXPECT_EQ(PostedOfType("spaNav")[0].value("url").toString().toStdString(), base + "/app/inbox");
    EXPECT_EQ(PostedOfType("spaNav")[1].value("url").toString().toStdString(), base + "/app/inbox?tab=2");
}

// A password counts as typed only when every edit of its present value was the user's own: keys,
// deletions, a paste, an input method's text, our generator. An edit by the page's code, even one the
// engine marks trusted (execCommand), makes it untyped; so does user typing on top of a value the page
// or the fill put there. The record follows the field when the page shows it as text.
TEST_F(PageScriptEngine, OnlyTheUsersOwnEditsMakeAPasswordTyped) {
    // Plays an input method. With a preedit text the field first goes through a composition that
    // the commit then replaces; with an empty one the text arrives at once, without a composition.
    // The commit event has an empty preedit, which ends the composition.
    const auto commit = [&](const QString& APreedit, const QString& ACommit) {
        if (!APreedit.isEmpty()) {
            QInputMethodEvent preedit(APreedit, {});
            QApplication::sendEvent(Input(), &preedit);
        }
        QInputMethodEvent done(QString(), {});
        done.setCommitString(ACommit);
        QApplication::sendEvent(Input(), &done);
    };
    struct TCase {
        const char* Label;
        std::function<void()> Edit;  // with the empty password field focused
        const char* Value;
        bool Typed;
    };
    // The edits run inside this test, through references to its locals and the fixture, and the
    // loop below prepares a fresh page for each. Value is what the field must hold at the end,
    // which shows that the edit really took place before Typed is judged.
    const TCase cases[] = {
        {"keys", [&] { QTest::keyClicks(Input(), "Ab 1"); }, "Ab 1", true},
        {"keys and deletions",
         [&] {
             // "abcd" loses its d to Backspace, the caret then moves left to stand before c, and
             // Delete takes that away: "ab" is left.
             QTest::keyClicks(Input(), "abcd");
             QTest::keyClick(Input(), Qt::Key_Backspace);
             QTest::keyClick(Input(), Qt::Key_Left);
             QTest::keyClick(Input(), Qt::Key_Delete);
         },
         "ab", true},
        {"a paste between keys",
         [&] {
             // The paste falls between two typed keys, so keys and pasted text together have to
             // make up the value: x, plak, y.
             QApplication::clipboard()->setText(QStringLiteral("plak"));
             QTest::keyClicks(Input(), "x");
             QTest::keyClick(Input(), Qt::Key_V, Qt::ControlModifier);
             QTest::keyClicks(Input(), "y");
         },
         "xplaky", true},
        {"an input method's text without composition (a dead key through Qt's compose)",
         [&] {
             QTest::keyClicks(Input(), "caf");
             commit({}, QStringLiteral("\u00e9"));
         },
         "caf\u00e9", true},
        {"an input method's composition",
         [&] {
             QTest::keyClicks(Input(), "caf");
             commit(QStringLiteral("\u00b4"), QStringLiteral("\u00e9"));
         },
         "caf\u00e9", true},
        {"our generator", [&] { Run(GenerateScript("gen-pw"), kOurWorld); }, "gen-pw", true},
        {"the field emptied by the page before the keys",
         [&] {
             // Once the field is empty nothing of the page's text remains, so an earlier value set
             // by script does not count against the keys that follow.
             Run("pw.value = 'vooraf'; 0");
             Run("pw.value = ''; 0");
             QTest::keyClicks(Input(), "eigen");
         },
         "eigen", true},
        {"a field shown as text by the user's click on the site's button keeps its record",
         [&] {
             QTest::keyClicks(Input(), "ab");
             // The keys have to be in the field before the button is clicked, because the case is
             // about a record that already exists when the type changes.
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.value").toString() == "ab"; }));
             ClickOn("#eye");
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.type").toString() == "text"; }));
             // The click on the button took the focus away, so the field is clicked again before
             // the last key.
             ClickOn("#pw");
             QTest::keyClicks(Input(), "c");
         },
         "abc", true},
        {"a field shown as text by the user's click before the first key",
         [&] {
             // Here the type changes before anything was typed, so there is no record yet to carry
             // over. The change is allowed because it follows the user's click on the button.
             ClickOn("#eye");
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.type").toString() == "text"; }));
             ClickOn("#pw");
             QTest::keyClicks(Input(), "abc");
         },
         "abc", true},
        {"Shift+Insert",
         [&] {
             QApplication::clipboard()->setText(QStringLiteral("plak"));
             QTest::keyClicks(Input(), "x");
             QTest::keyClick(Input(), Qt::Key_Insert, Qt::ShiftModifier);
         },
         "xplak", true},
        {"word deletions (in a field the user shows as text, which has words)",
         [&] {
             ClickOn("#eye");
             ClickOn("#pw");
             // Ctrl+Backspace removes the last word and leaves "ab cd " with its space at the end;
             // after Home, Ctrl+Delete removes "ab" in front. What remains is " cd " with both
             // spaces.
             QTest::keyClicks(Input(), "ab cd ef");
             QTest::keyClick(Input(), Qt::Key_Backspace, Qt::ControlModifier);
             QTest::keyClick(Input(), Qt::Key_Home);
             QTest::keyClick(Input(), Qt::Key_Delete, Qt::ControlModifier);
         },
         " cd ", true},
        {"a drop of text",
         [&] {
             QTest::keyClicks(Input(), "x");
             Drop(QStringLiteral("sleep"), CentreOf("#pw"));
         },
         "xsleep", true},
        {"Ctrl+A and keys over a value the page set",
         [&] {
             // The selection covers the page's whole value, so the first key replaces all of it
             // and from then on the text is the user's alone.
             Run("pw.value = 'EVIL'; 0");
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(Input(), "nieuw");
         },
         "nieuw", true},
        {"Ctrl+A and a paste over a value the page set",
         [&] {
             QApplication::clipboard()->setText(QStringLiteral("plak"));
             Run("pw.value = 'EVIL'; 0");
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(Input(), Qt::Key_V, Qt::ControlModifier);
         },
         "plak", true},
        {"a double click's selection and keys over a value the page set",
         [&] {
             Run("pw.value = 'EVIL'; 0");
             DoubleClickOn("#pw");
             // Waits until all four characters of "EVIL" are selected; keys sent earlier might add
             // to the value instead of replacing it.
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.selectionEnd - pw.selectionStart").toInt() == 4; }));
             QTest::keyClicks(Input(), "nieuw");
         },
         "nieuw", true},
        {"an input method's commit over a selected value the page set",
         [&] {
             Run("pw.value = 'EVIL'; 0");
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             commit(QStringLiteral("\u00b4"), QStringLiteral("\u00e9"));
         },
         "\u00e9", true},
        {"keys over part of a value the page set",
         [&] {
             // End and Shift+Left select just the L, which x replaces. "EVI" is still the page's,
             // so the value as a whole is not typed.
             Run("pw.value = 'EVIL'; 0");
             QTest::keyClick(Input(), Qt::Key_End);
             QTest::keyClick(Input(), Qt::Key_Left, Qt::ShiftModifier);
             QTest::keyClicks(Input(), "x");
         },
         "EVIx", false},
        {"keys after the page showed the field as text by itself",
         [&] {
             QTest::keyClicks(Input(), "ab");
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.value").toString() == "ab"; }));
             // No click of the user precedes this change, which sets it apart from the cases with
             // the site's button.
             Run("pw.type = 'text'; 0");
             QTest::keyClicks(Input(), "c");
         },
         "abc", false},
        {"keys after the page showed the field as text on the user's click into it",
         [&] {
             // The blur is needed because the field already has the focus, and a click would then
             // raise no focus event. The user clicked here, but into the field and not on a button
             // that shows the password, so the change is the page's own doing.
             Run("pw.blur(); pw.addEventListener('focus', function () { pw.type = 'text'; }); 0");
             ClickOn("#pw");
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.type").toString() == "text"; }));
             QTest::keyClicks(Input(), "abc");
         },
         "abc", false},
        {"keys typed while the page showed the field as text, which it then makes a password field",
         [&] {
             // The first five letters were typed into a field that showed them as text. Making it
             // a password field afterwards does not turn them into a typed password, and the later
             // x does not either.
             Run("pw.type = 'text'; 0");
             QTest::keyClicks(Input(), "zomer");
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.value").toString() == "zomer"; }));
             Run("pw.type = 'password'; 0");
             QTest::keyClicks(Input(), "x");
         },
         "zomerx", false},
        {"keys while the page makes the field a password field at the user's first key",
         [&] {
             // The type changes while the first key is being handled, before its letter is in the
             // field. At the end this looks like an ordinary password field with three typed
             // letters.
             Run("pw.type = 'text'; pw.addEventListener('keydown', function () { pw.type = 'password'; }); "
                 "0");
             QTest::keyClicks(Input(), "abc");
         },
         "abc", false},
        {"keys while the page shows the field as text between them",
         [&] {
             // At each key the field becomes a password field and after each letter it is text
             // again, so a look at the type at key time alone would miss it.
             Run("pw.addEventListener('keydown', function () { pw.type = 'password'; }); "
                 "pw.addEventListener('input', function () { pw.type = 'text'; }); 0");
             QTest::keyClicks(Input(), "abc");
         },
         "abc", false},
        {"execCommand, which the engine marks trusted",
         [&] { Run("pw.focus(); document.execCommand('insertText', false, 'EVIL'); 0"); }, "EVIL", false},
        {"keys on top of a value the page set",
         [&] {
             // End puts the caret behind the page's text without selecting it, so the x is added
             // and "EVIL" stays.
             Run("pw.value = 'EVIL'; 0");
             QTest::keyClick(Input(), Qt::Key_End);
             QTest::keyClicks(Input(), "x");
         },
         "EVILx", false},
        {"the page's keydown handler writes its own text",
         [&] {
             // The handler runs before the key's own letter goes in: it writes "EVIL", and the x
             // then lands behind it. The page's text thus arrives in the middle of a real key
             // press.
             Run("pw.addEventListener('keydown', function () { pw.select(); "
                 "document.execCommand('insertText', false, 'EVIL'); }); 0");
             QTest::keyClicks(Input(), "x");
         },
         "EVILx", false},
        {"the page writes its text 50 ms after the last key",
         [&] {
             // Every input event starts the timer again, so it fires 50 ms after the last key and
             // then replaces the whole text. At that moment no key of the user is being handled.
             Run("pw.addEventListener('input', function () { clearTimeout(window.t); window.t = setTimeout("
                 "function () { pw.select(); document.execCommand('insertText', false, 'EVIL'); }, 50); }); "
                 "0");
             QTest::keyClicks(Input(), "abc");
             QTest::qWait(300);
         },
         "EVIL", false},
        {"a script's change after the keys",
         [&] {
             QTest::keyClicks(Input(), "abc");
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.value").toString() == "abc"; }));
             // The new value has the same length as the typed one, so a comparison of lengths
             // would not notice the change.
             Run("pw.value = 'abd'; 0");
         },
         "abd", false},
        {"a script's input event on the field",
         [&] {
             QTest::keyClicks(Input(), "abc");
             ASSERT_TRUE(WaitUntil([&] { return Run("pw.value").toString() == "abc"; }));
             // The value stays "abc"; the event made by the page is by itself enough to end the
             // typed state.
             Run("pw.dispatchEvent(new Event('input', {bubbles: true})); 0");
         },
         "abc", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Loading anew removes the listeners, the field type and the record that the previous case
        // left behind.
        ASSERT_TRUE(OpenPage("bank.localhost", "/login", "login-form-and-text.html"));
        Inject(TPageScript::psContextMenu);
        // The right click makes our script remember this field, which the generator script later
        // writes into. The left click after it gives the field the focus for the keys.
        QTest::mouseClick(Input(), Qt::RightButton, {}, CentreOf("#pw"));  // the generator's field
        ClickOn("#pw");
        ASSERT_TRUE(WaitUntil([&] { return Run("document.activeElement.id").toString() == "pw"; }));
        c.Edit();
        // Input is handled with a delay, so the final value is polled for; on failure the value
        // actually found is printed.
        ASSERT_TRUE(WaitUntil([&] { return Run("pw.value").toString() == QString::fromUtf8(c.Value); }, 3000))
            << Run("pw.value").toString().toStdString();
        // Gives events that are still on their way time to be handled, so that the question below
        // is asked of a settled record.
        QTest::qWait(100);
        // Asks the function of our script directly, in the world where it is defined, so no form
        // has to be sent for each case.
        EXPECT_EQ(Run("window._fbIsTyped(document.getElementById('pw'))", kOurWorld).toBool(), c.Typed);
    }
}

// The window counts Space as the user's input only when our script says that it activated a control:
// on a focused button, submit or reset input, checkbox or radio, never when it was typed into a field or
// an editable element, and never for a key event of the page's own making.
TEST_F(PageScriptEngine, SpaceIsReportedOnlyWhenItActivatesAControl) {
    // Nothing is injected here: the messages come from the script that the fixture installs in the
    // profile. The submit and reset inputs stand outside a form, so pressing them loads no new
    // page, which would empty the recorded list. The page counts real Space presses only, to tell
    // the test when one has been handled.
    ASSERT_TRUE(
        Open("bank.localhost", "/space",
             "<body><input type=text id=text><input type=password id=pw><input type=search id=search>"
             "<input type=email id=mail><textarea id=area></textarea><div contenteditable id=div>x</div>"
             "<button id=editable contenteditable>k</button><button id=button>b</button>"
             "<input type=submit id=submit><input type=reset id=reset><input type=checkbox id=check>"
             "<input type=radio id=radio><input type=button id=plain value=p>"
             "<script>var spaces = 0; document.addEventListener('keydown', function (e) {"
             " if (e.isTrusted && e.key === ' ') spaces++; });</script></body>"));
    const std::pair<const char*, bool> cases[] = {
        {"text", false}, {"pw", false},       {"search", false}, {"mail", false},  {"area", false},
        {"div", false},  {"editable", false}, {"button", true},  {"submit", true}, {"reset", true},
        {"check", true}, {"radio", true},     {"plain", true},
    };
    // The page stays loaded through all cases, so both counters run on. Comparing totals after
    // each key shows at once at which element a message was missing or one too many.
    int pressed = 0;
    std::size_t reported = 0;
    for (const auto& [id, activates] : cases) {
        SCOPED_TRACE(id);
        const std::string element = std::string("document.getElementById('") + id + "')";
        Run(element + ".focus(); 0");
        // The page's own Space on the same element is never reported.
        Run(element +
            ".dispatchEvent(new KeyboardEvent('keydown', {key: ' ', code: 'Space', bubbles: true})); 0");
        QTest::keyClick(Input(), Qt::Key_Space);
        ++pressed;
        // Our listener runs before the page's: once the page saw the key, we have posted or not.
        ASSERT_TRUE(WaitUntil([&] { return Run("spaces").toInt() == pressed; }, 5000));
        if (activates) ++reported;
        EXPECT_EQ(PostedOfType("activate").size(), reported);
    }
}

TEST_F(PageScriptEngine, ContextMenuAndKeysComeOnlyFromTheUser) {
    ASSERT_TRUE(OpenPage("bank.localhost", "/login", "login-form-and-text.html"));
    Inject(TPageScript::psContextMenu);
    Inject(TPageScript::psContextMenu);
    // Events made by a script, which are not trusted; the exact counts further down would be too
    // high if one of them were reported.
    Run("document.querySelector('#pw').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true}));"
        "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'F5', bubbles: true}));");
    const QPoint password(Run("var r = pw.getBoundingClientRect(); r.left + 5").toInt(),
                          Run("var r = pw.getBoundingClientRect(); r.top + 5").toInt());
    const QPoint text(Run("var r = t.getBoundingClientRect(); r.left + 5").toInt(),
                      Run("var r = t.getBoundingClientRect(); r.top + 5").toInt());
    // The click on plain text comes first, so a menu wrongly reported for it would be the first
    // message and fail the checks on isInput and isPassword.
    QTest::mouseClick(Input(), Qt::RightButton, {}, text);  // plain text without a selection: no menu
    QTest::mouseClick(Input(), Qt::RightButton, {}, password);
    ASSERT_TRUE(WaitPosted("contextmenu"));
    QTest::qWait(200);
    const std::vector<QJsonObject> menus = PostedOfType("contextmenu");
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_TRUE(menus[0].value("isInput").toBool());
    EXPECT_TRUE(menus[0].value("isPassword").toBool());
    EXPECT_EQ(menus[0].value("videoUrl").toString(), "");
    // Both worlds see the same DOM nodes, so the element remembered in our world can be compared
    // with a fresh query there.
    EXPECT_TRUE(Run("window._fbCtxEl === document.querySelector('#pw')", kOurWorld).toBool());

    QTest::keyClick(Input(), Qt::Key_F5);
    QTest::keyClick(Input(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(WaitPosted("key", 2));
    const std::vector<QJsonObject> keys = PostedOfType("key");
    // Two messages for two keys: neither the dispatched F5 nor the second injection has added one.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].value("key").toString(), "refresh");
    EXPECT_EQ(keys[1].value("key").toString(), "focusurl");
}

// Two password fields on a page count as a form for a new password; the login page is the
// counterexample.
TEST_F(PageScriptEngine, NewPasswordFormsAreReportedOnce) {
    ASSERT_TRUE(Open("bank.localhost", "/new", "<body><input type=password><input type=password></body>"));
    Inject(TPageScript::psNewPassword);
    Inject(TPageScript::psNewPassword);
    ASSERT_TRUE(WaitPosted("newpassword"));
    QTest::qWait(100);
    EXPECT_EQ(PostedOfType("newpassword").size(), 1u);
    // The load empties the recorded messages, so the last check does not see the one from the
    // first page.
    ASSERT_TRUE(OpenPage("bank.localhost", "/login", "login-form-and-text.html"));
    Inject(TPageScript::psNewPassword);
    QTest::qWait(100);
    EXPECT_TRUE(PostedOfType("newpassword").empty());
}

TEST_F(PageScriptEngine, ZoomOutStopsAtThreeTenths) {
    ASSERT_TRUE(Open("bank.localhost", "/", "<body>x</body>"));
    // Eight steps of 0.1 down from 1 would give 0.2, so the last one has to be held back at 0.3.
    for (int i = 0; i < 8; ++i) Inject(TPageScript::psZoomOut);
    EXPECT_DOUBLE_EQ(Run("parseFloat(document.body.style.zoom)").toDouble(), 0.3);
    Inject(TPageScript::psZoomIn);
    // One step up from the limit gives 0.4, so zooming works again at once; the small tolerance
    // allows for rounding.
    EXPECT_NEAR(Run("parseFloat(document.body.style.zoom)").toDouble(), 0.4, 1e-9);
}

// --- Ad hiding ----------------------------------------------------------------------------------

TEST_F(PageScriptEngine, SponsoredFilterKeepsEveryValidSelectorOfABrokenList) {
    TSiteTables tables = DefaultSiteTables();
    // Makes the local test host count as a search site for the filter. The tables are set before
    // the page is opened and the script is built.
    tables.GoogleHosts = {"search.localhost"};
    SetSiteTables(tables);
    ASSERT_TRUE(OpenPage("search.localhost", "/s", "hide-by-class-good-and-bad.html"));
    // Real element-hiding lists carry selectors this engine does not know or cannot parse.
    const std::vector<std::string> rules = {
        ".good1",
        "div:has(> .bad)",                 // unsupported here
        "a[href^=\"http",                  // malformed
        ".good2,.bad:-unknown-pseudo(x)",  // a list with one bad member
        ".bad:matches(.x, .y), .good3",    // a bad member with a comma inside
        "/* an opened comment",
        ".bad{} .keep",  // would reach into other rules
        ".good4",
    };
    Run(SponsoredFilterScript(rules), kOurWorld);
    for (const char* cls : {"good1", "good2", "good3", "good4"}) {
        SCOPED_TRACE(cls);
        EXPECT_EQ(
            Run(std::string("getComputedStyle(document.querySelector('.") + cls + "')).display").toString(),
            "none");
    }
    // The brace rule must not get through: put into a sheet as it stands, it would end one rule
    // and begin another that reaches this element.
    EXPECT_EQ(Run("getComputedStyle(document.querySelector('.keep')).display").toString(), "block");
    EXPECT_EQ(Run("getComputedStyle(document.querySelector('.bad')).display").toString(), "block");
    // The valid selectors end up in a single style element, known by this id.
    EXPECT_EQ(Run("document.querySelectorAll('#quorl-sponsored-filter').length").toInt(), 1);
}

// Each rule uses another form of :has(), and the page has elements that match beside some that
// nearly do, so both a missed match and one too many show up.
TEST_F(PageScriptEngine, SponsoredFilterMatchesTheFormsOfHasItKnows) {
    TSiteTables tables = DefaultSiteTables();
    tables.GoogleHosts = {"search.localhost"};
    SetSiteTables(tables);
    ASSERT_TRUE(OpenPage("search.localhost", "/s", "has-selector-forms.html"));
    const std::vector<std::string> rules = {
        "section:has(h3.t ~ .later)",  // a later sibling inside
        "h3.t:has(~ em.later)",        // a later sibling of the element itself
        "div:has(.one, .two)",         // a list inside
        ":HAS(> #t1)",                 // no element name, capitals
        "article .mid:has(.x) span",   // the middle compound, reached through a descendant
        ".q:has([data-k='a,b)'])",     // a comma and a bracket in quotes
    };
    Run(SponsoredFilterScript(rules), kOurWorld);
    struct TCase {
        const char* Id;
        const char* Display;
    };
    // "none" means hidden by a rule. "block" and "inline" are the usual display of the elements
    // that must stay as they are, which differs with the kind of element.
    const TCase cases[] = {{"s1", "none"},  {"s2", "block"}, {"d1", "none"}, {"d2", "none"},
                           {"d3", "block"}, {"x1", "none"},  {"t1", "none"}, {"t2", "inline"},
                           {"q1", "none"},  {"q2", "block"}};
    for (const TCase& c : cases)
        EXPECT_EQ(Run(std::string("getComputedStyle(document.getElementById('") + c.Id + "')).display")
                      .toString()
                      .toStdString(),
                  c.Display)
            << c.Id;
    // The h3 with a later em is hidden, the other stays.
    EXPECT_EQ(
        Run("Array.from(document.querySelectorAll('h3.t')).map(e => e.dataset.quorlHidden || '-').join()")
            .toString(),
        "sponsored,-");
}

TEST_F(PageScriptEngine, SponsoredFilterHidesLabelledCardsAndContainers) {
    TSiteTables tables = DefaultSiteTables();
    tables.GoogleHosts = {"search.localhost"};
    SetSiteTables(tables);
    // A result as such a page shows it: a block of some height with an image, a label and a link.
    // The label takes the place of %s.
    const std::string card =
        "<div class=card style='height:150px'><img src='/x.png' width=10 height=10>"
        "<span>%s</span><a href='/r'>Resultaat</a></div>";
    // Works on a copy, so the template keeps its %s for the next card; the 2 is the length of that
    // placeholder.
    auto cardWith = [&card](const char* label) {
        std::string c = card;
        c.replace(c.find("%s"), 2, label);
        return c;
    };
    // The labels are a sponsored one, an ordinary one, and a sponsored one in English with spaces
    // around it, which have to be ignored. The container with the id tads has no label and is to
    // be hidden for what it is.
    ASSERT_TRUE(Open("search.localhost", "/s",
                     "<body><div id=tads>top ads</div><div id=list>" + cardWith("Gesponsord") +
                         cardWith("Gewoon") + cardWith(" Sponsored ") + "</div></body>"));
    // An empty rule list shows that labels and known containers are found without any selectors
    // from outside.
    Run(SponsoredFilterScript({}), kOurWorld);
    EXPECT_EQ(Run("document.querySelector('#tads').style.display").toString(), "none");
    // The mark is left on the card itself; "-" stands for a card without one, here the middle
    // card.
    EXPECT_EQ(
        Run("Array.from(document.querySelectorAll('.card')).map(c => c.dataset.quorlHidden || '-').join()")
            .toString(),
        "sponsored,-,sponsored");
    EXPECT_EQ(Run("document.querySelectorAll('#quorl-sponsored-filter').length").toInt(),
              0);  // no rules: no sheet
    // Results that arrive later are checked after the page calms down.
    Run("list.insertAdjacentHTML('beforeend', \"" + JSEscape(cardWith("Advertentie")) + "\")");
    // The added card is the fourth, at index 3. Its check comes some time after the change to the
    // page, hence the polling.
    EXPECT_TRUE(WaitUntil([&] {
        return Run("document.querySelectorAll('.card')[3].dataset.quorlHidden === 'sponsored'").toBool();
    }));
}

TEST_F(PageScriptEngine, VideoSiteAdsAreHiddenAndSkipped) {
    ASSERT_TRUE(OpenPage("video.localhost", "/watch", "video-ad-and-skip-button.html"));
    Inject(TPageScript::psYouTubeAd);
    Inject(TPageScript::psYouTubeAd);
    // Hidden straight after the injection, before a player shows an ad: the page's ad slots and
    // the player's ads are dealt with separately.
    EXPECT_EQ(Run("getComputedStyle(document.querySelector('.ytd-ad-slot-renderer')).display").toString(),
              "none");
    EXPECT_EQ(Run("getComputedStyle(document.querySelector('.content')).display").toString(), "block");
    // The skip button is already on the page but must be left alone until the player has the class
    // that says an ad is showing.
    EXPECT_FALSE(Run("window.skipped > 0").toBool());
    Run("document.querySelector('.html5-video-player').classList.add('ad-showing')");
    EXPECT_TRUE(WaitUntil([&] { return Run("window.skipped > 0").toBool(); }, 3000));
}

TEST_F(PageScriptEngine, LinksToOtherSitesAreReportedWhileHovered) {
    ASSERT_TRUE(OpenPage("www.shop.localhost", "/", "links-to-own-and-other-sites.html"));
    Inject(TPageScript::psExternLink);
    Inject(TPageScript::psExternLink);
    // The domains in the order of reporting, where an empty one means that the pointer is no
    // longer on a link to another site.
    auto domains = [this] {
        std::vector<std::string> out;
        for (const QJsonObject& o : PostedOfType("externlink"))
            out.push_back(o.value("domain").toString().toStdString());
        return out;
    };
    QTest::mouseMove(Input(), CentreOf("#own"));
    QTest::qWait(100);
    EXPECT_TRUE(domains().empty());  // the page's own site, and nothing sent before
    QTest::mouseMove(Input(), CentreOf("#sibling"));
    ASSERT_TRUE(WaitPosted("externlink"));
    QTest::mouseMove(Input(), CentreOf("#sibling2"));  // under a two-part ending: the same site
    QTest::mouseMove(Input(), CentreOf("#ext1"));
    QTest::mouseMove(Input(), CentreOf("#ext2"));  // the same base domain: nothing new
    QTest::mouseMove(Input(), CentreOf("#plain"));
    ASSERT_TRUE(WaitPosted("externlink", 3));
    // Leaves time for a surplus message, as the wait before it ends as soon as there are three.
    QTest::qWait(300);
    // Six moves give three messages: nothing for the own site, other.co.uk for the first sibling
    // and nothing new for the second, ander.nl for the first outside link and nothing new for the
    // second, then an empty domain when the pointer is on plain text.
    EXPECT_EQ(domains(), (std::vector<std::string>{"other.co.uk", "ander.nl", ""}));
}

// The three scripts are run one after another on the same page and all start from the field that
// the context menu was opened on, so the right click has to come first.
TEST_F(PageScriptEngine, OnDemandScriptsActOnTheInputOfTheContextMenu) {
    ASSERT_TRUE(OpenPage("bank.localhost", "/new", "new-account-form.html"));
    Inject(TPageScript::psContextMenu);
    QTest::mouseClick(Input(), Qt::RightButton, {}, CentreOf("#new1"));
    ASSERT_TRUE(WaitPosted("contextmenu"));
    // The password has both kinds of quotes and a backslash, so it arrives whole only if it is
    // escaped for the script.
    Run(GenerateScript("Gen\"er'at\\ed"), kOurWorld);
    // The field for the current password is left empty, while the new one and its repeat both get
    // the value.
    EXPECT_EQ(Value("#old"), "");
    EXPECT_EQ(Value("#new1"), "Gen\"er'at\\ed");
    EXPECT_EQ(Value("#new2"), "Gen\"er'at\\ed");
    Inject(TPageScript::psSaveCredential);
    ASSERT_TRUE(WaitPosted("formdata"));
    const QJsonObject data = PostedOfType("formdata").front();
    EXPECT_EQ(data.value("title").toString(), "Nieuw account");
    EXPECT_EQ(data.value("username").toString(), "anna@bank");
    EXPECT_EQ(data.value("password").toString(), "Gen\"er'at\\ed");
    EXPECT_EQ(data.value("userfield").toString(), "mail");
    EXPECT_TRUE(data.value("url").toString().endsWith("/new"));
    // The focus returns to the field of the context menu, so that a paste goes there.
    Inject(TPageScript::psPasteFocus);
    EXPECT_EQ(Run("document.activeElement.id").toString(), "new1");
}

TEST_F(PageScriptEngine, AddBookmarkSendsTheIconAsA16PixelPng) {
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
        0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
        0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    test::THttpResponse icon;
    icon.Headers = {{"Content-Type", "image/png"}};
    // The size is given explicitly because the image data contains zero bytes, at which a copy as
    // a C string would stop.
    icon.Body.assign(reinterpret_cast<const char*>(kPng), sizeof kPng);
    FServer.Route("bank.localhost", "/favicon.ico", icon);
    ASSERT_TRUE(Open("bank.localhost", "/start", "<title>Bank</title><body>x</body>"));
    Inject(TPageScript::psAddBookmark);
    ASSERT_TRUE(WaitPosted("addbookmark"));
    const QJsonObject mark = PostedOfType("addbookmark").front();
    EXPECT_EQ(mark.value("title").toString(), "Bank");
    EXPECT_TRUE(mark.value("url").toString().endsWith("/start"));
    const QByteArray png = QByteArray::fromBase64(mark.value("icon").toString().toLatin1());
    // The checks below read up to byte 24, so a shorter result must stop the test here.
    ASSERT_GT(png.size(), 24);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    // In a PNG the width stands at byte 16 and the height at byte 20, each as four bytes with the
    // highest first; 0x10 is 16. The source image has another size, so the script must have
    // redrawn it.
    EXPECT_EQ(png.mid(16, 8), QByteArray("\0\0\0\x10\0\0\0\x10", 8));  // 16 x 16

    // Without an icon the bookmark still comes, with an empty icon.
    ASSERT_TRUE(Open("noicon.localhost", "/", "<body>x</body>"));
    Inject(TPageScript::psAddBookmark);
    ASSERT_TRUE(WaitPosted("addbookmark"));
    // An absent icon field would read as empty too, so this holds for both. The page also has no
    // title, and the host name takes its place.
    EXPECT_EQ(PostedOfType("addbookmark").front().value("icon").toString(), "");
    EXPECT_EQ(PostedOfType("addbookmark").front().value("title").toString(), "noicon.localhost");
}

}  // namespace
}  // namespace quorl
