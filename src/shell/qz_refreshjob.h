// The background refresh of the blocker's hosts lists and filter lists and of the top-sites list:
// started after each unlock and from the settings dialog, it fetches only what is switched on and out
// of date and hands each download to the object that owns the list. It reports nothing back.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/http_client.h"
#include "shell/qz_jobs.h"

namespace quorl {

class TAdBlocker;
class TTrancoList;

// The user agent of every request the program makes.
inline constexpr const char* kQuorlUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Quorl/1.1";
// A GET with our user agent, these timeouts and at most AMaxBody bytes of body. ATotalMs bounds the
// whole request, so a server that sends a byte now and then cannot keep a job running for ever.
platform::THttpRequest QuorlHttpRequest(const std::string& AURL, int AConnectMs, int AResponseMs,
                                        std::size_t AMaxBody, int ATotalMs);

// The overall limit of each kind of download.
inline constexpr int kListDownloadLimitMs = 15 * 60 * 1000;  // a block or filter list, the top-sites archive
inline constexpr int kPageDownloadLimitMs = 60 * 1000;       // a bookmarked page searched for its icon
inline constexpr int kIconDownloadLimitMs = 30 * 1000;
// The published top-million sites list as a ZIP archive.
inline constexpr const char* kTopSitesArchiveURL = "https://tranco-list.eu/top-1m.csv.zip";

// The request of each kind of download: its time-outs, the program's user agent and the most bytes
// kept of its answer.
platform::THttpRequest HostsListRequest(const std::string& AURL);
platform::THttpRequest FilterListRequest(const std::string& AURL);
platform::THttpRequest TopSitesRequest(const std::string& AURL);

// Where the lists are fetched from; the defaults are the blocker's table and the archive address.
struct TRefreshSources {
    std::array<std::string, 3> HostsLists;
    std::array<std::string, 2> FilterLists;
    std::string TopSites;
};
TRefreshSources DefaultRefreshSources();

// What a run works on. The run holds both for as long as it runs (they keep the database alive).
struct TRefreshTargets {
    std::shared_ptr<TAdBlocker> Blocker;
    std::shared_ptr<TTrancoList> TopSites;
};

// One run on the calling thread: loads the top-sites list from its cache, then fetches the stale
// enabled hosts lists, the stale filter lists (only while the sponsored filter is on) and the
// top-sites archive when its cache is 30 days old. A failed list keeps what it had and does not stop
// the others. Ends early, using nothing more, once AStop is set.
void RunListRefresh(const TRefreshTargets& ATargets, const TStopFlag& AStop,
                    const TRefreshSources& ASources = DefaultRefreshSources());

// Starts RunListRefresh on a job of ARegistry; returns at once.
void StartListRefresh(TJobRegistry& ARegistry, TRefreshTargets ATargets,
                      TRefreshSources ASources = DefaultRefreshSources());

}  // namespace quorl
