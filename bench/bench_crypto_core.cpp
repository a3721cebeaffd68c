// Throughput of SHA-256 and AES-256-CTR beside OpenSSL's, measured in one run. The lines at the end
// ("BENCH <name> ours=.. ref=.. ratio=.. unit=MB/s") compare the best paths on this processor; the
// other paths are listed as well, against the same OpenSSL figures. Each figure is the median of
// several repetitions run in shuffled order, so a busy machine disturbs both sides alike.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vault/crypto/qz_aes.h"
#include "vault/crypto/qz_sha256.h"

namespace {

using namespace quorl;

// 262,144 bytes. Each loop pass handles one whole message, so iterations times this is the byte
// count that the library turns into a rate.
constexpr std::size_t kMessage = 256 * 1024;  // per operation

// Built on the first call and then handed out by reference, so ours and OpenSSL read the same
// bytes. Byte i is (i * 131 + 7) mod 256: 7, 138, 13 and so on.
const std::vector<uint8_t>& Message() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kMessage);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 131 + 7);
        return d;
    }();
    return data;
}

// 32 key bytes select AES-256. The 12 nonce bytes leave 4 of the 16-byte counter block for the
// block counter.
const std::vector<uint8_t> kKey(32, 0x5A), kNonce(12, 0x33);

// The portable switch is set by a free function and not through the hash object, so it outlives
// this call. It is set before the hash is created and cleared after the loop, because the other
// benchmarks run in the same process in shuffled order.
void Sha256Ours(benchmark::State& state, bool portable) {
    Sha256ForcePortableForTesting(portable);
    auto hash = CreateSHA256Hash();
    for (auto _ : state) benchmark::DoNotOptimize(hash->ComputeBytes(Message())->GetBytes());
    Sha256ForcePortableForTesting(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
}

void Sha256OpenSsl(benchmark::State& state) {
    uint8_t out[32];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(Message().data(), Message().size(), out, &len, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
}

// As with the SHA-256 switch, the chosen path stays in force after the loop, so the best one is
// put back for whichever benchmark comes next.
void AesCtrOurs(benchmark::State& state, TAesPath path) {
    AesUsePathForTesting(path);
    for (auto _ : state) benchmark::DoNotOptimize(AesCtrTransform(kKey, kNonce, Message()));
    AesUsePathForTesting(AesBestPath());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
}

void AesCtrOpenSsl(benchmark::State& state) {
    // OpenSSL takes the full 16-byte starting counter block: the nonce fills bytes 0 to 11 and the
    // last four stay zero, so counting starts at 0.
    std::vector<uint8_t> iv(16, 0);
    std::copy(kNonce.begin(), kNonce.end(), iv.begin());
    for (auto _ : state) {
        // Same work as ours per operation: key schedule, output buffer, transform.
        std::vector<uint8_t> out(kMessage);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, kKey.data(), iv.data());
        // CTR is a stream mode without padding, so this one call writes all kMessage bytes and no
        // final call is needed.
        EVP_EncryptUpdate(ctx, out.data(), &len, Message().data(), static_cast<int>(kMessage));
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
}

// Keeps each benchmark's median throughput (MB/s, 10^6 bytes) for the summary lines.
class TRecorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> mbps;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            // A median aggregate overwrites whatever is stored. A plain run counts only while the
            // name has no figure yet, which covers a command line asking for one repetition, where
            // the library computes no median. Both use run_name, which lacks the "_median" suffix,
            // so they share one key.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && !mbps.count(run.run_name.str());
            if (median || single) mbps[run.run_name.str()] = it->second.value / 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A benchmark left out by a command-line filter arrives here as 0, because the map lookup creates
// a zero entry; a zero reference then prints ratio 0.00 and avoids a division by zero.
void Summary(const char* name, double ours, double ref) {
    std::printf("BENCH %s ours=%.0f ref=%.0f ratio=%.2f unit=MB/s\n", name, ours, ref,
                ref > 0 ? ours / ref : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("sha256/ours", Sha256Ours, false);
    benchmark::RegisterBenchmark("sha256/ours_portable", Sha256Ours, true);
    benchmark::RegisterBenchmark("sha256/openssl", Sha256OpenSsl);
    benchmark::RegisterBenchmark("aes256ctr/ours", AesCtrOurs, AesBestPath());
    // On other processors "aes256ctr/ours" already covers the best path, so a separate 128-bit
    // figure is wanted only where the wider path would hide it.
    if (AesBestPath() == TAesPath::Vaes)
        benchmark::RegisterBenchmark("aes256ctr/ours_aesni128", AesCtrOurs, TAesPath::AesNi);
    benchmark::RegisterBenchmark("aes256ctr/ours_portable", AesCtrOurs, TAesPath::Portable);
    benchmark::RegisterBenchmark("aes256ctr/openssl", AesCtrOpenSsl);
    // Defaults that the command line may override.
    std::vector<char*> args(argv, argv + argc);
    // Named strings, because args keeps raw pointers into them that must stay valid through
    // Initialize.
    std::string repetitions = "--benchmark_repetitions=5",
                shuffle = "--benchmark_enable_random_interleaving=true",
                aggregates = "--benchmark_report_aggregates_only=true", minTime = "--benchmark_min_time=0.2";
    // Placed right after the program name and before the user's own arguments: flags are parsed in
    // order, so a later one given by the user wins.
    args.insert(args.begin() + 1, {repetitions.data(), shuffle.data(), aggregates.data(), minTime.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    TRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    auto& m = recorder.mbps;
    // Indexed by the numeric value of TAesPath, so the order here must follow that enum.
    static const char* const kPaths[] = {"portable", "AES instructions", "256-bit AES instructions"};
    std::printf("SHA-256 extensions: %s; AES path: %s\n", Sha256HasShaExtensions() ? "yes" : "no",
                kPaths[static_cast<int>(AesBestPath())]);
    Summary("sha256_throughput", m["sha256/ours"], m["sha256/openssl"]);
    Summary("sha256_portable_throughput", m["sha256/ours_portable"], m["sha256/openssl"]);
    Summary("aes256ctr_throughput", m["aes256ctr/ours"], m["aes256ctr/openssl"]);
    // Tested with count, since operator[] would insert a 0 and print a line for a benchmark that
    // never ran.
    if (m.count("aes256ctr/ours_aesni128")) {
        Summary("aes256ctr_aesni128_throughput", m["aes256ctr/ours_aesni128"], m["aes256ctr/openssl"]);
    }
    Summary("aes256ctr_portable_throughput", m["aes256ctr/ours_portable"], m["aes256ctr/openssl"]);
    return 0;
}
