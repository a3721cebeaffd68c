// Watches freed memory for a marker that only test secrets carry: replaces the global allocation
// operators of the test binary, so include it in exactly one file of that binary. Blocks freed through
// the sized delete are searched while the watch is on; unsized deletes cannot be and are not.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quorl::test {

inline std::atomic<bool> GWatch{false};
inline std::atomic<int> GFreedWithMarker{0};
constexpr char kMarker[] = "Zq7M";  // only in the test secrets

inline void CheckFreed(void* p, std::size_t size) noexcept {
    if (p && size >= 4 && GWatch.load(std::memory_order_relaxed) &&
        memmem(p, size, kMarker, sizeof kMarker - 1) != nullptr)
        GFreedWithMarker.fetch_add(1);
}

// Runs `step` with the watch on and returns how many freed blocks still held the marker.
template <class F>
int Watched(F&& step) {
    GFreedWithMarker = 0;
    GWatch = true;
    step();
    GWatch = false;
    return GFreedWithMarker.load();
}

}  // namespace quorl::test

void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return ::operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t n) noexcept {
    quorl::test::CheckFreed(p, n);
    std::free(p);
}
void operator delete[](void* p, std::size_t n) noexcept {
    quorl::test::CheckFreed(p, n);
    std::free(p);
}
