// The list refresh against a local server, with a real database, blocker and top-sites list: what is
// fetched (stale and switched on only), where it goes, what a failure leaves, and a shutdown that
// stops a slow download.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/local_http_server.h"
#include "common/test_env.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_tranco.h"
#include "shell/qz_faviconjob.h"
#include "shell/qz_refreshjob.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kHost = "lists.localhost";

std::string Hosts(std::initializer_list<const char*> ADomains) {
    std::string text = "# test list\n127.0.0.1 localhost\n";
    for (const char* d : ADomains) text += std::string("0.0.0.0 ") + d + "\n";
    return text;
}

// Gives a test its own server, database, blocker and top-sites list, with the download sources
// pointing at paths on that server. A test sets the routes and the age of what is stored first,
// then calls Run, since the refresh decides from the stored times what to fetch.
class ListRefresh : public testing::Test {
protected:
    void SetUp() override {
        // Keeps a proxy named in the environment from standing between the refresh and the local
        // server.
        setenv("no_proxy", "localhost,127.0.0.1", 1);
        const std::string root = test::MakeTempFolder("refresh");
        setenv("XDG_CONFIG_HOME", (root + "/cfg").c_str(), 1);
        folders.Roaming = root + "/roaming";
        folders.Program = root + "/program";
        fs::create_directories(folders.Program);
        db = std::make_shared<TQuorlDB>();
        blocker = std::make_shared<TAdBlocker>(db);
        topSites = std::make_shared<TTrancoList>(db, folders);
        for (int i = 0; i < kListCount; ++i) blocker->SetListEnabled(i, true);
        // The position is the list's index: /list0 is kListGeneral, /list1 kListMalware and /list2
        // kListPhishing. Another order would file the domains under the wrong category.
        sources.HostsLists = {server.Url("/list0", kHost), server.Url("/list1", kHost),
                              server.Url("/list2", kHost)};
        sources.FilterLists = {server.Url("/easylist", kHost), server.Url("/easylistdutch", kHost)};
        sources.TopSites = server.Url("/top-1m.csv.zip", kHost);
        archive = test::ReadFile(QUORL_FIXTURES "/tranco/deflated.zip");
    }

    // Stores list AIndex as if downloaded AAge ago.
    void StoreListAged(int AIndex, const std::string& AText, std::chrono::hours AAge) {
        // The store time comes from the database clock, so the clock is set back for the one call.
        // With 23h the list carries a time 23 hours before now.
        db->SetClock([AAge] { return std::chrono::system_clock::now() - AAge; });
        blocker->UpdateListFromData(AIndex, AText);
        db->SetClock([] { return std::chrono::system_clock::now(); });
    }
    void WriteTopSitesCache(std::chrono::hours AAge) {
        const std::string file = folders.Roaming + "/quorl_blocklists/tranco_top1m.csv";
        test::WriteFile(file, "1,cached-site.com\n");
        // The age of this cache is its file time, which has to be set after the write because
        // writing makes it the present.
        fs::last_write_time(file, fs::file_time_type::clock::now() - AAge);
    }
    int Count(const char* APath) { return server.CountFor(kHost, APath); }
    std::string Category(const char* ADomain) {
        std::string category;
        blocker->IsMalwareOrPhishing(ADomain, category);
        return category;
    }
    // Runs the refresh to its end with a stop flag that stays false, so the counts can be read as
    // soon as it returns.
    void Run() {
        TStopFlag stop{false};
        RunListRefresh({blocker, topSites}, stop, sources);
    }

    test::TLocalHttpServer server;
    TTrancoFolders folders;
    std::shared_ptr<TQuorlDB> db;
    std::shared_ptr<TAdBlocker> blocker;
    std::shared_ptr<TTrancoList> topSites;
    TRefreshSources sources;
    std::string archive;
};

TEST(DownloadKinds, EachKindHasItsOverallLimit) {
    using namespace std::chrono;
    const std::pair<platform::THttpRequest, milliseconds> cases[] = {
        {HostsListRequest("http://x/"), minutes(15)},    {FilterListRequest("http://x/"), minutes(15)},
        {TopSitesRequest("http://x/"), minutes(15)},     {BookmarkPageRequest("http://x/"), seconds(60)},
        {BookmarkIconRequest("http://x/"), seconds(30)},
    };
    for (const auto& [request, limit] : cases)
        EXPECT_EQ(request.TotalTimeoutMs, limit.count()) << request.MaxBodySize;
}

