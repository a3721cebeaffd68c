// The blocker at full size: three synthetic hosts lists (330,000 + 330,000 + 340,000 = 1,000,000
// domains) stored in a real database, and 1,000,000 request URLs in the mix a browsing session makes
// (about half third-party requests that no list blocks, so the patterns are scanned; a third
// first-party; the rest blocked by a list or the built-in set, some through a parent domain).
//
// The reference is the straightforward form: std::unordered_set<std::string> per list, a std::string
// per tested parent, and std::string::find per pattern on a lower-cased copy of the URL. Both answer
// every request; the run checks that they agree.
//
// Prints:
//   BENCH blocker_shouldblock   ns per decision, median of individually timed decisions
//   BENCH blocker_load_1M       seconds to create the blocker from a database holding 1M domains
//   BENCH hostslist_parse_400k  milliseconds to parse a 400,000-line hosts text into a set
//   BENCH blocker_memory_1M     resident bytes the blocker adds for 1M domains (in a fresh child)
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_utils.h"

namespace {

using namespace quorl;
using Clock = std::chrono::steady_clock;

// The position in this array is the list number used everywhere below: it offsets the seed in
// MakeLists, is the index given to UpdateListFromData and picks the source row in LoadReference.
constexpr std::array<std::size_t, 3> kListSizes = {330000, 330000, 340000};
constexpr std::size_t kRequests = 1000000;
// Must not be below kListSizes[0]: the parse step starts from the whole of list 0 and stops only
// when the size equals this figure, so a smaller value would never be met.
constexpr std::size_t kParseLines = 400000;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Takes its argument by value, so sorting leaves a caller's vector in order unless it is moved in.
// An even count gives the upper of the two middle values: {4, 1, 3, 2} sorts to index 2, which is
// 3. An empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The second field of statm counts resident pages, so 1,000 pages of 4,096 bytes come out as
// 4,096,000. If the file can't be opened or read, the result is 0.
std::size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void Bench(const char* name, double ours, double ref, const char* unit) {
    std::printf("BENCH %s ours=%.6g ref=%.6g ratio=%.4f unit=%s\n", name, ours, ref,
                ref > 0 ? ours / ref : 0.0, unit);
    // A forked child inherits whatever still sits in the stdio buffer, and the flush in the memory
    // step's child would print it a second time. Flushing here leaves that buffer empty before the
    // fork.
    std::fflush(stdout);
}

// --- Synthetic names ----------------------------------------------------------------------------

class TNames {
public:
    explicit TNames(uint32_t seed) : FRng(seed) {}

    // Adds whole syllables until the length is reached, then cuts the excess, so the last one may
    // be partial: for length 4, "tra" + "ck" gives "track" and then "trac". The bound 34 is the
    // last index of the 35 syllables and must follow the table.
    std::string Label(int minLen, int maxLen) {
        static const char* syllables[] = {"ad",  "tra", "ck",  "me",   "tri", "cs",  "pix", "el",  "srv",
                                          "net", "cdn", "log", "stat", "go",  "bet", "win", "cas", "ino",
                                          "new", "s",   "clk", "img",  "zo",  "ka",  "ru",  "xy",  "lo",
                                          "pa",  "mi",  "qu",  "on",   "li",  "ne",  "dat", "a"};
        std::string s;
        const int len = Uniform(minLen, maxLen);
        while (static_cast<int>(s.size()) < len) s += syllables[Uniform(0, 34)];
        s.resize(static_cast<std::size_t>(len));
        return s;
    }
    std::string Domain() {
        static const char* tlds[] = {"com", "net", "org", "ru", "info",  "xyz",
                                     "nl",  "de",  "top", "io", "co.uk", "online"};
        std::string d;
        // Of the ten shapes, 0 to 2 put a sub-host in front, 3 to 6 give a plain name and 7 to 9
        // add a hyphenated part. With "co.uk" as an ending, a name has two to four labels, which
        // gives the parent walk different depths.
        const int shape = Uniform(0, 9);
        if (shape < 3) d = Label(2, 8) + ".";  // a sub-host
        d += Label(5, 12);
        if (shape >= 7) d += "-" + Label(3, 8);
        d += ".";
        d += tlds[Uniform(0, 11)];
        return d;
    }
    std::string Path(bool withPattern) {
        static const char* plain[] = {"/static/js/app.%x.js",
                                      "/images/%w/%d.jpg",
                                      "/api/v2/%w?id=%d&lang=nl",
                                      "/fonts/%w-regular.woff2",
                                      "/css/%w.css?v=%d",
                                      "/%w/%w/%d.html",
                                      "/embed/%w?autoplay=0&mute=1",
                                      "/wp-content/uploads/2024/%d/%w.png",
                                      "/assets/%w.%x.min.js",
                                      "/v1/%w/config.json?site=%d"};
        static const char* hit[] = {"/ads/%d/%w.gif", "/pixel?uid=%x&e=%w", "/collect?v=1&tid=%x",
                                    "/js/%w_ad.js",   "/banner/%w.png",     "/stats.php?s=%d"};
        const char* t = withPattern ? hit[Uniform(0, 5)] : plain[Uniform(0, 9)];
        std::string p;
        for (const char* c = t; *c; ++c) {
            // Requiring a character after the percent sign keeps the pointer from stepping over
            // the terminator; a lone percent at the end would be copied as text. %w becomes a
            // label, %d a number from 1 to 99999, and any other letter a number below 2^24 in
            // decimal digits.
            if (*c == '%' && c[1]) {
                ++c;
                if (*c == 'w')
                    p += Label(4, 10);
                else if (*c == 'd')
                    p += std::to_string(Uniform(1, 99999));
                else
                    p += std::to_string(static_cast<unsigned>(FRng()) & 0xffffff);
            } else {
                p += *c;
            }
        }
        return p;
    }
    // Both bounds are included, so a caller picking from a container passes its size minus 1, and
    // the container must not be empty.
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRng); }
    std::mt19937& Rng() { return FRng; }

