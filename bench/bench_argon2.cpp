// Argon2id with the vault's settings (512 MiB, 3 passes, 1 lane, 64-byte tag) against libargon2
// and libsodium on the same inputs, plus the 4-lane figure. Both references are the reference
// implementation's library and the most used packaged one, computing the same function with the same
// memory, passes, lanes and tag, and giving the same tag, so they are fair peers. Every run happens in
// a fresh child process, so each pays for its own page faults and its peak memory can be read on its
// own. Our buffer asks for transparent huge pages and the references' buffers do not; the "_equal" line
// runs ours in processes where huge pages are switched off (for that process only), so both sides pay
// for the same small pages.
// Usage: bench_argon2 [runs per series, default 5]
#include <argon2.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vault/crypto/qz_argon2.h"
#include "vault/crypto/qz_argon2_blamka.h"

namespace {

constexpr uint32_t kPasses = 3;
constexpr uint32_t kMemoryKiB = 512 * 1024;
constexpr uint32_t kTagLength = 64;

const std::vector<uint8_t> kPassword = {'c', 'o', 'r', 'r', 'e', 'c', 't', ' ', 'h', 'o', 'r',
                                        's', 'e', ' ', 'b', 'a', 't', 't', 'e', 'r', 'y'};
const std::vector<uint8_t> kSalt = {0x5a, 0x17, 0x2c, 0x91, 0x04, 0xee, 0x63, 0x3b,
                                    0x80, 0x1d, 0xc4, 0x7f, 0x29, 0xb6, 0x58, 0x0a};

struct TRunResult {
    double seconds = 0;
    double peakMiB = 0;
    uint8_t tag[kTagLength] = {};
    int ok = 0;
};

using TDerive = std::function<bool(uint32_t lanes, uint8_t* tag)>;

// Switches transparent huge pages off for the calling process only (the machine's setting stays).
bool NoHugePages() {
    return prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0 && prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
}

bool Ours(uint32_t lanes, uint8_t* tag) {
    auto builder = quorl::TArgon2idParametersBuilder::Builder();
    builder->WithVersion(0x13)
        .WithSalt(kSalt)
        .WithIterations(static_cast<int32_t>(kPasses))
        .WithMemoryAsKB(static_cast<int32_t>(kMemoryKiB))
        .WithParallelism(static_cast<int32_t>(lanes));
    auto parameters = builder->Build();
    builder->Clear();
    auto kdf = quorl::CreateArgon2KDF(kPassword, parameters);
    std::vector<uint8_t> out = kdf->GetBytes(static_cast<int32_t>(kTagLength));
    kdf->Clear();
    parameters->Clear();
    std::memcpy(tag, out.data(), kTagLength);
    return true;
}

bool LibArgon2(uint32_t lanes, uint8_t* tag) {
    return argon2id_hash_raw(kPasses, kMemoryKiB, lanes, kPassword.data(), kPassword.size(), kSalt.data(),
                             kSalt.size(), tag, kTagLength) == ARGON2_OK;
}

bool LibSodium(uint32_t lanes, uint8_t* tag) {
    if (lanes != 1 || sodium_init() < 0) return false;  // crypto_pwhash uses one lane
    return crypto_pwhash(tag, kTagLength, reinterpret_cast<const char*>(kPassword.data()), kPassword.size(),
                         kSalt.data(), kPasses, static_cast<size_t>(kMemoryKiB) * 1024,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Derivations in a fresh child process: the time of the last one and the growth of the peak
// resident memory over all of them. With two, the first one has warmed up the process (and the
// kernel's free memory), as in a program that has derived a key before.
TRunResult RunInChild(const TDerive& derive, uint32_t lanes, int derivations) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TRunResult r;
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";  // resets the peak resident size to the current one
        }
        const long before = StatusKiB("VmRSS:");
        r.ok = 1;
        for (int d = 0; d < derivations && r.ok; ++d) {
            const auto start = std::chrono::steady_clock::now();
            r.ok = derive(lanes, r.tag) ? 1 : 0;
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        r.peakMiB = static_cast<double>(StatusKiB("VmHWM:") - before) / 1024.0;
        if (write(fds[1], &r, sizeof(r)) != static_cast<ssize_t>(sizeof(r))) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    TRunResult r;
    if (read(fds[0], &r, sizeof(r)) != static_cast<ssize_t>(sizeof(r))) r.ok = 0;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

struct TSeries {
    const char* name;
    TDerive derive;
    std::vector<TRunResult> runs;

    double Best() const {
        double best = 1e9;
        for (const auto& r : runs) best = std::min(best, r.seconds);
        return best;
    }
    double Median() const {
        std::vector<double> t;
        for (const auto& r : runs) t.push_back(r.seconds);
        std::sort(t.begin(), t.end());
        return t.empty() ? 0 : t[t.size() / 2];
    }
    double PeakMiB() const {
        double peak = 0;
        for (const auto& r : runs) peak = std::max(peak, r.peakMiB);
        return peak;
    }
};

// For information: each compression the processor supports on one block that stays in the cache, in
// nanoseconds per block (the derivations above are bound by memory as much as by it).
void MeasureCompressions() {
    using quorl::argon2::TCompressionKind;
    static quorl::argon2::TBlock prev, ref, next;
    static quorl::argon2::TCompressScratch scratch;
    for (int k = 0; k < quorl::argon2::kQwordsInBlock; ++k) {
        prev.Fv[k] = 0x9e3779b97f4a7c15ULL * static_cast<uint64_t>(k + 1);
        ref.Fv[k] = ~prev.Fv[k];
    }
    std::printf("compression alone (ns per block):");
    for (TCompressionKind kind : {TCompressionKind::ckScalar, TCompressionKind::ckSSSE3,
                                  TCompressionKind::ckAVX2, TCompressionKind::ckAVX512}) {
        if (!quorl::argon2::CompressionSupported(kind)) continue;
        const quorl::argon2::TFillBlockFunction fill = quorl::argon2::FillBlockFunction(kind);
        constexpr int kBlocks = 200000;
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBlocks; ++i) fill(prev, ref, next, (i & 1) != 0, scratch);
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            best = std::min(best, ns / kBlocks);
        }
        std::printf(" %s %.1f", quorl::argon2::CompressionName(kind), best);
    }
    std::printf("\n");
}

bool SameTags(const TSeries& a, const TSeries& b) {
    return !a.runs.empty() && !b.runs.empty() && std::memcmp(a.runs[0].tag, b.runs[0].tag, kTagLength) == 0;
}

void Measure(std::vector<TSeries*> series, uint32_t lanes, int repetitions, int derivations = 1) {
    for (int rep = 0; rep < repetitions; ++rep) {
        for (TSeries* s : series) {  // interleaved, so machine load hits every series alike
            TRunResult r = RunInChild(s->derive, lanes, derivations);
            if (!r.ok) {
                std::fprintf(stderr, "%s failed\n", s->name);
                std::exit(1);
            }
            s->runs.push_back(r);
        }
    }
    for (TSeries* s : series) {
        std::printf("%-10s p=%u %s  best %.3f s  median %.3f s  peak +%.1f MiB  runs:", s->name, lanes,
                    derivations > 1 ? "warm" : "cold", s->Best(), s->Median(), s->PeakMiB());
        for (const auto& r : s->runs) std::printf(" %.3f", r.seconds);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("Argon2id, %u MiB, t=%u, %u-byte tag; compression %s; %d runs each, one process per run\n",
                kMemoryKiB / 1024, kPasses, kTagLength,
                quorl::argon2::CompressionName(quorl::argon2::ActiveCompression()), repetitions);
    {
        std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string line;
        std::getline(thp, line);
        std::printf("transparent huge pages: %s\n", line.c_str());
    }
    MeasureCompressions();

    TSeries ours1{"ours", Ours, {}}, argon1{"libargon2", LibArgon2, {}}, sodium1{"libsodium", LibSodium, {}};
    Measure({&ours1, &argon1, &sodium1}, 1, repetitions);
    TSeries ours4{"ours", Ours, {}}, argon4{"libargon2", LibArgon2, {}};
    Measure({&ours4, &argon4}, 4, repetitions);
    // Ours without huge pages, against libsodium in the same interleaved series.
    TSeries oursSmall{
        "ours-4k", [](uint32_t lanes, uint8_t*tag) { return NoHugePages() && Ours(lanes, tag); }, {}},
        sodiumEqual{"libsodium", LibSodium, {}};
    Measure({&oursSmall, &sodiumEqual}, 1, repetitions);
    // For information: the second derivation in a process (not used for the ratios).
    TSeries oursWarm{"ours", Ours, {}}, sodiumWarm{"libsodium", LibSodium, {}};
    Measure({&oursWarm, &sodiumWarm}, 1, std::max(1, repetitions / 2), 2);

    const bool tagsAgree = SameTags(ours1, argon1) && SameTags(ours1, sodium1) && SameTags(ours4, argon4) &&
                           SameTags(oursSmall, sodiumEqual);
    std::printf("tags agree with both references: %s\n", tagsAgree ? "yes" : "NO");
    if (!tagsAgree) return 1;

    // The ratios use the medians of the cold runs (a fresh process each); the best runs and the warm
    // figures are printed above.
    std::printf("BENCH argon2id_512MiB_t3_p1 ours=%.3f ref=%.3f ratio=%.3f unit=s\n", ours1.Median(),
                argon1.Median(), ours1.Median() / argon1.Median());
    std::printf("BENCH argon2id_512MiB_t3_p1_vs_libsodium ours=%.3f ref=%.3f ratio=%.3f unit=s\n",
                ours1.Median(), sodium1.Median(), ours1.Median() / sodium1.Median());
    std::printf("BENCH argon2id_512MiB_t3_p1_vs_libsodium_equal ours=%.3f ref=%.3f ratio=%.3f unit=s\n",
                oursSmall.Median(), sodiumEqual.Median(), oursSmall.Median() / sodiumEqual.Median());
    std::printf("BENCH argon2id_512MiB_t3_p1_peak_memory ours=%.1f ref=%.1f ratio=%.3f unit=MiB\n",
                ours1.PeakMiB(), sodium1.PeakMiB(), ours1.PeakMiB() / sodium1.PeakMiB());
    std::printf("BENCH argon2id_512MiB_t3_p4 ours=%.3f ref=%.3f ratio=%.3f unit=s\n", ours4.Median(),
                argon4.Median(), ours4.Median() / argon4.Median());
    return 0;
}
