// quorl-test: labels=unit main=qt
// The browser's login logic wipes the passwords and user names it copies out of the vault before their
// memory goes back to the heap: while a watch is on, every block freed through a sized delete is
// searched for a marker that only the test logins contain. This binary replaces operator new/delete.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "browser/credential_fixture.h"
#include "common/freed_marker_watch.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_credentials.h"
#include "browser/qz_webmessages.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::kMarker;
using test::Watched;

// Several logins of one site, short ones (kept inside the string object) and long ones.
std::unique_ptr<TVault> MarkedVault() {
    auto vault = test::MakeTestVault();
    for (int i = 0; i < 9; ++i) {
        const std::string pad = i % 3 == 0 ? std::string(40, '-') : std::string();
        // The marker not at the start: a moved-from short string keeps all but its first character.
        std::string user = "u-Zq7M" + std::to_string(i) + pad, pw = "p-Zq7M" + std::to_string(i) + pad;
        vault->AddEntry("Bank", "bank.localhost", user, pw, "", "");
        WipeString(user);
        WipeString(pw);
    }
    return vault;
}

// The window's login logic over the marked vault, on the page at `APage`, with its message handlers
// wired as the window wires them.
struct TWindowLogins {
    explicit TWindowLogins(std::string APage) : Page(std::move(APage)) {
        Logins.WireMessages(Dispatcher.Handlers);
    }

    // The user's typed change in `text` is held until the answer, which stores it, and leaves no copy of
    // its secrets behind; `text` is wiped after.
    void ReplaceLeavesNoCopy(std::string& text) {
        Logins.UserInput();
        EXPECT_EQ(Watched([&] {
                      EXPECT_EQ(Dispatcher.Dispatch(text, Page), TDispatchResult::drHandled);
                      ASSERT_TRUE(Logins.ChangePending());
                      Logins.AnswerChange(true);
                      Vault->WaitForSave();
                  }),
                  0);
        WipeString(text);
        EXPECT_FALSE(Logins.ChangePending());
    }

    // The window's view of the page: its address, no more.
    static TLoginWindowAccess PageAccess(const std::string& APage) {
        TLoginWindowAccess access;
        access.PageURL = [&APage] { return APage; };
        return access;
    }

    std::unique_ptr<TVault> Vault = MarkedVault();
    std::string Page;
    TBrowserState State{Vault.get()};
    TBrowserLogins Logins{State, PageAccess(Page), nullptr};
    TWebMessageDispatcher Dispatcher;
};

TEST(CredentialWipe, MatchesOfASiteLeaveNoCopyBehind) {
    auto vault = MarkedVault();
    const TLoginSite site = LoginSiteOf("http://bank.localhost/login");
    EXPECT_EQ(Watched([&] {
                  std::vector<TCredentialMatch> matches = FindCredentialMatches(vault.get(), site);
                  ASSERT_EQ(matches.size(), 9u);
                  WipeMatches(matches);
              }),
              0);
}

TEST(CredentialWipe, ChoosingALoginThroughThePickerLeavesNoCopyBehind) {
    auto vault = MarkedVault();
    TSelectionContext context;
    context.Vault = [&] { return vault.get(); };
    context.Pick = [](const std::vector<std::string>& names, int& deleteIndex) {
        deleteIndex = -1;
        return static_cast<int>(names.size()) - 1;
    };
    THeldCredential held;
    EXPECT_EQ(Watched([&] {
                  ASSERT_TRUE(SelectCredential(context, LoginSiteOf("http://bank.localhost/"), held));
                  EXPECT_EQ(held.Username.rfind("u-Zq7M8", 0), 0u);
                  std::string script = BuildFillScript(held);
                  WipeString(script);
                  held.Clear();
              }),
              0);
}

