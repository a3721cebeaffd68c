#include "data/qz_tranco.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "data/qz_database.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/paths.h"

namespace quorl {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr std::size_t kBomSize = 3;
constexpr std::size_t kReserveEntries = 1'100'000;

bool HasBom(const char* p, std::size_t n) {
    return n >= kBomSize && std::memcmp(p, kBom, kBomSize) == 0;
}

using platform::LowerAscii;
using platform::LowerAsciiCopy;

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The rank before the comma: blanks, an optional sign and decimal digits. Anything else, a value beyond
// 32 bits, or a value below 0 reads as 0.
int32_t ParseRank(const char* b, const char* e) {
    while (b < e && *b == ' ') ++b;
    bool negative = false;
    if (b < e && (*b == '+' || *b == '-')) negative = (*b++ == '-');
    if (b == e) return 0;
    int64_t v = 0;
    for (; b < e; ++b) {
        if (*b < '0' || *b > '9') return 0;
        v = v * 10 + (*b - '0');
        if (v > std::numeric_limits<int32_t>::max()) return 0;
    }
    return negative ? 0 : static_cast<int32_t>(v);
}

// Compares two arena domains, each ended by '\n', byte by byte (a shorter prefix sorts first).
int CompareDomains(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        if (ca == cb) {
            if (ca == '\n') return 0;
            continue;
        }
        if (ca == '\n') return -1;
        if (cb == '\n') return 1;
        return ca < cb ? -1 : 1;
    }
}

// The same order between an arena domain and a key that has no terminator.
int CompareDomainToKey(const char* a, std::string_view key) {
    for (std::size_t i = 0;; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        if (ca == '\n') return i == key.size() ? 0 : -1;
        if (i == key.size()) return 1;
        const auto ck = static_cast<unsigned char>(key[i]);
        if (ca != ck) return ca < ck ? -1 : 1;
    }
}

// The first eight bytes, big-endian, zero-padded: when two keys differ they order the texts as the
// full byte comparison does; only equal keys need the texts themselves.
uint64_t PrefixKey(std::string_view text) {
    uint64_t key = 0;
    for (std::size_t i = 0; i < text.size() && i < 8; ++i)
        key |= uint64_t{static_cast<unsigned char>(text[i])} << (56 - 8 * i);
    return key;
}

std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Reads a whole file into a buffer that keeps AHeadroom free bytes in front.
TTextBuffer ReadFileWithHeadroom(const std::string& path, std::size_t headroom) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw EFileNotFoundException(ErrnoText("Cannot open", path));
        throw EInOutError(ErrnoText("Cannot open", path));
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) throw EInOutError(ErrnoText("Cannot read", path));
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > TTopSiteTable::kMaxTextSize)
        throw EReadError("Top-sites file too large: " + path);
    const auto size = static_cast<std::size_t>(st.st_size);
    TTextBuffer buf(headroom + size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = read(fd, buf.Data() + headroom + done, size - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EInOutError(ErrnoText("Cannot read", path));
        if (r == 0) break;  // the file shrank meanwhile: take what is there
        done += static_cast<std::size_t>(r);
    }
    buf.Shrink(headroom + done);
    return buf;
}

// RAII for the libzip handles.
struct TZipDiscard {
    void operator()(zip_t* z) const noexcept { zip_discard(z); }
};
struct TZipFileClose {
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

}  // namespace

std::optional<TTextBuffer> ReadFirstZipMember(std::span<const uint8_t> data, std::size_t headroom) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (source == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EReadError("Cannot read the top-sites archive: " + text);
    }
    std::unique_ptr<zip_t, TZipDiscard> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EReadError("The top-sites download is not a ZIP archive: " + text);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0) return std::nullopt;

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), 0, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        throw EReadError(std::string("Damaged top-sites archive: ") + zip_strerror(archive.get()));
    // Checked before anything is allocated, so a hostile archive cannot claim gigabytes.
    if (st.size > TTopSiteTable::kMaxTextSize)
        throw EReadError("The top-sites list in the archive is too large (" + std::to_string(st.size) +
                         " bytes)");
    const auto size = static_cast<std::size_t>(st.size);

    std::unique_ptr<zip_file_t, TZipFileClose> member(zip_fopen_index(archive.get(), 0, 0));
    if (!member) throw EReadError(std::string("Damaged top-sites archive: ") + zip_strerror(archive.get()));
    TTextBuffer buf(headroom + size);
    std::size_t done = 0;
    while (done < size) {
        const zip_int64_t r = zip_fread(member.get(), buf.Data() + headroom + done, size - done);
        if (r < 0)
            throw EReadError(std::string("Damaged top-sites archive: ") + zip_file_strerror(member.get()));
        if (r == 0) throw EReadError("Damaged top-sites archive: the list is shorter than stated");
        done += static_cast<std::size_t>(r);
    }
    // One more read reaches the end, where the checksum is verified, and catches a longer member.
    char extra = 0;
    const zip_int64_t r = zip_fread(member.get(), &extra, 1);
    if (r < 0) throw EReadError(std::string("Damaged top-sites archive: ") + zip_file_strerror(member.get()));
    if (r > 0) throw EReadError("Damaged top-sites archive: the list is longer than stated");
    return buf;
}

