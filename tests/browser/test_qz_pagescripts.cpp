/*
 * Checks the script texts that the browser injects into pages and the rules that pick them.
 * Table-driven cases cover escaping, the matching of hosts and the exact list of scripts for one
 * tick. The remaining tests look inside the script text for guard flags, joined helpers and
 * escaped arguments. The site tables are shared state, so the test that swaps them puts them back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/qz_pagescripts.h"

namespace quorl {
namespace {

TEST(JSEscape, EscapesWhatEndsOrBreaksAScriptString) {
    struct TCase {
        std::string In, Out;
    };
    // The NUL case passes an explicit length of 3, because a plain literal would end at the NUL
    // and test only "a". U+2028 and U+2029 are the byte sequences E2 80 A8 and E2 80 A9, so E2 80
    // A7 and a lone E2 80 must come through unchanged.
    const TCase cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there", "tab\\there"},
        {"line\nbreak\r\n", "line\\nbreak\\r\\n"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"it's", "it\\'s"},
        {"back\\slash\\", "back\\\\slash\\\\"},
        {"\xE2\x80\xA8|\xE2\x80\xA9", "\\u2028|\\u2029"},
        {"</script><!--", "</script><!--"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91"},     // other UTF-8 stays
        {"\xE2\x80\xA7\xE2\x80", "\xE2\x80\xA7\xE2\x80"},  // near misses and a cut-off sequence
        {"\x01\x1F", "\x01\x1F"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(JSEscape(c.In), c.Out);
    }
}

TEST(PageScripts, EveryScriptIsCompiledIn) {
    // The loop relies on psZoomOut being the last enumerator and on the values running from 0
    // without gaps; a script added after it would go unchecked.
    for (int i = 0; i <= static_cast<int>(TPageScript::psZoomOut); ++i) {
        const auto script = static_cast<TPageScript>(i);
        SCOPED_TRACE(PageScriptFileName(script));
        EXPECT_FALSE(PageScriptText(script).empty());
    }
    // The guarded periodic scripts name their flag.
    EXPECT_NE(PageScriptText(TPageScript::psContextMenu).find("_fbCtxReady"), std::string::npos);
    EXPECT_NE(PageScriptText(TPageScript::psSubmitCapture).find("_fbSubmitReady"), std::string::npos);
    EXPECT_NE(PageScriptText(TPageScript::psYouTubeAd).find("_fbYTAdBlock"), std::string::npos);
    EXPECT_NE(PageScriptText(TPageScript::psSponsoredFilter).find("_fbSponsorFilter"), std::string::npos);
    EXPECT_NE(PageScriptText(TPageScript::psExternLink).find("_fbExtLinkReady"), std::string::npos);
    EXPECT_NE(PageScriptText(TPageScript::psNewPassword).find("_fbNewPwChecked"), std::string::npos);
}

TEST(PageScripts, TheSharedHelpersAreJoinedInsideEachScriptsOwnFunction) {
    const std::pair<TPageScript, const char*> cases[] = {
        {TPageScript::psFill, "quorlSetValue"},
        {TPageScript::psGenerate, "quorlSetValue"},
        {TPageScript::psPause, "quorlForEachMedia"},
        {TPageScript::psResume, "quorlForEachMedia"},
    };
    for (const auto& [script, helper] : cases) {
        SCOPED_TRACE(PageScriptFileName(script));
        const std::string& text = PageScriptText(script);
        const std::size_t opens = text.find("(function (");
        const std::size_t defined = text.find(std::string("function ") + helper + "(");
        ASSERT_NE(opens, std::string::npos);
        // This has to stop the test: npos is the largest size_t, so a missing helper would
        // otherwise pass the greater-than check below.
        ASSERT_NE(defined, std::string::npos);
        // Defined within the call's function, so no page or other world sees or replaces it.
        EXPECT_GT(defined, opens);
        // The join marker must be gone from the finished text.
        EXPECT_EQ(text.find("quorl:prelude"), std::string::npos);
    }
}

TEST(PageScripts, SiteTests) {
    struct TCase {
        const char* URL;
        bool YouTube, Sponsored;
    };
    // Matching ignores case and accepts subdomains, but only at a dot: notyoutube.com merely ends
    // in the same letters, and youtube.com.evil.example merely starts with the name. Google and
    // Amazon match under several country endings, including two-part ones such as co.uk, yet
    // google.example is refused.
    const TCase cases[] = {
        {"https://youtube.com/watch?v=1", true, false},
        {"https://www.YouTube.com/", true, false},
        {"https://m.youtube.com/", true, false},
        {"https://music.youtube.com/", true, false},
        {"https://notyoutube.com/", false, false},
        {"https://youtube.com.evil.example/", false, false},
        {"https://www.google.nl/search?q=x", false, true},
        {"https://google.co.uk/", false, true},
        {"https://www.amazon.com.be/s?k=x", false, true},
        {"https://smile.amazon.de/", false, true},
        {"https://duckduckgo.com/?q=x", false, true},
        {"https://www.bol.com/nl/s/", false, true},
        {"https://bol.com.evil.example/", false, false},
        {"https://google.example/", false, false},
        {"https://mybol.com/", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.URL);
        EXPECT_EQ(IsYouTubeSite(c.URL), c.YouTube);
        EXPECT_EQ(IsSponsoredFilterSite(c.URL), c.Sponsored);
    }
}

TEST(PageScripts, InjectedHostTablesReplaceTheSites) {
    TSiteTables tables;
    tables.VideoDomain = "video.localhost";
    tables.SponsoredDomains = {"search.localhost"};
    SetSiteTables(tables);
    // A subdomain and a port do not prevent a match. The built-in hosts stop matching meanwhile,
    // so the injected tables replace them and do not extend them.
    EXPECT_TRUE(IsYouTubeSite("http://www.video.localhost:8080/"));
    EXPECT_FALSE(IsYouTubeSite("https://youtube.com/"));
    EXPECT_TRUE(IsSponsoredFilterSite("http://search.localhost/"));
    EXPECT_FALSE(IsSponsoredFilterSite("https://google.com/"));
    // The checks above are EXPECT and not ASSERT, so a failure there still reaches this reset and
    // later tests see the normal sites.
    ResetSiteTables();
    EXPECT_TRUE(IsYouTubeSite("https://youtube.com/"));
}

TEST(PageScripts, WhatATickRuns) {
    using P = TPageScript;
    struct TCase {
        const char* Label;
        TTickState State;
        std::vector<P> Scripts;
    };
    const std::vector<P> base = {P::psContextMenu, P::psSubmitCapture, P::psPageHooks, P::psExternLink,
                                 P::psNewPassword};
    // In each state the first flag turns the sponsored filter on and the second says that the
    // password hint was already shown. The filter flag alone adds nothing: the bank page has it
    // set and still gets the base list.
    const TCase cases[] = {
        {"an ordinary page", {"https://bank.example/", true, false}, base},
        {"the new-password hint already shown",
         {"https://bank.example/", true, true},
         {P::psContextMenu, P::psSubmitCapture, P::psPageHooks, P::psExternLink}},
        {"the video site",
         {"https://www.youtube.com/watch", true, false},
         {P::psContextMenu, P::psSubmitCapture, P::psPageHooks, P::psYouTubeAd, P::psExternLink,
          P::psNewPassword}},
        {"a search site with the filter on",
         {"https://www.google.nl/search", true, false},
         {P::psContextMenu, P::psSubmitCapture, P::psPageHooks, P::psSponsoredFilter, P::psExternLink,
          P::psNewPassword}},
        {"a search site with the filter off", {"https://www.google.nl/search", false, false}, base},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::vector<P> got;
        for (const TScriptRun& run : ScriptsForTick(c.State)) {
            got.push_back(run.Script);
            // Only the page hooks run in the page's own world; every other script in the list must
            // have the flag off.
            EXPECT_EQ(run.PageWorld, run.Script == P::psPageHooks);
        }
        // Comparing whole vectors fixes the order as well as the choice of scripts.
        EXPECT_EQ(got, c.Scripts);
    }
}

TEST(PageScripts, ValuesEnterScriptsEscaped) {
    const std::string sponsored = SponsoredFilterScript({"div.ad", "a[title=\"x\"]\n"});
    // Without the C++ escaping, the second selector reads "a[title=\"x\"]\n" in the script: its
    // quotes gain backslashes and the newline becomes a backslash and an n.
    EXPECT_NE(sponsored.find("([\"div.ad\",\"a[title=\\\"x\\\"]\\n\"],{google:[\"google.\"]"),
              std::string::npos);
    EXPECT_EQ(sponsored.substr(sponsored.size() - 2), ");");
    const std::string generate = GenerateScript("p\"w'\\");
    // The five input characters gain three backslashes, for the double quote, the single quote and
    // the backslash. With two enclosing quotes, two parentheses and the semicolon that makes 13.
    EXPECT_EQ(generate.substr(generate.size() - 13), "(\"p\\\"w\\'\\\\\");");
}

}  // namespace
}  // namespace quorl
