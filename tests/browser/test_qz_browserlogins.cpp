// quorl-test: labels=ui main=qt
// A window's logins without an engine: the filling period tick by tick, selection with the picker and
// a navigation during it, saving reported logins and learned fields, all judged by the page address.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "browser/credential_fixture.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserlogins_access.h"
#include "browser/qz_pagescripts.h"

namespace quorl {
namespace {

using test::EntryAt;
using test::MakeTestVault;
using test::TEntryValues;

class BrowserLogins : public ::testing::Test {
protected:
    void SetUp() override {
        FVault = MakeTestVault({{"Bank", "bank.example", "anna", "pw-anna", "Geld", ""},
                                {"Mail", "mail.example", "mo", "pw-mo", "", ""},
                                {"Mail 2", "https://mail.example", "max", "pw-max", "", ""}});
        FState.Vault = FVault.get();
        TLoginWindowAccess access;
        access.PageURL = [this] { return FURL; };
        access.RunScript = [this](const std::string& script, bool pageWorld) {
            FRuns.push_back({script, pageWorld});
        };
        access.SponsoredFilterOn = [] { return true; };
        access.CosmeticSelectors = [this](const std::string& domain) {
            FCosmeticFor.push_back(domain);
            return std::vector<std::string>{".ad"};
        };
        FLogins = std::make_unique<TBrowserLogins>(FState, access, nullptr);
        TBrowserLoginsTestAccess::Pick(*FLogins) = [this](const std::vector<std::string>& names,
                                                          int& deleteIndex) {
            FPicked.push_back(names);
            deleteIndex = -1;
            if (FDuringPick) FDuringPick();
            return FPickRow;
        };
    }

    struct TRun {
        std::string Script;
        bool PageWorld;
    };
    bool IsFill(const TRun& ARun) const {
        const std::string& fill = PageScriptText(TPageScript::psFill);
        return ARun.Script.compare(0, fill.size(), fill) == 0;
    }
    int Fills() const {
        int n = 0;
        for (const TRun& run : FRuns) n += IsFill(run) ? 1 : 0;
        return n;
    }

    std::unique_ptr<TVault> FVault;
    TBrowserState FState;  // the window's
    std::string FURL;
    std::vector<TRun> FRuns;
    std::vector<std::string> FCosmeticFor;
    std::vector<std::vector<std::string>> FPicked;
    int FPickRow = 0;
    std::function<void()> FDuringPick;
    std::unique_ptr<TBrowserLogins> FLogins;
};

TEST_F(BrowserLogins, TheFillingPeriodRunsFiveTicksThenWipes) {
    FURL = "https://bank.example/login";
    FLogins->PageLoaded();
    EXPECT_EQ(FLogins->Held().Username, "anna");
    EXPECT_EQ(FLogins->Held().Password, "pw-anna");
    EXPECT_EQ(FLogins->InjectTimer()->interval(), 600);
    ASSERT_TRUE(FLogins->InjectTimer()->isActive());

    FLogins->InjectTimerTick();
    ASSERT_EQ(FRuns.size(), 6u);  // fill, context menu, submit capture, page hooks, extern link, new password
    EXPECT_TRUE(IsFill(FRuns[0]));
    EXPECT_NE(FRuns[0].Script.find("\"anna\",\"pw-anna\",\"bank.example\",false);"), std::string::npos);
    EXPECT_EQ(FRuns[1].Script, PageScriptText(TPageScript::psContextMenu));
    EXPECT_EQ(FRuns[3].Script, PageScriptText(TPageScript::psPageHooks));
    EXPECT_TRUE(FRuns[3].PageWorld);
    EXPECT_FALSE(FRuns[0].PageWorld);
    for (int i = 0; i < 3; ++i) FLogins->InjectTimerTick();
    EXPECT_TRUE(FLogins->Held().HoldsSecret());
    FLogins->InjectTimerTick();
    EXPECT_EQ(Fills(), 5);
    EXPECT_FALSE(FLogins->InjectTimer()->isActive());
    EXPECT_FALSE(FLogins->Held().HoldsSecret());
    EXPECT_EQ(FLogins->Held().Domain, "bank.example");  // a late "learnfield" still finds its entry
    const std::size_t runs = FRuns.size();
    FLogins->InjectTimerTick();  // a tick after the period does nothing
    EXPECT_EQ(FRuns.size(), runs);
}

TEST_F(BrowserLogins, TheRealTimerTicksEvery600Ms) {
    FURL = "https://bank.example/login";
    FLogins->PageLoaded();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FLogins->InjectTimer()->isActive(); }, 6000));
    EXPECT_EQ(Fills(), 5);
    EXPECT_FALSE(FLogins->Held().HoldsSecret());
}

