// A large anonymous memory region for bulk work on secret-derived data (the Argon2 blocks): one
// contiguous mapping, aligned to 2 MiB so huge pages can back all of it, kept out of core dumps,
// and overwritten with zeros before it goes back to the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorl::platform {

class TMemoryRegion {
public:
    TMemoryRegion() = default;
    // Maps `size` zero bytes (see Allocate).
    explicit TMemoryRegion(std::size_t size) { Allocate(size); }
    ~TMemoryRegion() { Release(); }
    TMemoryRegion(const TMemoryRegion&) = delete;
    TMemoryRegion& operator=(const TMemoryRegion&) = delete;
    TMemoryRegion(TMemoryRegion&& other) noexcept;
    TMemoryRegion& operator=(TMemoryRegion&& other) noexcept;

    // Releases any earlier region, then maps `size` zero bytes: from the reserved huge-page pool
    // when the system keeps one, else ordinary pages with transparent huge pages requested.
    // Raises std::bad_alloc when the system refuses the mapping. Size 0 leaves the region empty.
    void Allocate(std::size_t size);
    // Zero-fills the bytes in use and unmaps the region. Safe to call on an empty region.
    void Release() noexcept;
    // Faults in the pages of [offset, offset + length) now instead of on first use; several
    // threads may fault in separate ranges at once. Ranges outside the region are clipped.
    void Prefault(std::size_t offset, std::size_t length) noexcept;
    // Zero-fills [offset, offset + length) (clipped), so several threads can share a wipe.
    void Wipe(std::size_t offset, std::size_t length) noexcept;

    uint8_t* Data() const { return FData; }
    std::size_t Size() const { return FSize; }

    static constexpr std::size_t HugePageSize = std::size_t{2} << 20;

private:
    void* FMapping = nullptr;  // what mmap returned
    std::size_t FMappingSize = 0;
    uint8_t* FData = nullptr;  // the aligned start handed out
    std::size_t FSize = 0;
};

}  // namespace quorl::platform
