// A real browser window with an open vault and the local test server, for tests that take a login
// through the window: the user's clicks and keys on the page, the replace question in the window's bar
// and the entries in memory and in the vault file.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/credential_fixture.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_replacebar.h"
#include "browser/frm_replacebar_access.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "platform/qt/ui_thread.h"
#include "vault/qz_vault.h"

namespace quorl::test {

class TLoginWindowFixture : public ::testing::Test {
protected:
    // What takes the test's size of 1000 x 700: the page's view, or the whole window with its bars.
    enum class TSized { View, Window };

    explicit TLoginWindowFixture(std::vector<TEntryValues> AStartEntries = {}, TSized ASized = TSized::View)
        : FStartEntries(std::move(AStartEntries)), FSized(ASized) {}

    void SetUp() override {
        FSetup = MakeBlocker();
        FVaultPath = MakeTempFolder("vault") + "/quorl.vault";
        FVault = MakeTestVault(FStartEntries, FVaultPath);
        FVault->SetRunOnUIThread(platform::RunOnUIThread);
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FWindow->InitVault(FVault.get());
        if (FSized == TSized::Window)
            FWindow->resize(1000, 700);
        else
            View()->resize(1000, 700);
        FLog = std::make_unique<TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
        QObject::connect(
            &TFullBrowserFormTestAccess::Logins(*FWindow), &TBrowserLogins::loginReportRefused,
            [this](bool afterInput) { ++(afterInput ? FRefusedAfterInput : FRefusedWithoutInput); });
    }
    void TearDown() override {
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
        FVault->WaitForSave();
    }

    // The page a form posts on to, and an empty page for every other address.
    void ServeWelcomeAndEmptyPages() {
        FServer.Route("", "/welkom", Html("<title>Welkom</title><body>Ingelogd</body>"));
        FServer.SetHandler([](const THttpRequest&) { return Html("<title>Leeg</title><body>x</body>"); });
    }

    std::string Url(const std::string& AHost, const std::string& APath) { return FServer.Url(APath, AHost); }
    bool Open(const std::string& AURL) {
        FWindow->Navigate(AURL);
        return WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    }
    QString Main(const std::string& AScript) {
        return RunScript(TFullBrowserFormTestAccess::Page(*FWindow), QString::fromStdString(AScript))
            .toString();
    }
    bool WaitMain(const std::string& AScript, int ATimeoutMs = 8000) {
        return WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), QString::fromStdString(AScript),
                             ATimeoutMs);
    }
    // Waits past the filling period of the current page.
    void WaitFillingPeriod() {
        ASSERT_TRUE(WaitUntil(
            [&] { return !TFullBrowserFormTestAccess::Logins(*FWindow).InjectTimer()->isActive(); }, 8000));
    }

    QWebEngineView* View() { return TFullBrowserFormTestAccess::View(*FWindow); }
    // Where the real key and mouse events for the page go.
    QWidget* Input() { return View()->focusProxy(); }
    // The centre of a page element, in the view's coordinates.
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
    bool BarShown() { return Bar()->isVisible(); }
    // Waits for the question that names the stored login and the page's site, to the letter.
    bool WaitQuestion(const std::string& AUsername, const std::string& ASite = "bank.localhost") {
        const std::string question = "Het opgeslagen wachtwoord van \u2068" + AUsername +
                                     "\u2069 voor \u2068" + ASite + "\u2069 vervangen?";
        return WaitUntil([&] { return BarShown() && Bar()->Question()->text().toStdString() == question; },
                         8000);
    }
    void ExpectQuestion(const std::string& AUsername, const std::string& ASite = "bank.localhost") {
        EXPECT_TRUE(WaitQuestion(AUsername, ASite)) << Bar()->Question()->text().toStdString();
    }
    // The user answers the question with a button, past the bar's wait.
    void ClickAfterWait(QAbstractButton* AButton) {
        TReplacePasswordBarTestAccess::PassWait(*Bar());
        QTest::mouseClick(AButton, Qt::LeftButton);
    }
    void AnswerReplace() { ClickAfterWait(Bar()->ReplaceButton()); }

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

    const std::vector<TEntryValues> FStartEntries;
    const TSized FSized;
    TBlockerSetup FSetup;
    TLocalHttpServer FServer;
    std::string FVaultPath;
    std::unique_ptr<TVault> FVault;
    std::unique_ptr<TFullBrowserForm> FWindow;
    std::unique_ptr<TConsoleLog> FLog;
    // Login reports the window refused, after the user's input and without it.
    int FRefusedAfterInput = 0;
    int FRefusedWithoutInput = 0;
};

}  // namespace quorl::test
