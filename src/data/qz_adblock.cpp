#include "data/qz_adblock.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "data/qz_database.h"
#include "data/qz_utils.h"
#include "platform/exceptions.h"
#include "platform/text.h"

namespace quorl {

namespace {

constexpr double kMaxAgeDays = 1.0;

using platform::LowerAsciiCopy;
using platform::SameTextAscii;

bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (SameTextAscii(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// s ends with "." followed by suffix (letters compared without regard to case).
bool EndsWithDotIgnoreCase(std::string_view s, std::string_view suffix) {
    if (s.size() <= suffix.size()) return false;
    return s[s.size() - suffix.size() - 1] == '.' &&
           SameTextAscii(s.substr(s.size() - suffix.size()), suffix);
}

// Trim: drops spaces and control characters at both ends.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Calls f for each piece of text between CR and LF characters; empty pieces are dropped.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        if (p > start) f(std::string_view(start, static_cast<std::size_t>(p - start)));
        while (p < end && (*p == '\r' || *p == '\n')) ++p;
    }
}

void CheckListIndex(int AIndex, int ACount) {
    if (AIndex < 0 || AIndex >= ACount) throw ERangeError("Range check error");
}

std::string TableText(std::size_t ARow) {
    return std::string(BlocklistTable.at(ARow));
}

// The sites of the sponsored-results filter: the domain tokens a rule must name, and the fragment a
// page domain must contain.
struct TCosmeticSite {
    TCosmeticTarget Target;
    std::array<std::string_view, 2> Tokens;  // an empty token is unused
    std::string_view Fragment;
};
constexpr std::array<TCosmeticSite, 3> kCosmeticSites = {{
    {TCosmeticTarget::Google, {"google.*", "www.google.*"}, "google."},
    {TCosmeticTarget::Amazon, {"amazon.*", "smile.amazon.*"}, "amazon."},
    {TCosmeticTarget::Webshop, {"bol.com", ""}, "bol.com"},
}};

const TCosmeticSite* SiteOfToken(std::string_view token) {
    for (const TCosmeticSite& site : kCosmeticSites) {
        for (std::string_view t : site.Tokens) {
            if (!t.empty() && SameTextAscii(token, t)) return &site;
        }
    }
    return nullptr;
}

}  // namespace

// --- Hosts lists --------------------------------------------------------------------------------

bool ParseHostsLine(std::string_view ALine, std::string& ADomain) {
    ADomain.clear();
    if (ALine.empty() || ALine.front() == '#') return false;
    std::string_view rest;
    if (ALine.substr(0, 8) == "0.0.0.0 ")
        rest = ALine.substr(8);
    else if (ALine.substr(0, 10) == "127.0.0.1 ")
        rest = ALine.substr(10);
    else
        return false;
    rest = Trim(rest);
    rest = rest.substr(0, rest.find(' '));
    rest = rest.substr(0, rest.find('\t'));
    rest = Trim(rest);
    if (rest.empty()) return false;
    ADomain.assign(rest);
    platform::LowerAsciiInPlace(ADomain);
    if (ADomain == "localhost" || ADomain == "0.0.0.0" || ADomain == "local") {
        ADomain.clear();
        return false;
    }
    return true;
}

void ForEachHostsDomain(std::string_view AText, const std::function<void(std::string_view)>& AOnDomain) {
    std::string domain;
    ForEachLine(AText, [&](std::string_view line) {
        if (ParseHostsLine(line, domain)) AOnDomain(domain);
    });
}

// --- Cosmetic rules -----------------------------------------------------------------------------

bool TSelectorList::Add(std::string_view ASelector) {
    if (!FKeys.insert(LowerAsciiCopy(ASelector)).second) return false;
    FItems.emplace_back(ASelector);
    return true;
}

namespace {

bool EndsOutsideStringAndEscape(std::string_view selector) {
    char quote = 0;
    for (std::size_t i = 0; i < selector.size(); ++i) {
        const char c = selector[i];
        if (c == '\\') {
            if (++i == selector.size()) return false;
        } else if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    return quote == 0;
}

}  // namespace

void ParseCosmeticFilters(std::string_view AText, TCosmeticRules& ARules) {
    ForEachLine(AText, [&](std::string_view line) {
        if (line.front() == '!' || line.front() == '[') return;
        const std::size_t mark = line.find("##");
        if (mark == std::string_view::npos) return;
        // Exception (#@#), extended (#?#), injection (#$#) and scriptlet (##+) rules.
        if (mark > 0) {
            const char before = line[mark - 1];
            if (before == '?' || before == '@' || before == '$') return;
        }
        if (mark + 2 < line.size() && line[mark + 2] == '+') return;
        const std::string_view domains = line.substr(0, mark);
        const std::string_view selector = line.substr(mark + 2);
        if (domains.empty() || selector.empty()) return;
        if (ContainsIgnoreCase(selector, ":-abp-") || ContainsIgnoreCase(selector, ":matches-css")) return;
        // The selectors become one style rule in the page: a downloaded "selector" with braces or a
        // comment could close that rule and add declarations of its own (loading addresses, hiding
        // the whole page), so it is not taken.
        if (selector.find_first_of("{}") != std::string_view::npos ||
            selector.find("/*") != std::string_view::npos)
            return;
        // Nor one that ends inside a string or on an escape: the rule's own text after it would be
        // read as part of the selector, and the whole rule would be lost.
        if (!EndsOutsideStringAndEscape(selector)) return;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = domains.find(',', start);
            const std::string_view token = domains.substr(
                start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (!token.empty() && token.front() != '~') {
                if (const TCosmeticSite* site = SiteOfToken(token)) ARules[site->Target].Add(selector);
            }
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    });
}

// The rules of each filter list taken since start, the rules read from the table at start (which list
// they came from is not stored), and what is in force: both lists' rules together. The stored rules
// stay in force until both lists have been taken again, so one list's refresh never drops the other's.
struct TAdBlocker::TCosmeticState {
    std::array<std::optional<TCosmeticRules>, kFilterListCount> Lists;
    TCosmeticRules Stored;
    TCosmeticRules Merged;
    std::array<std::string, kCosmeticTargetCount> CSS;
};

void TAdBlocker::MergeCosmeticRules() {
    TCosmeticState& c = *FCosmetic;
    TCosmeticRules merged;
    auto addAll = [&merged](const TCosmeticRules& from) {
        for (int t = 0; t < kCosmeticTargetCount; ++t) {
            for (const std::string& s : from.Targets.at(static_cast<std::size_t>(t)).Items())
                merged.Targets.at(static_cast<std::size_t>(t)).Add(s);
        }
    };
    bool allTaken = true;
    for (const auto& list : c.Lists) {
        if (list)
            addAll(*list);
        else
            allTaken = false;
    }
    if (!allTaken) addAll(c.Stored);
    c.Merged = std::move(merged);
    for (int t = 0; t < kCosmeticTargetCount; ++t) {
        const auto& items = c.Merged.Targets.at(static_cast<std::size_t>(t)).Items();
        std::string css;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) css += ',';
            css += items[i];
        }
        if (!css.empty()) css += "{display:none!important}";
        c.CSS.at(static_cast<std::size_t>(t)) = std::move(css);
    }
}

// --- Creation and settings ----------------------------------------------------------------------

TAdBlocker::TAdBlocker(std::shared_ptr<TQuorlDB> ADatabase)
    : FDatabase(std::move(ADatabase)), FCosmetic(std::make_unique<TCosmeticState>()) {
    Check(FDatabase != nullptr, "TAdBlocker: no database");
    for (auto& flag : FListEnabled) flag.store(true);
    LoadSettings();
    LoadListsFromDB();
}

TAdBlocker::~TAdBlocker() = default;

void TAdBlocker::LoadSettings() {
    for (int i = 0; i < kListCount; ++i) {
        FListEnabled.at(static_cast<std::size_t>(i))
            .store(FDatabase->GetMeta("blocklist_enabled_" + std::to_string(i), "1") == "1");
    }
    FSponsoredFilterEnabled.store(FDatabase->GetMeta("sponsored_filter", "1") == "1");
}

void TAdBlocker::SaveListEnabled() {
    for (int i = 0; i < kListCount; ++i) {
        FDatabase->SetMeta("blocklist_enabled_" + std::to_string(i),
                           FListEnabled.at(static_cast<std::size_t>(i)).load() ? "1" : "0");
    }
}

bool TAdBlocker::GetListEnabled(int AIndex) const {
    CheckListIndex(AIndex, kListCount);
    return FListEnabled.at(static_cast<std::size_t>(AIndex)).load();
}

void TAdBlocker::SetListEnabled(int AIndex, bool AValue) {
    CheckListIndex(AIndex, kListCount);
    FListEnabled.at(static_cast<std::size_t>(AIndex)).store(AValue);
    SaveListEnabled();
}

void TAdBlocker::SaveSponsoredFilter() {
    FDatabase->SetMeta("sponsored_filter", FSponsoredFilterEnabled.load() ? "1" : "0");
}

bool TAdBlocker::CanStoreLists() const {
    return FDatabase && FDatabase->Writable();
}

// --- Loading and seeding ------------------------------------------------------------------------

void TAdBlocker::SeedBuiltinRows(std::string_view AInsertSQL, std::size_t AFirstRow, std::size_t ACount,
                                 std::string_view ASource) {
    try {
        FDatabase->TryAutomaticWrite([&] {
            TQuorlTransaction txn(*FDatabase);
            auto q = FDatabase->NewQuery();
            q->SetSQL(AInsertSQL);
            if (!ASource.empty()) q->BindString(":s", ASource);
            for (std::size_t i = 0; i < ACount; ++i) {
                const std::string value = LowerAsciiCopy(Trim(BlocklistTable.at(AFirstRow + i)));
                if (value.empty()) continue;
                q->BindString(":v", value);
                q->ExecSQL();
            }
            q.reset();
            txn.Commit();
        });
    } catch (const std::exception&) {
        // Rolled back; loading goes on with what the tables hold.
    }
}

TDomainSetBuilder TAdBlocker::ReadDomains(std::string_view ASource) {
    TDomainSetBuilder builder;
    auto q = FDatabase->NewQuery();
    q->SetSQL("SELECT domain FROM blocked_domains WHERE source = :s");
    q->BindString(":s", ASource);
    for (q->Open(); !q->Eof(); q->Next()) builder.Add(q->FieldAsString(0));
    q.reset();
    return builder;
}

void TAdBlocker::LoadListsFromDB() {
    int64_t builtinRows;
    {
        auto q = FDatabase->NewQuery();
        q->SetSQL("SELECT COUNT(*) FROM blocked_domains WHERE source = :s");
        q->BindString(":s", kBuiltinSource);
        q->Open();
        builtinRows = q->Eof() ? 0 : q->FieldAsInteger(0);
    }
    if (builtinRows == 0) {
        SeedBuiltinRows("INSERT OR IGNORE INTO blocked_domains (domain, source) VALUES (:v, :s)",
                        blocklist_rows::kBuiltinDomains, blocklist_rows::kBuiltinDomainCount, kBuiltinSource);
        SeedBuiltinRows("INSERT OR IGNORE INTO blocked_patterns (pattern) VALUES (:v)",
                        blocklist_rows::kBuiltinPatterns, blocklist_rows::kBuiltinPatternCount);
    }

    // Read everything first, then put it in place under the lock.
    TDomainSet builtin = ReadDomains(kBuiltinSource).Build();
    std::vector<std::string> patterns;
    {
        auto q = FDatabase->NewQuery();
        q->SetSQL("SELECT pattern FROM blocked_patterns");
        for (q->Open(); !q->Eof(); q->Next()) patterns.push_back(q->FieldAsString(0));
    }
    std::array<TDomainSetBuilder, kListCount> read;
    for (int i = 0; i < kListCount; ++i) {
        if (FListEnabled.at(static_cast<std::size_t>(i)).load())
            read.at(static_cast<std::size_t>(i)) =
                ReadDomains(BlocklistTable.at(blocklist_rows::kSources + static_cast<std::size_t>(i)));
    }
    TDomainFilter filter(read[0].Added() + read[1].Added() + read[2].Added());
    std::array<TDomainSet, kListCount> lists;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        read.at(i).AddHashesTo(filter);
        lists.at(i) = read.at(i).Build();
    }
    decltype(FWhitelist) whitelist;
    {
        auto q = FDatabase->NewQuery();
        q->SetSQL("SELECT domain FROM whitelist");
        for (q->Open(); !q->Eof(); q->Next()) whitelist.insert(q->FieldAsString(0));
    }
    TCosmeticRules stored;
    {
        auto q = FDatabase->NewQuery();
        q->SetSQL("SELECT target, selector FROM cosmetic_filters");
        for (q->Open(); !q->Eof(); q->Next()) {
            const std::string target = q->FieldAsString(0);
            for (std::size_t t = 0; t < kCosmeticTargetNames.size(); ++t) {
                if (target == kCosmeticTargetNames.at(t)) stored.Targets.at(t).Add(q->FieldAsString(1));
            }
        }
    }