// TTextBuffer -----------------------------------------------------------------------------------------

void TTextBuffer::TFree::operator()(char* p) const noexcept {
    std::free(p);
}

TTextBuffer::TTextBuffer(std::size_t ASize) {
    char* p = static_cast<char*>(std::malloc(ASize == 0 ? 1 : ASize));
    if (p == nullptr) throw std::bad_alloc();
    FData.reset(p);
    FSize = ASize;
}

void TTextBuffer::Shrink(std::size_t ASize) {
    Check(ASize <= FSize, "TTextBuffer.Shrink: larger than the buffer");
    if (ASize == FSize) return;
    // Large blocks shrink in place; should realloc fail, the larger block simply stays.
    if (char* p = static_cast<char*>(std::realloc(FData.get(), ASize == 0 ? 1 : ASize)); p != nullptr) {
        (void)FData.release();
        FData.reset(p);
    }
    FSize = ASize;
}

// TTopSiteTable ---------------------------------------------------------------------------------------

TTopSiteTable TTopSiteTable::Parse(std::string_view AText) {
    TTextBuffer buf(AText.size());
    if (!AText.empty()) std::memcpy(buf.Data(), AText.data(), AText.size());
    return Parse(std::move(buf), 0);
}

TTopSiteTable TTopSiteTable::Parse(TTextBuffer AText, std::size_t ABegin) {
    Check(ABegin <= AText.Size(), "TTopSiteTable.Parse: start beyond the text");
    if (AText.Size() > std::numeric_limits<uint32_t>::max()) throw ERangeError("Top-sites text too large");

    TTopSiteTable table;
    char* const base = AText.Data();
    const char* p = base + ABegin;
    const char* const end = base + AText.Size();
    // Domains are compacted towards the start of the same buffer: the write position never passes
    // the read position, since every line spends at least a comma and a line break more than it keeps.
    char* out = base;
    table.FIndex.reserve(std::min(kReserveEntries, static_cast<std::size_t>(end - p) / 4 + 1));
    // The next CR and the next LF, each searched again only once the read position has passed it,
    // so every byte is scanned once per character whatever mix of line ends the text has.
    const char* nextCR = nullptr;
    const char* nextLF = nullptr;
    auto findFrom = [end](const char* from, char c) {
        const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    };
    while (p < end) {
        if (nextCR == nullptr || nextCR < p) nextCR = findFrom(p, '\r');
        if (nextLF == nullptr || nextLF < p) nextLF = findFrom(p, '\n');
        const char* const eol = std::min(nextCR, nextLF);
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(eol - p)));
        if (comma != nullptr && comma + 1 < eol) {
            const char* ds = comma + 1;
            const char* de = eol;
            while (ds < de && IsBlank(*ds)) ++ds;
            while (de > ds && IsBlank(de[-1])) --de;
            if (ds < de) {
                const int32_t rank = ParseRank(p, comma);  // before the copy, which may overwrite it
                const auto n = static_cast<std::size_t>(de - ds);
                uint64_t key = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const char c = LowerAscii(ds[i]);
                    out[i] = c;
                    if (i < 8) key |= uint64_t{static_cast<unsigned char>(c)} << (56 - 8 * i);
                }
                out[n] = '\n';
                table.FIndex.push_back(TEntry{key, static_cast<uint32_t>(out - base), rank});
                out += n + 1;
            }
        }
        // CR, LF or CR LF ends the line.
        p = eol;
        if (p < end && *p++ == '\r' && p < end && *p == '\n') ++p;
    }
    AText.Shrink(static_cast<std::size_t>(out - base));
    table.FArena = std::move(AText);

    const char* arena = table.FArena.Data();
    std::sort(table.FIndex.begin(), table.FIndex.end(), [arena](const TEntry& a, const TEntry& b) {
        if (a.Key != b.Key) return a.Key < b.Key;
        const int c = CompareDomains(arena + a.Offset, arena + b.Offset);
        return c != 0 ? c < 0 : a.Rank < b.Rank;
    });
    // A domain listed twice keeps its first entry, the one with the best rank.
    const auto last =
        std::unique(table.FIndex.begin(), table.FIndex.end(), [arena](const TEntry& a, const TEntry& b) {
            return a.Key == b.Key && CompareDomains(arena + a.Offset, arena + b.Offset) == 0;
        });
    table.FIndex.erase(last, table.FIndex.end());
    if (table.FIndex.capacity() - table.FIndex.size() > table.FIndex.size() / 8 + 1024)
        table.FIndex.shrink_to_fit();
    return table;
}

