/*
 * Tests the list of top sites behind domain suggestions, from parsing the rank,domain text to the
 * order of search results. TTrancoList fills itself from a cache file, or from a seed file in the
 * program folder when there is no cache, and a downloaded archive replaces both the cache and the
 * list in memory. Searches combine that list with bookmarks and visited domains, and are compared
 * with fixed tables and a simple reference search. The locale is read when a list is created, so
 * it has to be set before that. Further tests provoke damaged archives, failing writes and
 * concurrent searches, after which the earlier state must still stand.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_tranco.h"
#include "platform/exceptions.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, int32_t>>;

// The UTF-8 byte order mark, which the cache file begins with.
const std::string kBom = "\xEF\xBB\xBF";

// Copies the table into plain pairs in its own order, so that one comparison checks domains, ranks
// and sorting together.
Entries EntriesOf(const TTopSiteTable& t) {
    Entries r;
    for (std::size_t i = 0; i < t.Size(); ++i) r.emplace_back(std::string(t.Domain(i)), t.Rank(i));
    return r;
}

std::string Fixture(const std::string& name) {
    return test::ReadFile(std::string(QUORL_FIXTURES) + "/tranco/" + name);
}

// Sets LC_ALL for one scope (the list reads the locale when it is created).
class TLocale {
public:
    explicit TLocale(const char* value) {
        // The old value is copied into a string, because the pointer from getenv may become
        // invalid with the setenv that follows.
        if (const char* old = std::getenv("LC_ALL")) FOld = old;
        setenv("LC_ALL", value, 1);
    }
    ~TLocale() {
        if (FOld)
            setenv("LC_ALL", FOld->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    // Empty when the variable was not set, which differs from set to an empty text. The destructor
    // needs this to choose between unsetenv and setenv.
    std::optional<std::string> FOld;
};

// A fresh roaming folder, program folder and database per test.
class TrancoTest : public ::testing::Test {
protected:
    // The list gets both folders handed to it, so no environment variable is needed here. The
    // cache subfolder is deliberately not created, and tests can put a file in its place.
    void SetUp() override {
        FRoot = test::MakeTempFolder("tranco");
        FFolders.Roaming = FRoot + "/roaming";
        FFolders.Program = FRoot + "/program";
        fs::create_directories(FFolders.Roaming);
        fs::create_directories(FFolders.Program);
        FDB = std::make_shared<TQuorlDB>(FFolders.Roaming + "/quorl.db");
    }

    std::unique_ptr<TTrancoList> NewList(const char* locale = "nl_NL.UTF-8") {
        // The locale is in force only until this function returns. That is enough, as the list
        // takes its country while it is constructed.
        TLocale l(locale);
        return std::make_unique<TTrancoList>(FDB, FFolders);
    }
    std::string CacheFile() const { return FFolders.Roaming + "/quorl_blocklists/tranco_top1m.csv"; }
    std::string SeedFile() const { return FFolders.Program + "/tranco_top1m.csv"; }
    std::vector<std::string> VisitedRows() {
        std::vector<std::string> r;
        auto q = FDB->NewQuery();
        q->SetSQL("SELECT domain FROM visited_domains ORDER BY domain");
        for (q->Open(); !q->Eof(); q->Next()) r.push_back(q->FieldAsString(0));
        return r;
    }
    // Anything in the cache folder besides the cache file counts as left behind. A missing folder
    // is handled first, because the directory iterator would throw on it.
    std::vector<std::string> LeftoverTempFiles() const {
        std::vector<std::string> r;
        if (!fs::is_directory(FFolders.Roaming + "/quorl_blocklists")) return r;
        for (const auto& e : fs::directory_iterator(FFolders.Roaming + "/quorl_blocklists"))
            if (e.path().filename() != "tranco_top1m.csv") r.push_back(e.path().filename().string());
        return r;
    }

    std::string FRoot;
    TTrancoFolders FFolders;
    std::shared_ptr<TQuorlDB> FDB;
};

// Parsing -------------------------------------------------------------------------------------------

TEST(TrancoParse, Table) {
    struct Case {
        const char* name;
        std::string text;
        Entries expected;
    };
    const Entries abc = {{"a.com", 1}, {"b.nl", 2}, {"c.org", 3}};
    // Ranks that cannot be used become 0 and the domain stays: 1e3, a trailing blank, a minus
    // sign, or 2147483648, one more than 32 signed bits hold. Lines without a comma or without a
    // domain are dropped. Of the ranks 9, 3 and 5 for one domain the lowest, 3, remains, after
    // lower-casing has made the names equal. Literals such as \x84 followed by Ber are split,
    // since B and e would otherwise be read as further hex digits.
    const std::vector<Case> cases = {
        {"crlf", "1,a.com\r\n2,b.nl\r\n3,c.org\r\n", abc},
        {"lf", "1,a.com\n2,b.nl\n3,c.org\n", abc},
        {"cr", "1,a.com\r2,b.nl\r3,c.org\r", abc},
        {"mixed, no final break", "1,a.com\r\n2,b.nl\r3,c.org", abc},
        {"blank lines", "\r\n\n1,a.com\r\n\r\n\r\r2,b.nl\n\n3,c.org\n\n", abc},
        {"trimmed and lower-cased", "12,  Domain.COM \r\n", {{"domain.com", 12}}},
        {"tabs and controls trimmed", "5,\tx.com\x01\n", {{"x.com", 5}}},
        {"only A-Z lower-cased",
         "1,\xC3\x84"
         "Ber.DE\n",
         {{"\xC3\x84"
           "ber.de",
           1}}},
        {"rank not a number",
         "x,abc.com\n1e3,def.com\n7 ,ghi.com\n",
         {{"abc.com", 0}, {"def.com", 0}, {"ghi.com", 0}}},
        {"rank leading blanks and sign", " 7,lead.com\n+8,plus.com\n", {{"lead.com", 7}, {"plus.com", 8}}},
        {"negative rank reads as 0", "-5,neg.com\n", {{"neg.com", 0}}},
        {"rank beyond 32 bits",
         "2147483647,max.com\n2147483648,over.com\n99999999999999999999,huge.com\n",
         {{"huge.com", 0}, {"max.com", 2147483647}, {"over.com", 0}}},
        {"empty rank", ",x.com\n", {{"x.com", 0}}},
        {"no comma", "nocomma.com\n1,a.com\n", {{"a.com", 1}}},
        {"nothing after comma", "5,\n6,   \n7,\r\n", {}},
        {"first comma splits", "1,a.com,extra\n", {{"a.com,extra", 1}}},
        {"duplicate keeps best rank", "9,dup.com\n3,DUP.com\n5,dup.com\n", {{"dup.com", 3}}},
        {"sorted bytewise",
         "1,b-c.com\n2,b.com\n3,bc.com\n4,b\xC3\xA9.com\n5,b0.com\n",
         {{"b-c.com", 1}, {"b.com", 2}, {"b0.com", 5}, {"bc.com", 3}, {"b\xC3\xA9.com", 4}}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) {
        const TTopSiteTable t = TTopSiteTable::Parse(c.text);
        // The name of the case is printed on failure, as the texts with control characters are
        // hard to read.
        EXPECT_EQ(EntriesOf(t), c.expected) << c.name;
    }
}

TEST(TrancoParse, LowerBoundUsesTheSortOrder) {
    // The sorted order is a.com, b-c.com, b.com, bc.com, c.com, because '-' comes before '.' and
    // '.' before letters by byte value.
    const TTopSiteTable t = TTopSiteTable::Parse("1,b.com\n2,b-c.com\n3,bc.com\n4,a.com\n5,c.com\n");
    EXPECT_EQ(t.LowerBound(""), 0u);
    // LowerBound gives the first name that is not less than the text, which is where the names
    // with that prefix begin.
    EXPECT_EQ(t.Domain(t.LowerBound("b")), "b-c.com");
    EXPECT_EQ(t.Domain(t.LowerBound("b.")), "b.com");
    EXPECT_EQ(t.Domain(t.LowerBound("b.com")), "b.com");
    // A text just after b.com moves on to the next name, and one past the last name gives Size,
    // which is not a valid index.
    EXPECT_EQ(t.Domain(t.LowerBound("b.com\x01")), "bc.com");
    EXPECT_EQ(t.LowerBound("d"), t.Size());
}

// Locale ----------------------------------------------------------------------------------------------

TEST(TrancoLocale, CountryCode) {
    // The country is the part after the underscore, up to a dot, an @ or the end, and must be
    // exactly two letters. So 419 and NLD give nothing. GB is the exception to plain lower-casing:
    // its domain is .uk.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"nl_NL.UTF-8", ".nl"},
        {"en_GB.UTF-8", ".uk"},
        {"de_DE@euro", ".de"},
        {"en_US", ".us"},
        {"fr_be.ISO-8859-1", ".be"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"", ""},
        {"es_419.UTF-8", ""},
        {"nl_NLD", ""},
        {"nl_", ""},
    };
    for (const auto& [locale, tld] : cases)
        EXPECT_EQ(TTrancoList::CountryTLDFromLocale(locale), tld) << locale;
}

// The country comes from the locale of the user's formats; the message language says nothing
// about the region (English messages with Dutch formats are common).
TEST(TrancoLocale, VariablesInOrder) {
    // Sets LC_ALL to an empty text, which must count as not set; otherwise it would hide the
    // variables tested below.
    TLocale none("");
    struct TRestore {
        std::optional<std::string> values[3];
        const char* names[3] = {"LC_NUMERIC", "LC_MESSAGES", "LANG"};
        // Saves the three variables on construction and puts them back when the test ends,
        // including the case that one was not set at all.
        TRestore() {
            for (int i = 0; i < 3; ++i)
                if (const char* v = std::getenv(names[i])) values[i] = v;
        }
        ~TRestore() {
            for (int i = 0; i < 3; ++i) {
                if (values[i])
                    setenv(names[i], values[i]->c_str(), 1);
                else
                    unsetenv(names[i]);
            }
        }
    } restore;
    // Each variable names another country, so the result shows which one was used.
    setenv("LC_MESSAGES", "en_US.UTF-8", 1);
    setenv("LC_NUMERIC", "nl_NL.UTF-8", 1);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(TTrancoList::UserLocale(), "nl_NL.UTF-8");
    unsetenv("LC_NUMERIC");
    // With LC_NUMERIC gone the next choice is LANG. The en_US in LC_MESSAGES is still set and must
    // be passed over.
    EXPECT_EQ(TTrancoList::UserLocale(), "fr_FR.UTF-8");
    {
        // LC_ALL comes before LANG, and the inner scope ends its effect again.
        TLocale all("en_GB.UTF-8");
        EXPECT_EQ(TTrancoList::UserLocale(), "en_GB.UTF-8");
    }
    unsetenv("LANG");
    EXPECT_EQ(TTrancoList::UserLocale(), "");
}

// Ranking ---------------------------------------------------------------------------------------------

TEST_F(TrancoTest, RankingTable) {
    // The ranks are out of order on purpose. The -4 of bankneg.com reads as 0, so it scores
    // 5,000,000 and comes just ahead of bankz.de with 5,000,001.
    test::WriteFile(CacheFile(), kBom +
                                     "10,bankb.com\r\n50,bankc.nl\r\n5,banka.com\r\n1,bankz.de\r\n"
                                     "7,banko.org\r\n3,other.nl\r\n-4,bankneg.com\r\n");
    // Set before the lists are created, because a list reads this option on construction.
    FDB->SetMeta("visited_sites_enabled", "1");
    // Runs with and without a country. With .nl, bankc.nl scores 50 + 2 = 52 and comes third;
    // without one it scores 5,000,050 and is last.
    for (const char* locale : {"nl_NL.UTF-8", "C"}) {
        auto list = NewList(locale);
        list->LoadFromCache();
        // The bookmark banka.com is also a top site with rank 5, in another case here. It must
        // appear once, with the bookmark score 0. The empty entry must not match anything.
        list->SetBookmarkDomains({"BankA.com", "", "zzz.com"});
        list->AddVisitedDomain("www.banko.org");
        const bool nl = std::string(locale) != "C";
        EXPECT_EQ(list->CountryTLD(), nl ? ".nl" : "");

        struct Case {
            std::string query;
            int max;
            std::vector<std::string> expected;
        };
        // Bookmark (0) before visited (1) before own-country sites (rank + 2) before the rest
        // (rank + 5,000,000); a bookmark that is also a top site and a visited domain that is also a
        // top site are offered once, with the better score.
        std::vector<std::string> all = nl ? std::vector<std::string>{"banka.com",   "banko.org", "bankc.nl",
                                                                     "bankneg.com", "bankz.de",  "bankb.com"}
                                          : std::vector<std::string>{"banka.com", "banko.org", "bankneg.com",
                                                                     "bankz.de",  "bankb.com", "bankc.nl"};
        // Matching is by prefix and ignores the case of the query. An empty query and a maximum of
        // 0 or less give nothing, and the query o finds other.nl but not the names that merely
        // contain an o.
        const std::vector<Case> cases = {
            {"bank", 10, all},
            {"BANK", 10, all},
            {"bank", 1, {"banka.com"}},
            {"bank", 3, {all.begin(), all.begin() + 3}},
            {"bank", 0, {}},
            {"bank", -1, {}},
            {"", 10, {}},
            {"bankc.nl", 10, {"bankc.nl"}},
            {"bankc.nlx", 10, {}},
            {"zz", 10, {"zzz.com"}},
            {"o", 10, {"other.nl"}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(list->Search(c.query, c.max), c.expected) << locale << " " << c.query;
    }
}

TEST_F(TrancoTest, CandidatesStopAtOneHundredInNameOrder) {
    std::string text;
    // Rank and name run against each other: p100.com gets 1000 and p249.com gets 851, so a better
    // rank always lies later in name order.
    for (int i = 0; i < 150; ++i)
        text += std::to_string(1000 - i) + ",p" + std::to_string(100 + i) + ".com\n";
    test::WriteFile(CacheFile(), text);
    auto list = NewList();
    list->LoadFromCache();
    // p249.com has the best rank but lies beyond the first 100 names.
    const auto r = list->Search("p", 1000);
    // The limit applies while candidates are collected in name order, before sorting. That takes
    // p100 to p199 with ranks 1000 down to 901, so p199.com comes first. The limit holds even
    // though 1000 results were asked for.
    ASSERT_EQ(r.size(), 100u);
    EXPECT_EQ(r.front(), "p199.com");
    EXPECT_EQ(r.back(), "p100.com");
}

// Brute-force reference: plain sorted vectors, linear scans.
class TReference {
public:
    TReference(const std::vector<std::string>& bookmarks, const std::vector<std::string>& visited,
               const Entries& global, const std::string& tld) {
        // The set sorts the names and removes repeats, which gives the name order in which
        // candidates are collected.
        for (const auto& d : std::set<std::string>(bookmarks.begin(), bookmarks.end()))
            FSources[0].emplace_back(d, 0);
        for (const auto& d : std::set<std::string>(visited.begin(), visited.end()))
            FSources[1].emplace_back(d, 1);
        std::map<std::string, int64_t> best;
        for (const auto& [d, r] : global) {
            auto [it, fresh] = best.emplace(d, r);
            // Keeps the lowest rank of a repeated domain, as parsing does.
            if (!fresh) it->second = std::min<int64_t>(it->second, r);
        }
        for (const auto& [d, r] : best) {
            const auto dot = d.rfind('.');
            // Compares the last label including its dot, so the name needs a dot and an empty
            // country matches nothing.
            const bool own = !tld.empty() && dot != std::string::npos && d.substr(dot) == tld;
            FSources[2].emplace_back(d, r + (own ? 2 : 5'000'000));
        }
    }

    std::vector<std::string> Search(std::string query, int max) const {
        for (char& c : query) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        if (query.empty() || max <= 0) return {};
        std::vector<std::pair<std::string, int64_t>> cands;
        // The order of the sources matters twice: it decides who fills the 100 places, and which
        // score a domain found in several sources keeps. Bookmarks have 0, visited domains 1 and
        // top sites at least 2, so the first one found is also the best.
        for (const auto& source : FSources)
            for (const auto& [d, score] : source) {
                // Leaves only the inner loop, but each later source then stops at its first entry,
                // as the number does not shrink again.
                if (cands.size() >= 100) break;
                const bool held =
                    std::any_of(cands.begin(), cands.end(), [&](const auto& c) { return c.first == d; });
                // Searching backwards from position 0 can only match at the start, which makes
                // this a prefix test.
                if (d.rfind(query, 0) == 0 && !held) cands.emplace_back(d, score);
            }
        // The sort has to be stable: all bookmarks share one score, as do all visited domains, and
        // equal scores must stay in name order.
        std::stable_sort(cands.begin(), cands.end(),
                         [](const auto& x, const auto& y) { return x.second < y.second; });
        std::vector<std::string> out;
        for (int i = 0; i < max && i < static_cast<int>(cands.size()); ++i) out.push_back(cands[i].first);
        return out;
    }

private:
    std::vector<std::pair<std::string, int64_t>> FSources[3];  // each sorted by name
};

TEST_F(TrancoTest, SearchMatchesBruteForce) {
    // The seed is fixed, so a failure comes back with the same names and queries on the next run.
    std::mt19937 rng(20260101);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Few letters and short names, so that repeats, shared prefixes and the same domain in several
    // sources occur often. The upper-case letters test the lower-casing.
    const std::string alphabet = "abAB-.0";
    // The entry .n is the start of .nl but must not count as the Dutch country, and the empty one
    // can leave names without any dot.
    const std::vector<std::string> tlds = {".nl", ".com", ".de", ".n", ""};
    auto randomName = [&]() {
        std::string s;
        for (int i = 0, n = 1 + pick(5); i < n; ++i) s += alphabet[static_cast<std::size_t>(pick(7))];
        return s + tlds[static_cast<std::size_t>(pick(5))];
    };
    auto lower = [](std::string s) {
        for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return s;
    };
    for (int round = 0; round < 4; ++round) {
        Entries global;
        std::string text;
        const char* breaks[] = {"\r\n", "\n", "\r"};
        for (int i = 0; i < 3000; ++i) {
            const std::string name = randomName();
            // About one rank in ten is 0, the value that unusable ranks also get.
            const int rank = pick(10) == 0 ? 0 : 1 + pick(5000);
            // The reference receives the lower-cased name, while the file gets the raw one and
            // leaves that step to the parser.
            global.emplace_back(lower(name), rank);
            text += std::to_string(rank) + "," + name + breaks[pick(3)];
        }
        test::WriteFile(CacheFile(), text);
        std::vector<std::string> bookmarks, visited;
        for (int i = 0; i < 40; ++i) bookmarks.push_back(randomName());
        FDB->SetMeta("visited_sites_enabled", "1");
        // The table outlives the list of the previous round. Without this, LoadFromCache would
        // bring back old domains that the reference does not know.
        FDB->ExecSQL("DELETE FROM visited_domains");
        auto list = NewList(round % 2 == 0 ? "nl_NL" : "C");
        list->LoadFromCache();
        list->SetBookmarkDomains(bookmarks);
        for (int i = 0; i < 40; ++i) {
            std::string v = lower(randomName());
            list->AddVisitedDomain(v);
            if (v.rfind("www.", 0) == 0) v.erase(0, 4);
            if (v.find('.') != std::string::npos) visited.push_back(v);
        }
        for (auto& b : bookmarks) b = lower(b);
        std::erase(bookmarks, std::string());
        const TReference reference(bookmarks, visited, global, list->CountryTLD());
        for (int q = 0; q < 400; ++q) {
            std::string query;
            // Between 0 and 3 characters, so empty queries are covered as well.
            for (int i = 0, n = pick(4); i < n; ++i) query += alphabet[static_cast<std::size_t>(pick(7))];
            // Roughly one query in eight asks for more than the limit of 100 candidates, the
            // others for 1 to 12.
            const int max = pick(8) == 0 ? 1000 : 1 + pick(12);
            ASSERT_EQ(list->Search(query, max), reference.Search(query, max))
                << "round " << round << " query '" << query << "' max " << max;
        }
    }
}

// Cache, seed and freshness ----------------------------------------------------------------------------

TEST_F(TrancoTest, NeitherCacheNorSeedLeavesTheListEmpty) {
    auto list = NewList();
    // Bookmarks do not depend on the files, so they are still found after a load that finds
    // neither cache nor seed.
    list->SetBookmarkDomains({"example.com"});
    list->LoadFromCache();
    EXPECT_EQ(list->Search("exa", 5), std::vector<std::string>{"example.com"});
    EXPECT_FALSE(fs::exists(CacheFile()));
    EXPECT_FALSE(list->IsCacheFresh());
}

TEST_F(TrancoTest, SeedIsCopiedWithByteOrderMarkThenCacheIsPreferred) {
    for (const bool seedHasBom : {false, true}) {
        // Removes the cache so that the second pass starts from the seed again and does not find
        // the copy of the first.
        fs::remove_all(FFolders.Roaming + "/quorl_blocklists");
        const std::string seed = "1,seed.com\r\n2,seedtwo.nl\r\n";
        test::WriteFile(SeedFile(), (seedHasBom ? kBom : "") + seed);
        auto list = NewList();
        list->LoadFromCache();
        EXPECT_EQ(test::ReadFile(CacheFile()), kBom + seed) << seedHasBom;  // exactly one mark
        // Although its rank is lower in the list, seedtwo.nl comes first: 2 + 2 = 4 against
        // 5,000,001 for seed.com.
        EXPECT_EQ(list->Search("seed", 5), (std::vector<std::string>{"seedtwo.nl", "seed.com"}));
        EXPECT_TRUE(list->IsCacheFresh());
        EXPECT_TRUE(LeftoverTempFiles().empty());

        // A second start reads the cache file, not the seed.
        test::WriteFile(SeedFile(), "1,seedchanged.com\n");
        auto second = NewList();
        second->LoadFromCache();
        EXPECT_EQ(second->Search("seed", 5), (std::vector<std::string>{"seedtwo.nl", "seed.com"}));
        EXPECT_EQ(test::ReadFile(CacheFile()), kBom + seed);
    }
}

TEST_F(TrancoTest, FailedSeedCopyIsSilentAndTheSeedStillLoads) {
    // A plain file under the name of the cache folder makes it impossible to create the folder or
    // anything in it.
    test::WriteFile(FFolders.Roaming + "/quorl_blocklists", "a file where the folder belongs");
    test::WriteFile(SeedFile(), "1,seed.com\n");
    auto list = NewList();
    EXPECT_NO_THROW(list->LoadFromCache());
    EXPECT_EQ(list->Search("se", 5), std::vector<std::string>{"seed.com"});
}

TEST_F(TrancoTest, LoadWithoutFilesKeepsTheLoadedList) {
    test::WriteFile(CacheFile(), "1,kept.com\n");
    auto list = NewList();
    list->LoadFromCache();
    // Neither cache nor seed exists now. The load has nothing to read and must not empty the list.
    fs::remove(CacheFile());
    list->LoadFromCache();
    EXPECT_EQ(list->Search("kep", 5), std::vector<std::string>{"kept.com"});
    // A reload replaces the list with the file's content.
    test::WriteFile(CacheFile(), "1,new.com\n");
    list->LoadFromCache();
    EXPECT_TRUE(list->Search("kep", 5).empty());
    EXPECT_EQ(list->Search("ne", 5), std::vector<std::string>{"new.com"});
    // Edited in place, same size, another time: read again.
    const auto written = fs::last_write_time(CacheFile());
    // The new text has the same length as the old one, so the size cannot reveal the change.
    test::WriteFile(CacheFile(), "1,neu.com\n");
    // Sets the time back rather than forward: any difference has to count as a change, not only a
    // newer time. It also rules out that both writes get the same time.
    fs::last_write_time(CacheFile(), written - std::chrono::seconds(5));
    list->LoadFromCache();
    EXPECT_EQ(list->Search("ne", 5), std::vector<std::string>{"neu.com"});
}

TEST_F(TrancoTest, FreshnessFollowsTheFileTime) {
    auto list = NewList();
    EXPECT_FALSE(list->IsCacheFresh());
    test::WriteFile(CacheFile(), "1,a.com\n");
    using days = std::chrono::duration<double, std::ratio<86400>>;
    const auto now = fs::file_time_type::clock::now();
    // The limit is 30 days and belongs to the stale side. The clock runs on after now was taken,
    // so 30.0 is at least that old when checked, while 29.9 leaves more than two hours of room.
    const std::vector<std::pair<double, bool>> cases = {
        {0.0, true}, {29.9, true}, {30.0, false}, {31.0, false}};
    for (const auto& [age, fresh] : cases) {
        fs::last_write_time(CacheFile(),
                            now - std::chrono::duration_cast<fs::file_time_type::duration>(days(age)));
        EXPECT_EQ(list->IsCacheFresh(), fresh) << age;
    }
}

// Archives ----------------------------------------------------------------------------------------------

TEST_F(TrancoTest, UpdateFromStoredAndDeflatedArchives) {
    auto list = NewList();
    list->UpdateFromZip(Fixture("stored.zip"));
    // The cache stores the member's text as it was, with Example.NL in its own spelling, and only
    // puts the mark in front. Lower-casing happens when it is parsed.
    EXPECT_EQ(test::ReadFile(CacheFile()), kBom + "1,google.com\r\n2,Example.NL\r\n3,youtube.com\r\n");
    EXPECT_EQ(list->Search("exa", 5), std::vector<std::string>{"example.nl"});
    EXPECT_TRUE(list->IsCacheFresh());

    list->UpdateFromZip(Fixture("deflated.zip"));
    // The three names come in rank order here, and the sites of the earlier archive are gone,
    // since an update replaces the list and does not add to it.
    EXPECT_EQ(list->Search("site1", 3),
              (std::vector<std::string>{"site100.com", "site101.com", "site102.com"}));
    EXPECT_TRUE(list->Search("goo", 5).empty());
    // The limit of 100 candidates applies to this source as well.
    EXPECT_EQ(list->Search("site", 1000).size(), 100u);
    EXPECT_TRUE(LeftoverTempFiles().empty());
    list->LoadFromCache();  // the file it just wrote: the same list
    EXPECT_EQ(list->Search("site1", 1), std::vector<std::string>{"site100.com"});

    // The written cache file is what the next start loads.
    auto next = NewList();
    next->LoadFromCache();
    EXPECT_EQ(next->Search("site2", 5), std::vector<std::string>{"site200.com"});
}

TEST_F(TrancoTest, TheFirstMemberIsTaken) {
    auto list = NewList();
    // The archive holds a second member, and nothing from it may reach the list.
    list->UpdateFromZip(Fixture("two_members.zip"));
    EXPECT_EQ(list->Search("first", 5), (std::vector<std::string>{"first.com", "firstagain.com"}));
    EXPECT_TRUE(list->Search("second", 5).empty());
}

TEST_F(TrancoTest, ArchiveFaultsChangeNothing) {
    auto list = NewList();
    list->UpdateFromZip(Fixture("stored.zip"));
    const std::string before = test::ReadFile(CacheFile());
    // Checks the file on disk, the list in memory and leftover temporary files after each fault,
    // since an update touches all three.
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(test::ReadFile(CacheFile()), before) << what;
        EXPECT_EQ(list->Search("goo", 5), std::vector<std::string>{"google.com"}) << what;
        EXPECT_TRUE(LeftoverTempFiles().empty()) << what;
    };

    // An archive without members is no error and simply changes nothing, unlike the unreadable
    // ones below.
    EXPECT_NO_THROW(list->UpdateFromZip(Fixture("empty.zip")));
    unchanged("empty archive");

    EXPECT_THROW(list->UpdateFromZip(Fixture("not_a_zip.zip")), EReadError);
    unchanged("not a zip");
    EXPECT_THROW(list->UpdateFromZip(std::string_view("x")), EReadError);
    unchanged("one byte");

    // A flipped byte in the stored member fails its checksum.
    std::string damaged = Fixture("stored.zip");
    // The member is stored without compression, so its text can be found in the archive as it is.
    const auto at = damaged.find("google");
    ASSERT_NE(at, std::string::npos);
    // Parsing would turn G back into g and give the same domain, so it takes the checksum to
    // notice this change.
    damaged[at] = 'G';
    EXPECT_THROW(list->UpdateFromZip(damaged), EReadError);
    unchanged("damaged member");

    // A member that claims 4 GB is refused before anything is read or allocated.
    std::string huge = Fixture("stored.zip");
    // This signature begins an entry in the central directory of a ZIP file, which states the
    // sizes of a member.
    const auto central = huge.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // Offset 24 of that entry holds the uncompressed size in four bytes. Setting each to F0 makes
    // it 4,042,322,160 bytes, whatever the byte order.
    for (int i = 0; i < 4; ++i) huge[central + 24 + static_cast<std::size_t>(i)] = '\xF0';
    // Written with try and catch because the message matters too: the refusal must come from the
    // size check and not from a later read error.
    try {
        list->UpdateFromZip(huge);
        ADD_FAILURE() << "oversized member accepted";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    unchanged("oversized member");
}

TEST_F(TrancoTest, SearchesWhileTheListIsReplaced) {
    auto list = NewList();
    list->UpdateFromZip(Fixture("stored.zip"));
    const std::string stored = Fixture("stored.zip"), deflated = Fixture("deflated.zip");
    // Atomic because one thread writes it while the other reads it in its loop.
    std::atomic<bool> done{false};
    std::thread refresh([&] {
        for (int i = 0; i < 20; ++i) {
            // Switches between two lists that share no site. The LoadFromCache after it covers the
            // other way in which the list can be replaced.
            list->UpdateFromZip(i % 2 == 0 ? deflated : stored);
            list->LoadFromCache();
        }
        done = true;
    });
    const std::vector<std::string> a = {"site100.com", "site101.com"}, b = {"youtube.com"};
    const std::vector<std::string> none;
    while (!done) {
        const auto r = list->Search("site10", 2);
        // A search must see one whole list. Finding only site100.com, for example, would mean that
        // it ran on a list half replaced.
        EXPECT_TRUE(r == a || r == none);
        const auto y = list->Search("you", 2);
        // Checked apart from the first search, as the list may be replaced between the two. These
        // checks do not leave the test, because destroying a thread that was not joined ends the
        // program.
        EXPECT_TRUE(y == b || y == none);
    }
    refresh.join();
}

// Runs `body` while files may grow to at most `limit` bytes (writes beyond fail with EFBIG).
template <typename F>
void WithFileSizeLimit(rlim_t limit, F body) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit sends SIGXFSZ, which by default ends the process. Only when it is
    // ignored does the write return an error that the code can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers only the soft limit. The hard one stays, so the old value can be set again without
    // special rights.
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit applies to the whole process, so it covers whatever file the body writes, and it
    // is lifted right after.
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(TrancoTest, FailedCacheWriteKeepsTheOldFileAndList) {
    auto list = NewList();
    list->UpdateFromZip(Fixture("stored.zip"));
    const std::string before = test::ReadFile(CacheFile());
    // The deflated member (about 2.4 KB) cannot be written whole.
    WithFileSizeLimit(1000, [&] { EXPECT_THROW(list->UpdateFromZip(Fixture("deflated.zip")), EInOutError); });
    EXPECT_EQ(test::ReadFile(CacheFile()), before);
    EXPECT_TRUE(LeftoverTempFiles().empty());
    EXPECT_EQ(list->Search("goo", 5), std::vector<std::string>{"google.com"});
    // No site of the new archive may be found: the list in memory changes only once the file has
    // been written.
    EXPECT_TRUE(list->Search("site", 5).empty());

    // The cache folder taken by a file: the write fails and memory is unchanged.
    fs::remove_all(FFolders.Roaming + "/quorl_blocklists");
    test::WriteFile(FFolders.Roaming + "/quorl_blocklists", "x");
    EXPECT_THROW(list->UpdateFromZip(Fixture("deflated.zip")), EInOutError);
    EXPECT_EQ(list->Search("goo", 5), std::vector<std::string>{"google.com"});
}

TEST_F(TrancoTest, FailedSeedCopyNeverLeavesATruncatedCache) {
    std::string seed;
    // Each line takes at least 12 bytes, so the 200 lines come to well over the limit of 1000.
    for (int i = 1; i <= 200; ++i) seed += std::to_string(i) + ",seed" + std::to_string(i) + ".com\n";
    test::WriteFile(SeedFile(), seed);
    auto list = NewList();
    WithFileSizeLimit(1000, [&] { EXPECT_NO_THROW(list->LoadFromCache()); });
    EXPECT_FALSE(fs::exists(CacheFile()));  // no partial file that would count as fresh
    EXPECT_FALSE(list->IsCacheFresh());
    EXPECT_TRUE(LeftoverTempFiles().empty());
    // This is the last line of the seed, so it shows that the whole seed was loaded although its
    // copy failed.
    EXPECT_EQ(list->Search("seed200", 5), std::vector<std::string>{"seed200.com"});
}

// Visited and bookmark domains ----------------------------------------------------------------------------

TEST_F(TrancoTest, VisitedDomainsOnlyWhileTheOptionIsOn) {
    auto list = NewList();
    EXPECT_FALSE(list->VisitedEnabled());  // default "0"
    // With the option off, the domain reaches neither the list in memory nor the table.
    list->AddVisitedDomain("example.com");
    EXPECT_TRUE(list->Search("exa", 5).empty());
    EXPECT_TRUE(VisitedRows().empty());

    list->SetVisitedEnabled(true);
    // Setting the option and storing it are two steps. A new list sees the change only after the
    // second.
    list->SaveVisitedEnabled();
    EXPECT_EQ(FDB->GetMeta("visited_sites_enabled", ""), "1");
    for (const char* d :
         {"WWW.Example.COM", "example.com", "localhost", "www.localhost", "www.", "", "sub.Site.nl"})
        list->AddVisitedDomain(d);
    EXPECT_EQ(VisitedRows(), (std::vector<std::string>{"example.com", "sub.site.nl"}));
    EXPECT_EQ(list->Search("exa", 5), std::vector<std::string>{"example.com"});
    EXPECT_TRUE(list->Search("loc", 5).empty());
    EXPECT_TRUE(list->Search("www", 5).empty());

    // A new list reads the option; its visited domains come from the table only on LoadFromCache.
    auto next = NewList();
    EXPECT_TRUE(next->VisitedEnabled());
    EXPECT_TRUE(next->Search("exa", 5).empty());
    next->LoadFromCache();
    EXPECT_EQ(next->Search("sub", 5), std::vector<std::string>{"sub.site.nl"});

    // Switching off: the settings dialog saves the option and clears the domains.
    next->SetVisitedEnabled(false);
    next->SaveVisitedEnabled();
    next->ClearVisitedDomains();
    EXPECT_EQ(FDB->GetMeta("visited_sites_enabled", ""), "0");
    EXPECT_TRUE(VisitedRows().empty());
    EXPECT_TRUE(next->Search("sub", 5).empty());
    next->LoadFromCache();
    EXPECT_TRUE(next->Search("exa", 5).empty());
}

TEST_F(TrancoTest, VisitedDomainsNotReadWhileOff) {
    // Plants the row directly, since AddVisitedDomain would not store it while the option is off.
    // The row stays in the table but must not be offered.
    FDB->ExecSQL("INSERT INTO visited_domains (domain) VALUES ('stored.com')");
    auto list = NewList();
    list->LoadFromCache();
    EXPECT_TRUE(list->Search("sto", 5).empty());
}

TEST_F(TrancoTest, BookmarkDomainsAreReplaced) {
    auto list = NewList();
    // Two entries differ only in case and must give one result, while the empty one is ignored.
    list->SetBookmarkDomains({"Mail.Example.com", "mail.example.com", "", "news.example.com"});
    EXPECT_EQ(list->Search("MAIL", 5), std::vector<std::string>{"mail.example.com"});
    EXPECT_EQ(list->Search("n", 5), std::vector<std::string>{"news.example.com"});
    // A new set replaces the old one completely, so a deleted bookmark is no longer suggested.
    list->SetBookmarkDomains({"other.org"});
    EXPECT_TRUE(list->Search("mail", 5).empty());
    EXPECT_EQ(list->Search("oth", 5), std::vector<std::string>{"other.org"});
}

}  // namespace
}  // namespace quorl
