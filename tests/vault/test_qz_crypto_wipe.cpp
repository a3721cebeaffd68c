// Checks that the vault cryptography leaves no key behind: on the heap, every freed block is searched
// for the derived key halves, also when an allocation fails part way through (this binary replaces
// the global operator new and delete for that); on the stack, the area the cipher used is searched
// for the raw key once it has returned.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "vault/crypto/qz_aes.h"
#include "vault/qz_crypto.h"
#include "vault/qz_fileformat.h"
#include "vault/qz_securemem.h"

namespace {

std::atomic<bool> GWatch{false};
std::atomic<int> GFreedWithKey{0};
std::atomic<long> GFailIn{-1};  // the allocation that fails: 0 is the next one; -1 none
unsigned char GMarkers[2][8];

void CheckFreed(void* p, std::size_t size) noexcept {
    if (p == nullptr || !GWatch.load(std::memory_order_relaxed)) return;
    for (const auto& m : GMarkers)
        if (memmem(p, size, m, sizeof m) != nullptr) GFreedWithKey.fetch_add(1);
}

}  // namespace

void* operator new(std::size_t n) {
    if (GFailIn.load(std::memory_order_relaxed) >= 0 && GFailIn.fetch_sub(1) == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return ::operator new(n);
}
void operator delete(void* p) noexcept {
    if (p) CheckFreed(p, malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept {
    ::operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ::operator delete(p);
}

namespace quorl {
namespace {

// The two halves of the key a vault file is encrypted with never reach a freed block, whichever
// allocation of the decryption fails.
TEST(CryptoWipe, KeyHalvesAreWipedOnEveryPathOfTheSplit) {
    const std::vector<uint8_t> passphrase = {'p', 'a', 's', 's'};
    const std::string document = R"({"entries": []})";
    const std::vector<uint8_t> file = EncryptVaultData(
        passphrase, {reinterpret_cast<const uint8_t*>(document.data()), document.size()}, 1, 8, 1);
    const TVaultHeader header = ParseVaultHeader(file);
    std::vector<uint8_t> derived = DeriveVaultKey(passphrase, header.Salt, 1, 8, 1);
    ASSERT_EQ(derived.size(), 64u);
    std::memcpy(GMarkers[0], derived.data(), 8);
    std::memcpy(GMarkers[1], derived.data() + 32, 8);
    WipeBytes(derived);

    int failures = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        GFreedWithKey = 0;
        bool done = false;
        GWatch = true;
        GFailIn = n;
        try {
            std::vector<uint8_t> plain = DecryptVaultData(passphrase, file);
            TWipeGuard wipePlain(plain);
            done = true;
        } catch (const std::bad_alloc&) {
            ++failures;
        } catch (const Exception&) {
            ++failures;  // a failed allocation reported by the key derivation itself
        }
        GFailIn = -1;
        GWatch = false;
        EXPECT_EQ(GFreedWithKey.load(), 0);
        if (done) break;
    }
    EXPECT_GT(failures, 5);
}

// What lies below the caller's frame: the frames of the calls it made before.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // reading what was left there is the point
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((noinline)) bool StackHolds(const std::vector<uint8_t>& pattern) {
    volatile uint8_t area[32 * 1024];
    for (std::size_t i = 0; i + pattern.size() <= sizeof area; ++i) {
        std::size_t j = 0;
        while (j < pattern.size() && area[i + j] == pattern[j]) ++j;
        if (j == pattern.size()) return true;
    }
    return false;
}
#pragma GCC diagnostic pop

__attribute__((noinline)) void Encrypt(const std::vector<uint8_t>& key) {
    std::vector<uint8_t> data(1000, 0x5A);
    std::vector<uint8_t> out = AesCtrTransform(key, std::vector<uint8_t>(12, 1), data);
    ASSERT_EQ(out.size(), data.size());
}

// The instruction paths expand the key into registers and stack arrays; the first two round keys
// are the raw key itself.
TEST(CryptoWipe, InstructionPathsLeaveNoRoundKeysOnTheStack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer moves stack arrays elsewhere";
#endif
    const TAesPath best = AesBestPath();
    if (best == TAesPath::Portable) GTEST_SKIP() << "no AES instructions on this processor";
    // A first call resolves the library functions the cipher calls, and the resolver saves the
    // vector registers on the stack: run one with another key first.
    Encrypt(std::vector<uint8_t>(32, 0x11));
    std::vector<uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xC0 + i * 7);
    for (const TAesPath path : {TAesPath::Portable, TAesPath::AesNi, TAesPath::Vaes}) {
        if (path > best) continue;
        SCOPED_TRACE(static_cast<int>(path));
        AesUsePathForTesting(path);
        Encrypt(key);
        EXPECT_FALSE(StackHolds({key.begin(), key.begin() + 16}));
        EXPECT_FALSE(StackHolds({key.begin() + 16, key.end()}));
    }
    AesUsePathForTesting(best);
}

}  // namespace
}  // namespace quorl
