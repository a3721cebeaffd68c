// The operating system's cryptographic random source: getrandom(2), else /dev/urandom.
#pragma once

#include <cstddef>

namespace quorl::platform {

// Fills buf with n random bytes. Returns false when no source works; buf may then be partly written,
// so callers fill a temporary and copy only on success.
bool OSRandomFill(void* buf, std::size_t n) noexcept;

// For tests: while set, OSRandomFill fails as if no source were available.
void SetOSRandomUnavailableForTesting(bool unavailable) noexcept;

}  // namespace quorl::platform
