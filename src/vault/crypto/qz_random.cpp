/*
 * Delivers random bytes through a chain: RandomBytes asks CryptoRandom for a seed, GenerateSeed
 * turns to the one master, and the master's provider picks the test generator if one is set,
 * otherwise the operating system's. Requests travel as vectors whose size is the byte count, and a
 * failure passes up as an exception before the caller's memory is written.
 */
#include "vault/crypto/qz_random.h"

#include <cstring>
#include <mutex>

#include "platform/exceptions.h"
#include "platform/memory.h"
#include "platform/os_random.h"

namespace quorl {

namespace {
const char kNilBuffer[] = "Random Number Generator Output Buffer Cannot Be Nil";
const char kOSFailure[] = "An Error Occured while generating random data using Linux getrandom.";

std::unique_ptr<TSecureRandom> CryptoRandom;

// The master's provider can be swapped by tests; guarded because workers draw concurrently.
std::mutex GRandomProviderLock;
std::shared_ptr<IRandomNumberGenerator> GTestRandomProvider;

class TMasterProvider : public IRandomNumberGenerator {
public:
    void GetBytes(std::vector<uint8_t>& data) override { Current()->GetBytes(data); }
    void GetNonZeroBytes(std::vector<uint8_t>& data) override { Current()->GetNonZeroBytes(data); }

private:
    std::shared_ptr<IRandomNumberGenerator> Current() {
        // The lock covers only the choice; the returned shared_ptr keeps that generator alive for
        // the draw even if another thread swaps it.
        std::lock_guard<std::mutex> lock(GRandomProviderLock);
        if (GTestRandomProvider) return GTestRandomProvider;
        static const auto os = TRandomNumberGenerator::CreateRNG();
        return os;
    }
};

// Built once and not replaced; a swap still takes effect, because TMasterProvider looks up the
// current generator for each request.
TSecureRandom& Master() {
    static TSecureRandom master(
        std::make_shared<TCryptoApiRandomGenerator>(std::make_shared<TMasterProvider>()));
    return master;
}
}  // namespace

std::shared_ptr<IRandomNumberGenerator> TRandomNumberGenerator::CreateRNG() {
    return std::make_shared<TOSRandomNumberGenerator>();
}

void TOSRandomNumberGenerator::GetBytes(std::vector<uint8_t>& data) {
    if (data.empty()) throw EArgumentException(kNilBuffer);
    // Filled aside so that a failed read leaves data unchanged; the copy is wiped before the
    // exception is thrown.
    std::vector<uint8_t> tmp(data.size());
    bool ok = platform::OSRandomFill(tmp.data(), tmp.size());
    if (ok) std::memcpy(data.data(), tmp.data(), tmp.size());
    platform::SecureZero(tmp.data(), tmp.size());
    if (!ok) throw Exception(kOSFailure);
}

void TOSRandomNumberGenerator::GetNonZeroBytes(std::vector<uint8_t>& data) {
    GetBytes(data);
    std::vector<uint8_t> one(1);
    for (auto& b : data) {
        // Zero bytes are drawn again rather than mapped to a fixed value, which favours no value
        // from 1 to 255; {7, 0, 9} redraws only the middle byte.
        while (b == 0) {
            GetBytes(one);
            b = one[0];
        }
    }
    platform::SecureZero(one.data(), one.size());
}

TCryptoApiRandomGenerator::TCryptoApiRandomGenerator() : FrndProv(TRandomNumberGenerator::CreateRNG()) {}
TCryptoApiRandomGenerator::TCryptoApiRandomGenerator(std::shared_ptr<IRandomNumberGenerator> rndProv)
    : FrndProv(std::move(rndProv)) {}

void TCryptoApiRandomGenerator::NextBytes(std::vector<uint8_t>& bytes) {
    FrndProv->GetBytes(bytes);
}

// This default chain goes straight to the operating system, so NextBytes on such an object does
// not see the test generator, while GenerateSeed does.
TSecureRandom::TSecureRandom() : Fgenerator(std::make_shared<TCryptoApiRandomGenerator>()) {}
TSecureRandom::TSecureRandom(std::shared_ptr<IRandomGenerator> generator)
    : Fgenerator(std::move(generator)) {}

void TSecureRandom::NextBytes(std::vector<uint8_t>& bytes) {
    Fgenerator->NextBytes(bytes);
}

std::vector<uint8_t> TSecureRandom::GenerateSeed(int32_t length) {
    // Rejected before the cast, which would turn -1 into a huge size. Length 0 passes here and is
    // refused by the empty check in TOSRandomNumberGenerator::GetBytes.
    if (length < 0) throw EArgumentException(kNilBuffer);
    std::vector<uint8_t> seed(static_cast<std::size_t>(length));
    Master().NextBytes(seed);
    return seed;
}

void InitCrypto() {
    static std::once_flag once;  // workers may draw before anyone called InitCrypto (tests do)
    std::call_once(once, [] { CryptoRandom = std::make_unique<TSecureRandom>(); });
}

void RandomBytes(void* destination, int32_t count) {
    InitCrypto();
    std::vector<uint8_t> seed = CryptoRandom->GenerateSeed(count);
    std::memcpy(destination, seed.data(), seed.size());
    platform::SecureZero(seed.data(), seed.size());
}

void SetRandomNumberGeneratorForTesting(std::shared_ptr<IRandomNumberGenerator> rng) {
    std::lock_guard<std::mutex> lock(GRandomProviderLock);
    GTestRandomProvider = std::move(rng);
}

}  // namespace quorl
