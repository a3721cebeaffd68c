#include "vault/qz_securemem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "platform/exceptions.h"
#include "platform/memory.h"

namespace quorl {

TSecureBytes::TSecureBytes(TSecureBytes&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FMappedSize(std::exchange(other.FMappedSize, 0)),
      FSize(std::exchange(other.FSize, 0)) {}

TSecureBytes& TSecureBytes::operator=(TSecureBytes&& other) noexcept {
    if (this != &other) {
        Wipe();
        FData = std::exchange(other.FData, nullptr);
        FMappedSize = std::exchange(other.FMappedSize, 0);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

void TSecureBytes::Init(uint64_t size) {
    // Init over a live buffer must not leave it mapped and locked: wipe it (callers wipe first anyway).
    Wipe();
    if (size == 0) throw ERangeError("Range check error");
    // Whole pages of its own (a fresh anonymous mapping is zeroed): locking and unlocking work on
    // pages, so a neighbour on a shared page would be unlocked with this one.
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (size > SIZE_MAX - page) throw std::bad_alloc();
    const std::size_t mapped = (static_cast<std::size_t>(size) + page - 1) / page * page;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    FData = static_cast<uint8_t*>(p);
    FMappedSize = mapped;
    FSize = size;
    platform::LockMemory(FData, FMappedSize);
}

void TSecureBytes::Wipe() noexcept {
    if (FSize == 0 || FData == nullptr) return;
    WipeMemory(FData, FMappedSize);
    platform::UnlockMemory(FData, FMappedSize);
    munmap(FData, FMappedSize);
    FData = nullptr;
    FMappedSize = 0;
    FSize = 0;
}

void TSecureBytes::CopyFrom(const void* source, uint64_t count) {
    if (count > FSize) throw ERangeError("TSecureBytes.CopyFrom: source exceeds allocated size");
    if (count > 0) std::memcpy(FData, source, static_cast<std::size_t>(count));
}

std::vector<uint8_t> TSecureBytes::ToBytes() const {
    if (FSize == 0) return {};
    return std::vector<uint8_t>(FData, FData + FSize);
}

void WipeMemory(void* address, std::size_t count) noexcept {
    platform::SecureZero(address, count);
}

void WipeBytes(std::vector<uint8_t>& bytes) noexcept {
    if (bytes.capacity() == 0) return;
    WipeMemory(bytes.data(), bytes.capacity());
    bytes.clear();
}

void WipeString(std::string& s) noexcept {
    // std::string never shares its buffer, so the variable already owns what it wipes; the capacity
    // is wiped too, since earlier longer content may linger past the current size.
    if (s.capacity() == 0) return;
    WipeMemory(s.data(), s.capacity());
    s.clear();
}

}  // namespace quorl
