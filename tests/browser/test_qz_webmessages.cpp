// The web-message dispatcher: parsing, type names, member kinds and which pages may send what.
#include <gtest/gtest.h>

#include "browser/qz_webmessages.h"

namespace quorl {
namespace {

const std::string kWarning = "quorl:warning?t=abc";
const std::string kHelp = "file:///opt/quorl/help.html";
const std::string kShop = "http://shop.localhost/";

// Gives each test a fresh dispatcher with a known help page, a stub for the warning-page check and
// one shared recorder for the listed handlers. The recorder appends the type it reads from the
// message to FSeen, so the list shows which messages were let through and in what order.
class WebMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDispatcher.HelpPageURL = kHelp;
        // The stub accepts a single pair: source and domain must both match, so a message from
        // kWarning that names another domain is refused.
        FDispatcher.IsOwnWarningPage = [](const std::string& source, const std::string& domain) {
            return source == kWarning && domain == "evil.localhost";
        };
        TWebMessageHandlers& h = FDispatcher.Handlers;
        for (TWebMessageHandler* handler :
             {&h.OnContextMenu, &h.OnFormSubmit, &h.OnFormData, &h.OnLearnField, &h.OnSpaNav, &h.OnKey,
              &h.OnNewPassword, &h.OnTrustDomain, &h.OnAddBookmark, &h.OnCloseHelp, &h.OnShareByEmail,
              &h.OnExternLink, &h.OnActivate})
            *handler = [this](const TWebMessage& m) {
                FSeen.push_back(m.Value.at("type").get<std::string>());
            };
    }

    TWebMessageDispatcher FDispatcher;
    std::vector<std::string> FSeen;
};

TEST_F(WebMessagesTest, EveryTypeNameReachesItsHandlerFromAnyPageUnlessRestricted) {
    // These types may come from an ordinary page, so kShop serves as the source. The fixture's
    // other three, trustdomain, closehelp and sharebyemail, are bound to a page and have their own
    // test below.
    const char* types[] = {"contextmenu", "formsubmit",  "formdata",    "learnfield", "spaNav",
                           "key",         "newpassword", "addbookmark", "externlink", "activate"};
    for (const char* type : types) {
        FSeen.clear();
        EXPECT_EQ(FDispatcher.Dispatch(std::string(R"({"type":")") + type + R"("})", kShop),
                  TDispatchResult::drHandled)
            << type;
        EXPECT_EQ(FSeen, std::vector<std::string>{type});
    }
}

TEST_F(WebMessagesTest, TextsThatAreNotOurMessagesAreIgnored) {
    // Four groups: text that is not complete JSON, JSON that is not an object, objects whose type
    // is missing or not a string, and strings that match no name exactly. A type of 7 counts as
    // ignored, not as a member error.
    const char* texts[] = {
        "",
        "not json",
        "{\"type\":\"newpassword\"",  // cut off
        "[\"newpassword\"]",
        "\"newpassword\"",
        "42",
        "null",
        "{}",
        "{\"type\":null}",
        "{\"type\":7}",
        "{\"type\":[\"key\"]}",
        "{\"type\":\"NewPassword\"}",  // names are compared with case
        "{\"type\":\"newpassword \"}",
        "{\"type\":\"unknown\"}",
    };
    for (const char* text : texts)
        EXPECT_EQ(FDispatcher.Dispatch(text, kShop), TDispatchResult::drIgnored) << text;
    EXPECT_TRUE(FSeen.empty());
}

TEST(WebMessageReader, ReadsWhatTheJsonLibraryReads) {
    // The library is the oracle: the same value, or nothing where it refuses the text.
    const char* texts[] = {
        R"({"type":"key","key":"a"})",
        " \t\r\n{ \"type\" : \"key\" , \"key\" : \"a\" } \n",
        R"({"type":"key","s":"q\"b\\s\/n\nr\rt\tb\bf\f"})",
        R"({"type":"key","s":"\u00e9\u20AC\ud83d\ude00 \u0000"})",
        "{\"type\":\"key\",\"s\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
        R"({"type":"key","n":[0,-1,12.5,-0.25e+3,1E2,9223372036854775807,18446744073709551615,1e400]})",
        R"({"type":"contextmenu","o":{"a":{"b":[true,false,null,[],{}]}},"x":1})",
        R"({"type":"key","k":"first","k":"last"})",
        R"({"type":"key","s":"\ud83d"})",        // lone high surrogate
        R"({"type":"key","s":"\ude00"})",        // lone low surrogate
        R"({"type":"key","s":"\ud83d\u0041"})",  // high surrogate without its low half
        R"({"type":"key","s":"\x"})",            // unknown escape
        R"({"type":"key","s":"\u12G4"})",
        "{\"type\":\"key\",\"s\":\"a\nb\"}",          // raw control character
        "{\"type\":\"key\",\"s\":\"\xC3\"}",          // broken UTF-8
        "{\"type\":\"key\",\"s\":\"\xED\xA0\x80\"}",  // an encoded surrogate
        R"({"type":"key","n":01})",
        R"({"type":"key","n":1.})",
        R"({"type":"key","n":.5})",
        R"({"type":"key","n":-})",
        R"({"type":"key","n":1e})",
        R"({"type":"key","n":+1})",
        R"({"type":"key","b":tru})",
        R"({"type":"key","b":True})",
        R"({"type":"key",})",
        R"({"type":"key"} x)",
        R"({"type":"key"}{})",
        R"({"type":"key","a":[1,]})",
        R"({"type":"key","a":[1 2]})",
        R"({"type":"key" "a":1})",
        R"({type:"key"})",
        R"({"type":"key","s":"abc)",
        R"({"type":"key","s":"abc\")",
        R"({"type":"key","s":"\u00)",
    };
    for (const char* text : texts) {
        // With false as the third argument the library returns a discarded value for bad text
        // instead of throwing, so one loop can run good and bad texts alike.
        const nlohmann::json expected = nlohmann::json::parse(text, nullptr, false);
        const std::optional<TWebMessage> message = ParseWebMessage(text);
        if (expected.is_discarded()) {
            EXPECT_FALSE(message) << text;
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the optional.
            ASSERT_TRUE(message) << text;
            // Compares the whole parsed tree, so escapes, nesting and repeated names must come out
            // as in the library. Where k is given as first and then as last, both must hold last.
            EXPECT_EQ(message->Value, expected) << text;
        }
    }
    std::string deep = R"({"type":"key","d":)";
    for (int i = 0; i < 100000; ++i) deep += '[';
    EXPECT_FALSE(ParseWebMessage(deep));  // a bounded depth, not a stack overflow
}