    FBlockedDomains = std::move(builtin);
    FBuiltinFilter = TDomainFilter{&FBlockedDomains};
    FBlockedPatterns = TUrlPatternMatcher(patterns);
    FWhitelist = std::move(whitelist);
    std::lock_guard lock(FLock);
    for (int i = 0; i < kListCount; ++i) ListSet(i) = std::move(lists.at(static_cast<std::size_t>(i)));
    FListFilter = std::move(filter);
    FCosmetic->Stored = std::move(stored);
    MergeCosmeticRules();
}

TDomainSet& TAdBlocker::ListSet(int AIndex) {
    switch (AIndex) {
        case kListGeneral:
            return FTarvicDomains;
        case kListMalware:
            return FMalwareDomains;
        case kListPhishing:
            return FPhishingDomains;
        default:
            throw ERangeError("Range check error");
    }
}

const TDomainSet& TAdBlocker::ListSet(int AIndex) const {
    return const_cast<TAdBlocker*>(this)->ListSet(AIndex);
}

// --- Decisions ----------------------------------------------------------------------------------

bool TAdBlocker::ShouldBlock(std::string_view AURL, std::string_view APageDomain) const {
    if (AURL.empty()) return false;
    // ExtractDomain without its heap copy: lower-cased into a stack buffer when it fits.
    const std::string_view raw = DomainPart(AURL);
    if (raw.empty()) return false;
    char buffer[256];
    std::string longDomain;
    std::string_view domain;
    if (raw.size() <= sizeof buffer) {
        for (std::size_t i = 0; i < raw.size(); ++i) buffer[i] = platform::LowerAscii(raw[i]);
        domain = std::string_view(buffer, raw.size());
    } else {
        longDomain = LowerAsciiCopy(raw);
        domain = longDomain;
    }
    if (!FWhitelist.empty() && FWhitelist.contains(domain)) return false;

    const TDomainCandidates candidates(domain);
    if (candidates.MatchIn(FBlockedDomains, FBuiltinFilter)) return true;
    {
        std::lock_guard lock(FLock);
        if (candidates.MayMatch(FListFilter)) {
            if (FListEnabled[kListMalware].load(std::memory_order_relaxed) &&
                candidates.MatchIn(FMalwareDomains, FListFilter))
                return true;
            if (FListEnabled[kListPhishing].load(std::memory_order_relaxed) &&
                candidates.MatchIn(FPhishingDomains, FListFilter))
                return true;
            if (FListEnabled[kListGeneral].load(std::memory_order_relaxed) &&
                candidates.MatchIn(FTarvicDomains, FListFilter))
                return true;
        }
    }

    const bool firstParty =
        !APageDomain.empty() && (domain == APageDomain || EndsWithDotIgnoreCase(domain, APageDomain) ||
                                 EndsWithDotIgnoreCase(APageDomain, domain));
    if (firstParty) return false;
    return FBlockedPatterns.Matches(AURL);
}

