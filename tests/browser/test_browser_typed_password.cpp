// quorl-test: labels=browser main=qt
// Which password the browser window takes as the user's own, in a real engine with real keys and clicks:
// text typed into a field the page makes a password field afterwards is not; a password field the user
// showed as text with the site's button still takes typed keys; an edit that replaces the whole value
// (our fill's or the page's) makes it the user's; and a Space counts as the user's input only where it
// activates a control, never where it was typed into a field.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <functional>

#include <gtest/gtest.h>

#include "browser/credential_fixture.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_replacebar_access.h"
#include "browser/frm_replacebar.h"
#include "browser/login_window_fixture.h"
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
using test::Html;
using test::TEntryValues;

class TypedPassword : public test::TLoginWindowFixture {
protected:
    void SetUp() override {
        TLoginWindowFixture::SetUp();
        FServer.RoutePage("", "/stay", "login-stays-on-page.html");
        FServer.RoutePage("", "/search", "search-box-becomes-password.html");
        FServer.RoutePage("", "/shop", "show-password-login.html");
        FServer.RoutePage("", "/sends", "page-sends-after-typing.html");
        ServeWelcomeAndEmptyPages();
    }

    void ClickOn(const std::string& AId) { QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf(AId)); }
    void DoubleClickOn(const std::string& AId) { test::DoubleClickAt(Input(), CentreOf(AId)); }
    // An input method commits AText over what is selected, after showing a composition.
    void CommitText(const QString& AText) {
        QInputMethodEvent preedit(QStringLiteral("\u00b4"), {});
        QApplication::sendEvent(Input(), &preedit);
        QInputMethodEvent commit(QString(), {});
        commit.setCommitString(AText);
        QApplication::sendEvent(Input(), &commit);
    }
    // Waits until the window has refused one more login report than before (AAfterInput: one that came
    // after the user's input, else one without it).
    bool WaitRefused(bool AAfterInput, int ABefore) {
        return test::WaitUntil(
            [&] { return (AAfterInput ? FRefusedAfterInput : FRefusedWithoutInput) > ABefore; }, 8000);
    }
};

// The user types a search into a text box and sends it with Enter or the page's button; the page makes
// the box the password field of a login it sends for a stored user name, or on a site without any
// login. Also when the page turned the box into a password field and back at load and on focus. Nothing
// is asked or stored. A password field that the user shows as text with the site's button, before or
// while typing, still takes the typed password: that login is saved.
TEST_F(TypedPassword, OnlyKeysTypedWhileTheFieldIsAPasswordFieldMakeATypedPassword) {
    FVault->AddEntry("Bank", "bank.localhost", "alice", "echt", "", "user");
    FVault->SaveAsync();
    struct TCase {
        const char* Label;
        std::string URL;
        std::function<void()> Act;
        TEntryValues Saved;  // the new entry, or none (Username empty)
    };
    const auto search = [&](bool AClick) {
        return [this, AClick] {
            ClickOn("q");
            QTest::keyClicks(Input(), "zomer vakantie");
            ASSERT_TRUE(WaitMain("q.value === 'zomer vakantie'"));
            if (AClick)
                ClickOn("zoek");
            else
                QTest::keyClick(Input(), Qt::Key_Return);
        };
    };
    const TCase cases[] = {
        {"Enter in the search box, stored login", Url("bank.localhost", "/search"), search(false), {}},
        {"the search button, stored login", Url("bank.localhost", "/search"), search(true), {}},
        {"Enter in the search box, no login", Url("planted.localhost", "/search"), search(false), {}},
        {"the search button, no login", Url("planted.localhost", "/search"), search(true), {}},
        {"a box switched at load and on focus, stored login",
         Url("bank.localhost", "/search?flip"),
         search(false),
         {}},
        {"a box switched at load and on focus, no login",
         Url("planted.localhost", "/search?flip"),
         search(true),
         {}},
        {"shown as text before the user types",
         Url("shop.localhost", "/shop"),
         [this] {
             ClickOn("user");
             QTest::keyClicks(Input(), "klant");
             ClickOn("show");
             ASSERT_TRUE(WaitMain("pw.type === 'text'"));
             ClickOn("pw");
             QTest::keyClicks(Input(), "sterk");
             ClickOn("go");
         },
         {"Winkel - Inloggen", "shop.localhost", "klant", "sterk", "", "user"}},
        {"shown as text while the user types",
         Url("markt.localhost", "/shop"),
         [this] {
             ClickOn("user");
             QTest::keyClicks(Input(), "koper");
             ClickOn("pw");
             QTest::keyClicks(Input(), "ge");
             ClickOn("show");
             ASSERT_TRUE(WaitMain("pw.type === 'text'"));
             ClickOn("pw");
             QTest::keyClick(Input(), Qt::Key_End);
             QTest::keyClicks(Input(), "heim");
             ASSERT_TRUE(WaitMain("pw.value === 'geheim'"));
             QTest::keyClick(Input(), Qt::Key_Return);
         },
         {"Winkel - Inloggen", "markt.localhost", "koper", "geheim", "", "user"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::vector<TEntryValues> before = Entries();
        ASSERT_TRUE(Open(c.URL));
        WaitFillingPeriod();
        const int refused = FRefusedAfterInput;
        c.Act();
        std::vector<TEntryValues> after = before;
        if (c.Saved.Username.empty()) {
            ASSERT_TRUE(WaitRefused(true, refused));
        } else {
            ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == int(before.size()) + 1; }));
            ASSERT_TRUE(WaitMain("document.title === 'Welkom'"));  // the form's own load
            after.push_back(c.Saved);
        }
        EXPECT_FALSE(BarShown());
        EXPECT_FALSE(TFullBrowserFormTestAccess::Logins(*FWindow).ChangePending());
        EXPECT_EQ(Entries(), after);
        EXPECT_EQ(EntriesOnDisk(), after);
    }
}

