#include "platform/memory_region.h"

#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/memory.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace quorl::platform {

namespace {

std::size_t RoundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

}  // namespace

TMemoryRegion::TMemoryRegion(TMemoryRegion&& other) noexcept {
    *this = std::move(other);
}

TMemoryRegion& TMemoryRegion::operator=(TMemoryRegion&& other) noexcept {
    if (this != &other) {
        Release();
        FMapping = std::exchange(other.FMapping, nullptr);
        FMappingSize = std::exchange(other.FMappingSize, 0);
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

void TMemoryRegion::Allocate(std::size_t size) {
    Release();
    if (size == 0) return;
    constexpr int prot = PROT_READ | PROT_WRITE;
    constexpr int flags = MAP_PRIVATE | MAP_ANONYMOUS;

    // The reserved pool (vm.nr_hugepages) gives huge pages without faulting in small ones; mmap
    // reserves them up front, so a short pool fails here rather than at first use.
    if (size >= HugePageSize) {
        const std::size_t length = RoundUp(size, HugePageSize);
        void* p = mmap(nullptr, length, prot, flags | MAP_HUGETLB, -1, 0);
        if (p != MAP_FAILED) {
            FMapping = p;
            FMappingSize = length;
            FData = static_cast<uint8_t*>(p);
            FSize = size;
            madvise(p, length, MADV_DONTDUMP);
            return;
        }
    }

    // Ordinary pages: map one huge page more than needed and start at a 2 MiB boundary, so the
    // kernel can back the whole region with transparent huge pages. Only touched pages count.
    const std::size_t length = RoundUp(size, PageSize()) + (size >= HugePageSize ? HugePageSize : 0);
    void* p = mmap(nullptr, length, prot, flags, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const auto aligned = size >= HugePageSize ? RoundUp(base, HugePageSize) : base;
    FMapping = p;
    FMappingSize = length;
    FData = reinterpret_cast<uint8_t*>(aligned);
    FSize = size;
    if (size >= HugePageSize) madvise(FData, RoundUp(size, PageSize()), MADV_HUGEPAGE);
    madvise(p, length, MADV_DONTDUMP);
}

void TMemoryRegion::Release() noexcept {
    if (FMapping == nullptr) return;
    SecureZero(FData, FSize);
    munmap(FMapping, FMappingSize);
    FMapping = nullptr;
    FMappingSize = 0;
    FData = nullptr;
    FSize = 0;
}

void TMemoryRegion::Prefault(std::size_t offset, std::size_t length) noexcept {
    if (offset >= FSize || length == 0) return;
    if (length > FSize - offset) length = FSize - offset;
    const std::size_t page = PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(FData + offset) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(FData + offset + length);
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0) return;
    // Older kernels: touch one byte per page with an atomic add of zero, which changes nothing
    // even where another thread already writes. FData is page-aligned, so start lies inside.
    for (std::uintptr_t a = start; a < end; a += page)
        __atomic_fetch_add(reinterpret_cast<uint8_t*>(a), uint8_t{0}, __ATOMIC_RELAXED);
}

void TMemoryRegion::Wipe(std::size_t offset, std::size_t length) noexcept {
    if (offset >= FSize || length == 0) return;
    if (length > FSize - offset) length = FSize - offset;
    SecureZero(FData + offset, length);
}

}  // namespace quorl::platform
