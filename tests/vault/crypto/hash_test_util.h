// Shared helpers for the hash tests: hex conversion, OpenSSL oracles, and the table of every hash
// of the framework that the common tests (fed in pieces, reuse, cloning) run over. A new hash is
// added with one entry in AllHashCases().
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "vault/crypto/qz_hash.h"
#include "vault/crypto/qz_hmac.h"
#include "vault/crypto/qz_sha256.h"

namespace quorl::testutil {

using test::FromHex;

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
    return test::Hex(bytes);
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Deterministic pseudo-random bytes.
inline std::vector<uint8_t> RandomData(std::mt19937_64& rng, std::size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

inline std::vector<uint8_t> Digest(IHash& h, const std::vector<uint8_t>& data) {
    return h.ComputeBytes(data)->GetBytes();
}

// ---- OpenSSL oracles ------------------------------------------------------------------------

inline std::vector<uint8_t> OpenSslDigest(const EVP_MD* md, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) {
        throw std::runtime_error("EVP_Digest failed");
    }
    out.resize(len);
    return out;
}

inline std::vector<uint8_t> OpenSslSha256(const std::vector<uint8_t>& data) {
    return OpenSslDigest(EVP_sha256(), data);
}

inline std::vector<uint8_t> OpenSslHmacSha256(const std::vector<uint8_t>& key,
                                              const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(32);
    unsigned int len = 0;
    static const uint8_t kNoKey = 0;
    if (!HMAC(EVP_sha256(), key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()), data.data(),
              data.size(), out.data(), &len)) {
        throw std::runtime_error("HMAC failed");
    }
    out.resize(len);
    return out;
}

// ---- The table of every hash ----------------------------------------------------------------

struct THashCase {
    std::string name;
    std::function<IHashPtr()> make;                                           // a fresh object
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> oracle;  // the reference digest
};

inline const std::vector<uint8_t>& HmacTestKey() {
    static const std::vector<uint8_t> key =
        FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c");
    return key;
}

inline std::vector<THashCase> AllHashCases() {
    return {
        {"SHA256", [] { return CreateSHA256Hash(); }, OpenSslSha256},
        {"HMAC_SHA256", [] { return IHashPtr(CreateHMACHash(CreateSHA256Hash(), HmacTestKey())); },
         [](const std::vector<uint8_t>& d) { return OpenSslHmacSha256(HmacTestKey(), d); }},
    };
}

}  // namespace quorl::testutil
