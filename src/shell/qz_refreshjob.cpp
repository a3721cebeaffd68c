/*
 * Downloads the out-of-date lists one after another and passes each accepted body to the object
 * that owns the list. StartListRefresh puts RunListRefresh on a registry job, which loads the
 * cached top sites, then works through hosts lists, filter lists and the top-sites archive. Each
 * request gets its limits from a builder and goes out through Fetch. The stop flag travels with
 * the request and is tested again before a result is stored.
 */
#include "shell/qz_refreshjob.h"

#include "data/qz_adblock.h"
#include "data/qz_tranco.h"

namespace quorl {

namespace {

// Reading stops here: far above the real lists, low enough that a broken server cannot fill memory.
constexpr std::size_t kMaxHostsListSize = 64u * 1024 * 1024;
constexpr std::size_t kMaxFilterListSize = 32u * 1024 * 1024;
constexpr std::size_t kMaxTopSitesArchiveSize = 64u * 1024 * 1024;

// The body of an accepted answer: status 200, the whole body (a list cut off at the limit would drop
// domains) and at least one byte.
bool Fetch(platform::THttpRequest ARequest, const TStopFlag& AStop, platform::THttpResponse& AResponse) {
    // The request is a by-value copy, so the flag is set here without touching the caller's; the
    // builders leave it out.
    ARequest.StopFlag = &AStop;
    AResponse = platform::HttpGet(ARequest);
    return AResponse.Status == 200 && !AResponse.Truncated && !AResponse.Body.empty();
}

}  // namespace

platform::THttpRequest QuorlHttpRequest(const std::string& AURL, int AConnectMs, int AResponseMs,
                                        std::size_t AMaxBody, int ATotalMs) {
    platform::THttpRequest r;
    r.URL = AURL;
    r.UserAgent = kQuorlUserAgent;
    r.ConnectTimeoutMs = AConnectMs;
    r.ResponseTimeoutMs = AResponseMs;
    r.MaxBodySize = AMaxBody;
    r.TotalTimeoutMs = ATotalMs;
    return r;
}

// The three kinds share a 10 second connect limit and the 15 minute total; the response limit
// rises from 30 seconds here to 60 for filter lists and 120 for the archive.
platform::THttpRequest HostsListRequest(const std::string& AURL) {
    return QuorlHttpRequest(AURL, 10000, 30000, kMaxHostsListSize, kListDownloadLimitMs);
}
platform::THttpRequest FilterListRequest(const std::string& AURL) {
    return QuorlHttpRequest(AURL, 10000, 60000, kMaxFilterListSize, kListDownloadLimitMs);
}
platform::THttpRequest TopSitesRequest(const std::string& AURL) {
    return QuorlHttpRequest(AURL, 10000, 120000, kMaxTopSitesArchiveSize, kListDownloadLimitMs);
}

TRefreshSources DefaultRefreshSources() {
    TRefreshSources s;
    // Slot i takes row kURLs + i, and RunListRefresh uses the same i for the blocker's list, so
    // the order of the rows must match the blocker's numbering.
    for (std::size_t i = 0; i < s.HostsLists.size(); ++i)
        s.HostsLists.at(i) = std::string(BlocklistTable.at(blocklist_rows::kURLs + i));
    for (std::size_t i = 0; i < s.FilterLists.size(); ++i)
        s.FilterLists.at(i) = std::string(BlocklistTable.at(blocklist_rows::kFilterURLs + i));
    s.TopSites = kTopSitesArchiveURL;
    return s;
}

void RunListRefresh(const TRefreshTargets& ATargets, const TStopFlag& AStop,
                    const TRefreshSources& ASources) {
    // Both targets must be set: they are dereferenced before any check.
    TAdBlocker& blocker = *ATargets.Blocker;
    TTrancoList& topSites = *ATargets.TopSites;
    if (AStop.load()) return;
    // Comes before the downloads, so the cached list does not wait for slow servers.
    topSites.LoadFromCache();
    // Lists that could not be stored are not fetched at all while the database takes no writes.
    const bool storable = blocker.CanStoreLists();

    for (int i = 0; i < kListCount && storable && !AStop.load(); ++i) {
        if (!blocker.GetListEnabled(i) || blocker.IsCacheFresh(i)) continue;
        try {
            platform::THttpResponse r;
            if (!Fetch(HostsListRequest(ASources.HostsLists.at(static_cast<std::size_t>(i))), AStop, r))
                continue;
            const std::string text = platform::BodyAsText(r);
            // The flag may have been set during the download, so it is tested again before
            // anything is written; an empty text is never handed over.
            if (!text.empty() && !AStop.load()) blocker.UpdateListFromData(i, text);
        } catch (const std::exception&) {
            // This list stays as it was; the next run tries it again.
        }
    }

    // The sponsored filter's switch is read once for the whole loop, unlike the hosts lists, whose
    // switches are asked one by one.
    if (storable && blocker.SponsoredFilterEnabled()) {
        for (int i = 0; i < kFilterListCount && !AStop.load(); ++i) {
            if (blocker.IsCosmeticCacheFresh(i)) continue;
            try {
                platform::THttpResponse r;
                if (!Fetch(FilterListRequest(ASources.FilterLists.at(static_cast<std::size_t>(i))), AStop, r))
                    continue;
                const std::string text = platform::BodyAsText(r);
                if (!text.empty() && !AStop.load()) blocker.UpdateCosmeticListFromData(i, text);
            } catch (const std::exception&) {
            }
        }
    }

    // Does not depend on `storable`: the archive is tried even when the blocker can store no
    // lists.
    if (!AStop.load() && !topSites.IsCacheFresh()) {
        try {
            platform::THttpResponse r;
            // The body goes on as raw bytes, since it is a ZIP archive and not text.
            if (Fetch(TopSitesRequest(ASources.TopSites), AStop, r) && !AStop.load())
                topSites.UpdateFromZip(r.Body);
        } catch (const std::exception&) {
        }
    }
}

void StartListRefresh(TJobRegistry& ARegistry, TRefreshTargets ATargets, TRefreshSources ASources) {
    // Targets and sources are moved into the job because this function returns before the job is
    // done; references to its parameters would dangle, and the shared pointers keep both objects
    // alive.
    ARegistry.Start([targets = std::move(ATargets), sources = std::move(ASources)](const TStopFlag& stop) {
        RunListRefresh(targets, stop, sources);
    });
}

}  // namespace quorl
