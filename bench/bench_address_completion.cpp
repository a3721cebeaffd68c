// Address-bar completion at full size: from a typed prefix to the completion ready for the bar, with
// 1,000,000 top-sites names plus visited and bookmarked domains, set against a QCompleter over a sorted
// QStringListModel of the same names in the same run (its completion prefix set, its match count and
// first completion read). The completion timer's delay is not part of either figure.
//
//   BENCH address_completion_1M        median microseconds over a mix of 1- to 6-letter prefixes
//   BENCH address_completion_1M_worst  the slowest single prefix of that mix
#include <QApplication>
#include <QCompleter>
#include <QStringListModel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "browser/qz_toolbar.h"
#include "data/qz_database.h"
#include "data/qz_tranco.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

using namespace quorl;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 1'000'000;
constexpr int kVisited = 2'000;
constexpr int kBookmarks = 500;
constexpr int kPrefixes = 30'000;

double Micro(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Names shaped like the published list: one or two labels, a mix of generic and country endings.
std::string RandomName(std::mt19937_64& rng) {
    static const char* const tlds[] = {".com",  ".com",   ".com", ".com", ".net", ".org", ".nl",
                                       ".de",   ".co.uk", ".ru",  ".io",  ".fr",  ".jp",  ".br",
                                       ".info", ".cn",    ".it",  ".pl",  ".es",  ".gov"};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789-";
    std::string name;
    const int labels = rng() % 5 == 0 ? 2 : 1;
    for (int l = 0; l < labels; ++l) {
        const int len = 3 + static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) name += letters[rng() % (l == 0 && k == 0 ? 26 : 36)];
        if (l + 1 < labels) name += '.';
    }
    return name + tlds[rng() % 20];
}

// What the address bar does once the completion timer fires, short prefixes included: the best domain
// for the prefix and the tail the bar would select.
QString OurCompletion(const TTrancoList& AList, const std::string& APrefix) {
    if (APrefix.size() > 2) {
        const auto completion =
            CompleteAddress(QString::fromStdString(APrefix),
                            [&](std::string_view q, int max) { return AList.Search(q, max); });
        return completion ? completion->Text : QString();
    }
    const std::string query = platform::LowerAsciiCopy(APrefix);
    const std::vector<std::string> found = AList.Search(query, 1);
    return found.empty() ? QString() : QString::fromStdString(APrefix + found.front().substr(query.size()));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "nl_NL.UTF-8", 1);
    QApplication app(argc, argv);

    const std::string folder = platform::JoinPath(platform::PrivateTempFolder(), "bench_address_completion");
    std::filesystem::remove_all(folder);
    platform::EnsureFolder(folder + "/quorl_blocklists");

    std::mt19937_64 rng(42);
    std::vector<std::string> topSites, visited, bookmarks;
    {
        std::string text = "\xEF\xBB\xBF";
        text.reserve(26u * kLines);
        topSites.reserve(kLines);
        for (int i = 1; i <= kLines; ++i) {
            topSites.push_back(RandomName(rng));
            text += std::to_string(i) + "," + topSites.back() + "\r\n";
        }
        platform::AtomicWriteFile(folder + "/quorl_blocklists/tranco_top1m.csv", text);
    }
    for (int i = 0; i < kVisited; ++i) visited.push_back(RandomName(rng));
    for (int i = 0; i < kBookmarks; ++i) bookmarks.push_back(RandomName(rng));

    auto db = std::make_shared<TQuorlDB>(folder + "/quorl.db");
    TTrancoList list(db, TTrancoFolders{folder, folder});
    list.SetVisitedEnabled(true);
    list.LoadFromCache();
    for (const std::string& d : visited) list.AddVisitedDomain(d);
    list.SetBookmarkDomains(bookmarks);

    // The reference: every name once, sorted, in a string-list model behind a completer.
    QStringList all;
    {
        std::vector<std::string> names = topSites;
        names.insert(names.end(), visited.begin(), visited.end());
        names.insert(names.end(), bookmarks.begin(), bookmarks.end());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        all.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& n : names) all.push_back(QString::fromStdString(n));
    }
    QStringListModel model(all);
    QCompleter completer;
    completer.setModel(&model);
    completer.setModelSorting(QCompleter::CaseSensitivelySortedModel);
    completer.setCaseSensitivity(Qt::CaseSensitive);
    completer.setCompletionMode(QCompleter::InlineCompletion);

    // Prefixes of 1 to 6 letters of names drawn from all three sources.
    std::mt19937 pick(7);
    std::vector<std::string> prefixes;
    for (int i = 0; i < kPrefixes; ++i) {
        const int source = static_cast<int>(pick() % 20);
        const std::vector<std::string>& from = source == 0 ? bookmarks : source == 1 ? visited : topSites;
        const std::string& name = from[pick() % from.size()];
        prefixes.push_back(name.substr(0, std::min<std::size_t>(name.size(), 1 + i % 6)));
    }

    std::vector<double> oursUs, refUs;
    oursUs.reserve(prefixes.size());
    refUs.reserve(prefixes.size());
    std::size_t agree = 0;
    for (const std::string& prefix : prefixes) {
        auto t0 = Clock::now();
        const QString ours = OurCompletion(list, prefix);
        oursUs.push_back(Micro(Clock::now() - t0));
        benchmark::DoNotOptimize(ours.size());

        const QString qprefix = QString::fromStdString(prefix);
        t0 = Clock::now();
        completer.setCompletionPrefix(qprefix);
        const int count = completer.completionCount();
        const QString ref = completer.currentCompletion();
        refUs.push_back(Micro(Clock::now() - t0));
        benchmark::DoNotOptimize(count);
        agree += !ours.isEmpty() && !ref.isEmpty();
    }

    const double ours = Median(oursUs), ref = Median(refUs);
    const double oursWorst = *std::max_element(oursUs.begin(), oursUs.end());
    const double refWorst = *std::max_element(refUs.begin(), refUs.end());
    std::printf("%zu prefixes; both offered a completion for %zu\n", prefixes.size(), agree);
    std::printf("BENCH address_completion_1M ours=%.3f ref=%.3f ratio=%.4f unit=us\n", ours, ref, ours / ref);
    std::printf("BENCH address_completion_1M_worst ours=%.1f ref=%.1f ratio=%.4f unit=us\n", oursWorst,
                refWorst, oursWorst / refWorst);
    std::filesystem::remove_all(folder);
    return 0;
}
