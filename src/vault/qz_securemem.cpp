#include "vault/qz_securemem.h"

#include <cstring>
#include <utility>

#include "platform/exceptions.h"
#include "platform/memory.h"

namespace quorl {

TSecureBytes::TSecureBytes(TSecureBytes&& other) noexcept
    : FData(std::move(other.FData)), FSize(std::exchange(other.FSize, 0)) {}

TSecureBytes& TSecureBytes::operator=(TSecureBytes&& other) noexcept {
    if (this != &other) {
        Wipe();
        FData = std::move(other.FData);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

void TSecureBytes::Init(uint64_t size) {
    // An Init over a live buffer would leak it unwiped; the old one is released (callers wipe first).
    FData.reset();
    FSize = 0;
    if (size == 0) throw ERangeError("Range check error");
    FData = std::make_unique<uint8_t[]>(static_cast<std::size_t>(size));  // value-initialised: zeros
    FSize = size;
    platform::LockMemory(FData.get(), static_cast<std::size_t>(FSize));
}

void TSecureBytes::Wipe() noexcept {
    if (FSize == 0 || !FData) return;
    WipeMemory(FData.get(), static_cast<std::size_t>(FSize));
    platform::UnlockMemory(FData.get(), static_cast<std::size_t>(FSize));
    FData.reset();
    FSize = 0;
}

void TSecureBytes::CopyFrom(const void* source, uint64_t count) {
    if (count > FSize) throw ERangeError("TSecureBytes.CopyFrom: source exceeds allocated size");
    if (count > 0) std::memcpy(FData.get(), source, static_cast<std::size_t>(count));
}

std::vector<uint8_t> TSecureBytes::ToBytes() const {
    if (FSize == 0) return {};
    return std::vector<uint8_t>(FData.get(), FData.get() + FSize);
}

void WipeMemory(void* address, std::size_t count) noexcept { platform::SecureZero(address, count); }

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