TEST_F(BrowserLogins, APageThatLeavesTheSiteGetsNoFill) {
    FURL = "https://bank.example/login";
    FLogins->PageLoaded();
    FLogins->InjectTimerTick();
    FURL = "https://evil.example/";  // moved on without a completed navigation yet
    FLogins->InjectTimerTick();
    FURL = "https://anna@bank.example/";
    FLogins->InjectTimerTick();
    EXPECT_EQ(Fills(), 1);
    FLogins->Navigating();
    EXPECT_FALSE(FLogins->Held().HoldsSecret());
    EXPECT_TRUE(FLogins->Held().Domain.empty());
    EXPECT_FALSE(FLogins->InjectTimer()->isActive());
}

TEST_F(BrowserLogins, SponsoredSitesGetTheirRulesByThePageDomain) {
    FURL = "https://www.google.nl/search?q=x";
    FState.NewPasswordHint = true;
    FLogins->PageLoaded();
    FLogins->InjectTimerTick();
    EXPECT_EQ(FCosmeticFor, std::vector<std::string>{"www.google.nl"});
    ASSERT_EQ(FRuns.size(), 5u);  // no fill, no new-password check
    EXPECT_EQ(FRuns[3].Script, SponsoredFilterScript({".ad"}));
}

TEST_F(BrowserLogins, SeveralLoginsAskAndANavigationDuringThePickerWins) {
    FVault->AddEntry("Bank 2", "bank.example", "bert", "pw-bert", "", "");
    FURL = "https://bank.example/";
    FPickRow = 1;
    FLogins->PageLoaded();
    ASSERT_EQ(FPicked.size(), 1u);
    EXPECT_EQ(FPicked[0], (std::vector<std::string>{"anna", "bert"}));
    EXPECT_EQ(FLogins->Held().Username, "bert");
    EXPECT_FALSE(FLogins->PickerActive());

    // While the picker is open the page moves to the mail site, which has one login for http.
    FDuringPick = [this] {
        EXPECT_TRUE(FLogins->PickerActive());
        FURL = "http://mail.example/";
        FLogins->PageLoaded();
    };
    FURL = "https://bank.example/";
    FLogins->PageLoaded();
    EXPECT_EQ(FLogins->Held().Username, "mo");  // the bank choice came too late
    EXPECT_EQ(FLogins->Held().Domain, "mail.example");

    // A second selection while the picker is open takes nothing and asks nothing.
    FPicked.clear();
    FDuringPick = [this] {
        FURL = "https://mail.example/";
        FLogins->PageAddressChanged();
    };
    FURL = "https://bank.example/";
    FLogins->PageLoaded();
    EXPECT_EQ(FPicked.size(), 1u);
    EXPECT_FALSE(FLogins->Held().HoldsSecret());
}

TEST_F(BrowserLogins, AnAddressChangeStartsANewSelectionOnlyWhenTheAddressChanged) {
    FURL = "https://bank.example/app";
    FLogins->PageLoaded();
    for (int i = 0; i < 5; ++i) FLogins->InjectTimerTick();
    EXPECT_FALSE(FLogins->Held().HoldsSecret());
    FLogins->PageAddressChanged();  // the same address: a repeated or forged report
    EXPECT_FALSE(FLogins->InjectTimer()->isActive());
    FURL = "https://bank.example/app/login";
    FLogins->PageAddressChanged();
    EXPECT_TRUE(FLogins->InjectTimer()->isActive());
    EXPECT_EQ(FLogins->Held().Username, "anna");
    FURL = "https://mail.example/";
    FLogins->PageAddressChanged();
    EXPECT_EQ(FLogins->Held().Username, "mo");  // https: both mail logins fit
}

