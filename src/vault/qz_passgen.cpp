/*
 * Joins the chosen alphabets, then fills a string of fixed length with characters picked by
 * RandomBelow, which redraws 32-bit values that would skew the remainder.
 */
#include "vault/qz_passgen.h"

#include <string_view>

#include "platform/exceptions.h"
#include "vault/crypto/qz_random.h"
#include "vault/qz_securemem.h"

namespace quorl {

namespace {
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSymbols = "!@#$%^&*()-_=+[]{}|;:,.<>?";
constexpr int32_t kDefaultLength = 16;
}  // namespace

uint32_t RandomBelow(uint32_t n) {
    // A bound of 0 would divide by zero below.
    Check(n >= 1, "RandomBelow: the bound must be at least 1");
    // The lowest 2^32 mod n values are refused, leaving an equal number of copies of every remainder.
    const uint32_t threshold = (0u - n) % n;
    uint32_t v;
    // For n = 10 the threshold is 6: draws 0 to 5 are repeated, and the other 4294967290 give each
    // remainder 429496729 times.
    do {
        uint8_t b[4];
        RandomBytes(b, sizeof b);
        v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    } while (v < threshold);
    return v % n;
}

std::string GeneratePassword(int32_t ALength, TCharClasses AClasses) {
    if (ALength < 1) ALength = kDefaultLength;
    // Unknown bits do not count, so 16 alone also selects all four; the alphabet is thus never
    // empty.
    if ((AClasses & ccAllClasses) == 0) AClasses = ccAllClasses;

    std::string alphabet;
    if (AClasses & ccUpper) alphabet += kUpper;
    if (AClasses & ccLower) alphabet += kLower;
    if (AClasses & ccDigits) alphabet += kDigits;
    if (AClasses & ccSymbols) alphabet += kSymbols;

    // Sized once: growing would free buffers that still hold password characters.
    std::string result(static_cast<std::size_t>(ALength), '\0');
    try {
        for (char& c : result) c = alphabet.at(RandomBelow(static_cast<uint32_t>(alphabet.size())));
    } catch (...) {
        WipeString(result);  // a failing random source must not leave half a password behind
        throw;
    }
    return result;
}

}  // namespace quorl
