// Vault encryption: a vault document becomes a complete vault file and back.
//
// Two keys come from the passphrase with Argon2id (v1.3, 64 bytes: the first half is the AES-256
// key, the second the HMAC-SHA-256 key); the document is encrypted with AES-256 in counter mode
// and the ciphertext (not the header) is authenticated with HMAC-SHA-256. Reading checks size,
// format version, the Argon2 parameters' bounds and the tag before anything is decrypted.
//
// This header also brings the random source (RandomBytes, InitCrypto) and the AES-256 counter-mode
// transform (AesCtrTransform, AesCtrDecrypt) to the vault's callers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "vault/crypto/qz_aes.h"
#include "vault/crypto/qz_random.h"

namespace quorl {

// Every refusal of a vault file: a wrong passphrase or a damaged file.
class EDecryptionError : public Exception {
public:
    explicit EDecryptionError(const std::string& msg) : Exception(msg) {}
};

// A vault header whose Argon2 parameters no vault carries (beyond the bounds below or under Argon2's
// own minimum): the file is damaged, whatever the passphrase. Its message is the Dutch cause a box shows.
class EVaultParametersError : public Exception {
public:
    EVaultParametersError();
};

// The largest Argon2 parameters a vault file may carry. They lie far above what the program
// writes (3 passes, 512 MiB, 1 lane); a file beyond them is damaged, and deriving from it would
// exhaust memory or hang the unlock.
inline constexpr uint32_t MaxVaultIterations = 16;
inline constexpr uint32_t MaxVaultMemoryKB = 4u * 1024 * 1024;  // 4 GiB
inline constexpr uint32_t MaxVaultParallelism = 64;

// The most Argon2 memory a vault file may ask of this machine: MaxVaultMemoryKB, and never more
// than half the physical memory, so a damaged file is refused rather than exhausting memory.
uint32_t VaultMemoryLimitKB();
// Test hook: the physical memory VaultMemoryLimitKB assumes (0: the machine's own).
void SetPhysicalMemoryForTesting(uint64_t ABytes);

// Argon2id v1.3 of the passphrase bytes and the 16-byte salt; 64 bytes, which the caller wipes.
// Argon2's own parameter errors (ESorvelException) propagate.
std::vector<uint8_t> DeriveVaultKey(std::span<const uint8_t> APassphrase, std::span<const uint8_t> ASalt,
                                    uint32_t AIterations, uint32_t AMemoryKB, uint32_t AParallelism);

// HMAC-SHA-256 (RFC 2104); 32 bytes.
std::vector<uint8_t> HMACSHA256(std::span<const uint8_t> AKey, std::span<const uint8_t> AData);

// Equal length and bytes, visiting every byte whatever the position of the first difference.
bool ConstantTimeEquals(std::span<const uint8_t> A, std::span<const uint8_t> B);

// A complete vault file for the document with a new random salt and nonce.
std::vector<uint8_t> EncryptVaultData(std::span<const uint8_t> APassphrase,
                                      std::span<const uint8_t> ADocument, uint32_t AIterations,
                                      uint32_t AMemoryKB, uint32_t AParallelism);

// The document of a vault file from the passphrase text (UTF-8). See DecryptVaultData.
std::vector<uint8_t> DecryptVaultFile(const std::string& APassphrase, std::span<const uint8_t> AFileData);

// The document of a vault file; the caller wipes it. Checked in this order: "File data too small"
// (under 74 bytes); "Unsupported file version: <v>. This vault was created with an older version and
// cannot be opened."; Argon2 parameters beyond the maxima above or VaultMemoryLimitKB, or under
// Argon2's minimum (EVaultParametersError, not a decryption error: no passphrase opens such a file);
// "Key derivation failed"; "Invalid ciphertext"; "Decryption failed: wrong passphrase or corrupted
// data" (tag mismatch). The other refusals raise EDecryptionError. The key derivation runs with the
// parameters stored in the file, after the cheap checks.
std::vector<uint8_t> DecryptVaultData(std::span<const uint8_t> APassphrase,
                                      std::span<const uint8_t> AFileData);

}  // namespace quorl
