// The ad and tracker blocker: which requests of a page are refused, whether a page's domain is
// dangerous, the block lists behind those decisions (built-in hosts and URL patterns, three
// downloadable hosts lists, the user's whitelist) and the cosmetic rules that hide sponsored results.
//
// Threads. ShouldBlock, IsMalwareOrPhishing, the whitelist and the settings run on the user-interface
// thread; the refresh thread replaces the downloadable lists and the cosmetic rules. A replacement is
// parsed and built outside every lock and swapped in under FLock, which is only ever held for
// in-memory work, so a request never waits for a parse or a database write and never sees a
// half-filled list. Updates run one at a time (FUpdateLock), so the stored rows and the lists in
// memory always come from the same download. Lock order: FUpdateLock, then the database's lock or
// FLock; FLock is never held while another lock is taken.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/qz_domainset.h"
#include "data/qz_urlpatterns.h"

namespace quorl {

class TQuorlDB;

// --- The constant table ------------------------------------------------------------------------

inline constexpr std::size_t kBlocklistTableSize = 476;
// Rows: 0-2 list names, 3-5 their download addresses, 6-7 the filter lists' addresses, 8-10 the lists'
// cache keys, 11-13 their row sources, 14-15 the filter lists' cache keys, 16-435 the built-in
// domains, 436-475 the built-in URL patterns. Row i of each three-row group belongs to list i.
extern const std::array<std::string_view, kBlocklistTableSize> BlocklistTable;

namespace blocklist_rows {
inline constexpr std::size_t kNames = 0;
inline constexpr std::size_t kURLs = 3;
inline constexpr std::size_t kFilterURLs = 6;
inline constexpr std::size_t kCacheKeys = 8;
inline constexpr std::size_t kSources = 11;
inline constexpr std::size_t kCosmeticCacheKeys = 14;
inline constexpr std::size_t kBuiltinDomains = 16;
inline constexpr std::size_t kBuiltinDomainCount = 420;
inline constexpr std::size_t kBuiltinPatterns = 436;
inline constexpr std::size_t kBuiltinPatternCount = 40;
}  // namespace blocklist_rows

// List numbers of the downloadable hosts lists.
inline constexpr int kListGeneral = 0;  // "Tarvic": advertising, fake news, gambling, adult
inline constexpr int kListMalware = 1;
inline constexpr int kListPhishing = 2;
inline constexpr int kListCount = 3;
inline constexpr int kFilterListCount = 2;  // 0 EasyList, 1 EasyList Dutch

inline constexpr std::string_view kBuiltinSource = "builtin";
inline constexpr std::string_view kCategoryMalware = "Malware";
inline constexpr std::string_view kCategoryPhishing = "Phishing";
inline constexpr std::string_view kCategoryGeneral = "Geblokkeerd (fakenews/gokken/porno)";

// --- Hosts lists --------------------------------------------------------------------------------

// The domain of one hosts-list line, lower-cased, into ADomain; false for a comment, a line that does
// not begin with "0.0.0.0 " or "127.0.0.1 ", and the names "localhost", "0.0.0.0" and "local".
bool ParseHostsLine(std::string_view ALine, std::string& ADomain);
// Calls AOnDomain for each domain of a hosts text, in text order (lines end at CR, LF or both). The
// view is only valid during the call.
void ForEachHostsDomain(std::string_view AText, const std::function<void(std::string_view)>& AOnDomain);

// --- Cosmetic rules -----------------------------------------------------------------------------

enum class TCosmeticTarget { Google = 0, Amazon = 1, Webshop = 2 };
inline constexpr int kCosmeticTargetCount = 3;
// Stored `target` values, by TCosmeticTarget.
inline constexpr std::array<std::string_view, 3> kCosmeticTargetNames = {"google", "amazon", "webshop"};

// CSS selectors without duplicates (compared without regard to case), in the order first met.
class TSelectorList {
public:
    bool Add(std::string_view ASelector);  // false when already held
    const std::vector<std::string>& Items() const { return FItems; }
    bool Empty() const { return FItems.empty(); }

private:
    std::vector<std::string> FItems;
    std::unordered_set<std::string> FKeys;  // lower-cased
};

struct TCosmeticRules {
    std::array<TSelectorList, kCosmeticTargetCount> Targets;
    TSelectorList& operator[](TCosmeticTarget t) { return Targets.at(static_cast<std::size_t>(t)); }
    const TSelectorList& operator[](TCosmeticTarget t) const {
        return Targets.at(static_cast<std::size_t>(t));
    }
};

// The element-hiding rules of an Adblock Plus filter list that name one of the three sites.
void ParseCosmeticFilters(std::string_view AText, TCosmeticRules& ARules);

// --- The blocker --------------------------------------------------------------------------------

struct TBlocklistInfo {
    std::string Name;
    std::string URL;
    bool Enabled = false;
    std::size_t DomainCount = 0;                                      // domains of the list now in memory
    std::optional<std::chrono::system_clock::time_point> LastUpdate;  // none before the first download
};

class TAdBlocker {
public:
    // Reads the flags, seeds the built-in entries into an empty database, then loads the built-in
    // lists, the enabled downloadable lists, the whitelist and the cosmetic rules. Database errors
    // reach the caller. The blocker keeps the database alive (the refresh thread may still use both).
    explicit TAdBlocker(std::shared_ptr<TQuorlDB> ADatabase);
    ~TAdBlocker();
    TAdBlocker(const TAdBlocker&) = delete;
    TAdBlocker& operator=(const TAdBlocker&) = delete;

