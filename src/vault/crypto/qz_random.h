// The random source: every salt, nonce, key, entry identifier and generated password comes from
// RandomBytes, which draws straight from the operating system through a small chain of generators.
// Nothing is seeded, pooled or kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorl {

class IRandomNumberGenerator {
public:
    virtual ~IRandomNumberGenerator() = default;
    virtual void GetBytes(std::vector<uint8_t>& data) = 0;
    virtual void GetNonZeroBytes(std::vector<uint8_t>& data) = 0;
};

class TRandomNumberGenerator : public IRandomNumberGenerator {
public:
    // The generator for the operating-system mode.
    static std::shared_ptr<IRandomNumberGenerator> CreateRNG();
};

// Fills arrays from the operating system's source (getrandom, else /dev/urandom).
class TOSRandomNumberGenerator : public TRandomNumberGenerator {
public:
    void GetBytes(std::vector<uint8_t>& data) override;
    void GetNonZeroBytes(std::vector<uint8_t>& data) override;
};

class IRandomGenerator {
public:
    virtual ~IRandomGenerator() = default;
    virtual void NextBytes(std::vector<uint8_t>& bytes) = 0;
};

// Passes requests on to one random-number generator.
class TCryptoApiRandomGenerator : public IRandomGenerator {
public:
    TCryptoApiRandomGenerator();
    explicit TCryptoApiRandomGenerator(std::shared_ptr<IRandomNumberGenerator> rndProv);
    void NextBytes(std::vector<uint8_t>& bytes) override;

private:
    std::shared_ptr<IRandomNumberGenerator> FrndProv;
};

class TRandom {
public:
    virtual ~TRandom() = default;
};

class TSecureRandom : public TRandom {
public:
    TSecureRandom();
    explicit TSecureRandom(std::shared_ptr<IRandomGenerator> generator);
    void NextBytes(std::vector<uint8_t>& bytes);
    // Always draws from the class-wide master (a TSecureRandom over the OS chain).
    std::vector<uint8_t> GenerateSeed(int32_t length);

private:
    std::shared_ptr<IRandomGenerator> Fgenerator;
};

// Creates the process-wide CryptoRandom; called by main() before any worker thread exists.
void InitCrypto();
// Fills `destination` with `count` random bytes (count 0: "Random Number Generator Output Buffer
// Cannot Be Nil"; no source: "An Error Occured while generating random data using Linux
// getrandom."; the destination is then unchanged).
void RandomBytes(void* destination, int32_t count);

// Test hook: replaces the master's number generator (nullptr restores the operating system's).
void SetRandomNumberGeneratorForTesting(std::shared_ptr<IRandomNumberGenerator> rng);

}  // namespace quorl
