#include "platform/memory.h"

#include <atomic>
#include <cstdint>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorl::platform {

namespace {
// mlock and madvise want page-aligned ranges: widen [p, p+n) to whole pages.
void PageRange(void* p, std::size_t n, void*& start, std::size_t& len) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto a = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t lo = a & ~(page - 1);
    std::uintptr_t hi = (a + n + page - 1) & ~(page - 1);
    start = reinterpret_cast<void*>(lo);
    len = hi - lo;
}
}  // namespace

void SecureZero(void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return;
    explicit_bzero(p, n);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool LockMemory(void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return false;
    bool ok = mlock(p, n) == 0;
    void* start;
    std::size_t len;
    PageRange(p, n, start, len);
    // Excluding from dumps works on whole pages; neighbours on the same page are excluded too,
    // which only ever hides more.
    madvise(start, len, MADV_DONTDUMP);
    return ok;
}

bool UnlockMemory(void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return false;
    return munlock(p, n) == 0;
}

bool ShieldProcessFromDumps() noexcept {
    const rlimit none{0, 0};
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
}

}  // namespace quorl::platform
