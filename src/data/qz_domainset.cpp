/*
 * Holds sets of domain names in compact form and tests whether a domain or one of its parents is
 * in them. A builder gathers names with their hashes and turns them into a set without duplicates:
 * one byte arena plus an open-addressed table of offsets into it. A Bloom filter over one or more
 * sets can rule a name out before the table is searched. For a query, the candidate list hashes
 * the domain and its parents once and uses those hashes for filters and sets alike, so both sides
 * depend on DomainHash over the same spelling.
 */
#include "data/qz_domainset.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/exceptions.h"

namespace quorl {

namespace {

constexpr uint64_t kP0 = 0xa0761d6478bd642full;
constexpr uint64_t kP1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t kP2 = 0x8ebc6af09c88c6e3ull;
constexpr uint64_t kP3 = 0x589965cc75374cc3ull;

// Folded 64x64->128 multiply: a fast mixer with good high bits.
inline uint64_t Mum(uint64_t a, uint64_t b) noexcept {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

// Maps x uniformly onto 0..n-1 without a division.
inline std::size_t Reduce64(uint64_t x, std::size_t n) noexcept {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(x) * n) >> 64);
}
inline std::size_t Reduce32(uint32_t x, std::size_t n) noexcept {
    return static_cast<std::size_t>((static_cast<uint64_t>(x) * n) >> 32);
}

// Split-block Bloom filter: each name sets one bit in each of the 8 words of one 32-byte block.
constexpr uint32_t kSalt[8] = {0x47b6137bU, 0x44974d91U, 0x8824ad5bU, 0xa2b7289dU,
                               0x705495c7U, 0x2df1424bU, 0x9efc4947U, 0x5c6bfb31U};
constexpr std::size_t kBloomBitsPerName = 12;  // about 0.5 % false positives

inline std::size_t BloomBlock(uint64_t hash, std::size_t blocks) noexcept {
    // The high 32 bits of the hash pick the block and the low 32 bits pick the bits within it, so
    // the two choices do not share hash bits. Times 8 turns the block number into a word index.
    return Reduce32(static_cast<uint32_t>(hash >> 32), blocks) * 8;
}

// Lengths 0 to 254 fit the one-byte prefix; 255 marks a name whose real length follows in 4 bytes.
constexpr uint8_t kLongName = 255;

}  // namespace

uint64_t DomainHash(std::string_view name) noexcept {
    const char* p = name.data();
    std::size_t n = name.size();
    // The length goes into the hash because the last bytes are padded with zeros below; without it
    // "a" and "a" plus a zero byte would hash alike.
    uint64_t h = Mum(static_cast<uint64_t>(n) ^ kP0, kP1);
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = Mum(h ^ w, kP2);
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    if (n > 0) std::memcpy(&tail, p, n);
    return Mum(h ^ tail ^ kP3, kP1 ^ kP2);
}

// --- TDomainSet ----------------------------------------------------------------------------------

std::string_view ArenaEntry(const char* AArena, std::size_t AOffset) noexcept {
    const char* p = AArena + AOffset;
    const auto len = static_cast<uint8_t>(p[0]);
    if (len != kLongName) return {p + 1, len};
    uint32_t longLen;
    std::memcpy(&longLen, p + 1, 4);
    return {p + 5, longLen};
}

std::size_t TDomainSet::NextEntry(std::size_t offset, std::size_t length) noexcept {
    return offset + (length < kLongName ? 1 : 5) + length;
}

// `hash` must be DomainHash(name), or the search starts at the wrong slot. A slot holds an arena
// offset plus 1, so 0 marks a free one and ends the search; Build leaves at least one free, so the
// loop ends. The bytes are compared, so equal hashes alone are no match.
bool TDomainSet::Contains(std::string_view name, uint64_t hash) const noexcept {
    if (FCount == 0) return false;
    const std::size_t cap = FSlots.size();
    std::size_t i = Reduce64(hash, cap);
    for (;;) {
        const uint32_t slot = FSlots[i];
        if (slot == 0) return false;
        if (ArenaEntry(FArena.data(), slot - 1) == name) return true;
        if (++i == cap) i = 0;
    }
}

std::size_t TDomainSet::MemoryBytes() const noexcept {
    return sizeof(*this) + FArena.capacity() + FSlots.capacity() * sizeof(uint32_t);
}

// --- TDomainSetBuilder ---------------------------------------------------------------------------

void TDomainSetBuilder::Reserve(std::size_t names, std::size_t bytes) {
    FOffsets.reserve(names);
    FHashes.reserve(names);
    FArena.reserve(bytes + names);
}

