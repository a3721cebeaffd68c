// Password generator: every character is drawn independently and uniformly from the chosen alphabet.
#pragma once

#include <cstdint>
#include <string>

namespace quorl {

// Character classes; a set of them is the bitwise or of these values.
enum TCharClass : uint8_t {
    ccUpper = 1,    // "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    ccLower = 2,    // "abcdefghijklmnopqrstuvwxyz"
    ccDigits = 4,   // "0123456789"
    ccSymbols = 8,  // "!@#$%^&*()-_=+[]{}|;:,.<>?"
};
using TCharClasses = uint8_t;
inline constexpr TCharClasses ccAllClasses = ccUpper | ccLower | ccDigits | ccSymbols;

// A password of `ALength` characters (below 1: 16) from the classes in `AClasses` (none: all four),
// their alphabets joined in the order upper, lower, digits, symbols. The caller wipes the result.
std::string GeneratePassword(int32_t ALength, TCharClasses AClasses);

// An unbiased number from 0 to n - 1 drawn from RandomBytes (n of 0 raises EAssertionFailed).
uint32_t RandomBelow(uint32_t n);

}  // namespace quorl
