// Memory facilities for secrets: a wipe the optimiser cannot remove, and page locking.
#pragma once

#include <cstddef>

namespace quorl::platform {

// Overwrites n bytes with zeros (explicit_bzero) followed by a full fence. Null or 0 does nothing.
void SecureZero(void* p, std::size_t n) noexcept;

// Keeps the pages of [p, p+n) out of swap and core dumps. Failure is tolerated (returns false).
bool LockMemory(void* p, std::size_t n) noexcept;
// Undoes LockMemory; failure is tolerated.
bool UnlockMemory(void* p, std::size_t n) noexcept;

// Keeps the whole process out of core dumps and away from debuggers of the same user: no core file
// (also for the processes it starts, which inherit the limit) and not dumpable, so neither a crash
// nor gcore or ptrace copies the secrets that toolkit strings and widgets hold outside locked
// buffers. Returns false when either step failed.
bool ShieldProcessFromDumps() noexcept;

}  // namespace quorl::platform