TEST_F(WebMessagesTest, MembersReadAsTextOrFlagWithMissingAndNullAsEmpty) {
    std::string user, field;
    // Both flags start at the opposite of what is expected, so the checks below fail if the
    // handler does not run or leaves them alone.
    bool isInput = true, isPassword = false;
    FDispatcher.Handlers.OnContextMenu = [&](const TWebMessage& m) {
        isInput = m.Flag("isInput");
        isPassword = m.Flag("isPassword");
        // The message has no videoUrl, which covers the missing member; isInput covers one that is
        // present but null.
        user = m.Text("videoUrl");
    };
    EXPECT_EQ(FDispatcher.Dispatch(R"({"type":"contextmenu","isInput":null,"isPassword":true})", kShop),
              TDispatchResult::drHandled);
    EXPECT_FALSE(isInput);
    EXPECT_TRUE(isPassword);
    EXPECT_EQ(user, "");
    FDispatcher.Handlers.OnLearnField = [&](const TWebMessage& m) { field = m.Text("userfield"); };
    EXPECT_EQ(FDispatcher.Dispatch(R"({"type":"learnfield","userfield":"login\u00e9"})", kShop),
              TDispatchResult::drHandled);
    // The escaped character U+00E9 must arrive as UTF-8, the two bytes C3 A9.
    EXPECT_EQ(field, "login\xC3\xA9");
}

