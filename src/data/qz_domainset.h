// Compact, immutable sets of host names for the blocker.
//
// A million domains as one heap string each would cost well over 60 MB and scatter every lookup over
// the heap. A TDomainSet instead keeps all names in one character arena, finds them through an
// open-addressing table of arena offsets, and answers most misses from a small split-block Bloom
// filter that stays in cache. A set is built once by TDomainSetBuilder and never changes afterwards,
// so a reader needs no lock once it holds the set; replacing a list means building a new set and
// swapping it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// A name in an arena: a length byte (255: four more length bytes), then the bytes.
std::string_view ArenaEntry(const char* AArena, std::size_t AOffset) noexcept;

// The hash every set uses, so a caller hashes a name once and asks several sets.
uint64_t DomainHash(std::string_view name) noexcept;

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
            std::string_view name = EntryAt(pos);
            f(name);
            pos = NextEntry(pos, name.size());
        }
    }

    // Bytes held by the set's own buffers.
    std::size_t MemoryBytes() const noexcept;

private:
    friend class TDomainSetBuilder;

    std::string_view EntryAt(std::size_t offset) const noexcept;
    static std::size_t NextEntry(std::size_t offset, std::size_t length) noexcept;

    std::size_t FCount = 0;
    std::vector<char> FArena;       // the names, as ArenaEntry reads them
    std::vector<uint32_t> FSlots;   // arena offset + 1; 0 = free
    std::vector<uint32_t> FBloom;   // blocks of 8 words; one bit per word per name
};

// Collects names (duplicates allowed; each is held once) and builds a set.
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
    // Builds the set and leaves the builder empty.
    TDomainSet Build();

private:
    std::vector<char> FArena;
    std::vector<uint32_t> FOffsets;
    std::vector<uint64_t> FHashes;
};

// The names MatchesDomainOrParent tests for a domain D: D itself, then each parent that is left after
// dropping D's text up to and including its next ".", as long as that parent still holds a "."; so
// never the bare top-level label. Each candidate is hashed once and can then be asked of any set.
class TDomainCandidates {
public:
    explicit TDomainCandidates(std::string_view domain);

    // True when the domain or one of its parents is in the set.
    bool MatchIn(const TDomainSet& set) const noexcept;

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
