// The vault file on disk: a fixed 42-byte header, the encrypted document and a 32-byte tag.
//
//   offset  size  field
//        0     2  Version      (always 2)
//        2    16  Salt         (Argon2, new for every save)
//       18     4  Iterations   (Argon2 passes)
//       22     4  MemoryKB     (Argon2 memory in KiB)
//       26     4  Parallelism  (Argon2 lanes)
//       30    12  Nonce        (AES-256-CTR, new for every save)
//       42     n  Ciphertext   (the document; n may be 0)
//   42 + n    32  Tag          (HMAC-SHA-256 over the ciphertext alone)
//
// All integers are little-endian; there is no magic number and no length field.
#pragma once

#include "platform/files.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorl {

inline constexpr uint16_t VaultFormatVersion = 2;
inline constexpr std::size_t VaultHeaderSize = 42;
inline constexpr std::size_t VaultTagSize = 32;
inline constexpr std::size_t VaultMinFileSize = VaultHeaderSize + VaultTagSize;  // an empty document

struct TVaultHeader {
    uint16_t Version = 0;
    std::array<uint8_t, 16> Salt{};
    uint32_t Iterations = 0;
    uint32_t MemoryKB = 0;
    uint32_t Parallelism = 0;
    std::array<uint8_t, 12> Nonce{};
};

// The header bytes followed by the payload (ciphertext then tag).
std::vector<uint8_t> BuildVaultFile(const TVaultHeader& AHeader, std::span<const uint8_t> APayload);

// The header from the first 42 bytes (EReadError "Data too small to contain a valid header" when
// shorter). The payload is left to the caller.
TVaultHeader ParseVaultHeader(std::span<const uint8_t> AData);

// The whole file. Missing: EFileNotFoundException "Vault file not found: <path>"; under 42 bytes:
// EReadError "Invalid vault file: too small"; other failures: EInOutError.
std::vector<uint8_t> ReadVaultFile(const std::string& APath);

// Replaces the file at `APath` with `AData` so that the path always holds either the old or the new
// file complete: missing folders are created (0700), the bytes go to "<path>.tmp" (0600), which is
// flushed to disk and renamed over the path, and then the folder is flushed. The old file is never
// removed first. A path that is a symbolic link keeps its link: the file it finally leads to is
// replaced, with the temporary file beside that file. "<path>.tmp" is used only when nothing is there
// or what is there is a leftover of ours (empty, or a vault header or less); anything else there (a
// user's file, a link, a folder) stays, and the write takes the writer's own temporary name. An empty
// path raises Exception "Vault pad is leeg"; file errors raise EInOutError (after a failed rename the
// new content stays in "<path>.tmp" when that was the name used).
void WriteVaultFile(const std::string& APath, std::span<const uint8_t> AData);

// A copy of a vault file written at a new place (a move): the bytes go to the writer's own temporary
// name beside `APath`, are flushed and renamed over it; the folder must exist. A link at `APath` is
// replaced, never written through.
void WriteVaultCopy(const std::string& APath, std::span<const uint8_t> AData);

// Whether `AHead`, the first bytes of a file (at most a header's worth), could be the start of a
// vault file we wrote: version 2, and in a whole header Argon2 passes and lanes that are not zero.
// The empty text fits: a write cut short holds any prefix of a header.
bool FitsVaultHeader(std::span<const uint8_t> AHead);

// Test hook: called at each step of WriteVaultFile and WriteVaultCopy, so a test can end the process
// right there.
using TVaultWriteStep = platform::TAtomicWriteStep;
void SetVaultWriteHookForTesting(void (*AHook)(TVaultWriteStep));

}  // namespace quorl
