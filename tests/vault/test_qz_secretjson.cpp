// The reader for JSON that can hold a secret: its options (which of two members with one name
// counts, strict or tolerant texts, numbers as text, depth) and that no text it read outlives it
// unwiped. Agreement with the JSON library on every strict text is fuzzed; here are the choices.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/freed_marker_watch.h"
#include "vault/qz_secretjson.h"

namespace quorl {
namespace {

TSecretJsonOptions Strict() {
    return {};
}
TSecretJsonOptions Tolerant() {
    TSecretJsonOptions options;
    options.Tolerant = true;
    return options;
}

TEST(SecretJsonReader, OfTwoMembersWithOneNameTheOptionSaysWhichCounts) {
    struct TCase {
        const char* Text;
        const char* First;  // the value as the JSON library writes it, when the first counts
        const char* Last;
    } cases[] = {
        {R"({"k":"a","k":"b"})", R"({"k":"a"})", R"({"k":"b"})"},
        {R"({"k":{"x":[1,"s"]},"j":1,"k":null})", R"({"j":1,"k":{"x":[1,"s"]}})", R"({"j":1,"k":null})"},
        {R"({"o":{"k":1,"k":[2]},"o":{"k":3}})", R"({"o":{"k":1}})", R"({"o":{"k":3}})"},
        {R"([{"k":true,"k":false},{"k":"x"}])", R"([{"k":true},{"k":"x"}])", R"([{"k":false},{"k":"x"}])"},
    };
    for (const TCase& c : cases) {
        TSecretJsonOptions first;
        first.KeepFirstMember = true;
        std::optional<nlohmann::json> value = ReadSecretJson(c.Text, first);
        ASSERT_TRUE(value) << c.Text;
        EXPECT_EQ(value->dump(), c.First) << c.Text;
        value = ReadSecretJson(c.Text, Strict());
        ASSERT_TRUE(value) << c.Text;
        EXPECT_EQ(value->dump(), c.Last) << c.Text;
        EXPECT_EQ(*value, nlohmann::json::parse(c.Text)) << c.Text;  // as the library does it
    }
}

TEST(SecretJsonReader, StrictRefusesWhatTolerantRepairs) {
    struct TCase {
        std::string Text;
        std::string Tolerant;  // the one string's content as the tolerant reader gives it
    } cases[] = {
        {"\"a\x01\x1f\tb\"", "a\x01\x1f\tb"},                          // control characters unescaped
        {std::string("\"a\0b\"", 5), std::string("a\0b", 3)},          // even a zero byte
        {"\"a\xff\xc3(\"", "a\xEF\xBF\xBD\xEF\xBF\xBD("},              // not UTF-8: byte by byte
        {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
        {R"("\ud800x")", "\xEF\xBF\xBDx"},                             // a lone high surrogate
        {R"("\ude00")", "\xEF\xBF\xBD"},                               // a lone low surrogate
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD\x41"},                     // a high one without its low half
    };
    for (const TCase& c : cases) {
        EXPECT_FALSE(ReadSecretJson(c.Text, Strict())) << c.Text;
        const std::optional<nlohmann::json> value = ReadSecretJson(c.Text, Tolerant());
        ASSERT_TRUE(value && value->is_string()) << c.Text;
        EXPECT_EQ(value->get<std::string>(), c.Tolerant) << c.Text;
    }
    // What is not JSON at all stays refused.
    for (const char* text :
         {R"("\x")", R"("\u12G4")", R"("abc)", R"("abc\")", "01", "tru", "[1,]", "{\"a\" 1}"})
        EXPECT_FALSE(ReadSecretJson(text, Tolerant())) << text;
    // A proper pair and a proper multi-byte text read the same either way.
    const char* good = "\"\\ud83d\\ude00\xC3\xA9\"";
    EXPECT_EQ(ReadSecretJson(good, Tolerant())->get<std::string>(), "\xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(ReadSecretJson(good, Strict())->get<std::string>(), "\xF0\x9F\x98\x80\xC3\xA9");
}

TEST(SecretJsonReader, NumbersAsTextKeepTheirWrittenForm) {
    TSecretJsonOptions options;
    options.NumbersAsText = true;
    const std::optional<nlohmann::json> value =
        ReadSecretJson(R"([12.5e-3,-0,1E+2,18446744073709551616])", options);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, nlohmann::json({"12.5e-3", "-0", "1E+2", "18446744073709551616"}));
    EXPECT_EQ(*ReadSecretJson("[12.5e-3,-0]", Strict()), nlohmann::json::parse("[12.5e-3,-0]"));
}

TEST(SecretJsonReader, DepthLimitOrOwnStack) {
    TSecretJsonOptions limited;
    limited.MaxDepth = 3;
    EXPECT_TRUE(ReadSecretJson("[[[1]]]", limited));  // the 1 lies at depth 3
    EXPECT_TRUE(ReadSecretJson("[[[[]]]]", limited));
    EXPECT_FALSE(ReadSecretJson("[[[[1]]]]", limited));
    EXPECT_FALSE(ReadSecretJson(R"({"a":{"b":{"c":{"d":1}}}})", limited));
    // Without a limit, nesting deeper than the call stack would allow reads and wipes.
    const std::string deep = std::string(200000, '[') + "\"s\"" + std::string(200000, ']');
    std::optional<nlohmann::json> value = ReadSecretJson(deep, Strict());
    ASSERT_TRUE(value);
    WipeStrings(*value);
    EXPECT_FALSE(ReadSecretJson(std::string(200000, '['), Strict()));
}

TEST(SecretJsonReader, NoTextItReadIsFreedUnwiped) {
    // Long and short texts (a short one lives inside the string object the tree allocates); members
    // that do not count, texts of a refused document and the tree itself once the caller wipes it.
    const std::string longText = "Zq7M-" + std::string(100, 'x');
    const std::string texts[] = {
        R"({"p":"Zq7M","p":")" + longText + R"(","q":["Zq7M",")" + longText + R"("]})",
        R"({"p":")" + longText + R"(","p":"Zq7M","p":{"r":")" + longText + R"("}})",
        R"({"p":")" + longText + R"(","q":"Zq7M","r":tru})",
        R"({"p":")" + longText + R"(","q":["Zq7M",)",
        R"({"p":"\u005aq7M","q":")" + longText + R"(\x"})",
    };
    test::GFreedWithMarker = 0;
    test::GWatch = true;
    for (const std::string& text : texts) {
        for (bool keepFirst : {false, true}) {
            for (bool tolerant : {false, true}) {
                TSecretJsonOptions options;
                options.KeepFirstMember = keepFirst;
                options.Tolerant = tolerant;
                std::optional<nlohmann::json> value = ReadSecretJson(text, options);
                if (value) WipeStrings(*value);
            }
        }
    }
    test::GWatch = false;
    EXPECT_EQ(test::GFreedWithMarker, 0);
}

}  // namespace
}  // namespace quorl
