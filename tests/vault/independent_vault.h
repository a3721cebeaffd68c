// A vault file reader and writer built only from the published layout and the oracle libraries
// (OpenSSL for AES-256-CTR and HMAC-SHA-256, libargon2 for Argon2id), sharing no code with ours.
// Layout: LE16 version 2 | salt[16] | LE32 passes | LE32 memory KiB | LE32 lanes | nonce[12] |
// AES-256-CTR(document, counter block nonce || 00000000) | HMAC-SHA-256(ciphertext) with
// Argon2id v1.3 (64 bytes; first half the AES key, second half the HMAC key).
#pragma once

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorl::test {

inline std::vector<uint8_t> IndependentArgon2id(const std::string& pass, const uint8_t* salt, uint32_t passes,
                                                uint32_t memoryKB, uint32_t lanes) {
    std::vector<uint8_t> key(64);
    int rc = argon2id_hash_raw(passes, memoryKB, lanes, pass.data(), pass.size(), salt, 16, key.data(),
                               key.size());
    if (rc != ARGON2_OK) throw std::runtime_error(std::string("libargon2: ") + argon2_error_message(rc));
    return key;
}

inline std::vector<uint8_t> IndependentAesCtr(const uint8_t* key, const uint8_t* nonce12, const uint8_t* data,
                                              std::size_t size) {
    uint8_t iv[16] = {};
    std::memcpy(iv, nonce12, 12);
    std::vector<uint8_t> out(size);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv) == 1 &&
              (size == 0 || EVP_EncryptUpdate(ctx, out.data(), &len, data, static_cast<int>(size)) == 1);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("OpenSSL AES-256-CTR failed");
    return out;
}

inline std::array<uint8_t, 32> IndependentHmac(const uint8_t* key, const uint8_t* data, std::size_t size) {
    std::array<uint8_t, 32> tag{};
    unsigned len = 0;
    static const uint8_t empty = 0;
    if (!HMAC(EVP_sha256(), key, 32, size ? data : &empty, size, tag.data(), &len) || len != 32)
        throw std::runtime_error("OpenSSL HMAC failed");
    return tag;
}

// A complete vault file with the given salt, nonce and Argon2 parameters.
inline std::vector<uint8_t> IndependentSeal(const std::string& pass, const std::vector<uint8_t>& document,
                                            const std::array<uint8_t, 16>& salt,
                                            const std::array<uint8_t, 12>& nonce, uint32_t passes,
                                            uint32_t memoryKB, uint32_t lanes) {
    std::vector<uint8_t> file = {2, 0};
    file.insert(file.end(), salt.begin(), salt.end());
    for (uint32_t v : {passes, memoryKB, lanes})
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    file.insert(file.end(), nonce.begin(), nonce.end());
    std::vector<uint8_t> key = IndependentArgon2id(pass, salt.data(), passes, memoryKB, lanes);
    std::vector<uint8_t> ct = IndependentAesCtr(key.data(), nonce.data(), document.data(), document.size());
    auto tag = IndependentHmac(key.data() + 32, ct.data(), ct.size());
    file.insert(file.end(), ct.begin(), ct.end());
    file.insert(file.end(), tag.begin(), tag.end());
    return file;
}

// The document of a vault file, or nothing when the tag does not match (wrong passphrase or damage).
inline std::optional<std::vector<uint8_t>> IndependentOpen(const std::string& pass,
                                                           const std::vector<uint8_t>& file) {
    if (file.size() < 74) throw std::runtime_error("vault file too small");
    if (file[0] != 2 || file[1] != 0) throw std::runtime_error("vault file version is not 2");
    auto le32 = [&](std::size_t at) {
        return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
               static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
    };
    std::vector<uint8_t> key = IndependentArgon2id(pass, &file[2], le32(18), le32(22), le32(26));
    const std::size_t ctSize = file.size() - 74;
    const uint8_t* ct = file.data() + 42;
    auto tag = IndependentHmac(key.data() + 32, ct, ctSize);
    if (CRYPTO_memcmp(tag.data(), ct + ctSize, 32) != 0) return std::nullopt;
    return IndependentAesCtr(key.data(), &file[30], ct, ctSize);
}

}  // namespace quorl::test
