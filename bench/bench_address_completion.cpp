// Address-bar completion at full size, measured as the bar does it: the completion step from the timer's
// tick to the address bar's text and selection set (the toolbar panel's own step: the top-sites search
// for one result and the line edit's update), with 1,000,000 top-sites names plus visited and
// bookmarked domains. The reference is Qt's own inline completer, a QCompleter over a sorted
// QStringListModel of the same names, followed by the same line-edit update: the standard way a Qt
// program completes a line edit from a list, given the same names, the same prefixes and the same
// widget work, so it is a fair peer. The bar completes only text longer than 2 characters, so the
// prefixes have 3 to 6 letters. Each prefix runs several times in one process, interleaved with the
// reference; the timer's delay is in neither figure.
//
//   BENCH address_completion_1M        median over all runs of every prefix
//   BENCH address_completion_1M_worst  the slowest prefix's median over its repeats
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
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

#include "browser/frm_toolbarpanel.h"
#include "browser/frm_toolbarpanel_access.h"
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
constexpr int kPrefixes = 3'000;
constexpr int kRepeats = 9;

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

// The completion step as the bar runs it when its timer fires: from the typed text to the bar's text
// and selection set, on the toolbar panel's own address bar.
double OurStep(TToolbarPanel& APanel, const QString& APrefix) {
    APanel.SetAddressText(APrefix);
    const auto t0 = Clock::now();
    APanel.AutoCompleteTimerTick();
    const double us = Micro(Clock::now() - t0);
    benchmark::DoNotOptimize(TToolbarPanelTestAccess::edtURL(APanel)->selectionLength());
    return us;
}

// The reference: a QCompleter over the same names, then the same update of a line edit (text with the
// completed tail, the tail selected backwards).
double RefStep(QCompleter& ACompleter, QLineEdit& AEdit, const QString& APrefix) {
    AEdit.setText(APrefix);
    const auto t0 = Clock::now();
    ACompleter.setCompletionPrefix(APrefix);
    if (ACompleter.completionCount() > 0) {
        const QString found = ACompleter.currentCompletion();
        if (found != APrefix && found.startsWith(APrefix)) {
            const qsizetype tail = found.size() - APrefix.size();
            AEdit.setText(found);
            AEdit.setSelection(static_cast<int>(found.size()), -static_cast<int>(tail));
        }
    }
    const double us = Micro(Clock::now() - t0);
    benchmark::DoNotOptimize(AEdit.selectionLength());
    return us;
}

struct TSpread {
    double Min, Median, Max;
};

TSpread Spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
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

    // Prefixes of 3 to 6 letters of names drawn from all three sources.
    std::mt19937 pick(7);
    std::vector<QString> prefixes;
    for (int i = 0; i < kPrefixes; ++i) {
        const int source = static_cast<int>(pick() % 20);
        const std::vector<std::string>& from = source == 0 ? bookmarks : source == 1 ? visited : topSites;
        const std::string& name = from[pick() % from.size()];
        prefixes.push_back(
            QString::fromStdString(name.substr(0, std::min<std::size_t>(name.size(), 3 + i % 4))));
    }

    TToolbarPanel panel;
    panel.SetDomainSearch([&](std::string_view q, int max) { return list.Search(q, max); });
    panel.resize(1000, 44);
    panel.ApplyLayout(12);
    QLineEdit edit;
    edit.resize(TToolbarPanelTestAccess::edtURL(panel)->size());
    edit.setFont(TToolbarPanelTestAccess::edtURL(panel)->font());

    std::vector<double> oursAll, refAll, oursPerPrefix, refPerPrefix;
    std::size_t agree = 0;
    for (int warm = 0; warm < 2; ++warm)
        for (const QString& prefix : prefixes) {
            OurStep(panel, prefix);
            RefStep(completer, edit, prefix);
        }
    std::vector<std::vector<double>> ours(prefixes.size()), ref(prefixes.size());
    for (int r = 0; r < kRepeats; ++r) {
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            ours[i].push_back(OurStep(panel, prefixes[i]));
            ref[i].push_back(RefStep(completer, edit, prefixes[i]));
        }
    }
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        oursAll.insert(oursAll.end(), ours[i].begin(), ours[i].end());
        refAll.insert(refAll.end(), ref[i].begin(), ref[i].end());
        oursPerPrefix.push_back(Median(ours[i]));
        refPerPrefix.push_back(Median(ref[i]));
        OurStep(panel, prefixes[i]);
        RefStep(completer, edit, prefixes[i]);
        agree += TToolbarPanelTestAccess::edtURL(panel)->hasSelectedText() && edit.hasSelectedText();
    }
    // For information: the lookups alone, without the line edit.
    std::vector<double> oursLookup, refLookup;
    for (const QString& prefix : prefixes) {
        auto t0 = Clock::now();
        const auto completion =
            CompleteAddress(prefix, [&](std::string_view q, int max) { return list.Search(q, max); });
        oursLookup.push_back(Micro(Clock::now() - t0));
        benchmark::DoNotOptimize(completion.has_value());
        t0 = Clock::now();
        completer.setCompletionPrefix(prefix);
        const QString found = completer.completionCount() > 0 ? completer.currentCompletion() : QString();
        refLookup.push_back(Micro(Clock::now() - t0));
        benchmark::DoNotOptimize(found.size());
    }
    const TSpread ol = Spread(oursLookup), fl = Spread(refLookup);
    std::printf("lookup alone: ours median %.2f max %.2f us, ref median %.2f max %.2f us\n", ol.Median,
                ol.Max, fl.Median, fl.Max);
    const TSpread o = Spread(oursAll), f = Spread(refAll);
    const TSpread ow = Spread(oursPerPrefix), fw = Spread(refPerPrefix);
    const auto worst = std::max_element(oursPerPrefix.begin(), oursPerPrefix.end()) - oursPerPrefix.begin();
    std::printf("%zu prefixes of 3 to 6 letters, %d runs each; both offered a completion for %zu\n",
                prefixes.size(), kRepeats, agree);
    std::printf(
        "ours: min %.2f median %.2f max %.2f us; per-prefix medians: min %.2f median %.2f max %.2f us\n",
        o.Min, o.Median, o.Max, ow.Min, ow.Median, ow.Max);
    std::printf(
        "ref:  min %.2f median %.2f max %.2f us; per-prefix medians: min %.2f median %.2f max %.2f us\n",
        f.Min, f.Median, f.Max, fw.Min, fw.Median, fw.Max);
    std::printf("our slowest prefix: \"%s\"\n",
                prefixes[static_cast<std::size_t>(worst)].toUtf8().constData());
    std::printf("BENCH address_completion_1M ours=%.3f ref=%.3f ratio=%.4f unit=us\n", o.Median, f.Median,
                o.Median / f.Median);
    std::printf("BENCH address_completion_1M_worst ours=%.2f ref=%.2f ratio=%.4f unit=us\n", ow.Max, fw.Max,
                ow.Max / fw.Max);
    std::filesystem::remove_all(folder);
    return 0;
}
