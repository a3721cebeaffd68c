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

class BrowserChangePassword : public ::testing::Test {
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
        FLog = std::make_unique<test::TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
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
    void TearDown() override {
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
        FVault->WaitForSave();
    }

    bool Open(const std::string& APath) {
        FWindow->Navigate(FServer.Url(APath, "bank.localhost"));
        return test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    }
    // The picker, when the site has several logins, takes this row (-1: none).
    void PickRow(int ARow) {
        TBrowserLoginsTestAccess::Pick(TFullBrowserFormTestAccess::Logins(*FWindow)) =
            [ARow](const std::vector<std::string>&, int& deleteIndex) {
                deleteIndex = -1;
                return ARow;
            };
    }
    QString Main(const std::string& AScript) {
        return test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), QString::fromStdString(AScript))
            .toString();
    }
    bool WaitMain(const std::string& AScript) {
        return test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                   QString::fromStdString(AScript), 8000);
    }
    void WaitFillingPeriod() {
        ASSERT_TRUE(test::WaitUntil(
            [&] { return !TFullBrowserFormTestAccess::Logins(*FWindow).InjectTimer()->isActive(); }, 8000));
    }
    QWidget* Input() { return TFullBrowserFormTestAccess::View(*FWindow)->focusProxy(); }
    QPoint CentreOf(const std::string& AId) {
        const std::string rect = "var r = document.getElementById('" + AId + "').getBoundingClientRect(); ";
        return {Main(rect + "String(Math.round(r.left + r.width / 2))").toInt(),
                Main(rect + "String(Math.round(r.top + r.height / 2))").toInt()};
    }
    // The user clicks into an empty field and types.
    void TypeInto(const std::string& AId, const std::string& AText) {
        QTest::mouseClick(Input(), Qt::LeftButton, {}, CentreOf(AId));
        ASSERT_TRUE(WaitMain("document.activeElement.id === '" + AId + "'"));
        QTest::keyClicks(Input(), QString::fromStdString(AText));
        ASSERT_TRUE(WaitMain(AId + ".value === '" + AText + "'"));
    }
    TReplacePasswordBar* Bar() { return TFullBrowserFormTestAccess::ReplaceBar(*FWindow); }
    void ExpectQuestion(const char* AUsername) {
        const QString question =
            QStringLiteral(
                "Het opgeslagen wachtwoord van \u2068%1\u2069 voor \u2068bank.localhost\u2069 vervangen?")
                .arg(QString::fromUtf8(AUsername));
        EXPECT_TRUE(test::WaitUntil(
            [&] { return Bar()->isVisible() && Bar()->Question()->text() == question; }, 8000))
            << Bar()->Question()->text().toStdString();
    }
    // The user's "Vervangen"; every answer of these tests goes through here.
    // The user answers "Vervangen", past the bar's wait.
    void AnswerReplace() {
        TReplacePasswordBarTestAccess::PassWait(*Bar());
        QTest::mouseClick(Bar()->ReplaceButton(), Qt::LeftButton);
    }
    std::vector<TEntryValues> Entries() {
        std::vector<TEntryValues> out;
        for (int32_t i = 0; i < FVault->EntryCount(); ++i) out.push_back(EntryAt(*FVault, i));
        return out;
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