private:
    // The one state behind all the methods. Each draw moves it on, so adding, removing or
    // reordering a call changes every later name and request of that generator.
    std::mt19937 FRng;
};

// Distinct domains for the three lists (a name may repeat across lists, as in real lists).
std::array<std::vector<std::string>, 3> MakeLists() {
    std::array<std::vector<std::string>, 3> lists;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each list has its own seed (100, 101, 102), so the sequences differ between lists but
        // stay the same from run to run.
        TNames names(100 + static_cast<uint32_t>(i));
        std::unordered_set<std::string> seen;
        while (lists[i].size() < kListSizes[i]) {
            std::string d = names.Domain();
            // The set takes a copy, so the string can still be moved into the list afterwards.
            // Repeats are dropped without counting, which gives each list exactly its size in
            // distinct names.
            if (seen.insert(d).second) lists[i].push_back(std::move(d));
        }
    }
    return lists;
}

std::string HostsText(const std::vector<std::string>& domains) {
    // The heading holds comment lines, localhost entries and an empty line, none of which may
    // yield a domain: the parse step expects a count of exactly the names passed in.
    std::string text = "# Title: synthetic hosts list\n#\n127.0.0.1 localhost\n::1 localhost\n\n";
    // Room for 32 characters a line: 8 for the address and its space, 1 for the line end and 23
    // for the name, so the text seldom has to grow.
    text.reserve(domains.size() * 32);
    for (std::size_t i = 0; i < domains.size(); ++i) {
        text += "0.0.0.0 ";
        text += domains[i];
        // Every 50th line, from the first, carries a trailing comment, so the parsers also have to
        // cut the name off before it: 8,000 of 400,000 lines.
        text += (i % 50 == 0) ? " # tracker\n" : "\n";
    }
    return text;
}

// --- The straightforward reference --------------------------------------------------------------

struct TRefBlocker {
    std::unordered_set<std::string> Builtin, Whitelist;
    std::array<std::unordered_set<std::string>, 3> Lists;
    std::vector<std::string> Patterns;