TEST_F(BrowserLogins, ReportedLoginsAreSavedForThePostingPage) {
    const std::string bank = "https://bank.example/login";
    FURL = bank;
    FLogins->UserInput();
    FLogins->LoginReported(bank, "https://bank.example", "Bank!", "ANNA", "new-pw", "user",
                           TPasswordOrigin::poTyped);
    FLogins->AnswerChange(true);  // the user's "Vervangen"
    FVault->WaitForSave();
    EXPECT_EQ(EntryAt(*FVault, 0),
              (TEntryValues{"Bank!", "https://bank.example", "ANNA", "new-pw", "Geld", "user"}));
    EXPECT_FALSE(FVault->Modified());  // saved in the background

    // A report read in another document than the one the engine shows now, or from a page with user
    // info, or without a vault, saves nothing.
    FLogins->UserInput();
    const TPasswordOrigin typed = TPasswordOrigin::poTyped;
    FLogins->LoginReported("https://evil.example/", "https://bank.example", "x", "anna", "stolen", "", typed);
    FLogins->LoginReported("https://bank.example/", "https://evil.example", "x", "anna", "stolen", "", typed);
    FLogins->LoginReported("https://bank.example@evil.example/", "https://evil.example", "x", "a", "b", "",
                           typed);
    FState.Vault = nullptr;
    FLogins->LoginReported(bank, bank, "x", "bert", "stolen", "", typed);
    EXPECT_FALSE(FLogins->ChangePending());
    EXPECT_EQ(FVault->EntryCount(), 3);
    EXPECT_FALSE(FVault->Modified());
}