// The user replaces the whole password field, filled by us or set by the page, with a new password: Ctrl+A
// and keys, Ctrl+A and a paste, a double click's selection and keys, an input method's commit over the
// selection. The window asks, and "Vervangen" stores the new password. Keys after a value the page set,
// which keep part of it, are not the user's password: nothing is asked.
TEST_F(TypedPassword, AnEditThatReplacesTheWholeValueMakesItTheUsersOwn) {
    FVault->AddEntry("Bank", "bank.localhost", "alice", "echt", "", "user");
    enum TStart { sFill, sPage };
    struct TCase {
        const char* Label;
        TStart Start;
        std::function<void()> Edit;  // with the password field focused
        const char* Value;           // the field's value afterwards
        bool Asked;
    };
    const TCase cases[] = {
        {"Ctrl+A and keys over our fill", sFill,
         [this] {
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(Input(), "nieuw1");
         },
         "nieuw1", true},
        {"Ctrl+A and keys over the page's value", sPage,
         [this] {
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(Input(), "nieuw2");
         },
         "nieuw2", true},
        {"Ctrl+A and a paste over our fill", sFill,
         [this] {
             QApplication::clipboard()->setText(QStringLiteral("geplakt3"));
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(Input(), Qt::Key_V, Qt::ControlModifier);
         },
         "geplakt3", true},
        {"Ctrl+A and a paste over the page's value", sPage,
         [this] {
             QApplication::clipboard()->setText(QStringLiteral("geplakt4"));
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(Input(), Qt::Key_V, Qt::ControlModifier);
         },
         "geplakt4", true},
        {"a double click and keys over our fill", sFill,
         [this] {
             DoubleClickOn("pw");
             ASSERT_TRUE(WaitMain("pw.selectionStart === 0 && pw.selectionEnd === pw.value.length"));
             QTest::keyClicks(Input(), "nieuw5");
         },
         "nieuw5", true},
        {"a double click and keys over the page's value", sPage,
         [this] {
             DoubleClickOn("pw");
             ASSERT_TRUE(WaitMain("pw.selectionStart === 0 && pw.selectionEnd === pw.value.length"));
             QTest::keyClicks(Input(), "nieuw6");
         },
         "nieuw6", true},
        {"an input method's commit over our fill", sFill,
         [this] {
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             CommitText(QStringLiteral("\u00e97"));
         },
         "\u00e97", true},
        {"an input method's commit over the page's value", sPage,
         [this] {
             QTest::keyClick(Input(), Qt::Key_A, Qt::ControlModifier);
             CommitText(QStringLiteral("\u00e98"));
         },
         "\u00e98", true},
        {"keys after the page's value", sPage,
         [this] {
             QTest::keyClick(Input(), Qt::Key_End);
             QTest::keyClicks(Input(), "9");
         },
         "van-de-pagina9", false},
        {"keys over part of the page's value", sPage,
         [this] {
             QTest::keyClick(Input(), Qt::Key_Home);
             QTest::keyClick(Input(), Qt::Key_End, Qt::ShiftModifier);
             QTest::keyClick(Input(), Qt::Key_Left, Qt::ShiftModifier);
             QTest::keyClicks(Input(), "x");
         },
         "xa", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string stored = EntryAt(*FVault, 0).Password;
        ASSERT_TRUE(Open(Url("bank.localhost", "/stay")));
        ASSERT_TRUE(WaitMain("pw.value === '" + stored + "'"));
        WaitFillingPeriod();
        if (c.Start == sPage) Main("pw.value = 'van-de-pagina'");
        ClickOn("pw");
        c.Edit();
        ASSERT_TRUE(WaitMain(std::string("pw.value === '") + c.Value + "'"))
            << Main("pw.value").toStdString();
        const int refused = FRefusedAfterInput;
        QTest::keyClick(Input(), Qt::Key_Return);
        if (c.Asked) {
            ASSERT_TRUE(WaitQuestion("alice"));
            EXPECT_EQ(EntryAt(*FVault, 0).Password, stored);
            AnswerReplace();
            ASSERT_TRUE(test::WaitUntil([&] { return !BarShown(); }));
            EXPECT_EQ(EntriesOnDisk().at(0).Password, c.Value);
        } else {
            ASSERT_TRUE(WaitRefused(true, refused));
            EXPECT_FALSE(BarShown());
            EXPECT_EQ(EntriesOnDisk().at(0).Password, stored);
        }
    }
}

// A page that sends its login by itself after the user's text: the Space typed into its search box or
// into its password field is no input of the user's, so the report is dropped. Space on the focused
// submit button is: a login typed before it is saved, long after the clicks that typed it.
TEST_F(TypedPassword, ASpaceCountsAsTheUsersInputOnlyWhereItActivatesAControl) {
    struct TCase {
        const char* Label;
        std::string URL;
        std::function<void()> Act;
        TEntryValues Saved;  // the new entry, or none (Username empty)
    };
    const TCase cases[] = {
        {"typed into the search box",
         Url("zoek.localhost", "/sends"),
         [this] {
             ASSERT_TRUE(WaitMain("document.activeElement === q"));
             QTest::keyClicks(Input(), "zomer vakantie");
         },
         {}},
        {"typed into the password field",
         Url("zoek.localhost", "/sends?pw"),
         [this] {
             ASSERT_TRUE(WaitMain("document.activeElement === pw"));
             QTest::keyClicks(Input(), "zomer vakantie");
         },
         {}},
        {"on the focused submit button",
         Url("shop.localhost", "/shop"),
         [this] {
             ClickOn("user");
             QTest::keyClicks(Input(), "klant");
             ClickOn("pw");
             QTest::keyClicks(Input(), "sterk");
             QTest::keyClick(Input(), Qt::Key_Tab);  // past the show button
             QTest::keyClick(Input(), Qt::Key_Tab);
             ASSERT_TRUE(WaitMain("document.activeElement === go && pw.value === 'sterk'"));
             // The clicks are long past; only the Space itself is the user's input.
             TBrowserLoginsTestAccess::Now(TFullBrowserFormTestAccess::Logins(*FWindow)) = [] {
                 return TUserInputGate::TClock::now() + kUserInputWindow * 2;
             };
             QTest::keyClick(Input(), Qt::Key_Space);
         },
         {"Winkel - Inloggen", "shop.localhost", "klant", "sterk", "", "user"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TBrowserLoginsTestAccess::Now(TFullBrowserFormTestAccess::Logins(*FWindow)) =
            TUserInputGate::TClock::now;
        ASSERT_TRUE(Open(c.URL));
        WaitFillingPeriod();
        const int refused = FRefusedWithoutInput;
        c.Act();
        if (c.Saved.Username.empty()) {
            ASSERT_TRUE(WaitRefused(false, refused));
            EXPECT_EQ(FVault->EntryCount(), 0);
        } else {
            ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 1; }));
            ASSERT_TRUE(WaitMain("document.title === 'Welkom'"));  // the form's own load
            EXPECT_EQ(EntriesOnDisk(), std::vector<TEntryValues>{c.Saved});
        }
        EXPECT_FALSE(BarShown());
    }
}

}  // namespace
}  // namespace quorl