    // Tests the name itself, then drops one leading label at a time. For a.b.example.com it tries
    // that name, b.example.com and example.com, and stops at "com": a parent without a dot is
    // never looked up, so a listed top-level name can't block everything below it.
    static bool InOrParent(const std::unordered_set<std::string>& set, const std::string& d) {
        if (set.count(d)) return true;
        std::string rest = d;
        for (;;) {
            const auto dot = rest.find('.');
            if (dot == std::string::npos) return false;
            rest = rest.substr(dot + 1);
            if (rest.find('.') == std::string::npos) return false;
            if (set.count(rest)) return true;
        }
    }
    // The strict size test comes first because it keeps the index of the preceding character from
    // wrapping below zero. The dot makes the match fall on a label boundary: "x.ads.com" ends with
    // "ads.com" here, "xads.com" does not.
    static bool EndsWithDot(const std::string& s, const std::string& suffix) {
        return s.size() > suffix.size() && s[s.size() - suffix.size() - 1] == '.' &&
               s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    // The order decides the answer. An exact whitelist entry wins over everything, the domain sets
    // come next, and the first-party exit follows them, so a page's own host is still blocked when
    // a list names it. That exit only spares a request the pattern scan.
    bool ShouldBlock(const std::string& url, const std::string& page) const {
        if (url.empty()) return false;
        const std::string d = ExtractDomain(url);
        if (d.empty()) return false;
        if (Whitelist.count(d)) return false;
        if (InOrParent(Builtin, d)) return true;
        // The three lookups are joined by "or", so their order affects the time taken and not the
        // answer.
        for (int i : {1, 2, 0}) {
            if (InOrParent(Lists[static_cast<std::size_t>(i)], d)) return true;
        }
        if (!page.empty() && (d == page || EndsWithDot(d, page) || EndsWithDot(page, d))) return false;
        // Only the URL is lowered, and only its ASCII letters, so a pattern holding a capital
        // could never match. The search covers the whole URL, host and query included, and an
        // empty pattern would match every request.
        std::string lower = url;
        for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        for (const auto& p : Patterns) {
            if (lower.find(p) != std::string::npos) return true;
        }
        return false;
    }
};

// Fills the reference from the same database the blocker reads, so a differing answer comes from
// the logic and not from the data. The sets are added to, not cleared, so the caller passes a new
// object.
void LoadReference(TQuorlDB& db, TRefBlocker& ref) {
    auto read = [&db](const std::string& source, std::unordered_set<std::string>& set) {
        auto q = db.NewQuery();
        q->SetSQL("SELECT domain FROM blocked_domains WHERE source = :s");
        q->BindString(":s", source);
        for (q->Open(); !q->Eof(); q->Next()) set.insert(q->FieldAsString(0));
    };
    read("builtin", ref.Builtin);
    for (std::size_t i = 0; i < 3; ++i)
        read(std::string(BlocklistTable.at(blocklist_rows::kSources + i)), ref.Lists[i]);
    auto q = db.NewQuery();
    q->SetSQL("SELECT pattern FROM blocked_patterns");
    for (q->Open(); !q->Eof(); q->Next()) ref.Patterns.push_back(q->FieldAsString(0));
}

// Resident bytes that loading adds, measured in a fresh child so neither side sees the other's heap.
template <typename F>
double ChildResidentDelta(F&& load) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Returns free heap inherited from the parent to the system. Otherwise the load could
        // reuse pages that already count as resident, and its growth would look too small.
        malloc_trim(0);
        double delta = load();
        if (write(fds[1], &delta, sizeof delta) != sizeof delta) _exit(1);
        // Leaves without running the parent's exit handlers, static destructors or stdio flush in
        // the child.
        _exit(0);
    }
    // The parent must close its own write end before reading. Only then does a child that dies
    // without writing, or a fork that failed, show up as end of file and a result of 0 instead of
    // an endless wait.
    close(fds[1]);
    double delta = 0;
    if (read(fds[0], &delta, sizeof delta) != sizeof delta) delta = 0;
    close(fds[0]);
    int status = 0;
    // Reaps the child, so the next measurement starts after this one has released its memory.
    waitpid(pid, &status, 0);
    return delta;
}

