// quorl-test: labels=browser main=qt
// Pages with several password fields in the real window, against the local test server, typed into
// with real keys: a change of password (current, new, repeat) asks to replace the stored password with
// the new one, a new password and a repeat that differ ask nothing, a sign-up with a repeat adds the
// new login, and the fill writes the stored password only into the current field.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "browser/credential_fixture.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "browser/frm_replacebar.h"
#include "browser/frm_replacebar_access.h"
#include "browser/login_window_fixture.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserlogins_access.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "platform/qt/ui_thread.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::EntryAt;
using test::TEntryValues;

class BrowserChangePassword : public test::TLoginWindowFixture {
protected:
    void SetUp() override {
        TLoginWindowFixture::SetUp();
        FServer.RoutePage("bank.localhost", "/wijzig", "change-password.html");
        FServer.RoutePage("bank.localhost", "/gemarkeerd", "change-password-marked.html");
        FServer.RoutePage("bank.localhost", "/zonder-naam", "change-password-no-user.html");
        FServer.RoutePage("bank.localhost", "/welkom", "login-and-sign-up.html");
        // Every login report that reaches the window.
        TWebMessageHandler& handler = TFullBrowserFormTestAccess::Dispatcher(*FWindow).Handlers.OnFormSubmit;
        handler = [this, inner = handler](const TWebMessage& AMessage) {
            ++FReports;
            inner(AMessage);
        };
    }

    // Every page of these tests is on the bank's site.
    bool Open(const std::string& APath) { return TLoginWindowFixture::Open(Url("bank.localhost", APath)); }
    // The picker, when the site has several logins, takes this row (-1: none).
    void PickRow(int ARow) {
        TBrowserLoginsTestAccess::Pick(TFullBrowserFormTestAccess::Logins(*FWindow)) =
            [ARow](const std::vector<std::string>&, int& deleteIndex) {
                deleteIndex = -1;
                return ARow;
            };
    }

    int FReports = 0;
};

// Current, new and repeat: on a form with the user name (filled by us), on one whose fields are marked
// in another order, and on one without a user name where the user types the current password and has
// typed a search first. The question names the login whose password was current; "Vervangen" stores
// the new password in it, and its user name and every other login stay as they were.
TEST_F(BrowserChangePassword, ANewPasswordTypedTwiceIsAskedAndStoredOnTheAnswer) {
    struct TCase {
        const char* Page;
        bool Filled;  // our fill wrote user name and current password; else the user types the current one
    };
    const TCase cases[] = {{"/wijzig", true}, {"/gemarkeerd", true}, {"/zonder-naam", false}};
    const std::string fresh = "Nieuw-2026!";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page);
        while (FVault->EntryCount() > 0) FVault->DeleteEntry(0);
        FVault->AddEntry("Bank", "bank.localhost", "anna", "oud", "Geld", "");
        FVault->AddEntry("Bank", "bank.localhost", "bert", "b-wachtwoord", "", "");
        FVault->AddEntry("Mail", "mail.localhost", "anna", "m-wachtwoord", "", "");
        PickRow(c.Filled ? 0 : -1);
        ASSERT_TRUE(Open(c.Page));
        if (c.Filled) {
            ASSERT_TRUE(WaitMain("cur.value === 'oud'"));
        }
        WaitFillingPeriod();
        FVault->WaitForSave();  // the fill may have taught the entry its user field
        const std::vector<TEntryValues> before = Entries();
        if (!c.Filled) {
            TypeInto("q", "fietsen");
            TypeInto("cur", "oud");
        }
        TypeInto("new1", fresh);
        TypeInto("new2", fresh);
        QTest::keyClick(Input(), Qt::Key_Return);
        ExpectQuestion("anna");
        EXPECT_EQ(Entries(), before);
        AnswerReplace();
        ASSERT_TRUE(test::WaitUntil([&] { return EntryAt(*FVault, 0).Password == fresh; }));
        std::vector<TEntryValues> expected = before;
        expected[0].Name = "Bank - Wachtwoord wijzigen";
        expected[0].Password = fresh;
        EXPECT_EQ(EntriesOnDisk(), expected);
        EXPECT_FALSE(Bar()->isVisible());
    }
}

// The new password and its repeat differ: nothing is reported, stored or asked. Made equal, the form's
// next send is the only report that reaches the window.
TEST_F(BrowserChangePassword, ANewPasswordAndARepeatThatDifferAskNothing) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "oud", "", "");
    ASSERT_TRUE(Open("/wijzig"));
    ASSERT_TRUE(WaitMain("user.value === 'anna' && cur.value === 'oud'"));
    WaitFillingPeriod();
    FVault->WaitForSave();
    const std::vector<TEntryValues> before = Entries();
    TypeInto("new1", "Nieuw-een");
    TypeInto("new2", "Nieuw-twee");
    QTest::keyClick(Input(), Qt::Key_Return);
    // Made equal with a third password: a report of either of the first two would be a report more.
    Main("new1.value = ''; new2.value = ''");
    TypeInto("new1", "Nieuw-drie");
    TypeInto("new2", "Nieuw-drie");
    QTest::keyClick(Input(), Qt::Key_Return);
    ExpectQuestion("anna");
    EXPECT_EQ(FReports, 1);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(EntriesOnDisk(), before);
}

// A page with a login form and a sign-up form: the new account's password and its repeat, typed,
// make a new login without a question; the stored login of the site stays as it was.
TEST_F(BrowserChangePassword, ASignUpWithARepeatAddsTheNewLogin) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "oud", "", "");
    ASSERT_TRUE(Open("/welkom"));
    ASSERT_TRUE(WaitMain("user.value === 'anna' && pw.value === 'oud'"));
    WaitFillingPeriod();
    EXPECT_EQ(Main("new1.value + '|' + new2.value"), "|");
    FVault->WaitForSave();
    const TEntryValues stored = EntryAt(*FVault, 0);
    TypeInto("mail", "carl@bank.localhost");
    TypeInto("new1", "Welkom-01");
    TypeInto("new2", "Welkom-01");
    QTest::keyClick(Input(), Qt::Key_Return);
    ASSERT_TRUE(test::WaitUntil([&] { return FVault->EntryCount() == 2; }));
    EXPECT_EQ(EntriesOnDisk(), (std::vector<TEntryValues>{stored,
                                                          {"Bank - Inloggen of registreren", "bank.localhost",
                                                           "carl@bank.localhost", "Welkom-01", "", "mail"}}));
    EXPECT_FALSE(Bar()->isVisible());
}

// On a change-password page the fill writes the user name and the current password, never the new
// password or its repeat, whatever order the marked fields have.
TEST_F(BrowserChangePassword, TheFillLeavesTheNewPasswordAndItsRepeatEmpty) {
    FVault->AddEntry("Bank", "bank.localhost", "anna", "oud", "", "");
    for (const char* page : {"/wijzig", "/gemarkeerd"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(Open(page));
        ASSERT_TRUE(WaitMain("user.value === 'anna' && cur.value === 'oud'"));
        WaitFillingPeriod();
        EXPECT_EQ(Main("new1.value + '|' + new2.value"), "|");
    }
}

}  // namespace
}  // namespace quorl
