// quorl-test: labels=browser main=qt
// The question before a typed password replaces a stored one, in the real window against the local test
// server: the later clicks of a double click, a triple click or a burst, which land on "Vervangen" where
// the page's own button was a moment before, answer nothing, and a click a second after the last of them
// does; the toolbar band stays where it is while the question shows; a page of another site, or of none,
// takes the question away; and a user name a page chose reads as one line that ends with the real site.
#include <QAbstractButton>
#include <QCursor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <chrono>

#include <gtest/gtest.h>

#include "browser/credential_fixture.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_replacebar.h"
#include "browser/frm_replacebar_access.h"
#include "browser/login_window_fixture.h"
#include "browser/qz_browserchrome.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "platform/qt/ui_thread.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::EntryAt;
using test::Html;

class ReplaceQuestionWindow : public test::TLoginWindowFixture {
protected:
    // The question's place is measured in the window, so the window itself takes the size.
    ReplaceQuestionWindow()
        : TLoginWindowFixture({{"Bank", "bank.localhost", "alice", "echt", "", "user"}}, TSized::Window) {}

    void SetUp() override {
        TLoginWindowFixture::SetUp();
        FServer.RoutePage("bank.localhost", "/zoek", "login-with-search-button-at-top.html");
        ServeWelcomeAndEmptyPages();
        // The question's clock stands still unless a step moves it.
        TReplacePasswordBarTestAccess::Now(*Bar()) = [this] { return FNow; };
    }

    bool Pending() { return TFullBrowserFormTestAccess::Logins(*FWindow).ChangePending(); }
    std::string Stored() { return EntryAt(*FVault, 0).Password; }
    // The login page with the stored login filled in and its filling period over.
    void OpenLoginPage() {
        ASSERT_TRUE(Open(Url("bank.localhost", "/zoek")));
        ASSERT_TRUE(WaitMain("pw.value === '" + Stored() + "'"));
        WaitFillingPeriod();
    }
    // The user replaces the filled password with a new one.
    void TypeNewPassword(const std::string& APassword) {
        QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf("pw"));
        QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Input(), Qt::Key_Backspace);
        QTest::keyClicks(Input(), QString::fromStdString(APassword));
        ASSERT_TRUE(WaitMain("pw.value === '" + APassword + "'"));
    }
    // The page's "Zoek (2x)" button takes the place and size that "Vervangen" has once the question shows:
    // the question comes in above the page, in the place of its top.
    void LaySearchButtonUnderReplace() {
        Bar()->Ask(QStringLiteral("alice"), QStringLiteral("bank.localhost"));
        ASSERT_TRUE(test::WaitUntil([&] { return Bar()->ReplaceButton()->width() > 0 && BarShown(); }));
        const QRect place = Bar()->ReplaceButton()->geometry();
        ASSERT_EQ(Bar()->mapTo(FWindow.get(), QPoint()).x(), View()->mapTo(FWindow.get(), QPoint()).x());
        Bar()->hide();
        Main("zoek.style.right = 'auto'; zoek.style.left = '" + std::to_string(place.x()) +
             "px'; zoek.style.top = '" + std::to_string(place.y()) + "px'; zoek.style.width = '" +
             std::to_string(place.width()) + "px'; zoek.style.height = '" + std::to_string(place.height()) +
             "px'; 'ok'");
    }
    // A press and release of the left button at APos in the window, AAtMs after the gesture began, on the
    // window system's path: Qt finds the widget under the point, and makes a double click of two presses
    // close in time and place. The question's clock reads the press's time until the next step.
    void ClickInWindow(QPoint APos, int AAtMs) {
        QWindow* window = FWindow->windowHandle();
        const QPointF global = window->mapToGlobal(QPointF(APos));
        FNow = FGestureStart + std::chrono::milliseconds(AAtMs);
        qt_handleMouseEvent(window, APos, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            {}, FStampBase + AAtMs);
        qt_handleMouseEvent(window, APos, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                            {}, FStampBase + AAtMs + 40);
        QTest::lastMouseTimestamp = FStampBase + AAtMs + 1000;  // QTest's later clicks make no double click
        QCoreApplication::processEvents();
    }
    void StartGesture() {
        FGestureStart = FNow;
        FStampBase = QTest::lastMouseTimestamp + 1000;
    }

    TReplacePasswordBar::TClock::time_point FNow = TReplacePasswordBar::TClock::now();
    TReplacePasswordBar::TClock::time_point FGestureStart;
    int FStampBase = 0;
};