bool TAdBlocker::IsMalwareOrPhishing(std::string_view ADomain, std::string& ACategory) const {
    ACategory.clear();
    const std::string domain = LowerAsciiCopy(ADomain);
    if (FWhitelist.contains(domain)) return false;
    const TDomainCandidates candidates(domain);
    std::lock_guard lock(FLock);
    if (!candidates.MayMatch(FListFilter)) return false;
    if (FListEnabled[kListMalware].load() && candidates.MatchIn(FMalwareDomains, FListFilter)) {
        ACategory = kCategoryMalware;
    } else if (FListEnabled[kListPhishing].load() && candidates.MatchIn(FPhishingDomains, FListFilter)) {
        ACategory = kCategoryPhishing;
    } else if (FListEnabled[kListGeneral].load() && candidates.MatchIn(FTarvicDomains, FListFilter)) {
        ACategory = kCategoryGeneral;
    }
    return !ACategory.empty();
}

// --- Whitelist ----------------------------------------------------------------------------------

bool TAdBlocker::IsWhitelisted(std::string_view ADomain) const {
    return FWhitelist.contains(LowerAsciiCopy(ADomain));
}

void TAdBlocker::AddToWhitelist(std::string_view ADomain) {
    const std::string domain = LowerAsciiCopy(ADomain);
    FWhitelist.insert(domain);
    auto q = FDatabase->NewQuery();
    q->SetSQL("INSERT OR IGNORE INTO whitelist (domain) VALUES (:d)");
    q->BindString(":d", domain);
    q->ExecSQL();
}