TEST_F(ListRefresh, StaleListsAreFetchedStoredAndUsedFreshAndDisabledOnesAreNot) {
    server.Route(kHost, "/list0", {200, {{"Content-Type", "text/plain"}}, Hosts({"gamble.example"})});
    server.Route(kHost, "/list1", {200, {}, Hosts({"new-malware.example"})});
    server.Route(kHost, "/list2", {200, {}, Hosts({"phish.example"})});
    server.Route(kHost, "/easylist", {200, {}, test::ReadFile(QUORL_FIXTURES "/adblock/easylist_small.txt")});
    server.Route(kHost, "/easylistdutch",
                 {200, {}, test::ReadFile(QUORL_FIXTURES "/adblock/easylistdutch_small.txt")});
    server.Route(kHost, "/top-1m.csv.zip", {200, {{"Content-Type", "application/zip"}}, archive});

    StoreListAged(kListMalware, Hosts({"old-malware.example"}), 23h);  // fresh: kept
    StoreListAged(kListPhishing, Hosts({"old-phish.example"}), 48h);   // stale but switched off
    blocker->SetListEnabled(kListPhishing, false);
    Run();

    EXPECT_EQ(Count("/list0"), 1);  // never stored
    EXPECT_EQ(Count("/list1"), 0);
    EXPECT_EQ(Count("/list2"), 0);
    EXPECT_EQ(Category("gamble.example"), kCategoryGeneral);
    EXPECT_EQ(Category("old-malware.example"), kCategoryMalware);
    EXPECT_EQ(Category("new-malware.example"), "");
    EXPECT_TRUE(blocker->IsCacheFresh(kListGeneral));
    // A list that is passed over gets no new time, so the phishing list stays stale.
    EXPECT_FALSE(blocker->IsCacheFresh(kListPhishing));

    EXPECT_EQ(Count("/easylist"), 1);
    EXPECT_EQ(Count("/easylistdutch"), 1);
    EXPECT_NE(blocker->GetCosmeticSelectorsCSS("www.google.com"), "");

    EXPECT_EQ(Count("/top-1m.csv.zip"), 1);
    EXPECT_TRUE(topSites->IsCacheFresh());
    EXPECT_EQ(topSites->Search("site00", 2), (std::vector<std::string>{"site001.com", "site002.com"}));
    EXPECT_NE(test::ReadFile(topSites->GlobalFile()).find("1,site001.com\n2,site002.com\n"),
              std::string::npos);
    for (const auto& e : fs::directory_iterator(fs::path(topSites->GlobalFile()).parent_path()))
        EXPECT_EQ(e.path().filename(), "tranco_top1m.csv");  // replaced in one step: no half-written file

    // Stored, not only in memory: a blocker started afresh from the database has the list.
    TAdBlocker again(db);
    std::string category;
    EXPECT_TRUE(again.IsMalwareOrPhishing("gamble.example", category));

    // A second run right after finds everything fresh.
    Run();
    EXPECT_EQ(Count("/list0") + Count("/easylist") + Count("/top-1m.csv.zip"), 3);
}

TEST_F(ListRefresh, FreshListsAndTheFilterSwitchedOffFetchNothingButTheCacheIsLoaded) {
    for (int i = 0; i < kListCount; ++i) StoreListAged(i, Hosts({"x.example"}), 1h);
    blocker->SetSponsoredFilterEnabled(false);  // filter lists never stored: still not fetched
    // 29 days is 696 hours, a day short of the 30 at which the archive is fetched again.
    WriteTopSitesCache(29 * 24h);
    Run();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(topSites->Search("cached", 5), (std::vector<std::string>{"cached-site.com"}));
}

