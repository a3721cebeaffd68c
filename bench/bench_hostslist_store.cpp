// Storing a downloaded hosts list: TAdBlocker::UpdateListFromData of a 330,000-domain list into a real
// database that already holds the other two lists (330,000 + 340,000 domains), against the plain form
// in the same run: one prepared INSERT per row in one transaction on a fresh table of the same shape.
//
// Prints:
//   BENCH hostslist_store_330k          seconds; the list replaces its earlier copy, a day later with
//                                       one domain in twenty changed (a daily refresh)
//   BENCH hostslist_store_330k_first    seconds; the list is stored for the first time
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/qz_adblock.h"
#include "data/qz_database.h"

namespace {

using namespace quorl;
using Clock = std::chrono::steady_clock;

// Indexed by the list number passed to UpdateListFromData; together they make 1,000,000 domains.
constexpr std::array<std::size_t, 3> kListSizes = {330000, 330000, 340000};
constexpr int kRuns = 3;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Takes a copy, so sorting leaves the caller's run order alone. With an even count it returns the
// upper of the two middle values; with none, 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both figures are times, so a ratio below 1 means ours was faster.
void Bench(const char* name, double ours, double ref, const char* unit) {
    std::printf("BENCH %s ours=%.6g ref=%.6g ratio=%.4f unit=%s\n", name, ours, ref,
                ref > 0 ? ours / ref : 0.0, unit);
    std::fflush(stdout);
}

// Adds syllables until the length is reached and then cuts the excess: for length 5, "stat" +
// "net" becomes "statn". The 21 below is the last index of the 22 syllables, so a change to the
// table must change it too.
std::string Label(std::mt19937& rng, int minLen, int maxLen) {
    static const char* syllables[] = {"ad",  "tra", "ck",  "me",  "tri",  "cs", "pix", "el",
                                      "srv", "net", "cdn", "log", "stat", "go", "bet", "win",
                                      "cas", "ino", "new", "s",   "clk",  "img"};
    std::string s;
    const int len = std::uniform_int_distribution<int>(minLen, maxLen)(rng);
    while (static_cast<int>(s.size()) < len) s += syllables[std::uniform_int_distribution<int>(0, 21)(rng)];
    s.resize(static_cast<std::size_t>(len));
    return s;
}

// Distinct domains per list, in the shuffled order real lists have.
std::vector<std::string> MakeList(uint32_t seed, std::size_t count) {
    static const char* tlds[] = {"com", "net", "org", "ru", "info", "xyz", "nl", "de", "top", "io", "co.uk"};
    // The fixed seed makes each list repeatable, so every run stores the same domains.
    std::mt19937 rng(seed);
    std::unordered_set<std::string> seen;
    std::vector<std::string> out;
    while (out.size() < count) {
        std::string d;
        if (rng() % 3 == 0) d = Label(rng, 2, 8) + ".";
        d += Label(rng, 5, 12) + "." + tlds[rng() % 11];
        // A repeated name is not added and the loop draws again, so the list ends with exactly
        // count distinct domains. The set keeps its own copy, which is why d may be moved
        // afterwards.
        if (seen.insert(d).second) out.push_back(std::move(d));
    }
    return out;
}

std::string HostsText(const std::vector<std::string>& domains) {
    std::string text = "# Title: synthetic hosts list\n127.0.0.1 localhost\n\n";
    for (const auto& d : domains) text += "0.0.0.0 " + d + "\n";
    return text;
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is allocated by SQLite, so it is copied and freed before the throw, which
        // would otherwise leak it.
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

// The plain form on its own connection to the same file, with the program's settings.
double PlainInsert(const std::string& APath, const std::vector<std::string>& ADomains, int ARun) {
    sqlite3* db = nullptr;
    if (sqlite3_open(APath.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
    Exec(db, "PRAGMA journal_mode = WAL");
    Exec(db, "PRAGMA synchronous = NORMAL");
    const std::string table = "plain_domains_" + std::to_string(ARun);
    Exec(db, ("CREATE TABLE " + table +
              " (domain TEXT NOT NULL, source TEXT NOT NULL, PRIMARY KEY (domain, source))")
                 .c_str());
    // The table and its index exist before the clock starts, so the timed rows pay for keeping the
    // primary key and this index up to date, but not for creating them.
    Exec(db, ("CREATE INDEX idx_" + table + " ON " + table + " (source)").c_str());
    // The timed part runs from BEGIN to COMMIT, including the prepare; dropping the table comes
    // after the second reading.
    const auto t0 = Clock::now();
    Exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    const std::string sql = "INSERT OR IGNORE INTO " + table + " (domain, source) VALUES (?1, ?2)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    // Bound once for all rows, because sqlite3_reset keeps the bindings; only the domain changes
    // in the loop. SQLITE_STATIC makes SQLite use the caller's bytes without a copy, which holds
    // here as ADomains outlives the statement.
    sqlite3_bind_text(st, 2, "tarvic", -1, SQLITE_STATIC);
    for (const auto& d : ADomains) {
        sqlite3_bind_text(st, 1, d.data(), static_cast<int>(d.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    // Must come before the close: sqlite3_close refuses a connection that still has an unfinalized
    // statement.
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    const auto t1 = Clock::now();
    Exec(db, ("DROP TABLE " + table).c_str());
    sqlite3_close(db);
    return Seconds(t0, t1);
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // The process id in the name keeps two benchmarks running at once out of each other's
    // database.
    const fs::path folder = fs::temp_directory_path() / ("quorl-bench-store-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string dbPath = (folder / "quorl.db").string();

    std::printf("Generating %zu + %zu + %zu list domains...\n", kListSizes[0], kListSizes[1], kListSizes[2]);
    std::array<std::string, 3> texts;
    std::vector<std::string> list0;
    for (std::size_t i = 0; i < 3; ++i) {
        auto domains = MakeList(200 + static_cast<uint32_t>(i), kListSizes[i]);
        texts[i] = HostsText(domains);
        // Moved only after the text has been made from it. The first list is kept as plain domains
        // for the next day's copy and for PlainInsert.
        if (i == 0) list0 = std::move(domains);
    }
    // The next day's list: every twentieth domain replaced by a new one.
    std::string nextDay;
    {
        auto fresh = MakeList(999, kListSizes[0] / 20);
        std::vector<std::string> next = list0;
        // 330,000 / 20 gives 16,500 new names, put at 0, 20, 40 up to 329,980, so the changes are
        // spread over the whole list and stay inside it.
        for (std::size_t i = 0; i < fresh.size(); ++i) next[i * 20] = fresh[i];
        nextDay = HostsText(next);
    }
    std::vector<double> first, replace, ref;
    for (int run = 0; run < kRuns; ++run) {
        // The write-ahead log and shared-memory files go together with the database, so nothing
        // from the previous run can be read into the new one. Removing a file that does not exist
        // is no error, as on the first run.
        fs::remove(dbPath);
        fs::remove(dbPath + "-wal");
        fs::remove(dbPath + "-shm");
        auto db = std::make_shared<TQuorlDB>(dbPath);
        auto blocker = std::make_shared<TAdBlocker>(db);
        for (int i = 0; i < 3; ++i) blocker->SetListEnabled(i, true);
        // Stored before the clock starts, so list 0 meets a database already filled with the other
        // two.
        blocker->UpdateListFromData(1, texts[1]);
        blocker->UpdateListFromData(2, texts[2]);

        auto t0 = Clock::now();
        blocker->UpdateListFromData(0, texts[0]);
        auto t1 = Clock::now();
        first.push_back(Seconds(t0, t1));
        t0 = Clock::now();
        // Relies on the store just above: list 0 is present, so this call measures replacing it.
        blocker->UpdateListFromData(0, nextDay);
        t1 = Clock::now();
        replace.push_back(Seconds(t0, t1));
        // Runs last, on the same file while the program's own connection is still open. It inserts
        // the original 330,000 domains, the same number as both timed stores above.
        ref.push_back(PlainInsert(dbPath, list0, run));
        std::printf("run %d: first %.3f s, replace %.3f s, plain insert %.3f s\n", run, first.back(),
                    replace.back(), ref.back());
    }
    // Both lines divide by the same plain-insert median, so their ratios can be compared directly.
    Bench("hostslist_store_330k", Median(replace), Median(ref), "s");
    Bench("hostslist_store_330k_first", Median(first), Median(ref), "s");
    fs::remove_all(folder);
    return 0;
}
