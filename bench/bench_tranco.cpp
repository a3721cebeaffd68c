// Top-sites list at full size: loading a synthetic 1,000,000-line file, completing typed prefixes, and
// the memory the list holds. Each figure is set against a straightforward
// std::vector<std::pair<std::string, int>> load-and-sort measured in the same run.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/qz_database.h"
#include "data/qz_tranco.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

using namespace quorl;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 1'000'000;
constexpr int kLoadRuns = 5;
constexpr int kQueries = 20'000;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. It needs at least one value.
// With 5 load runs it picks index 2, the true middle; with 20,000 query times it picks index
// 10,000, the upper of the two middle values.
template <typename T>
T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident memory from /proc/self/status, in MiB ("VmRSS" now, "VmHWM" the peak since the last reset).
double StatusMiB(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    // The kernel gives these lines in kB, such as "VmRSS:   2048 kB". stod skips the blanks and
    // stops at the unit, so this example yields 2.0. A key that isn't found ends in 0.
    while (std::getline(f, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}
// The order matters: malloc_trim first hands freed heap pages back to the system, then writing 5
// sets the peak mark to the current resident size. The other way round, memory left over from
// earlier steps would still count in the peak.
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A synthetic list shaped like the published one: rank order, mostly lower-case names of a few
// labels, a mix of generic and country domains, CR LF line ends.
std::string MakeList(std::vector<std::string>& names) {
    // The fixed seed and plain modulo draws give the same list on each run, so figures from
    // different runs compare the same data.
    std::mt19937_64 rng(42);
    // Repeated entries act as weights: ".com" fills 4 of the 20 places, so about a fifth of the
    // names end in it.
    const char* tlds[] = {".com", ".com", ".com", ".com", ".net",  ".org", ".nl", ".de", ".co.uk", ".ru",
                          ".io",  ".fr",  ".jp",  ".br",  ".info", ".cn",  ".it", ".pl", ".es",    ".gov"};
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789-";
    std::string text;
    text.reserve(26u * kLines);
    names.reserve(kLines);
    for (int i = 1; i <= kLines; ++i) {
        std::string name;
        const int labels = rng() % 5 == 0 ? 2 : 1;
        for (int l = 0; l < labels; ++l) {
            const int len = 3 + static_cast<int>(rng() % 12);
            // The name's very first character is drawn from the 26 letters; later ones may also be
            // digits.
            for (int k = 0; k < len; ++k) name += letters[rng() % (l == 0 && k == 0 ? 26 : 36)];
            if (l + 1 < labels) name += '.';
        }
        name += tlds[rng() % 20];
        text += std::to_string(i) + "," + name + "\r\n";
        names.push_back(std::move(name));
    }
    return text;
}

// The straightforward reference: parse into pairs, sort by name.
using RefList = std::vector<std::pair<std::string, int>>;
RefList RefLoad(const std::string& path) {
    const std::string text = platform::ReadWholeFileText(path);
    RefList list;
    // Room for more than the million lines written, so the list never regrows and copies itself
    // during the load, which would raise both time and peak.
    list.reserve(1'100'000);
    std::size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (p < text.size()) {
        std::size_t eol = text.find_first_of("\r\n", p);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(p, eol - p);
        const std::size_t comma = line.find(',');
        // Lines without a comma, or with nothing after it, are dropped.
        if (comma != std::string::npos && comma + 1 < line.size()) {
            std::string domain = line.substr(comma + 1);
            domain.erase(0, domain.find_first_not_of(" \t"));
            // For a name of blanks only, the erase above has already emptied the string; here npos
            // + 1 wraps to 0, which is still a valid position, and the empty name is skipped
            // below.
            domain.erase(domain.find_last_not_of(" \t") + 1);
            for (char& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            int rank = 0;
            // An unreadable rank does not drop the line: the name is kept with rank 0.
            try {
                rank = std::stoi(line.substr(0, comma));
            } catch (...) {
            }
            if (!domain.empty()) list.emplace_back(std::move(domain), rank);
        }
        // Steps over CR LF as one line end and over a lone CR or LF as one character. Without a
        // final line end, eol equals the text size and p passes it, which ends the loop.
        p = eol + (eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n' ? 2 : 1);
    }
    // Pairs order by name and then rank, the order that the binary search in RefSearch depends on.
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::string> RefSearch(const RefList& list, const std::string& country, const std::string& query,
                                   int max) {
    std::vector<std::pair<std::string, long long>> cands;
    // Names sharing a prefix lie next to each other in the sorted list, so the walk starts at the
    // first name not below the query and stops at the first that lacks the prefix. It gathers at
    // most 100 candidates, in alphabetical order and not by rank.
    for (auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(query, 0));
         it != list.end() && cands.size() < 100 && it->first.compare(0, query.size(), query) == 0; ++it) {
        const auto dot = it->first.rfind('.');
        const bool own = dot != std::string::npos && it->first.substr(dot) == country;
        // The lowest score wins. With country ".nl", a .nl name at rank 900,000 scores 900,002 and
        // still beats a .com name at rank 1, which scores 5,000,001.
        cands.emplace_back(it->first, it->second + (own ? 2 : 5'000'000));
    }
    std::stable_sort(cands.begin(), cands.end(), [](auto& a, auto& b) { return a.second < b.second; });
    std::vector<std::string> out;
    for (int i = 0; i < max && i < static_cast<int>(cands.size()); ++i) out.push_back(cands[i].first);
    return out;
}

}  // namespace

int main() {
    setenv("LC_ALL", "nl_NL.UTF-8", 1);
    const std::string folder = platform::JoinPath(platform::PrivateTempFolder(), "bench_tranco");
    std::filesystem::remove_all(folder);
    platform::EnsureFolder(folder + "/quorl_blocklists");
    const std::string cacheFile = folder + "/quorl_blocklists/tranco_top1m.csv";

    std::vector<std::string> names;
    {
        // The byte order mark in front makes the loaders meet one; RefLoad skips it. The block
        // frees this text before memory is measured.
        const std::string text = "\xEF\xBB\xBF" + MakeList(names);
        platform::AtomicWriteFile(cacheFile, text);
        std::printf("synthetic list: %d lines, %.1f MiB\n", kLines,
                    static_cast<double>(text.size()) / (1 << 20));
    }
    std::mt19937 rng(7);
    std::vector<std::string> queries;
    for (int i = 0; i < kQueries; ++i) {
        const std::string& n = names[rng() % names.size()];
        queries.push_back(
            n.substr(0, std::min<std::size_t>(n.size(), 3 + rng() % 4)));  // 3 to 6 typed letters
    }
    // The names are only needed to cut the queries; they are released here to keep them out of the
    // memory baseline.
    names.clear();
    names.shrink_to_fit();

    auto db = std::make_shared<TQuorlDB>(folder + "/quorl.db");
    TTrancoFolders folders{folder, folder};

    // Memory first, each side alone from a trimmed heap: peak and resident growth over the baseline.
    double oursPeak = 0, oursHeld = 0, refPeak = 0, refHeld = 0, processPeak = 0;
    {
        ResetPeak();
        const double base = StatusMiB("VmRSS");
        auto list = std::make_unique<TTrancoList>(db, folders);
        list->LoadFromCache();
        oursPeak = StatusMiB("VmHWM") - base;
        oursHeld = StatusMiB("VmRSS") - base;
        // Unlike the two figures above, this is the whole process's peak, with no baseline taken
        // off.
        processPeak = StatusMiB("VmHWM");
    }
    {
        ResetPeak();
        const double base = StatusMiB("VmRSS");
        RefList ref = RefLoad(cacheFile);
        // This peak includes the file's full text, which RefLoad holds beside the growing list
        // until it returns.
        refPeak = StatusMiB("VmHWM") - base;
        refHeld = StatusMiB("VmRSS") - base;
        benchmark::DoNotOptimize(ref.data());
    }
    malloc_trim(0);

    // Load time: median of several runs, alternating.
    std::vector<double> oursLoad, refLoad;
    auto list = std::make_unique<TTrancoList>(db, folders);
    RefList ref;
    for (int run = 0; run < kLoadRuns; ++run) {
        {
            auto fresh = std::make_unique<TTrancoList>(db, folders);
            const auto t0 = Clock::now();
            fresh->LoadFromCache();
            oursLoad.push_back(Seconds(Clock::now() - t0));
            // The last loaded list is kept for the searches below; until then the variable holds
            // one that was never loaded.
            if (run + 1 == kLoadRuns) list = std::move(fresh);
        }
        {
            // Frees the previous list before the clock starts; otherwise the assignment below
            // would release it inside the timed part.
            ref.clear();
            ref.shrink_to_fit();
            const auto t0 = Clock::now();
            ref = RefLoad(cacheFile);
            refLoad.push_back(Seconds(Clock::now() - t0));
        }
    }

    // Search: median microseconds per query of one result (the address bar's call); both give the same
    // answers.
    std::vector<double> oursUs, refUs;
    oursUs.reserve(kQueries);
    refUs.reserve(kQueries);
    std::size_t mismatches = 0;
    for (const std::string& q : queries) {
        auto t0 = Clock::now();
        auto a = list->Search(q, 1);
        oursUs.push_back(Seconds(Clock::now() - t0) * 1e6);
        t0 = Clock::now();
        // The country comes from our list, so both sides favour the same domain ending.
        auto b = RefSearch(ref, list->CountryTLD(), q, 1);
        refUs.push_back(Seconds(Clock::now() - t0) * 1e6);
        if (a != b) ++mismatches;
    }
    // Sorted in place for the p99 below, which reads index 19,800 of 20,000.
    std::sort(oursUs.begin(), oursUs.end());
    std::printf("search: %zu queries, %zu mismatches against the reference, p99 ours %.2f us\n",
                queries.size(), mismatches, oursUs[oursUs.size() * 99 / 100]);
    std::printf(
        "memory: process peak while loading ours %.1f MiB; held after load ours %.1f MiB, reference %.1f "
        "MiB\n",
        processPeak, oursHeld, refHeld);

    const double ol = Median(oursLoad), rl = Median(refLoad), os = Median(oursUs), rs = Median(refUs);
    std::printf("BENCH tranco_load_1M ours=%.3f ref=%.3f ratio=%.2f unit=s\n", ol, rl, ol / rl);
    std::printf("BENCH tranco_search ours=%.2f ref=%.2f ratio=%.2f unit=us\n", os, rs, os / rs);
    std::printf("BENCH tranco_rss_1M ours=%.1f ref=%.1f ratio=%.2f unit=MiB\n", oursPeak, refPeak,
                oursPeak / refPeak);
    std::filesystem::remove_all(folder);
    // A single differing answer makes the run fail, since the search times only compare when both
    // sides return the same results.
    return mismatches == 0 ? 0 : 1;
}