// Page holds a host name, not a URL. Kind records how the request was made, not the expected
// verdict, and indexes the arrays of five in the timing step.
struct TRequest {
    std::string URL, Page;
    int Kind = 0;  // 0 third-party unlisted, 1 first-party, 2 list domain, 3 under a list domain, 4 built-in
};

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // The process number keeps runs that overlap in time out of each other's database.
    const fs::path folder = fs::temp_directory_path() / ("quorl-bench-adblock-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string dbPath = (folder / "quorl.db").string();

    std::printf("Generating %zu + %zu + %zu list domains and %zu requests...\n", kListSizes[0], kListSizes[1],
                kListSizes[2], kRequests);
    const auto lists = MakeLists();

    // --- Parse: 400,000 hosts lines into a set -------------------------------------------------
    {
        std::vector<std::string> domains(lists[0].begin(), lists[0].end());
        std::unordered_set<std::string> seen(domains.begin(), domains.end());
        // Adds the first 70,000 names of list 1 that list 0 lacks. Shared names are skipped
        // because both parsers are checked against a count of distinct domains.
        for (const auto& d : lists[1]) {
            if (domains.size() == kParseLines) break;
            if (seen.insert(d).second) domains.push_back(d);
        }
        const std::string text = HostsText(domains);
        std::vector<double> ours, ref;
        std::size_t oursCount = 0, refCount = 0;
        for (int run = 0; run < 5; ++run) {
            auto t0 = Clock::now();
            TDomainSetBuilder builder;
            ForEachHostsDomain(text, [&builder](std::string_view d) { builder.Add(d); });
            TDomainSet set = builder.Build();
            auto t1 = Clock::now();
            oursCount = set.Count();
            ours.push_back(Seconds(t0, t1) * 1e3);

            t0 = Clock::now();
            std::unordered_set<std::string> plain;
            std::size_t start = 0;
            std::string d;
            while (start < text.size()) {
                // Either character ends a line, and the last line may lack one. For "ab\ncd" the
                // pieces are 0 to 2 and 3 to 5; start then becomes 6, past the end, and the loop
                // stops.
                std::size_t end = text.find_first_of("\r\n", start);
                if (end == std::string::npos) end = text.size();
                if (ParseHostsLine(std::string_view(text).substr(start, end - start), d)) plain.insert(d);
                start = end + 1;
            }
            t1 = Clock::now();
            refCount = plain.size();
            ref.push_back(Seconds(t0, t1) * 1e3);
        }
        // Compares the counts only, and a mismatch is printed without changing the exit status.
        if (oursCount != kParseLines || refCount != kParseLines)
            std::printf("MISMATCH parse %zu %zu\n", oursCount, refCount);
        Bench("hostslist_parse_400k", Median(ours), Median(ref), "ms");
    }

    // --- Store the lists through the blocker, as the refresh does --------------------------------
    {
        // The steps after this one open the database written here, so it has to run before them.
        auto db = std::make_shared<TQuorlDB>(dbPath);
        TAdBlocker blocker(db);
        for (int i = 0; i < 3; ++i) {
            // The text is built before the clock starts, so only parsing, storing and swapping in
            // are timed.
            const std::string text = HostsText(lists[static_cast<std::size_t>(i)]);
            const auto t0 = Clock::now();
            blocker.UpdateListFromData(i, text);
            std::printf("INFO UpdateListFromData(%d): %zu domains stored and swapped in %.2f s\n", i,
                        lists[static_cast<std::size_t>(i)].size(), Seconds(t0, Clock::now()));
        }
        std::printf("INFO domains in the blocker: %zu\n", blocker.BlockedDomainCount());
    }

    // --- Load 1M domains from the database -------------------------------------------------------
    {
        std::vector<double> ours, ref;
        for (int run = 0; run < 3; ++run) {
            // A new connection for each run, opened before the clock starts, so opening it is in
            // neither figure.
            auto db = std::make_shared<TQuorlDB>(dbPath);
            auto t0 = Clock::now();
            {
                TAdBlocker blocker(db);
                // The clock is read while the blocker is still alive, which leaves its teardown
                // out. The closing brace then frees it before the reference starts loading.
                ours.push_back(Seconds(t0, Clock::now()));
            }
            t0 = Clock::now();
            {
                TRefBlocker plain;
                LoadReference(*db, plain);
                ref.push_back(Seconds(t0, Clock::now()));
            }
        }
        Bench("blocker_load_1M", Median(ours), Median(ref), "s");
    }

    // --- Memory for 1M domains ------------------------------------------------------------------
    {
        const double ours = ChildResidentDelta([&] {
            // Opened inside the child, so no database connection is carried across the fork.
            auto db = std::make_shared<TQuorlDB>(dbPath);
            // The result is not needed: the call makes whatever the connection sets up on first
            // use part of the starting figure.
            db->GetMeta("warm", "");
            malloc_trim(0);
            const std::size_t before = ResidentBytes();
            auto blocker = std::make_unique<TAdBlocker>(db);
            // Gives back the memory that loading used and freed, so the difference shows what the
            // blocker keeps, not its peak.
            malloc_trim(0);
            // Converted before subtracting, because an unsigned difference would wrap to a huge
            // number if the resident size had shrunk.
            const double delta = static_cast<double>(ResidentBytes()) - static_cast<double>(before);
            std::printf("INFO blocker holds %zu domains\n", blocker->BlockedDomainCount());
            // The child leaves through _exit, which does not flush stdio, so without this the line
            // above could be lost.
            std::fflush(stdout);
            return delta;
        });
        const double ref = ChildResidentDelta([&] {
            auto db = std::make_shared<TQuorlDB>(dbPath);
            db->GetMeta("warm", "");
            malloc_trim(0);
            const std::size_t before = ResidentBytes();
            auto plain = std::make_unique<TRefBlocker>();
            LoadReference(*db, *plain);
            malloc_trim(0);
            return static_cast<double>(ResidentBytes()) - static_cast<double>(before);
        });
        Bench("blocker_memory_1M", ours, ref, "bytes");
    }

    // --- Decisions ------------------------------------------------------------------------------
    auto db = std::make_shared<TQuorlDB>(dbPath);
    TAdBlocker blocker(db);
    TRefBlocker plain;
    LoadReference(*db, plain);

    TNames names(4242);
    std::vector<std::string> sites(5000), thirdParty(50000);
    // The prefix must stay exactly four characters long: the first-party branch removes it with
    // substr(4) to get the base name.
    for (auto& s : sites) s = "www." + names.Domain();
    for (auto& t : thirdParty) t = names.Label(2, 6) + "." + names.Domain();
    std::vector<std::string> builtin;
    for (std::size_t i = 0; i < blocklist_rows::kBuiltinDomainCount; ++i) {
        const std::string_view d = BlocklistTable.at(blocklist_rows::kBuiltinDomains + i);
        if (d.find('/') == std::string_view::npos) builtin.emplace_back(d);
    }
    std::vector<TRequest> requests;
    requests.reserve(kRequests);
    std::array<std::size_t, 5> kinds{}, counted{};
    for (std::size_t n = 0; n < kRequests; ++n) {
        const std::string& page =
            sites[static_cast<std::size_t>(names.Uniform(0, static_cast<int>(sites.size()) - 1))];
        // The limits give shares of 50, 33, 10, 4 and 3 percent for kinds 0 to 4.
        const int roll = names.Uniform(0, 99);
        std::string host;
        bool pattern = false;
        if (roll < 50) {  // third party, on no list
            host = thirdParty[static_cast<std::size_t>(
                names.Uniform(0, static_cast<int>(thirdParty.size()) - 1))];
            pattern = names.Uniform(0, 9) == 0;
            kinds[0]++;
        } else if (roll < 83) {  // first party: the page itself or one of its hosts
            const std::string base = page.substr(4);
            const int k = names.Uniform(0, 2);
            host = k == 0 ? page : (k == 1 ? "static." + base : "cdn.img." + base);
            pattern = names.Uniform(0, 9) == 0;
            kinds[1]++;
        } else if (roll < 93) {  // a list domain itself
            const auto& list = lists[static_cast<std::size_t>(names.Uniform(0, 2))];
            host = list[static_cast<std::size_t>(names.Uniform(0, static_cast<int>(list.size()) - 1))];
            kinds[2]++;
        } else if (roll < 97) {  // a host under a list domain
            const auto& list = lists[static_cast<std::size_t>(names.Uniform(0, 2))];
            host = names.Label(2, 5) + "." +
                   list[static_cast<std::size_t>(names.Uniform(0, static_cast<int>(list.size()) - 1))];
            kinds[3]++;
        } else {  // the built-in set, itself or a sub-host
            host = builtin[static_cast<std::size_t>(names.Uniform(0, static_cast<int>(builtin.size()) - 1))];
            if (names.Uniform(0, 1) == 0) host = names.Label(2, 5) + "." + host;
            kinds[4]++;
        }
        // Finds the kind from the one counter that moved since the last request: {5, 3, 1, 0, 0}
        // against {5, 2, 1, 0, 0} gives 1. Each branch must therefore raise exactly one counter,
        // and the snapshot may be renewed only after the search.
        int kind = 0;
        for (int k = 0; k < 5; ++k)
            kind = kinds[static_cast<std::size_t>(k)] != counted[static_cast<std::size_t>(k)] ? k : kind;
        counted = kinds;
        requests.push_back({"https://" + host + names.Path(pattern), page, kind});
    }
    std::size_t urlBytes = 0;
    for (const auto& r : requests) urlBytes += r.URL.size();
    std::printf(
        "INFO requests: %zu third-party unlisted, %zu first-party, %zu list domains, %zu under a list "
        "domain, "
        "%zu built-in; mean URL %.0f bytes\n",
        kinds[0], kinds[1], kinds[2], kinds[3], kinds[4], static_cast<double>(urlBytes) / kRequests);

    // Agreement and whole-run throughput.
    std::size_t blocked = 0, disagree = 0;
    auto t0 = Clock::now();
    for (const auto& r : requests) blocked += blocker.ShouldBlock(r.URL, r.Page);
    const double oursTotal = Seconds(t0, Clock::now());
    t0 = Clock::now();
    std::size_t refBlocked = 0;
    for (const auto& r : requests) refBlocked += plain.ShouldBlock(r.URL, r.Page);
    const double refTotal = Seconds(t0, Clock::now());
    // Compares request by request, outside the timed runs, because equal totals could hide two
    // opposite differences.
    for (const auto& r : requests)
        disagree += blocker.ShouldBlock(r.URL, r.Page) != plain.ShouldBlock(r.URL, r.Page);
    std::printf(
        "INFO blocked %zu of %zu (reference %zu), disagreements %zu; mean %.0f ns ours, %.0f ns reference\n",
        blocked, kRequests, refBlocked, disagree, oursTotal * 1e9 / kRequests, refTotal * 1e9 / kRequests);

    // Median of individually timed decisions, less the timer's own median cost. The machine is shared,
    // so each side runs three passes (alternating) and keeps its quietest pass's median.
    // The engine hands over a URL it has just built: each request is copied into reused buffers first,
    // so its text is in the cache as it would be, and only the decision is timed.
    std::array<double, 5> kindMedians{};
    auto timeEach = [&requests, &kindMedians](auto&& decide) {
        std::vector<double> ns;
        std::array<std::vector<double>, 5> byKind;
        ns.reserve(requests.size());
        // Summing the answers and testing the sum afterwards uses every result, so the compiler
        // can't drop the decisions being timed.
        std::size_t sink = 0;
        TRequest hot;
        hot.URL.reserve(4096);
        hot.Page.reserve(256);
        for (const auto& r : requests) {
            hot.URL.assign(r.URL);
            hot.Page.assign(r.Page);
            const auto a = Clock::now();
            sink += decide(hot);
            const auto b = Clock::now();
            ns.push_back(std::chrono::duration<double, std::nano>(b - a).count());
            // Grouped by the original request's kind; the reused copy receives only the two
            // strings and keeps kind 0.
            byKind[static_cast<std::size_t>(r.Kind)].push_back(ns.back());
        }
        if (sink == 0) std::printf(" ");
        for (std::size_t k = 0; k < 5; ++k) kindMedians[k] = Median(std::move(byKind[k]));
        return Median(std::move(ns));
    };
    std::vector<double> empty;
    for (int i = 0; i < 100000; ++i) {
        const auto a = Clock::now();
        const auto b = Clock::now();
        empty.push_back(std::chrono::duration<double, std::nano>(b - a).count());
    }
    const double timer = Median(empty);
    std::vector<double> oursPasses, refPasses, extractPasses;
    for (int pass = 0; pass < 3; ++pass) {
        // Taking the timer's cost off the median equals taking it off every sample: a median of 95
        // ns with a 20 ns timer gives 75.
        oursPasses.push_back(timeEach([&](const TRequest& r) { return blocker.ShouldBlock(r.URL, r.Page); }) -
                             timer);
        std::printf(
            "INFO pass %d, ours by kind (median ns, timer included): third-party %.0f, first-party %.0f, "
            "list domain %.0f, under a list domain %.0f, built-in %.0f\n",
            pass, kindMedians[0], kindMedians[1], kindMedians[2], kindMedians[3], kindMedians[4]);
        refPasses.push_back(timeEach([&](const TRequest& r) { return plain.ShouldBlock(r.URL, r.Page); }) -
                            timer);
        // Times the step the reference begins with, to show how much of its figure goes into
        // finding the host.
        extractPasses.push_back(timeEach([](const TRequest& r) { return ExtractDomain(r.URL).size() > 0; }) -
                                timer);
    }
    std::printf(
        "INFO timer cost %.0f ns (subtracted); pass medians ours %.0f %.0f %.0f, reference %.0f %.0f %.0f; "
        "ExtractDomain alone %.0f %.0f %.0f\n",
        timer, oursPasses[0], oursPasses[1], oursPasses[2], refPasses[0], refPasses[1], refPasses[2],
        extractPasses[0], extractPasses[1], extractPasses[2]);
    // Each side's minimum is taken on its own, so the two figures may come from different passes.
    Bench("blocker_shouldblock", *std::min_element(oursPasses.begin(), oursPasses.end()),
          *std::min_element(refPasses.begin(), refPasses.end()), "ns");

    std::error_code ec;
    // The error_code form does not throw on a file system error, so a failed clean-up can't
    // replace the exit status below, which is 0 only if both sides agreed on every request.
    fs::remove_all(folder, ec);
    return disagree == 0 ? 0 : 1;
}
