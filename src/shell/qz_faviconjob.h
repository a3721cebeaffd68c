// The favicon fetch: bookmarks without an icon get one from the web. The start menu collects
// (node id, address) pairs on the user-interface thread; a job fetches each page, finds its icon link
// (else the site's "/favicon.ico"), fetches the icon and keeps it when it looks like an image. The
// results go back to the user-interface thread, which finds each node again by id and stores the icon
// as a 16x16 PNG in Base64. The job never touches the tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "shell/qz_jobs.h"

namespace quorl {

class TMenuConfig;
class TMenuNode;

struct TFaviconWork {
    std::string NodeID;
    std::string Address;
};

struct TFaviconResult {
    std::string NodeID;
    std::string IconBytes;  // the icon file as downloaded
};

// Every bookmark below AFolder (depth first, children in order) that has an address and no icon.
// Only folders are entered.
std::vector<TFaviconWork> CollectBookmarksWithoutIcon(const TMenuNode& AFolder);

// --- Worker steps (no Qt) ---

// The two request kinds: 3 s to connect and 3 s for the answer; a page is read up to its first
// 16384 bytes, an icon up to 50000 bytes.
platform::THttpRequest BookmarkPageRequest(const std::string& AURL);
platform::THttpRequest BookmarkIconRequest(const std::string& AURL);

// The href of the page's icon link element, as written in the page, or none.
std::optional<std::string> FindIconLink(std::string_view APageText);
// The icon address of ALink on the site ADomain, always over https unless the link names a scheme.
std::string ResolveIconURL(std::string_view ALink, std::string_view ADomain);
// PNG, ICO, JPEG, GIF or BMP by the first bytes (at least 4 bytes).
bool LooksLikeImage(std::string_view ABytes);

// The request function the fetch uses (platform::HttpGet in the program).
using THttpGetFunc = std::function<platform::THttpResponse(const platform::THttpRequest&)>;

// Fetches the icon of every pair in order; a pair whose page or icon request fails is dropped. Stops
// between and during requests once AStop is set.
std::vector<TFaviconResult> FetchFavicons(const std::vector<TFaviconWork>& AWork, const TStopFlag& AStop,
                                          const THttpGetFunc& AGet = platform::HttpGet);

// --- User-interface thread (Qt image classes) ---

// The icon as the node's icon data: the first picture of the file scaled to 16x16 by nearest pixel,
// transparency blended over white, written as a 24-bit PNG in Base64 with CR LF after every 76th
// character. Raises EConvertError when the bytes do not decode as a picture.
std::string IconToIconData(std::string_view AIconBytes);
// Base64 with CR LF after every 76th character (also after the last one when it is the 76th).
std::string Base64WithLineBreaks(std::string_view ABytes);

// Stores each result in its node, found again by id; a node that is gone or has an icon by now, and
// an icon that does not decode, are skipped. True when a node got its icon (the caller saves).
bool ApplyFavicons(TMenuConfig& AConfig, const std::vector<TFaviconResult>& AResults);

// Starts the fetch on a job of ARegistry and returns at once. When the job found at least one icon
// and was not stopped, it passes AApply with the results to ARunOnUIThread (which queues it for the
// user-interface thread).
void StartFaviconFetch(TJobRegistry& ARegistry, std::vector<TFaviconWork> AWork,
                       std::function<void(std::function<void()>)> ARunOnUIThread,
                       std::function<void(std::vector<TFaviconResult>)> AApply,
                       THttpGetFunc AGet = platform::HttpGet);

}  // namespace quorl