void TDomainSetBuilder::Add(std::string_view name) {
    const std::size_t prefix = name.size() < kLongName ? 1 : 5;
    // Tested before anything is stored, so a refused name leaves the builder as it was. The bound
    // keeps offset + 1 within 32 bits, as the slots need.
    if (FArena.size() + prefix + name.size() > std::numeric_limits<uint32_t>::max() - 1 ||
        name.size() > std::numeric_limits<uint32_t>::max())
        throw ERangeError("TDomainSetBuilder: too many domain bytes");
    FOffsets.push_back(static_cast<uint32_t>(FArena.size()));
    FHashes.push_back(DomainHash(name));
    if (prefix == 1) {
        FArena.push_back(static_cast<char>(name.size()));
    } else {
        FArena.push_back(static_cast<char>(kLongName));
        const auto len = static_cast<uint32_t>(name.size());
        char raw[4];
        std::memcpy(raw, &len, 4);
        FArena.insert(FArena.end(), raw, raw + 4);
    }
    FArena.insert(FArena.end(), name.begin(), name.end());
}

// Must run before Build, which empties the builder's hashes.
void TDomainSetBuilder::AddHashesTo(TDomainFilter& filter) const noexcept {
    for (uint64_t h : FHashes) filter.Add(h);
}

TDomainSet TDomainSetBuilder::Build() {
    TDomainSet set;
    const std::size_t added = FOffsets.size();
    if (added == 0) {
        *this = TDomainSetBuilder();
        return set;
    }
    set.FArena = std::move(FArena);
    auto entry = [&set](uint32_t offset) { return ArenaEntry(set.FArena.data(), offset); };

    // Insert entry numbers first (cheap hash compares); turn them into offsets at the end.
    const std::size_t cap = std::max<std::size_t>(4, added + added * 3 / 7 + 1);
    // The table stays under 70 % full, which keeps the probes short and guarantees a free slot:
    // 100 names get 100 + 42 + 1 = 143 slots.
    std::vector<uint32_t> slots(cap, 0);
    std::vector<uint32_t> kept;  // entry numbers of the distinct names, in order
    kept.reserve(added);
    for (std::size_t k = 0; k < added; ++k) {
        const uint64_t h = FHashes[k];
        std::size_t i = Reduce64(h, cap);
        bool duplicate = false;
        // The probe uses the same start, step and wrap as Contains, so a name is found where it is
        // put. The first of equal names stays.
        while (slots[i] != 0) {
            const uint32_t other = slots[i] - 1;
            if (FHashes[other] == h && entry(FOffsets[other]) == entry(FOffsets[k])) {
                duplicate = true;
                break;
            }
            if (++i == cap) i = 0;
        }
        if (duplicate) continue;
        slots[i] = static_cast<uint32_t>(k + 1);
        kept.push_back(static_cast<uint32_t>(k));
    }

    if (kept.size() != added) {
        // Drop the repeated names' bytes so the arena holds each name once.
        std::vector<char> compact;
        compact.reserve(set.FArena.size());
        std::vector<uint32_t> newOffset(added, 0);
        // For "a.b", "c.d", "a.b" the offsets are 0, 4 and 8; entries 0 and 1 are copied and 8
        // bytes remain. newOffset keeps the old entry numbers as its index, because the slots
        // still refer to them.
        for (uint32_t k : kept) {
            const std::size_t from = FOffsets[k];
            const std::size_t to = TDomainSet::NextEntry(from, entry(FOffsets[k]).size());
            newOffset[k] = static_cast<uint32_t>(compact.size());
            compact.insert(compact.end(), set.FArena.begin() + static_cast<std::ptrdiff_t>(from),
                           set.FArena.begin() + static_cast<std::ptrdiff_t>(to));
        }
        FOffsets = std::move(newOffset);
        set.FArena = std::move(compact);
    }
    set.FArena.shrink_to_fit();
    for (uint32_t& s : slots) {
        // Only now can entry numbers become offsets, as compaction may have moved the names. The
        // added 1 keeps offset 0 apart from a free slot.
        if (s != 0) s = FOffsets[s - 1] + 1;
    }
    set.FSlots = std::move(slots);
    set.FCount = kept.size();
    *this = TDomainSetBuilder();
    return set;
}

// --- TDomainFilter ------------------------------------------------------------------------------