TEST_F(ListRefresh, ListsADayOldAndTheArchiveAt30DaysAreFetched) {
    // List 0 is stored as 24 hours old, and by the time Run looks at it a little more has passed;
    // the other two are an hour short of the limit.
    for (int i = 0; i < kListCount; ++i) StoreListAged(i, Hosts({"x.example"}), i == 0 ? 24h : 23h);
    blocker->SetSponsoredFilterEnabled(false);
    WriteTopSitesCache(30 * 24h + 1h);
    server.Route(kHost, "/top-1m.csv.zip", {200, {}, archive});
    Run();
    EXPECT_EQ(Count("/list0"), 1);
    EXPECT_EQ(Count("/list1") + Count("/list2"), 0);
    EXPECT_EQ(Count("/top-1m.csv.zip"), 1);
    EXPECT_EQ(topSites->Search("site001", 5), (std::vector<std::string>{"site001.com"}));
}

TEST_F(ListRefresh, AFailedListKeepsItsContentAndTimeAndTheOthersGoOn) {
    StoreListAged(kListGeneral, Hosts({"old-general.example"}), 48h);
    StoreListAged(kListMalware, Hosts({"old-malware.example"}), 48h);
    // The 404 carries a usable list, so a refresh that ignored the status would block
    // not-taken.example.
    server.Route(kHost, "/list0", {404, {}, Hosts({"not-taken.example"})});
    server.Route(kHost, "/list1", {200, {}, ""});  // empty
    server.Route(kHost, "/list2", {302, {{"Location", "file:///etc/hosts"}}, ""});
    // The rule itself is well formed; what makes this answer unusable is the unknown character
    // set.
    server.Route(kHost, "/easylist", {200, {{"Content-Type", "text/plain; charset=no-such-set"}}, "x##.ad"});
    server.Route(kHost, "/easylistdutch", {500, {}, ""});
    server.Route(kHost, "/top-1m.csv.zip", {200, {}, "not a zip archive"});
    const auto before = blocker->GetListInfo(kListGeneral).LastUpdate;
    Run();
    // One request per path shows that a failure neither stops the sources after it nor leads to a
    // second try in the same run.
    for (const char* path : {"/list0", "/list1", "/list2", "/easylist", "/easylistdutch", "/top-1m.csv.zip"})
        EXPECT_EQ(Count(path), 1) << path;
    EXPECT_EQ(Category("old-general.example"), kCategoryGeneral);
    EXPECT_EQ(Category("old-malware.example"), kCategoryMalware);
    EXPECT_EQ(Category("not-taken.example"), "");
    // The failed lists stay stale, so the next refresh asks for them again.
    EXPECT_FALSE(blocker->IsCacheFresh(kListGeneral));
    EXPECT_FALSE(blocker->IsCacheFresh(kListMalware));
    EXPECT_FALSE(blocker->IsCosmeticCacheFresh(0));
    EXPECT_FALSE(topSites->IsCacheFresh());
    EXPECT_EQ(blocker->GetListInfo(kListGeneral).LastUpdate, before);
}

TEST_F(ListRefresh, ShutdownDuringASlowDownloadEndsQuicklyAndFreesEverything) {
    test::THttpResponse never;
    never.NeverAnswer = true;
    server.Route(kHost, "/list0", never);
    {
        TJobRegistry jobs;
        StartListRefresh(jobs, {blocker, topSites}, sources);
        // Waits up to 500 times 10 ms, five seconds, for the request to reach the server.
        for (int i = 0; i < 500 && Count("/list0") == 0; ++i) std::this_thread::sleep_for(10ms);
        // The stop has to hit a download in progress; otherwise the time measured below would say
        // nothing.
        ASSERT_EQ(Count("/list0"), 1);
        const auto t0 = Clock::now();
        jobs.StopAll();
        // The request's own limit is 15 minutes, so ending within a second shows that the stop
        // breaks off the transfer.
        EXPECT_LT(Clock::now() - t0, 1s);
    }
    EXPECT_EQ(Count("/list1"), 0);  // nothing after the stop
    // The job was given copies of both pointers; one owner left means it has let go of them.
    EXPECT_EQ(blocker.use_count(), 1);
    EXPECT_EQ(topSites.use_count(), 1);
    // Both also hold the database, so they go first; after that the fixture's own pointer is the
    // last one.
    topSites.reset();
    blocker.reset();
    EXPECT_EQ(db.use_count(), 1);
}

}  // namespace
}  // namespace quorl