std::string_view TTopSiteTable::Domain(std::size_t AIndex) const {
    const char* start = FArena.Data() + FIndex.at(AIndex).Offset;
    const char* stop = FArena.Data() + FArena.Size();
    const auto* nl =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
    Check(nl != nullptr, "TTopSiteTable.Domain: unterminated entry");
    return {start, static_cast<std::size_t>(nl - start)};
}

std::size_t TTopSiteTable::LowerBound(std::string_view AKey) const {
    const char* arena = FArena.Data();
    const uint64_t key = PrefixKey(AKey);
    const auto it = std::partition_point(FIndex.begin(), FIndex.end(), [arena, AKey, key](const TEntry& e) {
        if (e.Key != key) return e.Key < key;
        return CompareDomainToKey(arena + e.Offset, AKey) < 0;
    });
    return static_cast<std::size_t>(it - FIndex.begin());
}

bool TTopSiteTable::StartsWith(std::size_t AIndex, std::string_view APrefix) const {
    const TEntry& e = FIndex.at(AIndex);
    if (APrefix.size() <= 8) {
        if (APrefix.empty()) return true;
        const uint64_t mask = ~uint64_t{0} << (64 - 8 * APrefix.size());
        // No domain holds a zero byte, so a domain shorter than the prefix never matches here.
        return (e.Key & mask) == PrefixKey(APrefix);
    }
    const char* domain = FArena.Data() + e.Offset;
    for (std::size_t i = 0; i < APrefix.size(); ++i)
        if (domain[i] == '\n' || domain[i] != APrefix[i]) return false;
    return true;
}

void TTopSiteTable::MarkEnding(std::string_view ASuffix) {
    FMarked.clear();
    if (ASuffix.empty()) return;
    FMarked.resize(FIndex.size());
    for (std::size_t i = 0; i < FIndex.size(); ++i) {
        const std::string_view domain = Domain(i);
        const std::size_t dot = domain.rfind('.');
        FMarked[i] = dot != std::string_view::npos && domain.substr(dot) == ASuffix;
    }
}

// TTrancoList -----------------------------------------------------------------------------------------

TTrancoList::TTrancoList(std::shared_ptr<TQuorlDB> ADatabase, const TTrancoFolders& AFolders)
    : FDatabase(std::move(ADatabase)) {
    Check(FDatabase != nullptr, "TTrancoList: no database");
    const std::string roaming = AFolders.Roaming.empty() ? platform::RoamingFolder() : AFolders.Roaming;
    const std::string program = AFolders.Program.empty() ? platform::ProgramFolder() : AFolders.Program;
    FGlobalFile = platform::JoinPath(platform::JoinPath(roaming, "quorl_blocklists"), "tranco_top1m.csv");
    FSeedFile = platform::JoinPath(program, "tranco_top1m.csv");
    FVisitedEnabled.store(FDatabase->GetMeta("visited_sites_enabled", "0") == "1");
    FCountryTLD = CountryTLDFromLocale(UserLocale());
}

TTrancoList::~TTrancoList() = default;

std::string TTrancoList::UserLocale() {
    // The locale of the user's formats names the region; LC_MESSAGES is only the message language.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') return v;
    }
    return {};
}

