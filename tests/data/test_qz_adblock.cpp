/*
 * Checks ad and threat blocking from the parts up: compact domain sets and URL patterns against
 * plain reference lookups, then the parsers for hosts lists and cosmetic filters, then TAdBlocker
 * on a real database. The blocker tests feed list text through the update calls and compare the
 * decisions and style sheets that follow with the rows stored. Making a second blocker over the
 * same FDB stands for a restart, since it can know only what the database kept. The last two tests
 * run an update on another thread while decisions go on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>
#include <unordered_set>

#include "common/test_env.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_domainset.h"
#include "data/qz_urlpatterns.h"
#include "platform/exceptions.h"

namespace quorl {
namespace {

std::string Fixture(const std::string& name) {
    return test::ReadFile(std::string(QUORL_FIXTURES) + "/adblock/" + name);
}

std::vector<std::string> HostsDomains(std::string_view text) {
    std::vector<std::string> out;
    ForEachHostsDomain(text, [&out](std::string_view d) { out.emplace_back(d); });
    return out;
}

// The two opening lines must yield no domain, so tests that count domains also cover skipping
// them: HostsText({"one.example"}) has three lines and one domain.
std::string HostsText(const std::vector<std::string>& domains) {
    std::string text = "# test list\n127.0.0.1 localhost\n";
    for (const auto& d : domains) text += "0.0.0.0 " + d + "\n";
    return text;
}

// --- Compact domain sets ------------------------------------------------------------------------

TEST(DomainSet, AgreesWithAHashSet) {
    std::mt19937 rng(7);
    auto randomName = [&rng] {
        std::uniform_int_distribution<int> len(1, 40), ch(0, 37);
        const char* alphabet = "abcdefghijklmnopqrstuvwxyz0123456789.-";
        std::string s;
        for (int i = len(rng); i > 0; --i) s += alphabet[ch(rng)];
        return s;
    };
    std::unordered_set<std::string> reference;
    TDomainSetBuilder builder;
    for (int i = 0; i < 20000; ++i) {
        std::string name = randomName();
        builder.Add(name);
        if (i % 7 == 0) builder.Add(name);  // repeats are held once
        reference.insert(name);
    }
    const std::string longName(300, 'x');  // longer than one length byte
    builder.Add(longName);
    reference.insert(longName);
    builder.Add("");
    reference.insert("");
    const TDomainSet set = builder.Build();
    // Build leaves the builder empty. The count must equal the hash set's size, which shows that
    // the repeats added for i = 0, 7, 14 and so on were folded.
    EXPECT_EQ(builder.Added(), 0u);
    ASSERT_EQ(set.Count(), reference.size());
    for (const auto& name : reference) EXPECT_TRUE(set.Contains(name)) << name;
    // The alphabet has no '#', so adding one makes a name that is certain to be absent, whatever
    // the random part.
    for (int i = 0; i < 20000; ++i) EXPECT_FALSE(set.Contains(randomName() + "#"));
    EXPECT_FALSE(set.Contains(std::string(299, 'x')));
    // The filter never turns a member away and lets few others through.
    const TDomainFilter filter{&set};
    for (const auto& name : reference) EXPECT_TRUE(filter.MayContain(DomainHash(name))) << name;
    int passed = 0;
    for (int i = 0; i < 20000; ++i) passed += filter.MayContain(DomainHash(randomName() + "#"));
    // False positives are allowed, but fewer than 400 in 20,000, which is 2 percent.
    EXPECT_LT(passed, 400);
    EXPECT_FALSE(TDomainFilter{}.MayContain(DomainHash("x")));

    std::unordered_set<std::string> walked;
    set.ForEach([&walked](std::string_view n) { walked.emplace(n); });
    EXPECT_EQ(walked, reference);

    const TDomainSet empty;
    EXPECT_FALSE(empty.Contains(""));
    EXPECT_FALSE(empty.Contains("example.com"));
}

TEST(DomainSet, CandidatesAreTheDomainAndItsParentsWithADot) {
    // Candidates start after successive dots, and a parent is kept only if it still holds a dot
    // itself. So "com." yields itself but not the empty rest, and "a..com" yields ".com" but not
    // "com". A name with no dot at all is its own single candidate.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a.b.example.com", {"a.b.example.com", "b.example.com", "example.com"}},
        {"example.com", {"example.com"}},
        {"localhost", {"localhost"}},
        {"", {""}},
        {"com.", {"com."}},
        {"a..com", {"a..com", ".com"}},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.example", {}},  // more than the inline room
    };
    for (const auto& [domain, expected] : cases) {
        const TDomainCandidates c(domain);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < c.Size(); ++i) got.emplace_back(c.At(i));
        // An empty expectation marks the long case: 16 labels give 15 candidates, as the bare
        // "example" has no dot.
        if (expected.empty()) {
            ASSERT_EQ(got.size(), 15u);
            EXPECT_EQ(got.back(), "15.example");
        } else {
            EXPECT_EQ(got, expected) << domain;
        }
    }
    TDomainSetBuilder b;
    b.Add("15.example");
    const TDomainSet set = b.Build();
    // The only member is the 15th candidate, so a match shows that candidates past the inline room
    // are looked up too.
    EXPECT_TRUE(TDomainCandidates("1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.example").MatchIn(set));
    EXPECT_FALSE(TDomainCandidates("example").MatchIn(set));
}

// --- URL patterns -------------------------------------------------------------------------------

TEST(UrlPatterns, OnePassAgreesWithFindPerPattern) {
    std::vector<std::string> patterns;
    for (std::size_t i = 0; i < blocklist_rows::kBuiltinPatternCount; ++i)
        patterns.emplace_back(BlocklistTable.at(blocklist_rows::kBuiltinPatterns + i));
    const TUrlPatternMatcher matcher(patterns);
    EXPECT_EQ(matcher.PatternCount(), 40u);
    // The reference: lower-case the URL, then run one find per pattern. The URL comes by value
    // because it is changed, and the cast to unsigned char is needed because tolower is undefined
    // for negative char values.
    auto naive = [&patterns](std::string url) {
        for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::any_of(patterns.begin(), patterns.end(),
                           [&url](const std::string& p) { return url.find(p) != std::string::npos; });
    };
    const std::vector<std::pair<std::string, bool>> table = {
        {"https://cdn.example.com/ads/banner.png", true},
        {"https://cdn.example.com/AdS/x.png", true},  // the URL is lower-cased
        {"https://x.example/ad", false},              // "/ad/" needs its slash
        {"https://x.example/ad/", true},
        {"https://x.example/page?ad_id=1", true},
        {"https://x.example/page?x=1&ad_id=2", true},
        {"https://x.example/my_ad.js", true},
        {"https://x.example/stats.php", true},
        {"https://x.example/stat.phpx", true},
        {"https://x.example/counter", false},
        {"https://x.example/cnt.js", true},
        {"https://x.example/adventure/", false},
        {"https://x.example/advert", true},
        {"", false},
        {"/", false},
        {"/log?", true},
    };
    // Both are held to the table, so the reference itself is tested before the random URLs rely on
    // it.
    for (const auto& [url, expected] : table) {
        EXPECT_EQ(matcher.Matches(url), expected) << url;
        EXPECT_EQ(naive(url), expected) << url;
    }
    // Random URLs built from the patterns' own pieces.
    std::mt19937 rng(11);
    // The capitals A and D exercise the lower-casing, and lengths from 0 to 30 bring in empty
    // URLs.
    const std::string alphabet = "/adsbnerpoutckilgm?&_-.hvfwAD";
    for (int i = 0; i < 20000; ++i) {
        std::string url;
        const int len = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int k = 0; k < len; ++k)
            url += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        ASSERT_EQ(matcher.Matches(url), naive(url)) << url;
    }
}

TEST(UrlPatterns, CapitalsInAPatternNeverMatchAndEmptyPatternsAreIgnored) {
    // Only the URL is lower-cased, not the pattern: "/Ads/" looks for a capital that the
    // lower-cased URL no longer has, while "xy" does find "XY". The empty pattern is dropped,
    // leaving a count of 2; kept, it would match each URL, as the empty string is found in any
    // text.
    const TUrlPatternMatcher matcher({"/Ads/", "", "xy"});
    EXPECT_EQ(matcher.PatternCount(), 2u);
    EXPECT_FALSE(matcher.Matches("https://a.example/Ads/"));
    EXPECT_TRUE(matcher.Matches("https://a.example/XY"));
    EXPECT_FALSE(TUrlPatternMatcher(std::vector<std::string>{}).Matches("anything"));
    EXPECT_FALSE(TUrlPatternMatcher().Matches("anything"));
}

// --- Hosts lists --------------------------------------------------------------------------------

TEST(HostsList, Lines) {
    const std::vector<std::pair<std::string, std::string>> table = {
        // The six lines of which only the first yields a domain.
        {"0.0.0.0 ads.example.com # tracker", "ads.example.com"},
        {"127.0.0.1 localhost", ""},
        {"# 0.0.0.0 commented.example.com", ""},
        {" 0.0.0.0 indented.example.com", ""},
        {"0.0.0.0\ttab.example.com", ""},
        {"::1 ip6-localhost", ""},
        // More.
        {"127.0.0.1 track.example.net", "track.example.net"},
        {"0.0.0.0 Ads.EXAMPLE.Com", "ads.example.com"},
        {"0.0.0.0 0.0.0.0", ""},
        {"0.0.0.0 local", ""},
        {"0.0.0.0 LOCALHOST", ""},
        {"0.0.0.0   spaced.example.com  ", "spaced.example.com"},
        {"0.0.0.0 tabbed.example.com\tcomment", "tabbed.example.com"},
        {"0.0.0.0 ", ""},
        {"0.0.0.0", ""},
        {"1.2.3.4 other.example.com", ""},
        {"0.0.0.0 \xC3\x84rger.example", "\xC3\x84rger.example"},  // only A-Z lower-cased
    };
    for (const auto& [line, expected] : table) {
        // Starting from "junk" shows that a refused line also clears the output instead of leaving
        // an old name in it.
        std::string domain = "junk";
        EXPECT_EQ(ParseHostsLine(line, domain), !expected.empty()) << line;
        EXPECT_EQ(domain, expected) << line;
    }
}

TEST(HostsList, LineEnds) {
    // CR LF, a lone CR and a lone LF each end a line, blank lines yield nothing, and the last line
    // counts without a line end.
    EXPECT_EQ(
        HostsDomains("0.0.0.0 a.example\r\n0.0.0.0 b.example\r0.0.0.0 c.example\n\n\r\n0.0.0.0 d.example"),
        (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"}));
    EXPECT_EQ(HostsDomains("0.0.0.0 a.example\n0.0.0.0 A.example\n"),
              (std::vector<std::string>{"a.example", "a.example"}));  // repeats come in text order
    EXPECT_TRUE(HostsDomains("").empty());
    EXPECT_TRUE(HostsDomains("\r\n\r\n").empty());
}

TEST(BlocklistTable, RowsAndBuiltinEntries) {
    // Rows are addressed by position, so a row put in or taken out would shift the meaning of
    // those after it.
    EXPECT_EQ(BlocklistTable.at(0), "Tarvic (unified+fakenews+gambling+porn)");
    EXPECT_EQ(BlocklistTable.at(8), "blocklist_tarvic");
    EXPECT_EQ(BlocklistTable.at(13), "phishing");
    EXPECT_EQ(BlocklistTable.at(15), "cosmetic_easylistdutch");
    for (std::size_t row = 3; row <= 7; ++row) EXPECT_EQ(BlocklistTable.at(row).substr(0, 8), "https://");
    std::set<std::string_view> domains;
    int withPath = 0;
    for (std::size_t i = 0; i < blocklist_rows::kBuiltinDomainCount; ++i) {
        const std::string_view d = BlocklistTable.at(blocklist_rows::kBuiltinDomains + i);
        EXPECT_TRUE(domains.insert(d).second) << "repeated: " << d;
        EXPECT_NE(d.find('.'), std::string_view::npos) << d;
        for (char c : d)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '/')
                << d;
        if (d.find('/') != std::string_view::npos) ++withPath;
    }
    // Two entries contain a '/'. No host name can equal such an entry, so they block nothing by
    // domain; ShouldBlockDecisions has a case for this.
    EXPECT_EQ(withPath, 2);
    EXPECT_EQ(BlocklistTable.at(blocklist_rows::kBuiltinPatterns), "/ads/");
    EXPECT_EQ(BlocklistTable.back(), "/cnt.");
}

// --- Cosmetic rules -----------------------------------------------------------------------------

std::vector<std::string> Items(const TCosmeticRules& r, TCosmeticTarget t) {
    return r[t].Items();
}

// The selectors of a style sheet, when their order does not matter.
std::multiset<std::string> Selectors(std::string css) {
    // Strips the hiding rule from the end and splits the rest at commas:
    // ".a,.b{display:none!important}" gives {".a", ".b"}. This suits only selectors without a
    // comma of their own. In a multiset, a selector listed twice still differs from one listed
    // once.
    const std::string hide = "{display:none!important}";
    std::multiset<std::string> out;
    if (css.empty()) return out;
    EXPECT_EQ(css.substr(css.size() - hide.size()), hide);
    css.resize(css.size() - hide.size());
    std::size_t start = 0;
    for (std::size_t comma; (comma = css.find(',', start)) != std::string::npos; start = comma + 1)
        out.insert(css.substr(start, comma - start));
    out.insert(css.substr(start));
    return out;
}

TEST(CosmeticFilters, RulesPerTargetFromAFilterList) {
    // Items keep their order, and a selector can serve more than one target: .shared-ad turns up
    // for Google as well as Amazon.
    TCosmeticRules rules;
    ParseCosmeticFilters(Fixture("easylist_small.txt"), rules);
    EXPECT_EQ(Items(rules, TCosmeticTarget::Google),
              (std::vector<std::string>{".commercial-unit-desktop-top", "div[data-text-ad]", ".ads-ad",
                                        ".shared-ad", ".after-an-empty-token"}));
    EXPECT_EQ(Items(rules, TCosmeticTarget::Amazon),
              (std::vector<std::string>{".s-sponsored-label",
                                        "div[data-component-type=\"sp-sponsored-result\"]", ".shared-ad"}));
    EXPECT_TRUE(Items(rules, TCosmeticTarget::Webshop).empty());

    TCosmeticRules dutch;
    ParseCosmeticFilters(Fixture("easylistdutch_small.txt"), dutch);  // CR LF line ends
    EXPECT_EQ(Items(dutch, TCosmeticTarget::Webshop),
              (std::vector<std::string>{".js_sponsored_product", "[data-test=\"sponsored\"]",
                                        ".upper-case-token"}));
    EXPECT_EQ(Items(dutch, TCosmeticTarget::Google),
              (std::vector<std::string>{".nl-google-ad", ".commercial-unit-desktop-top"}));
}

TEST(CosmeticFilters, SelectorsThatLeaveAStringOrEscapeOpenAreNotTaken) {
    // Selectors end up joined in one style sheet, where an unclosed string or a trailing backslash
    // would swallow text after it. The first three are refused: a lone quote, a string never
    // closed, and a backslash with nothing to escape. The last three are complete: an escaped
    // quote inside a string, an escaped backslash, and a double quote within single quotes.
    TCosmeticRules rules;
    ParseCosmeticFilters(
        "bol.com##\"\n"
        "bol.com##a[title='x]\n"
        "bol.com##.a\\\n"
        "bol.com##a[title=\"it\\\"s\"]\n"
        "bol.com##.b\\\\\n"
        "bol.com##a[title='\"']\n",
        rules);
    EXPECT_EQ(Items(rules, TCosmeticTarget::Webshop),
              (std::vector<std::string>{"a[title=\"it\\\"s\"]", ".b\\\\", "a[title='\"']"}));
}

// --- The blocker on a real database -------------------------------------------------------------

class AdBlockerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = test::MakeTempFolder("adblock") + "/quorl.db";
        FDB = std::make_shared<TQuorlDB>(FPath);
    }

    // The blocker shares FDB with the test. A test that calls this again after its first blocker
    // is gone sees what a restart would see: state rebuilt from the database.
    std::unique_ptr<TAdBlocker> NewBlocker() { return std::make_unique<TAdBlocker>(FDB); }

    // Returns the first column of the first row. The SQL must contain :s exactly when a source is
    // passed. A COUNT(*) query yields one row even for an empty table, so Eof is not tested.
    int64_t Count(const std::string& sql, const std::string& source = "") {
        auto q = FDB->NewQuery();
        q->SetSQL(sql);
        if (!source.empty()) q->BindString(":s", source);
        q->Open();
        return q->FieldAsInteger(0);
    }
    std::set<std::string> Rows(const std::string& source) {
        std::set<std::string> out;
        auto q = FDB->NewQuery();
        q->SetSQL("SELECT domain FROM blocked_domains WHERE source = :s");
        q->BindString(":s", source);
        for (q->Open(); !q->Eof(); q->Next()) out.insert(q->FieldAsString(0));
        return out;
    }
    void SetCacheTime(const std::string& key, const std::string& value) {
        auto q = FDB->NewQuery();
        q->SetSQL("INSERT OR REPLACE INTO cache_meta (cache_key, last_update) VALUES (:k, :v)");
        q->BindString(":k", key);
        q->BindString(":v", value);
        q->ExecSQL();
    }
    std::string CacheTime(const std::string& key) {
        auto q = FDB->NewQuery();
        q->SetSQL("SELECT last_update FROM cache_meta WHERE cache_key = :k");
        q->BindString(":k", key);
        q->Open();
        return q->Eof() ? "" : q->FieldAsString(0);
    }

    std::string FPath;
    std::shared_ptr<TQuorlDB> FDB;
};

TEST_F(AdBlockerTest, SeedsOnceAndDoesNotReseed) {
    {
        auto blocker = NewBlocker();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM blocked_domains WHERE source = :s", "builtin"), 420);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM blocked_patterns"), 40);
        EXPECT_EQ(blocker->BlockedDomainCount(), 420u);
    }
    // A second start leaves the rows alone: one removed built-in row stays removed, an added one stays.
    FDB->ExecSQL("DELETE FROM blocked_domains WHERE domain = 'doubleclick.net'");
    // One row out and one in keeps the count at 420 - 1 + 1 = 420, so the count alone proves
    // little; the two ShouldBlock checks below show which rows the new blocker loaded.
    FDB->ExecSQL("INSERT INTO blocked_domains (domain, source) VALUES ('extra.example', 'builtin')");
    auto blocker = NewBlocker();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM blocked_domains WHERE source = :s", "builtin"), 420);
    EXPECT_FALSE(blocker->ShouldBlock("https://doubleclick.net/x", "news.example"));
    EXPECT_TRUE(blocker->ShouldBlock("https://extra.example/x", "news.example"));
}

TEST_F(AdBlockerTest, ShouldBlockDecisions) {
    auto blocker = NewBlocker();
    blocker->UpdateListFromData(kListGeneral, HostsText({"gambling.example"}));
    blocker->UpdateListFromData(kListMalware, HostsText({"malware.example"}));
    blocker->UpdateListFromData(kListPhishing, HostsText({"phish.example"}));
    blocker->AddToWhitelist("Trusted.Example");
    // An update replaces the whole list, so gambling.example has to be given again beside
    // trusted.example, which is now both listed and whitelisted.
    blocker->UpdateListFromData(kListGeneral, HostsText({"gambling.example", "trusted.example"}));

    struct TCase {
        const char* what;
        // The page is the domain the request comes from; "" means that none is known, and then the
        // first-party exemption does not apply.
        std::string url, page;
        bool blocked;
    };
    const std::vector<TCase> cases = {
        {"built-in domain", "https://doubleclick.net/x.js", "news.example", true},
        {"built-in subdomain", "https://stats.g.doubleclick.net/x.js", "news.example", true},
        {"upper-case host", "https://STATS.G.DOUBLECLICK.NET/", "news.example", true},
        {"parent of a built-in host", "https://amazon.com/", "news.example", false},
        {"built-in host with its parent", "https://aan.amazon.com/x", "news.example", true},
        {"top-level label of a built-in host", "https://net/", "", false},
        {"built-in with a path never matches", "https://facebook.com/tr?id=1", "news.example", false},
        {"built-in, also as first party", "https://doubleclick.net/x", "doubleclick.net", true},
        {"general list", "https://www.gambling.example/", "news.example", true},
        {"malware list", "https://cdn.malware.example/", "news.example", true},
        {"phishing list", "https://phish.example/login", "news.example", true},
        {"whitelisted on a list", "https://trusted.example/", "news.example", false},
        {"subdomain of a whitelisted domain", "https://www.trusted.example/", "news.example", true},
        {"first party never pattern-blocked", "https://news.example/ads/x.png", "news.example", false},
        {"subdomain of the page", "https://img.news.example/ads/x.png", "news.example", false},
        {"parent of the page", "https://news.example/ads/x.png", "www.news.example", false},
        {"page domain in capitals", "https://img.news.example/ads/x.png", "NEWS.EXAMPLE", false},
        {"same URL from another page", "https://news.example/ads/x.png", "blog.example", true},
        {"no page domain: pattern-tested", "https://news.example/ads/x.png", "", true},
        {"no pattern, third party", "https://cdn.example/app.js", "news.example", false},
        {"pattern in the query", "https://cdn.example/x?ad_id=3", "news.example", true},
        {"empty URL", "", "news.example", false},
        {"empty domain", "file:///ads/x", "", false},
        {"empty both", "", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(blocker->ShouldBlock(c.url, c.page), c.blocked) << c.what;
}

TEST_F(AdBlockerTest, ListsBlockOnlyWhileEnabled) {
    auto blocker = NewBlocker();
    const std::array<std::string, 3> hosts = {"gambling.example", "malware.example", "phish.example"};
    for (int i = 0; i < kListCount; ++i)
        blocker->UpdateListFromData(i, HostsText({hosts.at(static_cast<std::size_t>(i))}));
    for (int off = 0; off < kListCount; ++off) {
        // Each round switches one list off and the others on, so only the host on that list may
        // pass. The last round, off = 2, leaves the flags at 1, 1, 0, which is what the stored
        // values below are checked against.
        for (int i = 0; i < kListCount; ++i) blocker->SetListEnabled(i, i != off);
        for (int i = 0; i < kListCount; ++i) {
            const std::string url = "https://" + hosts.at(static_cast<std::size_t>(i)) + "/page";
            std::string category;
            EXPECT_EQ(blocker->ShouldBlock(url, "news.example"), i != off) << off << " " << i;
            EXPECT_EQ(blocker->IsMalwareOrPhishing(hosts.at(static_cast<std::size_t>(i)), category),
                      i != off);
        }
    }
    // All three flags are stored together.
    EXPECT_EQ(FDB->GetMeta("blocklist_enabled_0", ""), "1");
    EXPECT_EQ(FDB->GetMeta("blocklist_enabled_1", ""), "1");
    EXPECT_EQ(FDB->GetMeta("blocklist_enabled_2", ""), "0");
    // Valid list numbers are 0 to 2, and for cosmetic lists 0 and 1. The switch and the queries
    // throw outside that range, whereas the two updates further down do nothing.
    EXPECT_THROW(blocker->SetListEnabled(3, true), ERangeError);
    EXPECT_THROW(blocker->SetListEnabled(-1, true), ERangeError);
    EXPECT_EQ(FDB->GetMeta("blocklist_enabled_3", "none"), "none");
    EXPECT_THROW(blocker->GetListInfo(3), ERangeError);
    EXPECT_THROW(blocker->GetListEnabled(3), ERangeError);
    EXPECT_THROW(blocker->IsCacheFresh(3), ERangeError);
    EXPECT_THROW(blocker->IsCosmeticCacheFresh(2), ERangeError);
    blocker->UpdateListFromData(3, HostsText({"x.example"}));  // ignored
    blocker->UpdateCosmeticListFromData(2, "google.*##.x");    // ignored
    EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("www.google.com"), "");
}

TEST_F(AdBlockerTest, IsMalwareOrPhishingCategoriesAndOrder) {
    auto blocker = NewBlocker();
    // The overlaps settle which list names the category: malware goes before phishing, and
    // phishing before general. all.example is on all three and counts as Malware; general.example
    // is on general and phishing and counts as Phishing.
    blocker->UpdateListFromData(kListGeneral, HostsText({"both.example", "general.example", "all.example"}));
    blocker->UpdateListFromData(kListMalware, HostsText({"both.example", "all.example"}));
    blocker->UpdateListFromData(kListPhishing,
                                HostsText({"phish.example", "all.example", "general.example"}));
    blocker->AddToWhitelist("white.example");
    blocker->UpdateListFromData(
        kListPhishing, HostsText({"phish.example", "all.example", "general.example", "white.example"}));
    const std::vector<std::pair<std::string, std::string>> table = {
        {"both.example", "Malware"},
        {"all.example", "Malware"},
        {"sub.both.example", "Malware"},
        {"phish.example", "Phishing"},
        {"general.example", "Phishing"},
        {"GENERAL.example", "Phishing"},
        {"x.y.general.example", "Phishing"},
        {"white.example", ""},
        {"doubleclick.net", ""},  // the built-in set is not consulted here
        {"example", ""},
        {"", ""},
    };
    for (const auto& [domain, category] : table) {
        std::string got = "junk";
        EXPECT_EQ(blocker->IsMalwareOrPhishing(domain, got), !category.empty()) << domain;
        EXPECT_EQ(got, category) << domain;
    }
    // With malware off the next list in line answers: all.example falls to Phishing, and
    // both.example, which is not on the phishing list, to the text of the general list.
    blocker->SetListEnabled(kListMalware, false);
    std::string got;
    EXPECT_TRUE(blocker->IsMalwareOrPhishing("all.example", got));
    EXPECT_EQ(got, "Phishing");
    EXPECT_TRUE(blocker->IsMalwareOrPhishing("both.example", got));
    EXPECT_EQ(got, "Geblokkeerd (fakenews/gokken/porno)");
    // Now both.example is on no enabled list, so the category left from the call before must be
    // cleared.
    blocker->SetListEnabled(kListGeneral, false);
    EXPECT_FALSE(blocker->IsMalwareOrPhishing("both.example", got));
    EXPECT_EQ(got, "");
}

TEST_F(AdBlockerTest, WhitelistIsExactAndStored) {
    {
        auto blocker = NewBlocker();
        // Stored in lower case and looked up the same way, so the spelling of either side does not
        // matter. Subdomains are not covered: stats.doubleclick.net stays blocked through its
        // listed parent.
        blocker->AddToWhitelist("DoubleClick.NET");
        EXPECT_TRUE(blocker->IsWhitelisted("doubleclick.net"));
        EXPECT_TRUE(blocker->IsWhitelisted("DOUBLECLICK.net"));
        EXPECT_FALSE(blocker->IsWhitelisted("stats.doubleclick.net"));
        // The URL also contains /ads/, so this shows that the whitelist goes before the patterns
        // too.
        EXPECT_FALSE(blocker->ShouldBlock("https://doubleclick.net/ads/", "news.example"));
        EXPECT_TRUE(blocker->ShouldBlock("https://stats.doubleclick.net/", "news.example"));
        // Added and removed with different capitals: the pair must cancel out in the database as
        // well, which the second blocker shows.
        blocker->AddToWhitelist("other.example");
        blocker->RemoveFromWhitelist("OTHER.example");
    }
    auto blocker = NewBlocker();
    EXPECT_EQ(blocker->GetWhitelistDomains(), std::vector<std::string>{"doubleclick.net"});
    EXPECT_FALSE(blocker->ShouldBlock("https://doubleclick.net/", ""));
}

TEST_F(AdBlockerTest, SecondDownloadReplacesRowsAndMemory) {
    auto blocker = NewBlocker();
    // Two.Example and two.example are one name once lower-cased, so three names make two rows and
    // a count of 2.
    blocker->UpdateListFromData(kListMalware, HostsText({"one.example", "Two.Example", "two.example"}));
    EXPECT_EQ(Rows("malware"), (std::set<std::string>{"one.example", "two.example"}));
    EXPECT_EQ(blocker->GetListInfo(kListMalware).DomainCount, 2u);
    EXPECT_TRUE(blocker->ShouldBlock("https://one.example/", ""));

    blocker->UpdateListFromData(kListMalware, HostsText({"two.example", "three.example"}));
    EXPECT_EQ(Rows("malware"), (std::set<std::string>{"two.example", "three.example"}));
    EXPECT_FALSE(blocker->ShouldBlock("https://one.example/", ""));
    EXPECT_TRUE(blocker->ShouldBlock("https://three.example/", ""));
    const TBlocklistInfo info = blocker->GetListInfo(kListMalware);
    EXPECT_EQ(info.DomainCount, 2u);
    EXPECT_EQ(info.Name, "BlocklistProject Malware");
    EXPECT_EQ(info.URL, BlocklistTable.at(4));
    EXPECT_TRUE(info.Enabled);
    ASSERT_TRUE(info.LastUpdate.has_value());
    EXPECT_LT(std::chrono::system_clock::now() - *info.LastUpdate, std::chrono::minutes(1));
    EXPECT_TRUE(blocker->IsCacheFresh(kListMalware));
    EXPECT_FALSE(blocker->IsCacheFresh(kListPhishing));
    EXPECT_FALSE(blocker->GetListInfo(kListPhishing).LastUpdate.has_value());
    // Other sources are untouched; a text without data lines empties the list.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM blocked_domains WHERE source = :s", "builtin"), 420);
    blocker->UpdateListFromData(kListMalware, "# nothing\n");
    EXPECT_TRUE(Rows("malware").empty());
    EXPECT_EQ(blocker->GetListInfo(kListMalware).DomainCount, 0u);
}

TEST_F(AdBlockerTest, FailedStoreKeepsRowsTimeAndSet) {
    auto blocker = NewBlocker();
    blocker->UpdateListFromData(kListPhishing, HostsText({"old.example"}));
    SetCacheTime("blocklist_phishing", "2020-01-02T03:04:05.000Z");
    // The trigger makes SQLite refuse one row in the middle of the store. new.example comes first
    // and may already be inserted, so only a rollback of the whole transaction leaves old.example
    // as the sole row.
    FDB->ExecSQL(
        "CREATE TRIGGER refuse BEFORE INSERT ON blocked_domains WHEN NEW.domain = 'boom.example' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(blocker->UpdateListFromData(kListPhishing, HostsText({"new.example", "boom.example"})),
                 Exception);
    EXPECT_EQ(Rows("phishing"), std::set<std::string>{"old.example"});
    EXPECT_EQ(CacheTime("blocklist_phishing"), "2020-01-02T03:04:05.000Z");
    EXPECT_TRUE(blocker->ShouldBlock("https://old.example/", ""));
    EXPECT_FALSE(blocker->ShouldBlock("https://new.example/", ""));
    EXPECT_FALSE(blocker->IsCacheFresh(kListPhishing));
    FDB->SetMeta("still", "usable");  // no transaction left open
}

TEST_F(AdBlockerTest, ListSwitchedOffAtStartIsNotLoaded) {
    {
        auto blocker = NewBlocker();
        blocker->UpdateListFromData(kListPhishing, HostsText({"phish.example"}));
        blocker->SetListEnabled(kListPhishing, false);
    }
    auto blocker = NewBlocker();
    EXPECT_EQ(Rows("phishing"), std::set<std::string>{"phish.example"});
    EXPECT_EQ(blocker->GetListInfo(kListPhishing).DomainCount, 0u);
    EXPECT_FALSE(blocker->GetListInfo(kListPhishing).Enabled);
    // Switching on only sets the flag and does not read the stored rows: the set stays empty until
    // an update, or a start with the flag on, fills it.
    blocker->SetListEnabled(kListPhishing, true);
    EXPECT_EQ(blocker->GetListInfo(kListPhishing).DomainCount, 0u);
    EXPECT_FALSE(blocker->ShouldBlock("https://phish.example/", ""));
    // A download while it is off still replaces the list; it blocks once switched on.
    blocker->SetListEnabled(kListPhishing, false);
    blocker->UpdateListFromData(kListPhishing, HostsText({"phish.example"}));
    EXPECT_FALSE(blocker->ShouldBlock("https://phish.example/", ""));
    blocker->SetListEnabled(kListPhishing, true);
    EXPECT_TRUE(blocker->ShouldBlock("https://phish.example/", ""));
}

TEST_F(AdBlockerTest, SponsoredFilterFlag) {
    {
        auto blocker = NewBlocker();
        EXPECT_TRUE(blocker->SponsoredFilterEnabled());
        blocker->SetSponsoredFilterEnabled(false);
        EXPECT_EQ(FDB->GetMeta("sponsored_filter", "none"), "none");  // stored only when saved
        blocker->SaveSponsoredFilter();
    }
    EXPECT_FALSE(NewBlocker()->SponsoredFilterEnabled());
    FDB->SetMeta("sponsored_filter", "yes");  // anything but "1" is off
    EXPECT_FALSE(NewBlocker()->SponsoredFilterEnabled());
}

TEST_F(AdBlockerTest, CosmeticStyleSheetKeepsBothFilterLists) {
    // The Google selectors of list 0 in their expected order. Before the restart a sheet is
    // predictable to the letter: list 0 first, then what list 1 adds.
    const std::string google0 =
        ".commercial-unit-desktop-top,div[data-text-ad],.ads-ad,.shared-ad,.after-an-empty-token";
    const std::string hide = "{display:none!important}";
    {
        auto blocker = NewBlocker();
        EXPECT_FALSE(blocker->IsCosmeticCacheFresh(0));
        blocker->UpdateCosmeticListFromData(0, Fixture("easylist_small.txt"));
        EXPECT_TRUE(blocker->IsCosmeticCacheFresh(0));
        EXPECT_FALSE(blocker->IsCosmeticCacheFresh(1));
        EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("www.google.nl"), google0 + hide);
        // A target without rules gives an empty sheet, not a hiding rule with no selector in
        // front.
        EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("bol.com"), "");  // empty set

        blocker->UpdateCosmeticListFromData(1, Fixture("easylistdutch_small.txt"));
        EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("www.google.nl"), google0 + ",.nl-google-ad" + hide);
        EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("WWW.BOL.COM"),
                  ".js_sponsored_product,[data-test=\"sponsored\"],.upper-case-token" + hide);
        EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("www.amazon.de"),
                  ".s-sponsored-label,div[data-component-type=\"sp-sponsored-result\"],.shared-ad" + hide);
        // The same selectors one by one, for a page that adds each as its own rule.
        EXPECT_EQ(
            blocker->GetCosmeticSelectors("www.amazon.de"),
            (std::vector<std::string>{".s-sponsored-label",
                                      "div[data-component-type=\"sp-sponsored-result\"]", ".shared-ad"}));
        EXPECT_TRUE(blocker->GetCosmeticSelectors("news.example").empty());
        EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("news.example"), "");
        EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("googleusercontent.com"), "");  // no "google."
        // One row per target and selector: 6 for Google (5 from list 0 and 1 new from list 1), 3
        // for the web shop and 3 for Amazon, so .shared-ad is stored twice.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM cosmetic_filters"), 6 + 3 + 3);
    }
    // After a restart both lists' rules are in force; refreshing only list 0 keeps list 1's rules.
    auto blocker = NewBlocker();
    // From here the rules come from the table, whose order is not relied on, so the sheets are
    // compared as sets of selectors.
    const auto both = Selectors(google0 + ",.nl-google-ad" + hide);
    EXPECT_EQ(Selectors(blocker->GetCosmeticSelectorsCSS("www.google.nl")), both);
    // After a restart, rules read from the table stay in force until both lists have been taken.
    // So this update adds to the six Google selectors and makes seven, and even list 0's old ones
    // remain for now.
    blocker->UpdateCosmeticListFromData(0, "google.*##.fresh-google-ad\n");
    auto withFresh = both;
    withFresh.insert(".fresh-google-ad");
    EXPECT_EQ(Selectors(blocker->GetCosmeticSelectorsCSS("www.google.nl")), withFresh);
    EXPECT_NE(blocker->GetCosmeticSelectorsCSS("bol.com"), "");
    // Once both lists are taken again, only their rules remain.
    blocker->UpdateCosmeticListFromData(1, "bol.com##.fresh-bol-ad\r\n");
    EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("www.google.nl"), ".fresh-google-ad" + hide);
    EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("bol.com"), ".fresh-bol-ad" + hide);
    EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("amazon.com"), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cosmetic_filters"), 2);
}

TEST_F(AdBlockerTest, FailedCosmeticStoreKeepsTableButMarksFresh) {
    auto blocker = NewBlocker();
    blocker->UpdateCosmeticListFromData(0, "google.*##.old-ad\n");
    // Only the row for .boom is refused, so .new-ad is there to show whether the store is undone
    // as a whole.
    FDB->ExecSQL(
        "CREATE TRIGGER refuse BEFORE INSERT ON cosmetic_filters WHEN NEW.selector = '.boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    SetCacheTime("cosmetic_easylistdutch", "2020-01-02T03:04:05.000Z");
    blocker->UpdateCosmeticListFromData(1, "google.*##.new-ad\ngoogle.*##.boom\n");  // the error is dropped
    // Memory takes the new rules although the store fails, .boom included; the table keeps its
    // single old row.
    EXPECT_EQ(blocker->GetCosmeticSelectorsCSS("google.com"),
              ".old-ad,.new-ad,.boom{display:none!important}");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cosmetic_filters"), 1);
    // The 2020 time set above would not be fresh, so the update must have written a new one
    // despite the failed store.
    EXPECT_TRUE(blocker->IsCosmeticCacheFresh(1));
    FDB->ExecSQL("DROP TRIGGER refuse");
    EXPECT_EQ(NewBlocker()->GetCosmeticSelectorsCSS("google.com"), ".old-ad{display:none!important}");
}

// A filter-list update that waits for the database never holds up the request filter: the new rules
// are in force at once, and decisions go on while the rows wait to be written.
TEST_F(AdBlockerTest, CosmeticUpdateWaitingForTheDatabaseDoesNotBlockDecisions) {
    auto blocker = NewBlocker();
    std::atomic<bool> holding{false}, release{false}, updated{false};
    std::thread holder([&] {
        FDB->BeginTransaction();
        holding = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FDB->Rollback();
    });
    while (!holding) std::this_thread::yield();
    // Started only after the transaction is open, otherwise the update could slip in before it.
    std::thread updater([&] {
        blocker->UpdateCosmeticListFromData(0, "google.*##.while-waiting\n");
        updated = true;
    });
    bool seen = false;
    // Polls in 1 ms steps for up to 5000 rounds, at least 5 seconds in all, so a loaded machine
    // gets time while a fast one moves on at once.
    for (int i = 0; i < 5000 && !seen; ++i) {
        seen = blocker->GetCosmeticSelectorsCSS("www.google.com") == ".while-waiting{display:none!important}";
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // EXPECT and not ASSERT while the threads run: an early return would destroy threads not yet
    // joined, which ends the process.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(blocker->ShouldBlock("https://cdn.example/ads/x.png", "news.example"));  // takes the lock
    std::string category;
    EXPECT_FALSE(blocker->IsMalwareOrPhishing("cdn.example", category));
    EXPECT_FALSE(updated);  // still waiting for the database
    // Must come before the joins: the holder loops until it is set, and the updater waits for the
    // holder.
    release = true;
    holder.join();
    updater.join();
    EXPECT_TRUE(updated);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cosmetic_filters"), 1);
    EXPECT_TRUE(blocker->IsCosmeticCacheFresh(0));
}

// While another thread replaces a 300,000-domain list, every decision comes from the complete old or
// the complete new list: never from neither, and never from the old one again once the new one showed.
TEST_F(AdBlockerTest, ReplacementIsAtomicForReaders) {
    constexpr int kDomains = 300000;
    auto listText = [](char prefix) {
        std::string text;
        text.reserve(kDomains * 32);
        for (int i = 0; i < kDomains; ++i)
            text += "0.0.0.0 " + std::string(1, prefix) + std::to_string(i) + ".list.example\n";
        return text;
    };
    // The SQL below has the last index, 299999, written out; this stops the test if kDomains
    // changes without it.
    ASSERT_EQ(kDomains, 300000);
    FDB->ExecSQL(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) "
        "INSERT INTO blocked_domains (domain, source) SELECT 'a' || i || '.list.example', 'malware' FROM n");
    auto blocker = NewBlocker();  // loads the old list
    const std::string newText = listText('b');
    const std::string oldFirst = "https://a0.list.example/", oldLast = "https://a299999.list.example/";
    const std::string newFirst = "https://b0.list.example/", newLast = "https://b299999.list.example/";
    ASSERT_TRUE(blocker->ShouldBlock(oldLast, ""));
    ASSERT_FALSE(blocker->ShouldBlock(newLast, ""));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        blocker->UpdateListFromData(kListMalware, newText);
        done = true;
    });
    bool sawNew = false;
    long decisions = 0, mixed = 0, neither = 0, backToOld = 0;
    auto observe = [&] {
        // Each pair asks for an old name first and a new name second. If the old one is already
        // free, the swap is over and the new one must be blocked. Both blocked is legal, as the
        // swap can fall between the two calls, so that case is not counted.
        const bool o1 = blocker->ShouldBlock(oldFirst, ""), n1 = blocker->ShouldBlock(newLast, "");
        const bool o2 = blocker->ShouldBlock(oldLast, ""), n2 = blocker->ShouldBlock(newFirst, "");
        decisions += 4;
        // Calls run in order: once a new name is blocked, every old one must be free and vice versa.
        if (!o1 && !n1) ++neither;
        if (!o2 && !n2) ++neither;
        // n1 was asked before o2, so a new name blocked first and an old one blocked after it
        // means a mix of both lists.
        if (n1 && o2) ++mixed;
        if (sawNew && (o1 || o2)) ++backToOld;
        if (n1 || n2) sawNew = true;
    };
    while (!done) observe();
    writer.join();
    // One more round after the writer has ended, in case the loop stopped before it saw the new
    // list; without it sawNew could stay false although the update worked.
    observe();
    EXPECT_GT(decisions, 1000);  // the reader was never held up for the length of the update
    EXPECT_EQ(neither, 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(backToOld, 0);
    EXPECT_TRUE(sawNew);
    EXPECT_EQ(blocker->GetListInfo(kListMalware).DomainCount, static_cast<std::size_t>(kDomains));
}

}  // namespace
}  // namespace quorl
