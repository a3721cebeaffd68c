/*
 * Takes a memory region through its life: aligned and zeroed at the start, prefaulted, wiped in
 * part, moved, then released, with a small and an empty region at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/memory_region.h"

namespace quorl::platform {
namespace {

TEST(MemoryRegion, AlignedZeroedPrefaultedAndWiped) {
    TMemoryRegion region(3 * TMemoryRegion::HugePageSize + 1000);
    ASSERT_NE(region.Data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region.Data()) % TMemoryRegion::HugePageSize, 0u);
    region.Prefault(0, region.Size());
    region.Prefault(region.Size() - 10, 1000);  // clipped
    std::vector<uint8_t> zeros(region.Size(), 0);
    EXPECT_EQ(std::memcmp(region.Data(), zeros.data(), zeros.size()), 0);
    std::memset(region.Data(), 0xA5, region.Size());
    // The arguments are an offset and a length: bytes 100 to 149 become zero, so the neighbours 99
    // and 150 must keep 0xA5.
    region.Wipe(100, 50);
    EXPECT_EQ(region.Data()[99], 0xA5);
    EXPECT_EQ(region.Data()[100], 0);
    EXPECT_EQ(region.Data()[149], 0);
    EXPECT_EQ(region.Data()[150], 0xA5);

    TMemoryRegion moved(std::move(region));
    EXPECT_EQ(region.Data(), nullptr);
    EXPECT_EQ(moved.Size(), 3 * TMemoryRegion::HugePageSize + 1000);
    moved.Release();
    EXPECT_EQ(moved.Data(), nullptr);
    moved.Release();  // twice is harmless

    // Far below a huge page, only 64-byte alignment is expected.
    TMemoryRegion small(100);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small.Data()) % 64, 0u);
    TMemoryRegion none(0);
    EXPECT_EQ(none.Data(), nullptr);
}

}  // namespace
}  // namespace quorl::platform
