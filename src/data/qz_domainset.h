// Compact, immutable sets of host names for the blocker.
//
// A million domains as one heap string each would cost well over 60 MB and scatter every lookup over
// the heap. A TDomainSet instead keeps all names in one character arena and finds them through an
// open-addressing table of arena offsets. A set is built once by TDomainSetBuilder and never changes
// afterwards; replacing a list means building a new set and swapping it in.
//
// Most lookups are misses (a request to a domain on no list), and the tables are far larger than the
// cache. A TDomainFilter (a split-block Bloom filter over several sets together, about 1.5 bytes a
// name) answers nearly all misses with one cache-line read, whichever set they would have been
// asked of; only a possible hit goes on to the sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// A name in an arena: a length byte (255: four more length bytes), then the bytes.
std::string_view ArenaEntry(const char* AArena, std::size_t AOffset) noexcept;

// The hash every set and filter uses, so a caller hashes a name once and asks several of them.
uint64_t DomainHash(std::string_view name) noexcept;

class TDomainFilter;

class TDomainSet {
public:
    TDomainSet() = default;

    std::size_t Count() const noexcept { return FCount; }
    bool Empty() const noexcept { return FCount == 0; }

    bool Contains(std::string_view name) const noexcept { return Contains(name, DomainHash(name)); }
    // `hash` must be DomainHash(name).
    bool Contains(std::string_view name, uint64_t hash) const noexcept;

    // Calls f(name) for every member, in no particular order.
    template <typename F>
    void ForEach(F&& f) const {
        std::size_t pos = 0;
        for (std::size_t i = 0; i < FCount; ++i) {
            std::string_view name = ArenaEntry(FArena.data(), pos);
            f(name);
            pos = NextEntry(pos, name.size());
        }
    }

    // Bytes held by the set's own buffers.
    std::size_t MemoryBytes() const noexcept;

private:
    friend class TDomainSetBuilder;

    static std::size_t NextEntry(std::size_t offset, std::size_t length) noexcept;

    std::size_t FCount = 0;
    std::vector<char> FArena;      // the names, as ArenaEntry reads them
    std::vector<uint32_t> FSlots;  // arena offset + 1; 0 = free
};

// Collects names (repeats allowed; each is held once) and builds a set.
class TDomainSetBuilder {
public:
    void Reserve(std::size_t names, std::size_t bytes);
    void Add(std::string_view name);
    std::size_t Added() const noexcept { return FHashes.size(); }
    // Calls f(name) for every name added so far, in the order added, repeats included.
    template <typename F>
    void ForEachAdded(F&& f) const {
        for (uint32_t offset : FOffsets) f(ArenaEntry(FArena.data(), offset));
    }
    // Adds the names added so far to a filter.
    void AddHashesTo(TDomainFilter& filter) const noexcept;
    // Builds the set and leaves the builder empty.
    TDomainSet Build();

private:
    std::vector<char> FArena;
    std::vector<uint32_t> FOffsets;
    std::vector<uint64_t> FHashes;
};

// Says "certainly not" for almost every name that is in none of the sets it was built from (about
// 0.5 % false answers), and never for a name that is in one of them.
class TDomainFilter {
public:
    TDomainFilter() = default;  // holds nothing
    explicit TDomainFilter(std::initializer_list<const TDomainSet*> sets);
    // Room for about `names` names, filled by Add.
    explicit TDomainFilter(std::size_t names);
    void Add(uint64_t hash) noexcept;

    bool MayContain(uint64_t hash) const noexcept;
    // Starts loading the block MayContain(hash) reads, so several lookups can wait on memory together.
    void Prefetch(uint64_t hash) const noexcept;
    std::size_t MemoryBytes() const noexcept;

private:
    // Blocks of 8 words (32 bytes, never across two cache lines); a name sets one bit in each word of
    // one block. FStorage holds one block more, so the blocks can start on a 32-byte boundary.
    std::vector<uint32_t> FStorage;
    std::size_t FFirst = 0;  // index of the first block's first word in FStorage
    std::size_t FBlocks = 0;
};

// The names MatchesDomainOrParent tests for a domain D: D itself, then each parent that is left after
// dropping D's text up to and including its next ".", as long as that parent still holds a "."; so
// never the bare top-level label. Each candidate is hashed once and can then be asked of any set.
class TDomainCandidates {
public:
    explicit TDomainCandidates(std::string_view domain);

    // True when the domain or one of its parents is in the set.
    bool MatchIn(const TDomainSet& set) const noexcept;
    // The same, asking the set only about the candidates that pass the filter (which must cover it).
    bool MatchIn(const TDomainSet& set, const TDomainFilter& filter) const noexcept;
    // Whether any candidate passes the filter, so that no set it covers can hold one when false.
    bool MayMatch(const TDomainFilter& filter) const noexcept;
    // Starts loading the filter blocks MayMatch reads.
    void Prefetch(const TDomainFilter& filter) const noexcept;

    std::size_t Size() const noexcept { return FCount; }
    std::string_view At(std::size_t i) const noexcept;

private:
    struct TCandidate {
        uint32_t Start;
        uint64_t Hash;
    };
    static constexpr std::size_t kInline = 12;

    const TCandidate& Item(std::size_t i) const noexcept {
        return i < kInline ? FInline[i] : FMore[i - kInline];
    }

    std::string_view FDomain;
    std::size_t FCount = 0;
    TCandidate FInline[kInline];
    std::vector<TCandidate> FMore;  // only for names of more than kInline + 1 labels
};

}  // namespace quorl