void TAdBlocker::RemoveFromWhitelist(std::string_view ADomain) {
    const std::string domain = LowerAsciiCopy(ADomain);
    FWhitelist.erase(domain);
    auto q = FDatabase->NewQuery();
    q->SetSQL("DELETE FROM whitelist WHERE domain = :d");
    q->BindString(":d", domain);
    q->ExecSQL();
}

std::vector<std::string> TAdBlocker::GetWhitelistDomains() const {
    return std::vector<std::string>(FWhitelist.begin(), FWhitelist.end());
}

// --- Downloadable lists -------------------------------------------------------------------------

TBlocklistInfo TAdBlocker::GetListInfo(int AIndex) const {
    CheckListIndex(AIndex, kListCount);
    const auto i = static_cast<std::size_t>(AIndex);
    TBlocklistInfo info;
    info.Name = TableText(blocklist_rows::kNames + i);
    info.URL = TableText(blocklist_rows::kURLs + i);
    info.Enabled = FListEnabled.at(i).load();
    info.LastUpdate = FDatabase->GetCacheTime(TableText(blocklist_rows::kCacheKeys + i));
    std::lock_guard lock(FLock);
    info.DomainCount = ListSet(AIndex).Count();
    return info;
}

bool TAdBlocker::IsCacheFresh(int AIndex) const {
    CheckListIndex(AIndex, kListCount);
    return FDatabase->IsCacheFresh(TableText(blocklist_rows::kCacheKeys + static_cast<std::size_t>(AIndex)),
                                   kMaxAgeDays);
}

