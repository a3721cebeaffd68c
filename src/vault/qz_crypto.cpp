/*
 * Seals a document under a passphrase and opens it again. Writing draws a salt and nonce, derives
 * the keys, encrypts, and tags the ciphertext; reading repeats the derivation with the header's
 * values and compares tags before it decrypts. Both directions split the derivation through
 * TVaultKeys, and working copies of the passphrase and keys sit in vectors that are wiped on scope
 * exit. The one piece of shared state is the atomic memory override for tests.
 */
#include "vault/qz_crypto.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "vault/crypto/qz_argon2.h"
#include "vault/crypto/qz_hmac.h"
#include "vault/crypto/qz_sha256.h"
#include "vault/qz_fileformat.h"
#include "vault/qz_securemem.h"

namespace quorl {

namespace {

// Twice kKeySize: TVaultKeys cuts at byte 32 and gives the rest to the second key, so the two
// constants must change together.
constexpr std::size_t kDerivedKeySize = 64;
constexpr std::size_t kKeySize = 32;

// The two halves of the derived key, wiped on every exit path.
struct TVaultKeys {
    std::vector<uint8_t> Encryption, Authentication;

    // Takes the halves of a 64-byte derivation and wipes it, also when a copy cannot be allocated.
    explicit TVaultKeys(std::vector<uint8_t>& ADerived) {
        // A constructor that throws never gets its destructor run, so the halves already copied
        // have to be wiped here.
        try {
            Encryption.assign(ADerived.begin(), ADerived.begin() + kKeySize);
            Authentication.assign(ADerived.begin() + kKeySize, ADerived.end());
        } catch (...) {
            WipeBytes(Encryption);
            WipeBytes(Authentication);
            WipeBytes(ADerived);
            throw;
        }
        // The caller's vector is wiped too; after construction only the two members hold the keys.
        WipeBytes(ADerived);
    }
    ~TVaultKeys() {
        WipeBytes(Encryption);
        WipeBytes(Authentication);
    }
    TVaultKeys(const TVaultKeys&) = delete;
    TVaultKeys& operator=(const TVaultKeys&) = delete;
};

// The copy is plain memory: when it holds a secret, the caller puts a TWipeGuard on it.
std::vector<uint8_t> ToVector(std::span<const uint8_t> s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

namespace {
// 0 means no override, so the machine is asked.
std::atomic<uint64_t> GPhysicalMemoryForTesting{0};
}  // namespace

EVaultParametersError::EVaultParametersError()
    : Exception(
          "het bestand is beschadigd of geen geldige vault: de Argon2-parameters in de kop zijn ongeldig") {}

uint32_t VaultMemoryLimitKB() {
    uint64_t physical = GPhysicalMemoryForTesting.load();
    if (physical == 0) {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return MaxVaultMemoryKB;  // unknown: the fixed bound alone
        physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    }
    // Half the memory in KiB, capped. The cap is applied in 64 bits, so the narrowing loses
    // nothing: 2 GiB gives 1048576, while 8 GiB and more give the full 4194304.
    return static_cast<uint32_t>(std::min<uint64_t>(MaxVaultMemoryKB, physical / 2 / 1024));
}

void SetPhysicalMemoryForTesting(uint64_t ABytes) {
    GPhysicalMemoryForTesting.store(ABytes);
}

std::vector<uint8_t> DeriveVaultKey(std::span<const uint8_t> APassphrase, std::span<const uint8_t> ASalt,
                                    uint32_t AIterations, uint32_t AMemoryKB, uint32_t AParallelism) {
    Check(ASalt.size() == 16, "DeriveVaultKey: the salt must be 16 bytes");
    std::vector<uint8_t> salt = ToVector(ASalt);
    // Copied after the salt, so no allocation that could throw comes between this copy and its
    // guard.
    std::vector<uint8_t> password = ToVector(APassphrase);
    TWipeGuard wipePassword(password);

    // Values of 2^31 and more arrive negative and fail Argon2's own checks.
    TArgon2idParametersBuilder builder;
    builder.WithVersion(Argon2Version13)
        .WithSalt(salt)
        .WithIterations(static_cast<int32_t>(AIterations))
        .WithMemoryAsKB(static_cast<int32_t>(AMemoryKB))
        .WithParallelism(static_cast<int32_t>(AParallelism));
    IArgon2ParametersPtr parameters = builder.Build();
    builder.Clear();

    // Declared outside the try so that the handler can clear it; it is still null there if its
    // creation threw.
    IPBKDF_Argon2NotBuildInPtr kdf;
    try {
        kdf = CreateArgon2KDF(password, parameters);
        std::vector<uint8_t> key = kdf->GetBytes(static_cast<int32_t>(kDerivedKeySize));
        kdf->Clear();
        parameters->Clear();
        return key;
    } catch (...) {
        if (kdf) kdf->Clear();
        parameters->Clear();
        throw;
    }
}

std::vector<uint8_t> HMACSHA256(std::span<const uint8_t> AKey, std::span<const uint8_t> AData) {
    auto hmac = CreateHMACHash(CreateSHA256Hash(), {});
    std::vector<uint8_t> key = ToVector(AKey);
    TWipeGuard wipeKey(key);
    // The object is created with an empty key; the real one must be set before the data is
    // computed.
    hmac->SetKey(key);
    std::vector<uint8_t> tag =
        hmac->ComputeUntyped(AData.data(), static_cast<int64_t>(AData.size()))->GetBytes();
    hmac->Clear();
    return tag;
}

bool ConstantTimeEquals(std::span<const uint8_t> A, std::span<const uint8_t> B) {
    if (A.size() != B.size()) return false;
    // Differences are gathered with OR, so one differing bit stays set to the end: 0x12 against
    // 0x13 leaves 0x01. Leaving the loop early would let the running time show where the first
    // difference lies. Only the lengths are compared with an early exit.
    uint8_t diff = 0;
    for (std::size_t i = 0; i < A.size(); ++i) diff |= static_cast<uint8_t>(A[i] ^ B[i]);
    return diff == 0;
}

// The parameters go into the header as given. They need to lie within the bounds DecryptVaultData
// applies, or the resulting file is refused on reading.
std::vector<uint8_t> EncryptVaultData(std::span<const uint8_t> APassphrase,
                                      std::span<const uint8_t> ADocument, uint32_t AIterations,
                                      uint32_t AMemoryKB, uint32_t AParallelism) {
    TVaultHeader header;
    header.Version = VaultFormatVersion;
    header.Iterations = AIterations;
    header.MemoryKB = AMemoryKB;
    header.Parallelism = AParallelism;
    // Salt and nonce must be new for each file: counter mode with a repeated key and nonce
    // produces the same keystream, and two such ciphertexts reveal the XOR of their documents.
    RandomBytes(header.Salt.data(), static_cast<int32_t>(header.Salt.size()));
    RandomBytes(header.Nonce.data(), static_cast<int32_t>(header.Nonce.size()));

    std::vector<uint8_t> derived =
        DeriveVaultKey(APassphrase, header.Salt, AIterations, AMemoryKB, AParallelism);
    // Checked before TVaultKeys, whose iterator arithmetic would run past the end of a shorter
    // vector.
    if (derived.size() != kDerivedKeySize) {
        WipeBytes(derived);
        throw Exception("Key derivation failed");
    }
    TVaultKeys keys(derived);

    std::vector<uint8_t> document = ToVector(ADocument);
    TWipeGuard wipeDocument(document);
    std::vector<uint8_t> payload = AesCtrTransform(
        keys.Encryption, std::vector<uint8_t>(header.Nonce.begin(), header.Nonce.end()), document);
    // The tag covers the ciphertext, so a reader can verify it without decrypting. It is appended
    // last: a 100-byte document gives a payload of 132 bytes.
    const std::vector<uint8_t> tag = HMACSHA256(keys.Authentication, payload);
    payload.insert(payload.end(), tag.begin(), tag.end());
    return BuildVaultFile(header, payload);
}

std::vector<uint8_t> DecryptVaultFile(const std::string& APassphrase, std::span<const uint8_t> AFileData) {
    // Only this copy is wiped; the string remains the caller's to clear.
    std::vector<uint8_t> passphrase(APassphrase.begin(), APassphrase.end());
    TWipeGuard wipePassphrase(passphrase);
    return DecryptVaultData(passphrase, AFileData);
}

std::vector<uint8_t> DecryptVaultData(std::span<const uint8_t> APassphrase,
                                      std::span<const uint8_t> AFileData) {
    if (AFileData.size() < VaultMinFileSize) throw EDecryptionError("File data too small");
    const TVaultHeader header = ParseVaultHeader(AFileData);
    if (header.Version != VaultFormatVersion) {
        throw EDecryptionError("Unsupported file version: " + std::to_string(header.Version) +
                               ". This vault was created with an older version and cannot be opened.");
    }
    // Bounded first, so the minimum's product cannot overflow; Argon2 needs a pass, a lane and
    // 8 KiB per lane.
    if (header.Iterations > MaxVaultIterations || header.MemoryKB > VaultMemoryLimitKB() ||
        header.Parallelism > MaxVaultParallelism || header.Iterations < 1 || header.Parallelism < 1 ||
        header.MemoryKB < 8 * header.Parallelism) {
        // For example, 4 lanes need at least 32 KiB, so a header with 31 is refused. The lane
        // bound tested earlier keeps that product at 512 or less; an unbounded count of 2^29 would
        // wrap it to 0.
        throw EVaultParametersError();
    }

    // The costly step comes before the tag check because the authentication key is itself derived
    // here.
    std::vector<uint8_t> derived =
        DeriveVaultKey(APassphrase, header.Salt, header.Iterations, header.MemoryKB, header.Parallelism);
    if (derived.size() != kDerivedKeySize) {
        WipeBytes(derived);
        throw EDecryptionError("Key derivation failed");
    }
    TVaultKeys keys(derived);

    // In range, since ParseVaultHeader has already thrown for data shorter than the header.
    const std::span<const uint8_t> payload = AFileData.subspan(VaultHeaderSize);
    // Without this check the subtraction below could wrap to a huge length.
    if (payload.size() < VaultTagSize) throw EDecryptionError("Invalid ciphertext");
    const std::span<const uint8_t> ciphertext = payload.first(payload.size() - VaultTagSize);
    const std::span<const uint8_t> storedTag = payload.last(VaultTagSize);

    // A wrong passphrase yields another authentication key and so a different tag, which is why it
    // cannot be told apart from damaged ciphertext.
    if (!ConstantTimeEquals(storedTag, HMACSHA256(keys.Authentication, ciphertext)))
        throw EDecryptionError("Decryption failed: wrong passphrase or corrupted data");
    return AesCtrDecrypt(keys.Encryption, std::vector<uint8_t>(header.Nonce.begin(), header.Nonce.end()),
                         ToVector(ciphertext));
}

}  // namespace quorl