TDomainFilter::TDomainFilter(std::size_t names) {
    if (names == 0) return;
    // Rounded up to whole 256-bit blocks: 100 names need 1200 bits and get 5 blocks.
    FBlocks = (names * kBloomBitsPerName + 255) / 256;
    // The spare block leaves room to start at a 32-byte boundary: an address 16 bytes past one is
    // 4 words off, so FFirst becomes 4.
    FStorage.assign((FBlocks + 1) * 8, 0);
    const auto misalign = reinterpret_cast<std::uintptr_t>(FStorage.data()) % 32 / sizeof(uint32_t);
    FFirst = misalign == 0 ? 0 : 8 - misalign;
}

TDomainFilter::TDomainFilter(std::initializer_list<const TDomainSet*> sets)
    : TDomainFilter([&sets] {
          std::size_t names = 0;
          for (const TDomainSet* set : sets) names += set->Count();
          return names;
      }()) {
    for (const TDomainSet* set : sets) set->ForEach([this](std::string_view name) { Add(DomainHash(name)); });
}

void TDomainFilter::Add(uint64_t hash) noexcept {
    if (FBlocks == 0) return;
    uint32_t* block = FStorage.data() + FFirst + BloomBlock(hash, FBlocks);
    const auto low = static_cast<uint32_t>(hash);
    // The top five bits of each product give a bit number from 0 to 31; low = 1 sets bit 8 in word
    // 0.
    for (int i = 0; i < 8; ++i) block[i] |= 1U << ((low * kSalt[i]) >> 27);
}

// False proves that the hash was not added; true may be chance, so the set must confirm it.
bool TDomainFilter::MayContain(uint64_t hash) const noexcept {
    if (FBlocks == 0) return false;
    const uint32_t* block = FStorage.data() + FFirst + BloomBlock(hash, FBlocks);
    const auto low = static_cast<uint32_t>(hash);
    for (int i = 0; i < 8; ++i) {
        if (((block[i] >> ((low * kSalt[i]) >> 27)) & 1U) == 0) return false;
    }
    return true;
}

void TDomainFilter::Prefetch(uint64_t hash) const noexcept {
    if (FBlocks != 0) __builtin_prefetch(FStorage.data() + FFirst + BloomBlock(hash, FBlocks));
}

std::size_t TDomainFilter::MemoryBytes() const noexcept {
    return sizeof(*this) + FStorage.capacity() * sizeof(uint32_t);
}

// --- TDomainCandidates ---------------------------------------------------------------------------

TDomainCandidates::TDomainCandidates(std::string_view domain) : FDomain(domain) {
    auto push = [this](std::size_t start) {
        const TCandidate c{static_cast<uint32_t>(start), DomainHash(FDomain.substr(start))};
        if (FCount < kInline)
            FInline[FCount] = c;
        else
            FMore.push_back(c);
        ++FCount;
    };
    // The whole domain comes first, even without a dot. "a.b.example.com" then gives
    // "b.example.com" and "example.com", but not "com".
    push(0);
    // Every dot but the last starts a parent that still holds a dot.
    std::size_t dot = domain.find('.');
    while (dot != std::string_view::npos) {
        const std::size_t next = domain.find('.', dot + 1);
        if (next == std::string_view::npos) break;
        push(dot + 1);
        dot = next;
    }
}

std::string_view TDomainCandidates::At(std::size_t i) const noexcept {
    return FDomain.substr(Item(i).Start);
}

// Parents start right after a dot, so "notexample.com" does not match "example.com". Bytes are
// compared as they are, so letter case must agree with the set.
bool TDomainCandidates::MatchIn(const TDomainSet& set) const noexcept {
    if (set.Empty()) return false;
    for (std::size_t i = 0; i < FCount; ++i) {
        const TCandidate& c = Item(i);
        if (set.Contains(FDomain.substr(c.Start), c.Hash)) return true;
    }
    return false;
}

// The filter must have been filled with this set's names, or true matches are lost.
bool TDomainCandidates::MatchIn(const TDomainSet& set, const TDomainFilter& filter) const noexcept {
    if (set.Empty()) return false;
    for (std::size_t i = 0; i < FCount; ++i) {
        const TCandidate& c = Item(i);
        if (filter.MayContain(c.Hash) && set.Contains(FDomain.substr(c.Start), c.Hash)) return true;
    }
    return false;
}

void TDomainCandidates::Prefetch(const TDomainFilter& filter) const noexcept {
    for (std::size_t i = 0; i < FCount; ++i) filter.Prefetch(Item(i).Hash);
}

bool TDomainCandidates::MayMatch(const TDomainFilter& filter) const noexcept {
    // Each candidate reads its own random block: start all the reads before testing any.
    Prefetch(filter);
    for (std::size_t i = 0; i < FCount; ++i) {
        if (filter.MayContain(Item(i).Hash)) return true;
    }
    return false;
}

}  // namespace quorl
