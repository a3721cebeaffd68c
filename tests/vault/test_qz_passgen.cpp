#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/exceptions.h"
#include "vault/crypto/qz_random.h"
#include "vault/qz_passgen.h"

namespace quorl {
namespace {

const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
const std::string kDigits = "0123456789";
const std::string kSymbols = "!@#$%^&*()-_=+[]{}|;:,.<>?";
const std::string kAll = kUpper + kLower + kDigits + kSymbols;

// A seeded, reproducible byte stream (splitmix64).
class TSeededBytes : public IRandomNumberGenerator {
public:
    explicit TSeededBytes(uint64_t seed) : FState(seed) {}
    void GetBytes(std::vector<uint8_t>& data) override {
        for (auto& b : data) {
            if (FLeft == 0) {
                uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                FWord = z ^ (z >> 31);
                FLeft = 8;
            }
            b = static_cast<uint8_t>(FWord);
            FWord >>= 8;
            --FLeft;
        }
    }
    void GetNonZeroBytes(std::vector<uint8_t>& data) override { GetBytes(data); }

private:
    uint64_t FState, FWord = 0;
    int FLeft = 0;
};

// Hands out scripted 32-bit little-endian words and counts the requests.
class TScriptedWords : public IRandomNumberGenerator {
public:
    std::deque<uint32_t> Words;
    int Draws = 0;
    void GetBytes(std::vector<uint8_t>& data) override {
        if (data.size() != 4 || Words.empty()) throw std::logic_error("unexpected draw");
        uint32_t w = Words.front();
        Words.pop_front();
        for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(w >> (8 * i));
        ++Draws;
    }
    void GetNonZeroBytes(std::vector<uint8_t>& data) override { GetBytes(data); }
};

class PassGen : public ::testing::Test {
protected:
    void Use(std::shared_ptr<IRandomNumberGenerator> rng) {
        SetRandomNumberGeneratorForTesting(std::move(rng));
    }
    void TearDown() override { SetRandomNumberGeneratorForTesting(nullptr); }
};

TEST_F(PassGen, RandomBelowRefusesTheLowValuesAndReadsLittleEndian) {
    auto words = std::make_shared<TScriptedWords>();
    Use(words);
    // 2^32 mod 88 = 48: 0 and 47 are refused, 48 is the first value kept.
    words->Words = {0, 47, 48};
    EXPECT_EQ(RandomBelow(88), 48u);
    EXPECT_EQ(words->Draws, 3);
    words->Words = {0xFFFFFFFFu};
    EXPECT_EQ(RandomBelow(88), 0xFFFFFFFFu % 88);
    words->Words = {0x01020304u};  // bytes 04 03 02 01
    EXPECT_EQ(RandomBelow(0x7FFFFFFFu), 0x01020304u);
    // A bound of 1 keeps every value: one draw, result 0.
    words->Draws = 0;
    words->Words = {0};
    EXPECT_EQ(RandomBelow(1), 0u);
    EXPECT_EQ(words->Draws, 1);
    // A power of two refuses nothing.
    words->Words = {0};
    EXPECT_EQ(RandomBelow(16), 0u);
    EXPECT_THROW(RandomBelow(0), EAssertionFailed);
}

TEST_F(PassGen, AlphabetOrderIsUpperLowerDigitsSymbols) {
    auto words = std::make_shared<TScriptedWords>();
    Use(words);
    // Word k*n + i (above the refusal threshold) picks index i of an n-character alphabet.
    for (uint32_t i = 0; i < 88; ++i) words->Words.push_back(88u * 1000u + i);
    EXPECT_EQ(GeneratePassword(88, ccAllClasses), kAll);
    for (uint32_t i = 0; i < 10; ++i) words->Words.push_back(100u * 10u + i);
    EXPECT_EQ(GeneratePassword(10, ccDigits), kDigits);
    for (uint32_t i = 0; i < 36; ++i) words->Words.push_back(36u * 1000u + i);
    EXPECT_EQ(GeneratePassword(36, ccLower | ccDigits), kLower + kDigits);
}

// Every length and every one of the 16 class sets: the length and the alphabet used.
TEST_F(PassGen, EveryLengthAndClassMix) {
    Use(std::make_shared<TSeededBytes>(20240601));
    for (unsigned set = 0; set < 16; ++set) {
        std::string alphabet;
        unsigned effective = set == 0 ? ccAllClasses : set;
        if (effective & ccUpper) alphabet += kUpper;
        if (effective & ccLower) alphabet += kLower;
        if (effective & ccDigits) alphabet += kDigits;
        if (effective & ccSymbols) alphabet += kSymbols;
        for (int32_t length : {-5, 0, 1, 2, 16, 20, 64, 1000}) {
            SCOPED_TRACE("set " + std::to_string(set) + " length " + std::to_string(length));
            std::string pw = GeneratePassword(length, static_cast<TCharClasses>(set));
            EXPECT_EQ(pw.size(), static_cast<std::size_t>(length < 1 ? 16 : length));
            EXPECT_EQ(pw.find_first_not_of(alphabet), std::string::npos);
            if (length == 1000) {  // long enough that every character of the alphabet shows up
                EXPECT_EQ(std::set<char>(pw.begin(), pw.end()),
                          std::set<char>(alphabet.begin(), alphabet.end()));
            }
        }
    }
}

// Over many draws no character of the 88 is favoured: Pearson's chi-square with 87 degrees of
// freedom stays below 140 (p ~ 0.0004); a byte-modulo draw would give about 860 here.
TEST_F(PassGen, NoCharacterIsFavoured) {
    Use(std::make_shared<TSeededBytes>(0x5eed));
    constexpr int kPerChar = 1000;
    std::map<char, int> counts;
    for (int i = 0; i < kPerChar; ++i)
        for (char c : GeneratePassword(88, ccAllClasses)) ++counts[c];
    ASSERT_EQ(counts.size(), 88u);
    double chi2 = 0;
    for (const auto& [c, n] : counts) chi2 += std::pow(n - kPerChar, 2) / kPerChar;
    EXPECT_LT(chi2, 140.0);
}

TEST_F(PassGen, DrawsFromTheOperatingSystemByDefault) {
    std::string a = GeneratePassword(20, ccAllClasses), b = GeneratePassword(20, ccAllClasses);
    EXPECT_EQ(a.size(), 20u);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quorl