// The user's first click on the page's button sends the login, and the question comes in where the
// button was; the user's further clicks land on "Vervangen".
TEST_F(ReplaceQuestionWindow, ClicksMeantForThePageThatLandOnTheQuestionAnswerNothing) {
    struct TCase {
        const char* Label;
        std::vector<int> LaterPressesMs;  // after the first, which the page takes
        const char* NewPassword;
    };
    const TCase cases[] = {
        {"a double click", {150}, "dubbel"},
        {"a triple click", {150, 300}, "driedubbel"},
        {"ten clicks 300 ms apart", {300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700}, "tienmaal"},
        {"one click", {}, "enkel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string before = Stored();
        OpenLoginPage();
        LaySearchButtonUnderReplace();
        TypeNewPassword(c.NewPassword);
        StartGesture();
        const QPoint spot = View()->mapTo(FWindow.get(), CentreOf("zoek"));
        ClickInWindow(spot, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return BarShown(); }, 8000));
        QPushButton* replace = Bar()->ReplaceButton();
        ASSERT_TRUE(replace->rect().contains(replace->mapFrom(FWindow.get(), spot)));
        for (const int at : c.LaterPressesMs) ClickInWindow(spot, at);
        EXPECT_EQ(Stored(), before);
        EXPECT_TRUE(BarShown());
        EXPECT_TRUE(Pending());
        // A click a second after the last press is the user's answer.
        const int last = c.LaterPressesMs.empty() ? 0 : c.LaterPressesMs.back();
        ClickInWindow(spot, last + 1000);
        EXPECT_EQ(Stored(), c.NewPassword);
        EXPECT_FALSE(BarShown());
        EXPECT_FALSE(Pending());
    }
    FVault->WaitForSave();
}

// Neither the pointer coming into the band nor its leaving it moves the question while it shows; once it
// is gone the band acts again.
TEST_F(ReplaceQuestionWindow, TheToolbarBandStaysWhereItIsWhileTheQuestionShows) {
    ASSERT_TRUE(Open(Url("bank.localhost", "/welkom")));
    TBrowserChrome& chrome = TFullBrowserFormTestAccess::Chrome(*FWindow);
    QWidget* toolbar = TFullBrowserFormTestAccess::Toolbar(*FWindow);
    const auto pointer = [&](bool AInBand) {
        QCursor::setPos(FWindow->mapToGlobal(AInBand ? QPoint(300, 5) : QPoint(300, 600)));
    };
    const auto questionTop = [&] {
        QCoreApplication::processEvents();  // the layout follows a panel that shows or hides
        return Bar()->mapTo(FWindow.get(), QPoint()).y();
    };
    const auto answer = [&] {
        ClickAfterWait(Bar()->KeepButton());
        ASSERT_FALSE(BarShown());
    };

    // Without a question the band hides when the pointer has left it and the page has the focus.
    QTest::mouseClick(Input(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return Input()->hasFocus(); }));
    pointer(false);
    chrome.HideDelayTimerTick();
    ASSERT_FALSE(toolbar->isVisible());
    // The question shows at the window's top, in the band: the pointer on it does not bring the band in.
    Bar()->Ask(QStringLiteral("alice"), QStringLiteral("bank.localhost"));
    const int top = questionTop();
    pointer(true);
    chrome.AutoShowTimerTick();
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_EQ(questionTop(), top);
    answer();
    chrome.AutoShowTimerTick();
    ASSERT_TRUE(toolbar->isVisible());

    // With the band in, the pointer leaving it does not make it go.
    Bar()->Ask(QStringLiteral("alice"), QStringLiteral("bank.localhost"));
    const int below = questionTop();
    pointer(false);
    chrome.AutoShowTimerTick();
    chrome.HideDelayTimerTick();
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_EQ(questionTop(), below);
    answer();
}

