// The warning page's text: its fixed texts and the escaping of hostile domains and addresses for HTML
// and for the script string; and the one-time registry of warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/qz_pagescripts.h"
#include "browser/qz_warningpage.h"
#include "platform/text.h"

namespace quorl {
namespace {

// Reads the double-quoted script string literal that starts at AText[APos] (the opening quote), as a
// script engine would, and gives its value in UTF-8.
std::string ReadScriptString(const std::string& AText, std::size_t APos) {
    EXPECT_EQ(AText.at(APos), '"');
    std::string out;
    // Builds one to three bytes, enough for a four-digit escape: 0x2028 gives E2 80 A8.
    auto appendUtf8 = [&](unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    // Reading stops at the first unescaped quote, as in a script engine. A value whose own quote
    // was left raw would come back too short and fail the caller's comparison.
    for (std::size_t i = APos + 1; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '"') return out;
        // A raw line end (also U+2028/2029) would end or break the literal.
        EXPECT_NE(c, '\n');
        EXPECT_NE(c, '\r');
        EXPECT_NE(AText.compare(i, 3, "\xE2\x80\xA8"), 0);
        EXPECT_NE(AText.compare(i, 3, "\xE2\x80\xA9"), 0);
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps past the backslash first, so an escaped quote is taken as a character and does not
        // end the string.
        const char e = AText.at(++i);
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                // Here i is on the "u" and four hex digits follow. Adding 4 leaves i on the last
                // digit, and the loop's own step moves past it.
                appendUtf8(static_cast<unsigned>(std::stoul(AText.substr(i + 1, 4), nullptr, 16)));
                i += 4;
                break;
            default:
                out += e;
        }
    }
    ADD_FAILURE() << "unterminated script string";
    return out;
}

std::string ScriptBlock(const std::string& APage) {
    // The part returned begins with the opening tag and stops before the closing one, so positions
    // found in it count from that tag.
    const std::size_t start = APage.find("<script>");
    const std::size_t end = APage.find("</script>");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    // Exactly one script block: nothing in the values may close it or open another.
    EXPECT_EQ(APage.find("</script", end + 1), std::string::npos);
    EXPECT_EQ(APage.find("<script", start + 1), std::string::npos);
    return APage.substr(start, end - start);
}

// The entries try different ways out of their place: quotes, backslashes, a closing script tag, a
// script address, markup, the line separators U+2028 and U+2029, and control characters. The last
// one has a two-byte and a four-byte character that must come through unchanged.
const std::string kHostile[] = {
    "http://evil.localhost/\"quoted\"",
    "http://evil.localhost/a\\b\\\\c",
    "http://evil.localhost/</script><script>alert(1)</script>",
    "javascript:alert(document.cookie)//",
    "http://evil.localhost/'single' & <b>bold</b>",
    "http://evil.localhost/line\xE2\x80\xA8sep\xE2\x80\xA9para",
    "http://evil.localhost/ctl\x01\x1f\n\r\t<!--",
    "http://evil.localhost/\xC3\xA9\xF0\x9F\x98\x80",
};

TEST(WarningPage, FixedTextsAndCategory) {
    const std::string page = BuildBlockedPage("evil.localhost", "Phishing", "http://evil.localhost/");
    // The page must contain these texts to the letter, so rewording or recolouring it means
    // changing this list as well.
    for (const char* text :
         {"<!DOCTYPE html>", "<meta charset=\"utf-8\">", "\u26A0\uFE0F", "<h1>Geblokkeerde website</h1>",
          "<div class=\"domain\">evil.localhost</div>",
          "Deze site is gemarkeerd als: <b>Phishing</b><br>Quorl heeft de toegang geblokkeerd om u "
          "te beschermen.",
          ">Ga terug</button>", ">Ik vertrouw deze site</button>", "class=\"btn btn-back\"",
          "class=\"btn btn-trust\"", "function trustSite()", "type:\"trustdomain\"", "#1a1a2e", "#e74c3c",
          "#16213e"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

TEST(WarningPage, HostileAddressesStayInsideTheirScriptString) {
    for (const std::string& url : kHostile) {
        SCOPED_TRACE(url);
        const std::string page = BuildBlockedPage("evil.localhost", "Malware", url);
        const std::string script = ScriptBlock(page);
        // The page writes the value directly after the colon, so at + 4 is the opening quote; a
        // blank in between would make ReadScriptString fail. Reading back the same address shows
        // that nothing was lost or cut off.
        const std::size_t at = script.find("url:");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(ReadScriptString(script, at + 4), url);
        // The "trustdomain" in the script is no match, because a quote and not a colon follows it.
        const std::size_t domainAt = script.find("domain:");
        EXPECT_EQ(ReadScriptString(script, domainAt + 7), "evil.localhost");
    }
}

TEST(WarningPage, HostileDomainsAndCategoriesAreEscapedForHtmlAndScript) {
    for (const std::string& value : kHostile) {
        SCOPED_TRACE(value);
        // The value is both domain and category, so the search for the bold tag further down
        // covers the category text too.
        const std::string page = BuildBlockedPage(value, value, "http://x.localhost/");
        const std::string script = ScriptBlock(page);
        EXPECT_EQ(ReadScriptString(script, script.find("domain:") + 7), value);
        // Outside the script, no character of the value can open or close markup or an attribute.
        const std::string html = page.substr(0, page.find("<script>"));
        // 20 is the length of the opening tag, which leaves the text between the tags. "&" is not
        // among the forbidden characters, since the entities begin with it.
        const std::size_t domainStart = html.find("<div class=\"domain\">") + 20;
        const std::string shown = html.substr(domainStart, html.find("</div>", domainStart) - domainStart);
        EXPECT_EQ(shown.find_first_of("<>\"'"), std::string::npos) << shown;
        EXPECT_EQ(html.find("<b>bold</b>"), std::string::npos);
    }
}

TEST(WarningPage, EscapeTables) {
    const std::pair<std::string, std::string> html[] = {{"a&b", "a&amp;b"},
                                                        {"<x>", "&lt;x&gt;"},
                                                        {"\"q\"", "&quot;q&quot;"},
                                                        {"it's", "it&#39;s"},
                                                        {"plain", "plain"}};
    for (const auto& [in, out] : html) EXPECT_EQ(platform::HtmlEscape(in), out);
    const std::pair<std::string, std::string> script[] = {
        {"a\\b", "a\\\\b"},
        {"\"", "\\\""},
        {"'", "\\'"},
        {"</script>", "\\u003c/script\\u003e"},
        {"\xE2\x80\xA8", "\\u2028"},
        {"\xE2\x80\xA9", "\\u2029"},
        {"\xE2\x80\xA6", "\xE2\x80\xA6"},  // other characters of that block stay as they are
        {"\n\x01", "\\n\\u0001"},
    };
    for (const auto& [in, out] : script) EXPECT_EQ(JSEscape(in, TJSEscapeFor::HtmlScriptBlock), out);
}

TEST(WarningPages, TokensAreUnguessableAndUsedOnce) {
    TWarningPages pages;
    // The same warning added twice must give two addresses, so the token cannot depend on the
    // contents alone.
    const QUrl first = pages.Add({"evil.localhost", "Malware", "http://evil.localhost/a"});
    const QUrl second = pages.Add({"evil.localhost", "Malware", "http://evil.localhost/a"});
    EXPECT_NE(first, second);
    EXPECT_EQ(first.scheme(), "quorl");
    EXPECT_EQ(first.toString().size(), QStringLiteral("quorl:warning?t=").size() + 32);
    // Fatal, since the next line dereferences the result. Find leaves the entry in place and can
    // be repeated.
    ASSERT_TRUE(pages.Find(first));
    EXPECT_EQ(pages.Find(first)->URL, "http://evil.localhost/a");
    for (const char* bogus :
         {"quorl:warning?t=", "quorl:warning", "quorl:other?t=x", "http://evil.localhost/?t=x"})
        EXPECT_FALSE(pages.Find(QUrl(bogus))) << bogus;
    // The same token on another scheme or page name is not ours.
    QUrl other = first;
    other.setScheme("http");
    EXPECT_FALSE(pages.Find(other));
    // Take succeeds once and removes only its own entry: the second warning, with the same
    // contents, can still be found.
    EXPECT_TRUE(pages.Take(first));
    EXPECT_FALSE(pages.Find(first));
    EXPECT_FALSE(pages.Take(first));
    EXPECT_TRUE(pages.Find(second));
}

TEST(WarningPages, OnlyTheNewestWarningsAreKept) {
    TWarningPages pages;
    std::vector<QUrl> urls;
    // Five more than the limit, so the five oldest, 0 to 4, must drop out. The limit must also be
    // high enough for an entry 50 to exist.
    for (std::size_t i = 0; i < TWarningPages::kMaxWarnings + 5; ++i)
        urls.push_back(
            pages.Add({"evil.localhost", "Malware", "http://evil.localhost/" + std::to_string(i)}));
    // A trusted one in the middle does not make room twice.
    EXPECT_TRUE(pages.Take(urls.at(50)));
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const bool kept = i >= 5 && i != 50;
        EXPECT_EQ(pages.Find(urls[i]).has_value(), kept) << i;
    }
    const QUrl next = pages.Add({"evil.localhost", "Malware", "http://evil.localhost/next"});
    EXPECT_TRUE(pages.Find(next));
    // Taking entry 50 left one warning fewer, yet the next Add still drops entry 5, the oldest,
    // and 6 becomes the oldest one left.
    EXPECT_FALSE(pages.Find(urls.at(5)));
    EXPECT_TRUE(pages.Find(urls.at(6)));
}

}  // namespace
}  // namespace quorl
