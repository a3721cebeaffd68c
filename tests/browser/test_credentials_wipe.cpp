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
                               true);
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

}  // namespace
}  // namespace quorl