TEST_F(BrowserLogins, AReportCountsOnlyShortlyAfterTheUsersInputOnItsSiteAndOncePerInput) {
    using namespace std::chrono_literals;
    const auto start = TUserInputGate::TClock::now();
    auto now = start;
    TBrowserLoginsTestAccess::Now(*FLogins) = [&now] { return now; };
    const std::string bank = "https://bank.example/login";
    int added = 0;
    const auto report = [&](const std::string& AUser) {
        const int before = FVault->EntryCount();
        FLogins->LoginReported(bank, bank, "Bank", AUser, "pw", "", TPasswordOrigin::poTyped);
        added += FVault->EntryCount() - before;
        return FVault->EntryCount() > before;
    };
    struct TCase {
        const char* Label;
        const char* InputOn;  // the page address at the user's input; null: none
        std::chrono::milliseconds After;
        bool Saved;
    };
    const TCase cases[] = {
        {"no input at all", nullptr, 0ms, false},
        {"right after a click", "https://bank.example/login", 100ms, true},
        {"at the end of the window", "https://bank.example/other", kUserInputWindow, true},
        {"just past the window", "https://bank.example/login", kUserInputWindow + 1ms, false},
        {"an input on another site", "https://evil.example/", 100ms, false},
        {"an input on a page without a site", "about:blank", 100ms, false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        FLogins->Navigating();  // a new address drops an earlier input
        now = start + std::chrono::hours(++n);
        if (c.InputOn) {
            FURL = c.InputOn;
            FLogins->UserInput();
        }
        now += c.After;
        EXPECT_EQ(report("user" + std::to_string(n)), c.Saved);
    }
    // One input, one save: a second report after the same click saves nothing.
    FURL = bank;
    FLogins->UserInput();
    EXPECT_TRUE(report("eerste"));
    EXPECT_FALSE(report("tweede"));
    // A report refused for an untyped password change does not use the input up.
    FLogins->UserInput();
    FLogins->LoginReported(bank, bank, "Bank", "ANNA", "by-script", "", TPasswordOrigin::poPage);
    EXPECT_EQ(EntryAt(*FVault, 0).Password, "pw-anna");
    EXPECT_TRUE(report("derde"));
    FVault->WaitForSave();
    EXPECT_EQ(added, 4);
}

// Space is the user's input only when our page script says that the Space activated a control; the
// script's word alone, or a Space typed into a field (no word), is none. The window runs from the key.
TEST_F(BrowserLogins, ASpaceIsTheUsersInputOnlyWhenThePageScriptSaysItActivatedAControl) {
    using namespace std::chrono_literals;
    const auto start = TUserInputGate::TClock::now();
    auto now = start;
    TBrowserLoginsTestAccess::Now(*FLogins) = [&now] { return now; };
    const std::string bank = "https://bank.example/login";
    struct TCase {
        const char* Label;
        bool Space;
        const char* WordFrom;                              // the page that posted "activate"; null: none
        std::chrono::milliseconds WordAfter, ReportAfter;  // after the key
        bool NavigateBetween;
        bool Saved;
    };
    const TCase cases[] = {
        {"Space typed into a field", true, nullptr, 0ms, 100ms, false, false},
        {"the word without a Space", false, "https://bank.example/login", 0ms, 100ms, false, false},
        {"Space on a control", true, "https://bank.example/login", 10ms, 100ms, false, true},
        {"the window runs from the key", true, "https://bank.example/login", 1s, kUserInputWindow, false,
         true},
        {"past the window from the key", true, "https://bank.example/login", 1s, kUserInputWindow + 1ms,
         false, false},
        {"the word from another site", true, "https://evil.example/", 10ms, 100ms, false, false},
        {"a navigation between the key and the word", true, "https://bank.example/login", 10ms, 100ms, true,
         false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        FLogins->Navigating();
        FURL = bank;
        now = start + std::chrono::hours(++n);
        const auto key = now;
        if (c.Space) FLogins->SpacePressed();
        if (c.NavigateBetween) FLogins->Navigating();
        now = key + c.WordAfter;
        if (c.WordFrom) FLogins->ControlActivated(c.WordFrom);
        now = key + c.ReportAfter;
        const int before = FVault->EntryCount();
        FLogins->LoginReported(bank, bank, "Bank", "user" + std::to_string(n), "pw", "",
                               TPasswordOrigin::poTyped);
        EXPECT_EQ(FVault->EntryCount() > before, c.Saved);
    }
    // One Space, one word: a second word after the save opens nothing.
    FLogins->SpacePressed();
    FLogins->ControlActivated(bank);
    FLogins->LoginReported(bank, bank, "Bank", "eerste", "pw", "", TPasswordOrigin::poTyped);
    FLogins->ControlActivated(bank);
    const int before = FVault->EntryCount();
    FLogins->LoginReported(bank, bank, "Bank", "tweede", "pw", "", TPasswordOrigin::poTyped);
    EXPECT_EQ(FVault->EntryCount(), before);
    FVault->WaitForSave();
}

// A typed password for a stored login is never stored at once: the window asks, names the stored
// entry and the page's site, and only "Vervangen" stores it, into the entry as it is found then.
TEST_F(BrowserLogins, ATypedChangeWaitsForTheUsersAnswer) {
    std::vector<QString> asked;
    int dropped = 0;
    QObject::connect(FLogins.get(), &TBrowserLogins::changeQuestionAsked,
                     [&](const QString& user, const QString& site) { asked.push_back(user + "@" + site); });
    QObject::connect(FLogins.get(), &TBrowserLogins::changeQuestionDropped, [&] { ++dropped; });
    const std::string mail = "https://mail.example/login";
    FURL = mail;
    const auto change = [&](const std::string& APassword) {
        FLogins->UserInput();
        FLogins->LoginReported(mail, mail, "Mail", "MAX", APassword, "", TPasswordOrigin::poTyped);
    };
    const auto maxPassword = [&] {
        for (int32_t i = 0; i < FVault->EntryCount(); ++i)
            if (EntryAt(*FVault, i).Username == "MAX" || EntryAt(*FVault, i).Username == "max")
                return EntryAt(*FVault, i).Password;
        return std::string("(weg)");
    };

    // Two changes in a row: one question, about the newer; the page's own loads keep it.
    change("eerste");
    change("tweede");
    EXPECT_EQ(asked, (std::vector<QString>{"max@mail.example", "max@mail.example"}));
    FLogins->PageLoaded();
    FLogins->PageAddressChanged();
    ASSERT_TRUE(FLogins->ChangePending());
    EXPECT_EQ(maxPassword(), "pw-max");
    // An entry before it goes while the question waits: the answer finds the entry again.
    FVault->DeleteEntry(0);
    FLogins->AnswerChange(true);
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(FLogins->ChangePending());
    EXPECT_EQ(EntryAt(*FVault, 1), (TEntryValues{"Mail", "https://mail.example", "MAX", "tweede", "", ""}));
    FLogins->AnswerChange(true);  // answered once
    FVault->WaitForSave();
    EXPECT_FALSE(FVault->Modified());

    // "Niet vervangen" keeps the stored password.
    change("derde");
    FLogins->AnswerChange(false);
    EXPECT_EQ(maxPassword(), "tweede");

    // The entry is gone when the user answers: nothing is saved, nothing added.
    change("vierde");
    FVault->DeleteEntry(1);
    FLogins->AnswerChange(true);
    EXPECT_EQ(FVault->EntryCount(), 1);
    EXPECT_EQ(maxPassword(), "(weg)");

    // The question goes with the window's Navigate, its close and another vault (or none); the same
    // vault handed over again keeps it.
    FURL = "https://mail.example/";
    const auto pending = [&](const std::function<void()>& AStep) {
        FLogins->UserInput();
        FLogins->LoginReported(FURL, FURL, "Mail", "mo", "anders", "", TPasswordOrigin::poTyped);
        EXPECT_TRUE(FLogins->ChangePending());
        const int before = dropped;
        AStep();
        return dropped - before == 1 && !FLogins->ChangePending();
    };
    EXPECT_TRUE(pending([&] { FLogins->Navigating(); }));
    EXPECT_TRUE(pending([&] { FLogins->Close(); }));
    EXPECT_TRUE(pending([&] { FLogins->VaultChanged(nullptr); }));
    auto other = MakeTestVault();
    EXPECT_TRUE(pending([&] { FLogins->VaultChanged(other.get()); }));
    EXPECT_FALSE(pending([&] { FLogins->VaultChanged(FVault.get()); }));
    // Its vault was replaced meanwhile: the answer stores nothing.
    FState.Vault = other.get();
    FLogins->AnswerChange(true);
    EXPECT_EQ(other->EntryCount(), 0);
    FState.Vault = FVault.get();
    for (int32_t i = 0; i < FVault->EntryCount(); ++i) EXPECT_NE(EntryAt(*FVault, i).Password, "anders");
}

// A waiting change stays only while the main frame is on its site: the engine's address as a load
// starts or the address changes (MainFrameAddress), as a load completes and after "spaNav". Another host
// of the same owner, or a page without a site, takes the question away.
TEST_F(BrowserLogins, AChangeWaitsOnlyWhileTheMainFrameStaysOnItsSite) {
    const std::string bank = "https://bank.example/login";
    struct TCase {
        const char* Address;
        bool Kept;
    };
    const TCase cases[] = {
        {"https://bank.example/welkom", true},
        {"http://BANK.example:8080/x?y#z", true},
        {"https://www.bank.example/", false},
        {"https://bank.example.evil.example/", false},
        {"https://evil.example/bank.example", false},
        {"https://bank.example@evil.example/", false},
        {"https://anna@bank.example/", false},
        {"about:blank", false},
        {"data:text/html,bank.example", false},
        {"file:///bank.example/", false},
        {"", false},
    };
    const std::function<void()> ways[] = {
        [this] { FLogins->MainFrameAddress(FURL); },
        [this] { FLogins->PageLoaded(); },
        [this] { FLogins->PageAddressChanged(); },
    };
    for (const TCase& c : cases) {
        for (const auto& way : ways) {
            SCOPED_TRACE(c.Address);
            FURL = bank;
            FLogins->UserInput();
            FLogins->LoginReported(bank, bank, "Bank", "anna", "nieuw", "", TPasswordOrigin::poTyped);
            ASSERT_TRUE(FLogins->ChangePending());
            FURL = c.Address;
            way();
            EXPECT_EQ(FLogins->ChangePending(), c.Kept);
            FLogins->AnswerChange(true);
            EXPECT_EQ(EntryAt(*FVault, 0).Password, c.Kept ? "nieuw" : "pw-anna");
            FVault->UpdateEntry(0, "Bank", "bank.example", "anna", "pw-anna", "Geld", "");
        }
    }
    FVault->WaitForSave();
}

TEST_F(BrowserLogins, ALearnedUserFieldIsStoredForTheHeldLogin) {
    FURL = "https://bank.example/login";
    FLogins->PageLoaded();
    FLogins->UserFieldLearned("https://evil.example/", "evil");
    EXPECT_EQ(FLogins->Held().UserField, "");
    FLogins->UserFieldLearned(FURL, "user");
    FVault->WaitForSave();
    EXPECT_EQ(EntryAt(*FVault, 0).UserField, "user");
    EXPECT_FALSE(FVault->Modified());
    EXPECT_EQ(FLogins->Held().UserField, "user");
}

TEST_F(BrowserLogins, ClosingWipesEverything) {
    FURL = "https://bank.example/login";
    FLogins->PageLoaded();
    FLogins->Close();
    EXPECT_FALSE(FLogins->Held().HoldsSecret());
    EXPECT_TRUE(FLogins->Held().Domain.empty());
    EXPECT_FALSE(FLogins->InjectTimer()->isActive());
}

}  // namespace
}  // namespace quorl
