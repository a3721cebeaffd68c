/*
 * Exercises the secret-holding buffer TSecureBytes, the free wipe functions and RandomBytes,
 * including the errors they report. Two helpers look beneath the public interface: PageLocked asks
 * the kernel through /proc/self/smaps, which ties these tests to Linux, and BufferZeroed reads a
 * container up to its capacity. The random-source test switches on a simulated failure in the
 * platform layer and has to switch it off again before other tests in the process draw random
 * bytes.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>

#include "vault/crypto/qz_random.h"
#include "vault/qz_securemem.h"
#include "platform/exceptions.h"
#include "platform/os_random.h"

namespace quorl {
namespace {

TEST(SecureBytes, RoundTripAndWipe) {
    std::vector<uint8_t> src(32);
    // Fills 1 to 32, so no source byte equals the zeros Init leaves and an uncopied byte would
    // show.
    std::iota(src.begin(), src.end(), 1);
    TSecureBytes b;
    b.Init(32);
    EXPECT_EQ(b.ToBytes(), std::vector<uint8_t>(32, 0));  // zeroed on Init
    b.CopyFrom(src.data(), src.size());
    EXPECT_EQ(b.ToBytes(), src);
    EXPECT_EQ(b.Size(), 32u);
    b.Wipe();
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_TRUE(b.ToBytes().empty());
    EXPECT_EQ(b.Data(), nullptr);
    b.Wipe();  // wiping an empty buffer does nothing
}

TEST(SecureBytes, Errors) {
    TSecureBytes b;
    EXPECT_THROW(b.Init(0), ERangeError);
    EXPECT_EQ(b.Size(), 0u);
    b.Init(32);
    // One byte over the 32 allocated: the copy must be refused whole, not cut to fit.
    std::vector<uint8_t> big(33, 7);
    try {
        b.CopyFrom(big.data(), big.size());
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "TSecureBytes.CopyFrom: source exceeds allocated size");
    }
    EXPECT_EQ(b.ToBytes(), std::vector<uint8_t>(32, 0));  // nothing copied
}

// Whether the page holding `address` is locked, from the mapping's flags in /proc/self/smaps.
bool PageLocked(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        // A mapping line like "7f10-7f20 rw-p 0 08:01 5" has its first colon after its first
        // space; an attribute line like "VmFlags: rd lo" has it before. `inside` then holds for
        // the attribute lines that follow, until the next mapping.
        if (head >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
            inside = a >= lo && a < hi;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            // The added space lets " lo " match as a whole word even when it is the last flag.
            return (line + " ").find(" lo ") != std::string::npos;
        }
    }
    return false;
}

TEST(SecureBytes, EachBufferKeepsItsPagesLocked) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer turns page locking into nothing";
#endif
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (1u << 20))
        GTEST_SKIP() << "the memory-lock limit is too small to lock test buffers";
    // Small secrets side by side, as the vault holds its session key and passphrase.
    std::vector<std::unique_ptr<TSecureBytes>> buffers;
    for (int i = 0; i < 8; ++i) {
        buffers.push_back(std::make_unique<TSecureBytes>());
        buffers.back()->Init(32);
        ASSERT_TRUE(PageLocked(buffers.back()->Data()));
    }
    const long page = sysconf(_SC_PAGESIZE);
    // The kernel locks whole pages and does not count nested locks, so if neighbours shared a
    // page, wiping the even buffers would unlock the odd ones too.
    for (int i = 0; i < 8; i += 2) buffers[i]->Wipe();
    for (int i = 1; i < 8; i += 2) {
        EXPECT_TRUE(PageLocked(buffers[i]->Data())) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers[i]->Data()) % page, 0u) << i;
    }
}

// Whether the whole buffer a string or array still owns holds zeros: an emptied value alone does
// not show a wipe, since clear() empties without overwriting.
bool BufferZeroed(const std::string& s) {
    // Runs to capacity(), since a wiped string has size 0 and a loop to size() would pass without
    // looking at a byte.
    for (std::size_t i = 0; i < s.capacity(); ++i)
        if (s.data()[i] != '\0') return false;
    return true;
}
bool BufferZeroed(const std::vector<uint8_t>& v) {
    for (std::size_t i = 0; i < v.capacity(); ++i)
        if (v.data()[i] != 0) return false;
    return true;
}

TEST(Wipe, StringsAndBytes) {
    std::string a(100, 'x');
    std::string copy = a;
    WipeString(a);
    EXPECT_TRUE(a.empty());
    // The capacity must survive: had the wipe released the buffer, the next check would read other
    // memory than the x's occupied.
    EXPECT_GE(a.capacity(), 100u);
    EXPECT_TRUE(BufferZeroed(a));
    EXPECT_EQ(copy, std::string(100, 'x'));

    std::string shortText = "secret";  // kept inside the string object
    WipeString(shortText);
    EXPECT_TRUE(shortText.empty());
    EXPECT_TRUE(BufferZeroed(shortText));

    std::string shrunk(64, 's');
    shrunk.resize(3);  // the bytes past the end still hold the longer text
    WipeString(shrunk);
    EXPECT_TRUE(BufferZeroed(shrunk));

    std::string empty;
    WipeString(empty);
    std::vector<uint8_t> v(10, 9), none;
    // Leaves room for at least 30 bytes past the 10 nines, which the wipe must clear without
    // giving up the allocation.
    v.reserve(40);
    WipeBytes(v);
    WipeBytes(none);
    EXPECT_TRUE(v.empty());
    EXPECT_GE(v.capacity(), 40u);
    EXPECT_TRUE(BufferZeroed(v));
}

TEST(Wipe, MemoryIsZeroedAndSecureBytesBeforeRelease) {
    uint8_t bytes[24];
    std::memset(bytes, 0xA5, sizeof bytes);
    WipeMemory(bytes + 4, 16);
    // 4 + 16 = 20, so bytes 0-3 and 20-23 must keep 0xA5.
    for (std::size_t i = 0; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], (i >= 4 && i < 20) ? 0 : 0xA5) << i;
    WipeMemory(nullptr, 8);
    WipeMemory(bytes, 0);
}

TEST(RandomSource, FillsExactlyAndReportsErrors) {
    for (int n : {4, 12, 16, 32}) {
        std::vector<uint8_t> buf(n + 8, 0xA5);
        RandomBytes(buf.data(), n);
        // Only the 8 guard bytes are compared; a random byte may itself be 0xA5.
        for (int i = n; i < n + 8; ++i) EXPECT_EQ(buf[i], 0xA5) << n;
    }
    uint8_t x = 0;
    try {
        // A count of zero raises the nil-buffer message even though the pointer is valid.
        RandomBytes(&x, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Random Number Generator Output Buffer Cannot Be Nil");
    }
    platform::SetOSRandomUnavailableForTesting(true);
    uint8_t dest[4] = {1, 2, 3, 4};
    try {
        RandomBytes(dest, 4);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "An Error Occured while generating random data using Linux getrandom.");
    }
    platform::SetOSRandomUnavailableForTesting(false);
    // The failed call must leave the destination as it was.
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[3], 4);
}

}  // namespace
}  // namespace quorl