std::size_t TAdBlocker::BlockedDomainCount() const {
    std::lock_guard lock(FLock);
    return FBlockedDomains.Count() + FMalwareDomains.Count() + FPhishingDomains.Count() +
           FTarvicDomains.Count();
}

void TAdBlocker::StoreHostsList(const TDomainSetBuilder& ADomains, std::string_view ASource) {
    // A refresh mostly brings the same domains again: only the rows that changed are written, so the
    // database is held (and the disk busy) for a moment rather than for a rewrite of the whole list.
    // The stored rows are read before the transaction; only updates (one at a time, under
    // FUpdateLock) write them.
    std::vector<std::string> stored;
    {
        auto q = FDatabase->NewQuery();
        q->SetSQL("SELECT domain FROM blocked_domains WHERE source = :s");
        q->BindString(":s", ASource);
        for (q->Open(); !q->Eof(); q->Next()) stored.push_back(q->FieldAsString(0));
    }
    std::sort(stored.begin(), stored.end());
    std::vector<std::string_view> wanted;
    wanted.reserve(ADomains.Added());
    ADomains.ForEachAdded([&wanted](std::string_view domain) { wanted.push_back(domain); });
    // Sorted rows also go into the primary-key index in order, which keeps its pages warm.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    std::vector<std::string_view> gone, added;
    std::set_difference(stored.begin(), stored.end(), wanted.begin(), wanted.end(), std::back_inserter(gone));
    std::set_difference(wanted.begin(), wanted.end(), stored.begin(), stored.end(),
                        std::back_inserter(added));

    TQuorlTransaction txn(*FDatabase);
    if (!gone.empty()) {
        auto del = FDatabase->NewQuery();
        del->SetSQL("DELETE FROM blocked_domains WHERE domain = :d AND source = :s");
        del->BindString(":s", ASource);
        for (std::string_view domain : gone) {
            del->BindString(":d", domain);
            del->ExecSQL();
        }
    }
    if (!added.empty()) {
        auto q = FDatabase->NewQuery();
        q->SetSQL("INSERT OR IGNORE INTO blocked_domains (domain, source) VALUES (:d, :s)");
        q->BindString(":s", ASource);
        for (std::string_view domain : added) {
            q->BindString(":d", domain);
            q->ExecSQL();
        }
    }
    txn.Commit();
}