TEST_F(WebMessagesTest, MemberOfTheWrongKindStopsTheHandlerButKeepsWhatWasDone) {
    struct TCase {
        const char* Text;
    } cases[] = {
        {R"({"type":"learnfield","userfield":{"a":1}})"}, {R"({"type":"learnfield","userfield":["x"]})"},
        {R"({"type":"learnfield","userfield":12})"},      {R"({"type":"learnfield","userfield":true})"},
        {R"({"type":"contextmenu","isInput":"true"})"},   {R"({"type":"contextmenu","isInput":[true]})"},
    };
    // Counted before the read, so the total shows that the handlers really began and were then cut
    // off by the read itself.
    int started = 0;
    FDispatcher.Handlers.OnLearnField = [&](const TWebMessage& m) {
        ++started;
        // Must not return for an object, an array, a number or a boolean: nothing is converted, so
        // the number 12 does not become text. The read leaves the handler by an exception, which
        // Dispatch reports as drMemberError.
        m.Text("userfield");
        ADD_FAILURE() << "read a member of the wrong kind";
    };
    FDispatcher.Handlers.OnContextMenu = [&](const TWebMessage& m) {
        ++started;
        m.Flag("isInput");
        ADD_FAILURE() << "read a member of the wrong kind";
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FDispatcher.Dispatch(c.Text, kShop), TDispatchResult::drMemberError) << c.Text;
    // Four learnfield cases and two contextmenu cases, each started once.
    EXPECT_EQ(started, 6);
}

TEST_F(WebMessagesTest, OwnPageTypesCountOnlyFromTheirPage) {
    // A missing domain reads as empty text, which the stub refuses, so the result is
    // drWrongSource; an array already fails when it is read, so the result is drMemberError. The
    // help address is compared whole: adding ?x is enough to have the message refused.
    struct TCase {
        std::string Text, Source;
        TDispatchResult Result;
    } cases[] = {
        {R"({"type":"trustdomain","domain":"evil.localhost","url":"http://evil.localhost/"})", kWarning,
         TDispatchResult::drHandled},
        {R"({"type":"trustdomain","domain":"evil.localhost","url":"http://evil.localhost/"})", kShop,
         TDispatchResult::drWrongSource},
        // The warning page names another domain than the message.
        {R"({"type":"trustdomain","domain":"bank.localhost","url":"http://bank.localhost/"})", kWarning,
         TDispatchResult::drWrongSource},
        {R"({"type":"trustdomain","url":"http://evil.localhost/"})", kWarning,
         TDispatchResult::drWrongSource},
        {R"({"type":"trustdomain","domain":["evil.localhost"]})", kWarning, TDispatchResult::drMemberError},
        {R"({"type":"closehelp"})", kHelp, TDispatchResult::drHandled},
        {R"({"type":"closehelp"})", kShop, TDispatchResult::drWrongSource},
        {R"({"type":"sharebyemail"})", kHelp, TDispatchResult::drHandled},
        {R"({"type":"sharebyemail"})", kHelp + "?x", TDispatchResult::drWrongSource},
        {R"({"type":"sharebyemail"})", "file:///tmp/help.html", TDispatchResult::drWrongSource},
        {R"({"type":"sharebyemail"})", kWarning, TDispatchResult::drWrongSource},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FDispatcher.Dispatch(c.Text, c.Source), c.Result) << c.Text << " from " << c.Source;
    // Of the eleven rows three are handled, and only those may reach a handler, in the order of
    // the table.
    EXPECT_EQ(FSeen, (std::vector<std::string>{"trustdomain", "closehelp", "sharebyemail"}));
}

TEST_F(WebMessagesTest, WithoutAHelpPageOrWarningCheckNothingIsTrusted) {
    TWebMessageDispatcher bare;
    // The copied recorders still point at this fixture, so a call let through by the bare
    // dispatcher would show up in FSeen.
    bare.Handlers = FDispatcher.Handlers;
    EXPECT_EQ(bare.Dispatch(R"({"type":"closehelp"})", ""), TDispatchResult::drWrongSource);
    // The fixture's stub would accept this very pair. With no check installed the answer must be a
    // refusal, not a call of an empty function.
    EXPECT_EQ(bare.Dispatch(R"({"type":"trustdomain","domain":"evil.localhost"})", kWarning),
              TDispatchResult::drWrongSource);
    // Key messages may come from kShop, so the emptied handler is what decides here. A known type
    // without a handler gives drNoHandler, distinct from the drIgnored of unknown names.
    bare.Handlers.OnKey = nullptr;
    EXPECT_EQ(bare.Dispatch(R"({"type":"key","key":"back"})", kShop), TDispatchResult::drNoHandler);
    EXPECT_TRUE(FSeen.empty());
}

}  // namespace
}  // namespace quorl