std::string TTrancoList::CountryTLDFromLocale(std::string_view ALocale) {
    // language[_territory][.codeset][@modifier]
    const std::size_t us = ALocale.find('_');
    if (us == std::string_view::npos) return {};
    std::string_view territory = ALocale.substr(us + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
    while (!territory.empty() && IsBlank(territory.front())) territory.remove_prefix(1);
    while (!territory.empty() && IsBlank(territory.back())) territory.remove_suffix(1);
    if (territory.size() != 2) return {};
    std::string code = LowerAsciiCopy(territory);
    if (code[0] < 'a' || code[0] > 'z' || code[1] < 'a' || code[1] > 'z') return {};
    if (code == "gb") code = "uk";
    return "." + code;
}

std::string_view TTrancoList::ExtractTLD(std::string_view ADomain) {
    const std::size_t dot = ADomain.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : ADomain.substr(dot);
}

void TTrancoList::ReplaceGlobal(TTopSiteTable ATable) {
    ATable.MarkEnding(FCountryTLD);
    {
        std::lock_guard guard(FLock);
        std::swap(FGlobal, ATable);
    }
    // The old list is freed here, after the lock is released.
}

void TTrancoList::LoadVisitedLocked() {
    // Holding FLock while the database lock is taken is the permitted order.
    auto q = FDatabase->NewQuery();
    q->SetSQL("SELECT domain FROM visited_domains");
    for (q->Open(); !q->Eof(); q->Next()) FVisited.insert(q->FieldAsString(0));
}

std::optional<TTrancoList::TFileStamp> TTrancoList::StampOf(const std::string& APath) {
    struct stat st {};
    if (stat(APath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return TFileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size),
                      int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void TTrancoList::LoadFromCache() {
    std::lock_guard load(FLoadLock);
    std::optional<TTopSiteTable> table;
    if (platform::FileExists(FGlobalFile)) {
        // Every write replaces the file by a rename, so an unchanged stamp means unchanged content.
        const std::optional<TFileStamp> stamp = StampOf(FGlobalFile);
        if (!stamp || stamp != FLoadedStamp) {
            TTextBuffer text = ReadFileWithHeadroom(FGlobalFile, 0);
            const std::size_t begin = HasBom(text.Data(), text.Size()) ? kBomSize : 0;
            table = TTopSiteTable::Parse(std::move(text), begin);
            FLoadedStamp = stamp;
        }
    } else if (platform::FileExists(FSeedFile)) {
        // Read with room for a byte-order mark in front, so the copy is written without another buffer.
        TTextBuffer text = ReadFileWithHeadroom(FSeedFile, kBomSize);
        const bool bom = HasBom(text.Data() + kBomSize, text.Size() - kBomSize);
        const std::size_t fileStart = bom ? kBomSize : 0;
        if (!bom) std::memcpy(text.Data(), kBom, kBomSize);
        std::optional<TFileStamp> written;
        try {
            platform::EnsureFolder(std::filesystem::path(FGlobalFile).parent_path().string(), 0700);
            platform::AtomicWriteFile(FGlobalFile, text.Data() + fileStart, text.Size() - fileStart);
            written = StampOf(FGlobalFile);
        } catch (const std::exception&) {
            // The copy is a convenience: the list still loads from the seed.
        }
        table = TTopSiteTable::Parse(std::move(text), kBomSize + fileStart);
        FLoadedStamp = written;
    }
    if (table) table->MarkEnding(FCountryTLD);
    std::lock_guard guard(FLock);
    if (table) std::swap(FGlobal, *table);  // the old list goes with `table`, after the lock is released
    if (FVisitedEnabled.load()) LoadVisitedLocked();
}

bool TTrancoList::IsCacheFresh() const {
    if (!platform::FileExists(FGlobalFile)) return false;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(FGlobalFile, ec);
    if (ec) return false;
    const std::chrono::duration<double, std::ratio<86400>> age =
        std::filesystem::file_time_type::clock::now() - written;
    return age.count() < kCacheMaxAgeDays;
}

void TTrancoList::UpdateFromZip(std::span<const uint8_t> AZipStream) {
    std::lock_guard load(FLoadLock);
    std::optional<TTextBuffer> text = ReadFirstZipMember(AZipStream, kBomSize);
    if (!text) return;
    // The member's bytes as they are, behind our byte-order mark.
    std::memcpy(text->Data(), kBom, kBomSize);
    platform::EnsureFolder(std::filesystem::path(FGlobalFile).parent_path().string(), 0700);
    platform::AtomicWriteFile(FGlobalFile, text->Data(), text->Size());
    const std::optional<TFileStamp> written = StampOf(FGlobalFile);
    ReplaceGlobal(TTopSiteTable::Parse(std::move(*text), kBomSize));
    FLoadedStamp = written;
}

void TTrancoList::AddVisitedDomain(std::string_view ADomain) {
    if (!FVisitedEnabled.load()) return;
    std::string domain = LowerAsciiCopy(ADomain);
    if (domain.starts_with("www.")) domain.erase(0, 4);
    if (domain.empty() || domain.find('.') == std::string::npos) return;
    {
        std::lock_guard guard(FLock);
        if (!FVisited.insert(domain).second) return;
    }
    // Written after the list's lock is released.
    FDatabase->TryAutomaticWrite([&] {
        auto q = FDatabase->NewQuery();
        q->SetSQL("INSERT OR IGNORE INTO visited_domains (domain) VALUES (:d)");
        q->BindString(":d", domain);
        q->ExecSQL();
    });
}

void TTrancoList::ClearVisitedDomains() {
    std::lock_guard guard(FLock);
    FVisited.clear();
    FDatabase->ExecSQL("DELETE FROM visited_domains");
}

void TTrancoList::SaveVisitedEnabled() {
    FDatabase->SetMeta("visited_sites_enabled", VisitedEnabled() ? "1" : "0");
}

void TTrancoList::SetBookmarkDomains(const std::vector<std::string>& ADomains) {
    std::set<std::string, std::less<>> domains;
    for (const std::string& d : ADomains)
        if (!d.empty()) domains.insert(LowerAsciiCopy(d));
    std::lock_guard guard(FLock);
    FBookmarks.swap(domains);
}

std::vector<std::string> TTrancoList::Search(std::string_view AQuery, int AMaxResults) const {
    const std::string query = LowerAsciiCopy(AQuery);
    if (query.empty() || AMaxResults <= 0) return {};

    // Candidates are views into the lists, copied out only for the result, so everything below runs
    // under the lock. Each list holds a domain once, so a new candidate need only be compared with
    // those of the lists walked before its own.
    // A top site's text is read only when a bookmark or visited domain may equal it, or when it is
    // offered; otherwise the index alone scores it, so every query costs at most one bisection and a
    // walk over 100 adjacent index entries.
    struct TCandidate {
        std::string_view Domain;
        int64_t Score;
        std::size_t Global;  // index in the top-sites list when Domain is not yet read
    };
    constexpr std::size_t kNone = ~std::size_t{0};
    std::array<TCandidate, kMaxCandidates> candidates;
    std::size_t count = 0;
    std::size_t earlier = 0;  // candidates from the lists before the current one
    auto seen = [&](std::string_view domain) {
        for (std::size_t i = 0; i < earlier; ++i)
            if (candidates[i].Domain == domain) return true;
        return false;
    };
    auto walk = [&](const std::set<std::string, std::less<>>& list, int64_t score) {
        earlier = count;
        for (auto it = list.lower_bound(query);
             it != list.end() && count < kMaxCandidates && it->starts_with(query); ++it)
            if (!seen(*it)) candidates[count++] = TCandidate{*it, score, kNone};
    };

    std::lock_guard guard(FLock);
    walk(FBookmarks, kBookmarkScore);
    walk(FVisited, kVisitedScore);
    earlier = count;
    for (std::size_t i = FGlobal.LowerBound(query); i < FGlobal.Size() && count < kMaxCandidates; ++i) {
        if (!FGlobal.StartsWith(i, query)) break;
        if (earlier > 0 && seen(FGlobal.Domain(i))) continue;
        const int64_t score =
            int64_t{FGlobal.Rank(i)} + (FGlobal.Marked(i) ? kOwnCountryBonus : kOtherCountryBonus);
        candidates[count++] = TCandidate{{}, score, i};
    }
    // The best AMaxResults by score; equal scores keep the order in which they were collected.
    const std::size_t n = std::min(count, static_cast<std::size_t>(AMaxResults));
    const auto byScore = [](const TCandidate& a, const TCandidate& b) { return a.Score < b.Score; };
    if (n == 1)
        std::swap(candidates[0], *std::min_element(candidates.begin(), candidates.begin() + count, byScore));
    else
        std::stable_sort(candidates.begin(), candidates.begin() + count, byScore);
    for (std::size_t i = 0; i < n; ++i)
        if (candidates[i].Global != kNone) candidates[i].Domain = FGlobal.Domain(candidates[i].Global);
    std::vector<std::string> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) result.emplace_back(candidates[i].Domain);
    return result;
}

}  // namespace quorl
