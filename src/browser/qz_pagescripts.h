// The page scripts: their texts (compiled in from scripts/*.js), which of them a tick of the filling
// period runs in which page, the site tests that choose them, the sponsored-results filter with the
// blocker's per-site rules, and JSEscape, the one way a value of ours enters a script.
//
// Every script runs in our isolated world (where the message port lives), except the page hooks, which
// must run in the page's own world to see its fetch, XMLHttpRequest and history calls; they only raise
// a DOM event, and our isolated scripts read everything they report from the page themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorl {

enum class TPageScript {
    psContextMenu,
    psSubmitCapture,
    psPageHooks,  // the page's own world
    psYouTubeAd,
    psSponsoredFilter,  // a function of (rules, site hosts); see SponsoredFilterScript
    psExternLink,
    psNewPassword,
    psFill,  // a function of the held values; see BuildFillScript
    psCut,
    psCopy,
    psPasteFocus,
    psGenerate,  // a function of the password; see GenerateScript
    psSaveCredential,
    psAddBookmark,
    psPause,
    psResume,
    psZoomIn,
    psZoomOut,
};

// The script's text as compiled into the program.
const std::string& PageScriptText(TPageScript AScript);
// The resource file name of a script ("contextmenu.js", ...).
const char* PageScriptFileName(TPageScript AScript);

// Where the escaped string is written: a script we run, or a script block inside an HTML page, where
// "</script>" or "<!--" must not appear and every control character is spelled out.
enum class TJSEscapeFor { Script, HtmlScriptBlock };

// AText escaped for use inside a double- or single-quoted script string: NUL, tab, line feed,
// carriage return, both quotes, backslash, U+2028 and U+2029 are written as escapes; everything else
// (other UTF-8 text included) stays as it is. For an HTML script block also < > &, DEL and the other
// control characters, as unicode escapes.
std::string JSEscape(std::string_view AText, TJSEscapeFor AFor = TJSEscapeFor::Script);
// The same, appended to AOut (which holds secrets when filling: reserve 6 bytes per input byte first,
// and no copy is left behind by a growing buffer).
void AppendJSEscaped(std::string& AOut, std::string_view AText, TJSEscapeFor AFor = TJSEscapeFor::Script);

// The host names the site tests and the sponsored filter know. The program's are fixed; tests put in
// names that a local server can serve.
struct TSiteTables {
    // The video site's bare domain.
    std::string VideoDomain;
    // The sites whose sponsored results are hidden (a page domain equal to one, or ending in "." + one).
    std::vector<std::string> SponsoredDomains;
    // In the page: lower-cased host substrings that tell which site's rules apply.
    std::vector<std::string> GoogleHosts, AmazonHosts, WebshopHosts, DuckDuckGoHosts;
};
const TSiteTables& DefaultSiteTables();
// The tables in force; SetSiteTables replaces them (tests), ResetSiteTables puts the defaults back.
const TSiteTables& SiteTables();
void SetSiteTables(TSiteTables ATables);
void ResetSiteTables();

// The video site: its bare domain, or that with "www." or "m." in front, or any subdomain of it.
bool IsYouTubeSite(std::string_view AURL);
// A site with a sponsored-results filter.
bool IsSponsoredFilterSite(std::string_view AURL);

// The sponsored filter for one page, with the site's element-hiding selectors. The page adds each
// selector as a rule of its own, so one that the engine cannot parse costs only itself.
std::string SponsoredFilterScript(const std::vector<std::string>& ASelectors);
// The generate script with the password to set.
std::string GenerateScript(std::string_view APassword);

// What one tick of the filling period runs, in order. The fill script itself is not in the list:
// the window adds it in front when the held credential may be filled into the page.
struct TTickState {
    std::string PageURL;  // the engine's current address
    bool SponsoredFilterOn = false;
    bool NewPasswordHint = false;
};
struct TScriptRun {
    TPageScript Script;
    bool PageWorld = false;  // runs in the page's own world instead of ours
};
std::vector<TScriptRun> ScriptsForTick(const TTickState& AState);

}  // namespace quorl
