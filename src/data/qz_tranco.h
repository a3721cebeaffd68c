// The top-sites list: completes typed domains in the address bar from bookmark domains, visited
// domains and the Tranco list of the top million sites.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

class TQuorlDB;

// A byte buffer from malloc, so the parser can shrink it in place (realloc) after compacting.
class TTextBuffer {
public:
    TTextBuffer() = default;
    explicit TTextBuffer(std::size_t ASize);  // uninitialised bytes
    std::size_t Size() const { return FSize; }
    char* Data() { return FData.get(); }
    const char* Data() const { return FData.get(); }
    void Shrink(std::size_t ASize);  // keeps the first ASize bytes

private:
    struct TFree {
        void operator()(char* p) const noexcept;
    };
    std::unique_ptr<char, TFree> FData;
    std::size_t FSize = 0;
};

// The first member of a downloaded top-sites archive with AHeadroom free bytes in front; nothing when
// the archive is empty. A member beyond TTopSiteTable::kMaxTextSize, a damaged archive or one that is
// no ZIP at all raise EReadError.
std::optional<TTextBuffer> ReadFirstZipMember(std::span<const uint8_t> AData, std::size_t AHeadroom);

// The parsed top-sites list, built for a million rows: one text arena holding every domain followed
// by a '\n' (a byte no domain can hold, since lines end there) and an index of 16-byte entries sorted
// by the domain's bytes, then by rank. A domain listed twice keeps its best (lowest) rank. The same
// byte order serves sorting and bisection, so a prefix walk never misses an entry.
class TTopSiteTable {
public:
    // Largest text taken from one archive member or file; keeps offsets in 32 bits and memory bounded.
    static constexpr std::size_t kMaxTextSize = 200u * 1024 * 1024;

    TTopSiteTable() = default;

    // Parses "rank,domain" lines from AText starting at byte ABegin; the buffer becomes the arena.
    // Lines end at CR, LF or CR LF. A line without a comma or without a domain is skipped; the domain
    // is trimmed and lower-cased (A-Z only); a rank that is not a decimal integer in 32 bits, or is
    // below 0, counts as 0.
    static TTopSiteTable Parse(TTextBuffer AText, std::size_t ABegin = 0);
    static TTopSiteTable Parse(std::string_view AText);

    std::size_t Size() const { return FIndex.size(); }
    bool Empty() const { return FIndex.empty(); }
    std::string_view Domain(std::size_t AIndex) const;
    int32_t Rank(std::size_t AIndex) const { return FIndex.at(AIndex).Rank; }
    // The first entry whose domain is not less than AKey (byte order); Size() when there is none.
    std::size_t LowerBound(std::string_view AKey) const;
    // Whether entry AIndex's domain begins with APrefix; for prefixes of up to 8 bytes the index
    // answers without reading the domain's text.
    bool StartsWith(std::size_t AIndex, std::string_view APrefix) const;
    // Marks every entry whose domain ends in ASuffix after its last "." (ASuffix begins with the ".");
    // an empty ASuffix marks none. A prefix walk then scores entries without reading their text.
    void MarkEnding(std::string_view ASuffix);
    bool Marked(std::size_t AIndex) const { return !FMarked.empty() && FMarked[AIndex]; }

private:
    struct TEntry {
        uint64_t Key;     // the domain's first 8 bytes, big-endian: most comparisons end here
        uint32_t Offset;  // start of the domain in the arena
        int32_t Rank;
    };
    TTextBuffer FArena;
    std::vector<TEntry> FIndex;
    std::vector<bool> FMarked;
};

// Where the list's files are; empty members mean the platform's folders (tests point them elsewhere).
struct TTrancoFolders {
    std::string Roaming;  // the cache file lies in <Roaming>/quorl_blocklists
    std::string Program;  // the optional seed file lies here
};

class TTrancoList {
public:
    // Nothing is loaded. Reads "visited_sites_enabled" from the database and the country from the
    // user's locale. The list keeps the database alive, as the refresh thread may still use it.
    explicit TTrancoList(std::shared_ptr<TQuorlDB> ADatabase, const TTrancoFolders& AFolders = {});
    ~TTrancoList();
    TTrancoList(const TTrancoList&) = delete;
    TTrancoList& operator=(const TTrancoList&) = delete;