TEST(CredentialWipe, AReportedLoginLeavesNoCopyBehind) {
    auto vault = MarkedVault();
    TWebMessageDispatcher dispatcher;
    dispatcher.Handlers.OnFormSubmit = [&](const TWebMessage& m) {
        std::string username = m.Text("username"), password = m.Text("password");
        SaveCredentialFromPage(vault.get(), m.Text("title"), LoginSiteOf(m.Source), username, password, "",
                               TPasswordOrigin::poTyped);
        WipeString(username);
        WipeString(password);
    };
    // Short and long texts, escapes, and a message that turns out bad after its password.
    for (const std::string& pad : {std::string(), std::string(300, '-'), std::string("\\u00e9\\n\\\"x")}) {
        for (const std::string& tail : {std::string("}"), std::string(",}")}) {
            SCOPED_TRACE(pad + tail);
            // Built in place: temporaries of the test's own would leave the marker on the heap.
            std::string text;
            text.reserve(1024);
            for (const std::string& part :
                 {std::string(R"({"type":"formsubmit","title":"Bank","username":"u-)"), std::string("Zq7M"),
                  pad, std::string(R"(","password":"p-)"), std::string("Zq7M"), pad, std::string(R"(")"),
                  tail})
                text += part;
            EXPECT_EQ(Watched([&] {
                          EXPECT_EQ(dispatcher.Dispatch(text, "http://bank.localhost/login"),
                                    tail == "}" ? TDispatchResult::drHandled : TDispatchResult::drIgnored);
                      }),
                      0);
            WipeString(text);
        }
    }
}

// The window's own handlers: a message that turns out bad after its secrets were read (a "url" that is
// no text, a "typed" that is no boolean) and a typed change that waits for the user's answer and gets
// it leave no copy of the user name or password behind.
TEST(CredentialWipe, TheWindowsLoginHandlersLeaveNoCopyOnAnyWayOut) {
    TWindowLogins window("http://bank.localhost/login");
    const std::string pad(300, '-');  // long texts live on the heap, where the watch sees them
    // Built in place: temporaries of the test's own would leave the marker on the heap.
    const auto message = [&](const char* AType, const std::string& AUserTail, const char* ATail) {
        std::string text;
        text.reserve(2048);
        for (const char* part : {R"({"type":")", AType, R"(","username":"u-)", "Zq7M", AUserTail.c_str(),
                                 R"(","password":"p-)", "Zq7M", pad.c_str(), R"(")", ATail, "}"})
            text += part;
        return text;
    };
    for (const char* type : {"formsubmit", "formdata"}) {
        for (const char* tail :
             {R"(,"url":5)", R"(,"url":{"a":"b"})", R"(,"url":"http://bank.localhost","typed":"ja")",
              R"(,"url":"http://bank.localhost","title":[1])"}) {
            SCOPED_TRACE(std::string(type) + tail);
            std::string text = message(type, pad, tail);
            window.Logins.UserInput();
            EXPECT_EQ(Watched([&] {
                          EXPECT_EQ(window.Dispatcher.Dispatch(text, window.Page),
                                    TDispatchResult::drMemberError);
                      }),
                      0);
            WipeString(text);
        }
    }
    EXPECT_EQ(window.Vault->EntryCount(), 9);

    // A typed password for the first stored login: held until the answer, then stored.
    std::string text =
        message("formsubmit", "0" + std::string(40, '-'), R"(,"url":"http://bank.localhost","typed":true)");
    window.ReplaceLeavesNoCopy(text);
    EXPECT_EQ(test::EntryAt(*window.Vault, 0).Password, "p-Zq7M" + pad);
}

// A change of password without a user name: its current password, which finds the login, is read,
// held until the user's answer and compared with every stored password of the site without a copy
// left behind, and so is the new password.
TEST(CredentialWipe, AChangeFoundByItsCurrentPasswordLeavesNoCopyBehind) {
    TWindowLogins window("http://bank.localhost/wijzig");
    const std::string pad(300, '-');
    std::string text;
    text.reserve(2048);
    for (const char* part :
         {R"({"type":"formsubmit","url":"http://bank.localhost","username":"",)", R"("password":"n-)", "Zq7M",
          pad.c_str(), R"(","current":"p-)", "Zq7M", "4", R"(","typed":true})"})
        text += part;
    window.ReplaceLeavesNoCopy(text);
    EXPECT_EQ(test::EntryAt(*window.Vault, 4).Password, "n-Zq7M" + pad);
    EXPECT_EQ(test::EntryAt(*window.Vault, 4).Username, "u-Zq7M4");
}

}  // namespace
}  // namespace quorl
