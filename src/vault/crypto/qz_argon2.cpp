/*
 * Derives a key from a password with Argon2. A builder gathers the inputs and hands out a
 * parameters object; the derivation object checks it, sizes the block memory and allocates it up
 * front. GetBytes then runs the stages in a fixed order: hash all inputs into H0, expand H0 into
 * the first two blocks of each lane, fill the rest slice by slice with the lanes in parallel, and
 * xor the last column into the output hash. The object derives once, and password, blocks and
 * intermediates are wiped along the way.
 */
#include "vault/crypto/qz_argon2.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/memory.h"
#include "platform/parallel.h"
#include "vault/crypto/qz_blake2b.h"
#include "vault/crypto/qz_hash.h"

namespace quorl {

// StoreLE32 and the casts between block words and bytes copy memory as it lies, so on a big-endian
// machine the hashes would see different bytes.
static_assert(std::endian::native == std::endian::little, "blocks are stored as little-endian words");

using argon2::kBlockSize;
using argon2::TBlock;

namespace {

constexpr int32_t kMinLanes = 1;
// An exclusive bound: 0xFFFFFF lanes is the highest count accepted.
constexpr int32_t kMaxLanes = 0x1000000;  // 2^24
constexpr int32_t kMinIterations = 1;
constexpr int32_t kMinOutput = 4;
constexpr int32_t kSyncPoints = static_cast<int32_t>(argon2::kSyncPoints);
// One address block yields 128 references, one 64-bit word each, before the next must be
// generated.
constexpr uint32_t kAddressesInBlock = 128;
// Below this the memory is faulted in by the fill itself; above it, by a few threads up front.
constexpr std::size_t kPrefaultThreshold = std::size_t{16} << 20;
constexpr int kPrefaultThreads = 4;

std::string Quoted(long long value) {
    return "\"" + std::to_string(value) + "\"";
}

void StoreLE32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Zero-fills a byte array, or a range of memory, when the scope ends.
struct TWipeOnExit {
    // Held by reference, so the guard must be declared after the vector it wipes; it is then
    // destroyed first, while the bytes still exist.
    std::vector<uint8_t>& FBytes;
    ~TWipeOnExit() { ZeroFillBytes(FBytes); }
};
struct TZeroOnExit {
    void* FData;
    std::size_t FSize;
    ~TZeroOnExit() { platform::SecureZero(FData, FSize); }
};

// Feeds a 32-bit little-endian number, then a length-prefixed byte string.
void FeedLE32(TBlake2B& hash, uint32_t value) {
    uint8_t bytes[4];
    StoreLE32(bytes, value);
    hash.TransformMemory(bytes, 4);
}

// The prefix keeps neighbouring fields apart: "ab" then "c" hashes differently from "a" then "bc".
// An empty field still contributes its four zero length bytes. The length must fit the 32-bit
// prefix, hence the check.
void FeedWithLength(TBlake2B& hash, const std::vector<uint8_t>& bytes) {
    Check(bytes.size() <= UINT32_MAX, "Argon2: input longer than 4 GiB");
    FeedLE32(hash, static_cast<uint32_t>(bytes.size()));
    hash.TransformMemory(bytes.data(), bytes.size());
}

}  // namespace

// ---- Parameters and builders ----------------------------------------------------------------

TArgon2ParametersBuilder::TArgon2Parameters::TArgon2Parameters(TArgon2Type AType,
                                                               const std::vector<uint8_t>& ASalt,
                                                               const std::vector<uint8_t>& ASecret,
                                                               const std::vector<uint8_t>& AAdditional,
                                                               int32_t AIterations, int32_t AMemory,
                                                               int32_t ALanes, uint8_t AVersion)
    : FSalt(ASalt),
      FSecret(ASecret),
      FAdditional(AAdditional),
      FIterations(AIterations),
      FMemory(AMemory),
      FLanes(ALanes),
      FType(AType),
      FVersion(AVersion) {}

TArgon2ParametersBuilder::TArgon2Parameters::~TArgon2Parameters() {
    Clear();
}

void TArgon2ParametersBuilder::TArgon2Parameters::Clear() {
    ZeroFillBytes(FSalt);
    ZeroFillBytes(FSecret);
    ZeroFillBytes(FAdditional);
}

TArgon2ParametersBuilder::TArgon2ParametersBuilder(TArgon2Type AType) : FType(AType) {}

TArgon2ParametersBuilder::~TArgon2ParametersBuilder() {
    Clear();
}

// The numeric setters store what they are given; ranges are checked when the derivation object is
// constructed, not here or in Build.
IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithParallelism(int32_t AParallelism) {
    FLanes = AParallelism;
    return *this;
}

IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithSalt(const std::vector<uint8_t>& ASalt) {
    // The old bytes are zeroed first because the assignment may free or shrink the buffer and
    // leave them behind in memory. The other two byte setters do the same.
    ZeroFillBytes(FSalt);
    FSalt = ASalt;
    return *this;
}

IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithSecret(const std::vector<uint8_t>& ASecret) {
    ZeroFillBytes(FSecret);
    FSecret = ASecret;
    return *this;
}

IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithAdditional(const std::vector<uint8_t>& AAdditional) {
    ZeroFillBytes(FAdditional);
    FAdditional = AAdditional;
    return *this;
}

IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithIterations(int32_t AIterations) {
    FIterations = AIterations;
    return *this;
}

IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithMemoryAsKB(int32_t AMemory) {
    FMemory = AMemory;
    return *this;
}

IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithMemoryPowOfTwo(int32_t AMemory) {
    // The exponent is taken modulo 32 so the shift stays defined: 16 gives 65536 KiB, 33 wraps
    // round to 2. An exponent of 31 gives a negative int32_t, which the derivation object's memory
    // check refuses.
    FMemory = static_cast<int32_t>(uint32_t{1} << (static_cast<uint32_t>(AMemory) % 32));
    return *this;
}

IArgon2ParametersBuilder& TArgon2ParametersBuilder::WithVersion(uint8_t AVersion) {
    FVersion = AVersion;
    return *this;
}

void TArgon2ParametersBuilder::Clear() {
    ZeroFillBytes(FSalt);
    ZeroFillBytes(FSecret);
    ZeroFillBytes(FAdditional);
}

// The parameters object receives its own copies of the byte strings, so clearing or destroying the
// builder afterwards does not affect it.
IArgon2ParametersPtr TArgon2ParametersBuilder::Build() {
    return std::make_shared<TArgon2Parameters>(FType, FSalt, FSecret, FAdditional, FIterations, FMemory,
                                               FLanes, FVersion);
}

TArgon2idParametersBuilder::TArgon2idParametersBuilder()
    : TArgon2ParametersBuilder(TArgon2Type::a2tARGON2_id) {}

IArgon2ParametersBuilderPtr TArgon2idParametersBuilder::Builder() {
    return std::make_shared<TArgon2idParametersBuilder>();
}

// ---- H' -------------------------------------------------------------------------------------

void Argon2HPrime(uint8_t* AOutput, uint32_t T, const uint8_t* AInput, std::size_t AInputLength) {
    uint8_t lengthPrefix[4];
    StoreLE32(lengthPrefix, T);
    // Up to 64 bytes fit in one BLAKE2b digest, so the hash is simply configured for T bytes of
    // output. T itself is part of the input, so different lengths give unrelated results.
    if (T <= 64) {
        TBlake2B hash(std::make_shared<TBlake2BConfig>(static_cast<int32_t>(T)));
        hash.Initialize();
        hash.TransformMemory(lengthPrefix, 4);
        hash.TransformMemory(AInput, AInputLength);
        hash.TransformFinalInto(AOutput);
        return;
    }
    // V1 = H64(LE32(T) || A), V(i) = H64(V(i-1)); the output is the first halves of V1 .. Vr and
    // then a (T - 32r)-byte digest of Vr.
    const uint32_t r = (T + 31) / 32 - 2;
    // Holds the current link V(i). For T = 1024, r is 1055 / 32 - 2 = 30: thirty links give 32
    // bytes each, 960 in all, and the closing digest supplies the last 64.
    uint8_t v[64];
    TZeroOnExit wipeV{v, sizeof(v)};
    TBlake2B chain(std::make_shared<TBlake2BConfig>(64));
    chain.Initialize();
    chain.TransformMemory(lengthPrefix, 4);
    chain.TransformMemory(AInput, AInputLength);
    chain.TransformFinalInto(v);
    std::memcpy(AOutput, v, 32);
    for (uint32_t i = 2; i <= r; ++i) {
        // The chain object is reused without another Initialize, so this relies on
        // TransformFinalInto leaving it ready for a new message. The old link is absorbed before
        // the same buffer receives the new one.
        chain.TransformMemory(v, 64);
        chain.TransformFinalInto(v);
        std::memcpy(AOutput + 32 * static_cast<std::size_t>(i - 1), v, 32);
    }
    // T - 32r lies between 33 and 64, within BLAKE2b's digest limit: T = 65 gives r = 1 and 33
    // bytes, T = 96 gives r = 1 and 64 bytes.
    TBlake2B last(std::make_shared<TBlake2BConfig>(static_cast<int32_t>(T - 32 * r)));
    last.Initialize();
    last.TransformMemory(v, 64);
    last.TransformFinalInto(AOutput + 32 * static_cast<std::size_t>(r));
}

// ---- The key-derivation object --------------------------------------------------------------

struct TPBKDF_Argon2NotBuildInAdapter::TPosition {
    int32_t FPass = 0;
    int32_t FLane = 0;
    int32_t FSlice = 0;
};

// The scratch blocks of one segment fill; wiped when the segment is done.
struct TPBKDF_Argon2NotBuildInAdapter::TFillBlock {
    argon2::TCompressScratch FScratch;  // R and Z of G
    TBlock FAddressBlock;
    // Must stay zero: it is the first input of G when addresses are generated.
    TBlock FZeroBlock;
    // Words 0 to 5 describe the segment, word 6 counts the address blocks generated, and the rest
    // stay zero.
    TBlock FInputBlock;
    // The zeroing is needed, not just tidy: address generation counts on the zero block, the
    // unused input words and the counter all starting at 0.
    TFillBlock() { std::memset(this, 0, sizeof(*this)); }
    ~TFillBlock() { platform::SecureZero(this, sizeof(*this)); }
    TFillBlock(const TFillBlock&) = delete;
    TFillBlock& operator=(const TFillBlock&) = delete;
};

TPBKDF_Argon2NotBuildInAdapter::TPBKDF_Argon2NotBuildInAdapter(const std::vector<uint8_t>& APassword,
                                                               IArgon2ParametersPtr AParameters) {
    if (!AParameters) throw EArgumentNilSorvelException("Argon2 Parameter Builder Not Initialized");
    FPassword = APassword;
    FParameters = std::move(AParameters);
    // A constructor that throws never runs its own destructor, so the handler below has to wipe
    // the copied password itself.
    try {
        const int32_t lanes = FParameters->Lanes();
        const int32_t memory = FParameters->Memory();
        const int32_t iterations = FParameters->Iterations();
        if (lanes < kMinLanes)
            throw EArgumentInvalidSorvelException("Lanes Must be Greater Than " + Quoted(kMinLanes));
        if (lanes >= kMaxLanes)
            throw EArgumentInvalidSorvelException("Lanes Must be Less Than " + Quoted(kMaxLanes));
        // Two blocks per lane are enough to be accepted, though the size is then raised to eight
        // per lane. The lane check has to come first; it keeps 2 * lanes within int32_t.
        if (memory < 2 * lanes)
            throw EArgumentInvalidSorvelException("Memory is Less Than: " + Quoted(2 * lanes) +
                                                  ", Expected " + Quoted(2 * lanes));
        if (iterations < kMinIterations)
            throw EArgumentInvalidSorvelException("Iterations is Less Than: " + Quoted(kMinIterations));
        FLanes = lanes;
        FIterations = iterations;
        FType = FParameters->Type();
        FVersion = FParameters->Version();

        // m'' = max(m, 8p); s = m'' / 4p; q = 4s; m' = p * q.
        const int64_t raised = std::max<int64_t>(memory, 8 * static_cast<int64_t>(lanes));
        // With 100 KiB and 3 lanes, 100 / 12 gives segments of 8 blocks and lanes of 32, so 96
        // blocks are used and the remainder is dropped. Raising to 8p guarantees at least 2 blocks
        // per segment, which the two precomputed columns of the first slice need.
        FSegmentLength = static_cast<int32_t>(raised / (kSyncPoints * static_cast<int64_t>(lanes)));
        FLaneLength = FSegmentLength * kSyncPoints;
        const std::size_t bytes = static_cast<std::size_t>(BlockCount()) * kBlockSize;
        FMemory.Allocate(bytes);
        if (bytes >= kPrefaultThreshold) {
            // Faulting in half a gigabyte costs tens of milliseconds in the kernel; a few threads
            // share it. More threads only contend for the kernel's page lists.
            const std::size_t chunk = (bytes + kPrefaultThreads - 1) / kPrefaultThreads;
            platform::ParallelFor(0, kPrefaultThreads, [&](int64_t k) {
                FMemory.Prefault(static_cast<std::size_t>(k) * chunk, chunk);
            });
        }
    } catch (...) {
        Clear();
        throw;
    }
}

TPBKDF_Argon2NotBuildInAdapter::~TPBKDF_Argon2NotBuildInAdapter() {
    Clear();
    ZeroFillBytes(FResult);
    FMemory.Release();
}

// Covers the password alone; the blocks and the result are dealt with by GetBytes and the
// destructor.
void TPBKDF_Argon2NotBuildInAdapter::Clear() {
    ZeroFillBytes(FPassword);
}

// The requested length is hashed into H0, so a shorter result is not a prefix of a longer one.
std::vector<uint8_t> TPBKDF_Argon2NotBuildInAdapter::GetBytes(int32_t AByteCount) {
    if (AByteCount < kMinOutput)
        throw EArgumentSorvelException("\"(AByteCount)\" Argument Less Than " + Quoted(kMinOutput) + ".");
    if (FUsed) throw EInvalidOperationSorvelException("Argon2 key derivation already used");
    // Set before any work, so a derivation that fails midway cannot be retried: by then the memory
    // is released and the password may be gone. A length that is too small is refused earlier and
    // does not use up the object.
    FUsed = true;

    // Every way out of here wipes the blocks, the tag and the intermediate values.
    struct TCleanup {
        TPBKDF_Argon2NotBuildInAdapter& FSelf;
        ~TCleanup() {
            FSelf.FMemory.Release();
            ZeroFillBytes(FSelf.FResult);
        }
    } cleanup{*this};
    uint8_t h0[64];
    TZeroOnExit wipeH0{h0, sizeof(h0)};

    // H0 over the parameters and inputs.
    {
        TBlake2B hash(std::make_shared<TBlake2BConfig>(64));
        hash.Initialize();
        // Field order and widths are fixed by Argon2; changing either changes every derived key.
        FeedLE32(hash, static_cast<uint32_t>(FLanes));
        FeedLE32(hash, static_cast<uint32_t>(AByteCount));
        // The memory as requested, not the rounded block count: with 3 lanes, 100 and 96 KiB both
        // fill 96 blocks yet give different keys.
        FeedLE32(hash, static_cast<uint32_t>(FParameters->Memory()));
        FeedLE32(hash, static_cast<uint32_t>(FIterations));
        FeedLE32(hash, FVersion);
        FeedLE32(hash, static_cast<uint32_t>(FType));
        FeedWithLength(hash, FPassword);
        std::vector<uint8_t> salt = FParameters->Salt();
        std::vector<uint8_t> secret = FParameters->Secret();
        std::vector<uint8_t> additional = FParameters->Additional();
        // Declared before the feeding starts, so the local copies are wiped even if one of the
        // calls below throws.
        TWipeOnExit wipeSalt{salt}, wipeSecret{secret}, wipeAdditional{additional};
        FeedWithLength(hash, salt);
        FeedWithLength(hash, secret);
        FeedWithLength(hash, additional);
        hash.TransformFinalInto(h0);
    }
    // The password is needed for H0 only, and the object derives once.
    Clear();

    FillFirstBlocks(h0);
    // Wiped now rather than at scope end, because the long memory fill that follows no longer
    // needs it.
    platform::SecureZero(h0, sizeof(h0));
    FillMemoryBlocks();

    // The final block: the last column of every lane xored together.
    {
        TBlock final;
        TZeroOnExit wipeFinal{&final, sizeof(final)};
        const TBlock* blocks = Blocks();
        // Starts from lane 0 and xors in the others. With lanes of 32 blocks, lane 0 ends at index
        // 31 and lane 1 at index 63.
        std::memcpy(&final, &blocks[FLaneLength - 1], sizeof(TBlock));
        for (int32_t lane = 1; lane < FLanes; ++lane) {
            const TBlock& last = blocks[static_cast<std::size_t>(lane) * FLaneLength + FLaneLength - 1];
            for (int k = 0; k < argon2::kQwordsInBlock; ++k) final.Fv[k] ^= last.Fv[k];
        }
        FResult.assign(static_cast<std::size_t>(AByteCount), 0);
        Argon2HPrime(FResult.data(), static_cast<uint32_t>(AByteCount),
                     reinterpret_cast<const uint8_t*>(&final), sizeof(final));
    }
    return std::vector<uint8_t>(FResult);  // the cleanup wipes FResult and the blocks
}

// Computes columns 0 and 1 of each lane by stretching H0 to a whole block. The first slice of pass
// 0 starts at column 2 and builds on these, so this must run before FillMemoryBlocks.
void TPBKDF_Argon2NotBuildInAdapter::FillFirstBlocks(const uint8_t* AH0) {
    uint8_t input[72];  // H0 || LE32(column) || LE32(lane)
    TZeroOnExit wipeInput{input, sizeof(input)};
    std::memcpy(input, AH0, 64);
    TBlock* blocks = Blocks();
    for (int32_t lane = 0; lane < FLanes; ++lane) {
        StoreLE32(input + 68, static_cast<uint32_t>(lane));
        for (uint32_t column = 0; column < 2; ++column) {
            StoreLE32(input + 64, column);
            TBlock& block = blocks[static_cast<std::size_t>(lane) * FLaneLength + column];
            Argon2HPrime(reinterpret_cast<uint8_t*>(block.Fv), kBlockSize, input, sizeof(input));
        }
    }
}

void TPBKDF_Argon2NotBuildInAdapter::FillMemoryBlocks() {
    // Looked up once, so the whole derivation runs on the same compression function.
    const argon2::TFillBlockFunction fill = argon2::ActiveFillBlock();
    for (int32_t pass = 0; pass < FIterations; ++pass) {
        for (int32_t slice = 0; slice < kSyncPoints; ++slice) {
            // Each lane writes only its own segment and reads blocks no lane writes in this slice;
            // the end of the loop is the barrier between slices.
            platform::ParallelFor(0, FLanes, [&](int64_t lane) {
                FillSegment(TPosition{pass, static_cast<int32_t>(lane), slice}, fill);
            });
        }
    }
}

// Fills one lane's share of one slice. Each new block compresses the block before it with a
// reference block, so the blocks of a segment must be made strictly in order.
void TPBKDF_Argon2NotBuildInAdapter::FillSegment(const TPosition& APosition,
                                                 argon2::TFillBlockFunction AFill) {
    const uint32_t pass = static_cast<uint32_t>(APosition.FPass);
    const uint32_t slice = static_cast<uint32_t>(APosition.FSlice);
    // Argon2id picks references independently of the data in slices 0 and 1 of the first pass and
    // from block contents after that; Argon2i stays independent throughout.
    const bool dataIndependent =
        FType == TArgon2Type::a2tARGON2_i ||
        (FType == TArgon2Type::a2tARGON2_id && pass == 0 && slice < argon2::kSyncPoints / 2);
    // From the second pass on, the new block is xored onto the old one, except in version 1.0,
    // which overwrites it. The first pass has nothing to xor with.
    const bool withXor = pass != 0 && FVersion != Argon2Version10;
    const bool firstSlice = pass == 0 && slice == 0;
    const argon2::TReferenceArea area{Blocks(),
                                      static_cast<uint32_t>(FLanes),
                                      static_cast<uint32_t>(FLaneLength),
                                      static_cast<uint32_t>(FSegmentLength),
                                      pass,
                                      static_cast<uint32_t>(APosition.FLane),
                                      slice};
    const uint32_t segmentLength = area.FSegmentLength;
    TBlock* const laneBlocks = Blocks() + static_cast<std::size_t>(area.FLane) * area.FLaneLength;
    // Local to the call, so lanes filled in parallel share no scratch space.
    TFillBlock scratch;

    auto nextAddresses = [&] {
        // The counter is raised before use, so the first address block is made with 1. G is then
        // applied twice, the second time with the address block as both input and output, which
        // AFill has to support.
        ++scratch.FInputBlock.Fv[6];
        AFill(scratch.FZeroBlock, scratch.FInputBlock, scratch.FAddressBlock, false, scratch.FScratch);
        AFill(scratch.FZeroBlock, scratch.FAddressBlock, scratch.FAddressBlock, false, scratch.FScratch);
    };
    if (dataIndependent) {
        uint64_t* input = scratch.FInputBlock.Fv;
        input[0] = pass;
        input[1] = area.FLane;
        input[2] = slice;
        // Here the rounded block count is used, unlike H0, which takes the requested memory.
        input[3] = BlockCount();
        input[4] = static_cast<uint64_t>(FIterations);
        input[5] = static_cast<uint64_t>(FType);
        if (firstSlice) nextAddresses();  // index 2 would not trigger the first address block
    }

    const uint32_t startIndex = firstSlice ? 2 : 0;
    uint32_t current = slice * segmentLength + startIndex;  // column within the lane
    // The lane is circular: at column 0, reached at the start of later passes, the predecessor is
    // the lane's last column. With segments of 8, slice 0 of pass 1 has current 0 and previous 31,
    // while slice 2 has 16 and 15.
    uint32_t previous = current == 0 ? area.FLaneLength - 1 : current - 1;

    for (uint32_t i = startIndex; i < segmentLength; ++i, ++current, previous = current - 1) {
        const TBlock* ref;
        if (dataIndependent) {
            // Runs at index 0, 128, 256 and so on. The first slice of pass 0 starts at 2, so its
            // first address block was made above.
            if (i % kAddressesInBlock == 0) nextAddresses();
            ref = area.Locate(scratch.FAddressBlock.Fv[i % kAddressesInBlock], i);
            // The addresses are known ahead: start loading the next reference now.
            if ((i + 1) % kAddressesInBlock != 0 && i + 1 < segmentLength)
                argon2::PrefetchBlock(
                    area.Locate(scratch.FAddressBlock.Fv[(i + 1) % kAddressesInBlock], i + 1));
        } else {
            // Known only now. Asking for all its lines at once still beats letting the
            // compression's loads miss one after the other.
            ref = area.Locate(laneBlocks[previous].Fv[0], i);
            // The reference comes from the first word of the block just finished, so unlike the
            // branch above it cannot be prefetched an iteration ahead.
            argon2::PrefetchBlock(ref);
        }
        // The block after this one is read (by xor) or written next; the hardware prefetcher does
        // not follow a stream across 4 KiB pages, so ask for it here.
        if (i + 1 < segmentLength) argon2::PrefetchBlockForWrite(&laneBlocks[current + 1]);
        // The result becomes the predecessor in the next iteration, and in the data-dependent case
        // its first word also selects the next reference.
        AFill(laneBlocks[previous], *ref, laneBlocks[current], withXor, scratch.FScratch);
    }
}

// Parameter errors surface here as exceptions from the constructor, which also allocates the full
// block memory.
IPBKDF_Argon2NotBuildInPtr CreateArgon2KDF(const std::vector<uint8_t>& APassword,
                                           IArgon2ParametersPtr AParameters) {
    return std::make_shared<TPBKDF_Argon2NotBuildInAdapter>(APassword, std::move(AParameters));
}

}  // namespace quorl