    // Loads the list from the cache file, else from the seed file beside the program (which is then
    // copied to the cache file); with neither the list stays as it is. Also reads the visited
    // domains when that option is on. Read errors reach the caller.
    void LoadFromCache();
    // The cache file exists and was last written less than 30 days ago.
    bool IsCacheFresh() const;
    // Takes the archive's first member as the new list: writes it as the cache file, then replaces
    // the list. An archive without members changes nothing. Errors (not a ZIP archive, a damaged or
    // oversized member, a failed write) reach the caller, and then nothing in memory changed.
    void UpdateFromZip(std::span<const uint8_t> AZipStream);
    void UpdateFromZip(std::string_view AZipStream) {
        UpdateFromZip(std::span(reinterpret_cast<const uint8_t*>(AZipStream.data()), AZipStream.size()));
    }

    // Records the domain of a completed navigation while the visited option is on (in memory and in
    // table visited_domains); lower-cased, without a leading "www."; names without a dot are ignored.
    void AddVisitedDomain(std::string_view ADomain);
    // Forgets all visited domains, in memory and in the table.
    void ClearVisitedDomains();
    // Stores VisitedEnabled under "visited_sites_enabled".
    void SaveVisitedEnabled();
    // Replaces the bookmark domains (lower-cased; empty ones are dropped).
    void SetBookmarkDomains(const std::vector<std::string>& ADomains);

    // At most AMaxResults domains that begin with AQuery (lower-cased), best first: bookmarks, then
    // visited domains, then top sites with the user's own country code ahead of the rest, by rank.
    // At most 100 candidates are collected, in name order per source.
    std::vector<std::string> Search(std::string_view AQuery, int AMaxResults) const;

    bool VisitedEnabled() const { return FVisitedEnabled.load(); }
    void SetVisitedEnabled(bool AValue) { FVisitedEnabled.store(AValue); }
    // "." and the user's two-letter country code in lower case (".uk" for Great Britain), or empty.
    const std::string& CountryTLD() const { return FCountryTLD; }
    const std::string& GlobalFile() const { return FGlobalFile; }

    // The country code of a locale name such as "nl_NL.UTF-8@euro" as ".nl"; empty when it names
    // none. The first set variable of LC_ALL, LC_NUMERIC and LANG is the user's locale.
    static std::string CountryTLDFromLocale(std::string_view ALocale);
    static std::string UserLocale();

    // Search tuning and scores.
    static constexpr std::size_t kMaxCandidates = 100;
    static constexpr int64_t kBookmarkScore = 0;
    static constexpr int64_t kVisitedScore = 1;
    static constexpr int64_t kOwnCountryBonus = 2;
    static constexpr int64_t kOtherCountryBonus = 5'000'000;
    static constexpr double kCacheMaxAgeDays = 30.0;

private:
    static std::string_view ExtractTLD(std::string_view ADomain);
    void ReplaceGlobal(TTopSiteTable ATable);
    void LoadVisitedLocked();

    std::shared_ptr<TQuorlDB> FDatabase;
    TTopSiteTable FGlobal;
    std::set<std::string, std::less<>> FVisited;
    std::set<std::string, std::less<>> FBookmarks;
    mutable std::mutex FLock;  // guards the three lists; may be held while the database lock is taken
    std::mutex FLoadLock;      // one load or update at a time, so an older file never replaces a newer list
    // The cache file as it was when the list was last read from it or written, so a refresh that finds
    // it unchanged (same file, size and time) does not parse a million lines again. Guarded by FLoadLock.
    struct TFileStamp {
        uint64_t Device = 0, Inode = 0, Size = 0;
        int64_t ModifiedNs = 0;
        bool operator==(const TFileStamp&) const = default;
    };
    static std::optional<TFileStamp> StampOf(const std::string& APath);
    std::optional<TFileStamp> FLoadedStamp;
    std::string FGlobalFile;
    std::string FSeedFile;
    std::string FCountryTLD;
    std::atomic<bool> FVisitedEnabled{false};
};

}  // namespace quorl