void TAdBlocker::UpdateListFromData(int AIndex, std::string_view AData) {
    if (AIndex < 0 || AIndex >= kListCount) return;
    const auto i = static_cast<std::size_t>(AIndex);
    TDomainSetBuilder builder;
    builder.Reserve(AData.size() / 24, AData.size() / 2);
    ForEachHostsDomain(AData, [&builder](std::string_view domain) { builder.Add(domain); });

    std::lock_guard update(FUpdateLock);
    StoreHostsList(builder, BlocklistTable.at(blocklist_rows::kSources + i));
    FDatabase->TouchCache(TableText(blocklist_rows::kCacheKeys + i));
    TDomainSet fresh = builder.Build();
    // Only updates change the lists, and this one holds FUpdateLock: the other two can be read here.
    TDomainFilter filter = AIndex == kListGeneral ? TDomainFilter{&fresh, &FMalwareDomains, &FPhishingDomains}
                           : AIndex == kListMalware
                               ? TDomainFilter{&FTarvicDomains, &fresh, &FPhishingDomains}
                               : TDomainFilter{&FTarvicDomains, &FMalwareDomains, &fresh};
    {
        std::lock_guard lock(FLock);
        std::swap(ListSet(AIndex), fresh);
        std::swap(FListFilter, filter);
    }
    // `fresh` and `filter` now hold the old list and filter and are freed here, outside the lock.
}

// --- Cosmetic filters ---------------------------------------------------------------------------

bool TAdBlocker::IsCosmeticCacheFresh(int AIndex) const {
    CheckListIndex(AIndex, kFilterListCount);
    return FDatabase->IsCacheFresh(
        TableText(blocklist_rows::kCosmeticCacheKeys + static_cast<std::size_t>(AIndex)), kMaxAgeDays);
}

void TAdBlocker::StoreCosmeticRules(const TCosmeticRules& ARules) {
    TQuorlTransaction txn(*FDatabase);
    FDatabase->ExecSQL("DELETE FROM cosmetic_filters");
    auto q = FDatabase->NewQuery();
    q->SetSQL("INSERT OR IGNORE INTO cosmetic_filters (target, selector) VALUES (:t, :s)");
    for (std::size_t t = 0; t < kCosmeticTargetNames.size(); ++t) {
        q->BindString(":t", kCosmeticTargetNames.at(t));
        for (const std::string& selector : ARules.Targets.at(t).Items()) {
            q->BindString(":s", selector);
            q->ExecSQL();
        }
    }
    q.reset();
    txn.Commit();
}

void TAdBlocker::UpdateCosmeticListFromData(int AIndex, std::string_view AData) {
    if (AIndex < 0 || AIndex >= kFilterListCount) return;
    const auto i = static_cast<std::size_t>(AIndex);
    TCosmeticRules rules;
    ParseCosmeticFilters(AData, rules);

    std::lock_guard update(FUpdateLock);
    TCosmeticRules merged;
    {
        std::lock_guard lock(FLock);
        FCosmetic->Lists.at(i) = std::move(rules);
        MergeCosmeticRules();
        merged = FCosmetic->Merged;
    }
    try {
        StoreCosmeticRules(merged);
    } catch (const std::exception&) {
        // Rolled back: the table keeps the previous rules, memory the new ones.
    }
    FDatabase->TouchCache(TableText(blocklist_rows::kCosmeticCacheKeys + i));
}

std::string TAdBlocker::GetCosmeticSelectorsCSS(std::string_view ADomain) const {
    const std::string domain = LowerAsciiCopy(ADomain);
    for (const TCosmeticSite& site : kCosmeticSites) {
        if (domain.find(site.Fragment) != std::string::npos) {
            std::lock_guard lock(FLock);
            return FCosmetic->CSS.at(static_cast<std::size_t>(site.Target));
        }
    }
    return {};
}

std::vector<std::string> TAdBlocker::GetCosmeticSelectors(std::string_view ADomain) const {
    const std::string domain = LowerAsciiCopy(ADomain);
    for (const TCosmeticSite& site : kCosmeticSites) {
        if (domain.find(site.Fragment) != std::string::npos) {
            std::lock_guard lock(FLock);
            return FCosmetic->Merged.Targets.at(static_cast<std::size_t>(site.Target)).Items();
        }
    }
    return {};
}

}  // namespace quorl