    // Decisions.
    // Refuse this request? AURL is the request's address, APageDomain the domain of the page that makes
    // it (empty when none).
    bool ShouldBlock(std::string_view AURL, std::string_view APageDomain) const;
    // The domain is on an enabled downloadable list; ACategory gets the warning page's text, else "".
    bool IsMalwareOrPhishing(std::string_view ADomain, std::string& ACategory) const;

    // Whitelist (user-interface thread only). Domains are lower-cased; only exact names count.
    bool IsWhitelisted(std::string_view ADomain) const;
    void AddToWhitelist(std::string_view ADomain);
    void RemoveFromWhitelist(std::string_view ADomain);
    std::vector<std::string> GetWhitelistDomains() const;

    // Downloadable lists; an index outside 0..2 raises ERangeError.
    TBlocklistInfo GetListInfo(int AIndex) const;
    bool GetListEnabled(int AIndex) const;
    // Stores all three flags. A list switched on holds no domains until its next download or start.
    void SetListEnabled(int AIndex, bool AValue);
    // Stored less than a day ago.
    bool IsCacheFresh(int AIndex) const;
    // Stores the downloaded hosts text of list AIndex as its rows, marks it fresh and replaces the
    // list in memory, in that order; nothing changes after a failed store (the error reaches the
    // caller). An index outside 0..2 does nothing.
    void UpdateListFromData(int AIndex, std::string_view AData);
    // Built-in, malware, phishing and general domains added up.
    std::size_t BlockedDomainCount() const;

    // Sponsored-results filter.
    // False while the database takes no writes: downloaded lists could not be stored.
    bool CanStoreLists() const;
    bool SponsoredFilterEnabled() const { return FSponsoredFilterEnabled.load(); }
    void SetSponsoredFilterEnabled(bool AValue) { FSponsoredFilterEnabled.store(AValue); }
    void SaveSponsoredFilter();
    // Filter list AIndex (0 EasyList, 1 EasyList Dutch); an index outside 0..1 raises ERangeError.
    bool IsCosmeticCacheFresh(int AIndex) const;
    // Takes the element-hiding rules of filter list AIndex, keeps the other list's rules, stores the
    // merged rules and marks the list fresh (also when storing fails; memory keeps the new rules).
    // An index outside 0..1 does nothing.
    void UpdateCosmeticListFromData(int AIndex, std::string_view AData);
    // One CSS rule hiding the sponsored blocks of the site ADomain belongs to, or "".
    std::string GetCosmeticSelectorsCSS(std::string_view ADomain) const;
    // The same site's selectors one by one, in set order, so that a page can add each as its own rule
    // (the engine drops a whole rule for one selector it cannot parse).
    std::vector<std::string> GetCosmeticSelectors(std::string_view ADomain) const;

private:
    struct TCosmeticState;

    void LoadSettings();
    void SaveListEnabled();
    void LoadListsFromDB();
    // Inserts the trimmed, lower-cased table rows AFirstRow.. (ACount of them) as ":v" of AInsertSQL (with
    // ASource as ":s" when given), in one transaction; a failure rolls back and is ignored.
    void SeedBuiltinRows(std::string_view AInsertSQL, std::size_t AFirstRow, std::size_t ACount,
                         std::string_view ASource = {});
    TDomainSetBuilder ReadDomains(std::string_view ASource);
    void StoreHostsList(const TDomainSetBuilder& ADomains, std::string_view ASource);
    void StoreCosmeticRules(const TCosmeticRules& ARules);
    TDomainSet& ListSet(int AIndex);
    const TDomainSet& ListSet(int AIndex) const;
    // Rebuilds the merged rules and their style sheets from the per-list rules (under FLock).
    void MergeCosmeticRules();

    std::shared_ptr<TQuorlDB> FDatabase;

    // Filled only while the object is created; read without a lock.
    TDomainSet FBlockedDomains;
    TDomainFilter FBuiltinFilter;  // a few hundred bytes: keeps the misses off the table
    TUrlPatternMatcher FBlockedPatterns;

    // Guarded by FLock.
    TDomainSet FMalwareDomains;
    TDomainSet FPhishingDomains;
    TDomainSet FTarvicDomains;
    TDomainFilter FListFilter;  // over the three lists above
    std::unique_ptr<TCosmeticState> FCosmetic;

    // User-interface thread only. Looked up by string_view, so a decision copies no domain.
    struct TWhitelistHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, TWhitelistHash, std::equal_to<>> FWhitelist;

    mutable std::mutex FLock;
    std::mutex FUpdateLock;
    std::array<std::atomic<bool>, kListCount> FListEnabled;
    std::atomic<bool> FSponsoredFilterEnabled{true};
};

}  // namespace quorl