// The page goes on to another address after the question came: only a page of the same site keeps it.
TEST_F(ReplaceQuestionWindow, APageOfAnotherSiteOrOfNoneTakesTheQuestionAway) {
    test::THttpResponse away;
    away.Status = 302;
    away.Headers = {{"Location", Url("evil.localhost", "/zoek")}};
    FServer.Route("bank.localhost", "/weg", away);
    QWebEnginePage* page = TFullBrowserFormTestAccess::Page(*FWindow);
    struct TCase {
        const char* Label;
        const char* Script;
        std::function<bool()> Arrived;
        bool Kept;
    };
    const TCase cases[] = {
        {"a server's redirect to another site", "location.href = '/weg'",
         [&] { return page->url().host() == QStringLiteral("evil.localhost"); }, false},
        {"a page without a site", "location.href = 'about:blank'",
         [&] { return page->url() == QUrl(QStringLiteral("about:blank")); }, false},
        {"another page of the same site", "location.href = '/welkom'",
         [&] { return page->title() == QStringLiteral("Welkom"); }, true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string before = Stored(), typed = "nieuw-" + std::to_string(++n);
        OpenLoginPage();
        TypeNewPassword(typed);
        QTest::keyClick(Input(), Qt::Key_Return);
        ASSERT_TRUE(test::WaitUntil([&] { return BarShown(); }, 8000));
        Main(c.Script);
        ASSERT_TRUE(test::WaitUntil(c.Arrived, 8000));
        ASSERT_TRUE(test::WaitForScript(page, "document.readyState === 'complete'", 8000));
        EXPECT_EQ(BarShown(), c.Kept);
        EXPECT_EQ(Pending(), c.Kept);
        // Only a question that is still there can be answered.
        AnswerReplace();
        EXPECT_EQ(Stored(), c.Kept ? typed : before);
        EXPECT_FALSE(BarShown());
    }
    FVault->WaitForSave();
}

// A stored user name that came from a page, with line and paragraph separators, a newline and a tab to
// push the real site out of sight, and bidirectional controls to turn it around.
TEST_F(ReplaceQuestionWindow, AUserNameAPageChoseReadsAsOneLineThatEndsWithTheRealSite) {
    struct TCase {
        const char16_t* Username;
        const char16_t* Shown;
    };
    const TCase cases[] = {
        {u"alice voor bank.example vervangen?\u2028\u2028", u"alice voor bank.example vervangen?  "},
        {u"alice\u2029\u2029voor bank.example", u"alice  voor bank.example"},
        {u"\u202Eelpmaxe.knab rood ecila", u"elpmaxe.knab rood ecila"},
        {u"\u2066alice voor bank.example", u"alice voor bank.example"},
        {u"alice\nvoor bank.example\n", u"alice voor bank.example "},
        {u"alice\tvoor\tbank.example", u"alice voor bank.example"},
    };
    ASSERT_TRUE(Open(Url("bank.localhost", "/welkom")));
    const QUrl source = TFullBrowserFormTestAccess::Page(*FWindow)->url();
    for (const TCase& c : cases) {
        const QString username = QString::fromUtf16(c.Username);
        SCOPED_TRACE(username.toStdString());
        FVault->AddEntry("Bank", "bank.localhost", username.toStdString(), "oud", "", "");
        const QString message = QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "formsubmit"},
                                                                            {"url", source.toString()},
                                                                            {"title", "Bank"},
                                                                            {"username", username},
                                                                            {"password", "nieuw"},
                                                                            {"userfield", ""},
                                                                            {"typed", true}})
                                                      .toJson(QJsonDocument::Compact));
        TFullBrowserFormTestAccess::Logins(*FWindow).UserInput();  // the user's click that sent it
        emit TFullBrowserFormTestAccess::Page(*FWindow)->webMessageReceived(message, source);
        ASSERT_TRUE(BarShown());
        EXPECT_EQ(Bar()->Question()->text(),
                  QString::fromUtf16(u"Het opgeslagen wachtwoord van \u2068") + QString::fromUtf16(c.Shown) +
                      QString::fromUtf16(u"\u2069 voor \u2068bank.localhost\u2069 vervangen?"));
        ClickAfterWait(Bar()->KeepButton());
        EXPECT_FALSE(BarShown());
    }
}

}  // namespace
}  // namespace quorl
