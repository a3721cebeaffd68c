// AES (FIPS 197) and counter mode (NIST SP 800-38A CTR) over a block cipher, with the entry points
// the vault calls: AesCtrTransform and its twin AesCtrDecrypt.
//
// The engine uses the processor's AES instructions when it has them; otherwise a bitsliced
// portable path that indexes no table with secret data. Both give the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace quorl {

// ---- Errors (all are programming errors the vault's fixed sizes never trigger) ---------------

class ECipherException : public Exception {
public:
    explicit ECipherException(const std::string& msg) : Exception(msg) {}
};
class EArgumentCipherException : public ECipherException {
public:
    explicit EArgumentCipherException(const std::string& msg) : ECipherException(msg) {}
};
class EInvalidOperationCipherException : public ECipherException {
public:
    explicit EInvalidOperationCipherException(const std::string& msg) : ECipherException(msg) {}
};
class EDataLengthCipherException : public ECipherException {
public:
    explicit EDataLengthCipherException(const std::string& msg) : ECipherException(msg) {}
};

// The ways the engine can run, slowest first: bitsliced portable code, the AES instructions, and
// (for counter mode) their 256-bit form.
enum class TAesPath { Portable, AesNi, Vaes };

// ---- Parameters -----------------------------------------------------------------------------

class ICipherParameters {
public:
    virtual ~ICipherParameters() = default;
    // The object's text: its class name.
    virtual std::string ToString() const = 0;
};
using ICipherParametersPtr = std::shared_ptr<ICipherParameters>;

class IKeyParameter : public virtual ICipherParameters {
public:
    virtual std::vector<uint8_t> GetKey() const = 0;  // a copy, which the caller wipes
    virtual void Clear() = 0;                         // zero-fills the key
};

class IParametersWithIV : public virtual ICipherParameters {
public:
    virtual std::vector<uint8_t> GetIV() const = 0;  // a copy
    virtual ICipherParametersPtr GetParameters() const = 0;
    virtual void Clear() = 0;  // zero-fills the IV
};

// A private copy of a key; zeroed by Clear and when destroyed.
class TKeyParameter : public IKeyParameter {
public:
    // An empty key raises "Key Cannot be Nil".
    explicit TKeyParameter(const std::vector<uint8_t>& AKey);
    ~TKeyParameter() override;
    TKeyParameter(const TKeyParameter&) = delete;
    TKeyParameter& operator=(const TKeyParameter&) = delete;

    std::string ToString() const override { return "TKeyParameter"; }
    std::vector<uint8_t> GetKey() const override { return Fkey; }
    void Clear() override;

private:
    std::vector<uint8_t> Fkey;
};

// Wrapped parameters (here a key) with a private copy of an IV; the IV is zeroed by Clear and when
// destroyed.
class TParametersWithIV : public IParametersWithIV {
public:
    // An empty IV raises "IV Cannot be Nil".
    TParametersWithIV(ICipherParametersPtr AParameters, const std::vector<uint8_t>& AIV);
    ~TParametersWithIV() override;
    TParametersWithIV(const TParametersWithIV&) = delete;
    TParametersWithIV& operator=(const TParametersWithIV&) = delete;

    std::string ToString() const override { return "TParametersWithIV"; }
    std::vector<uint8_t> GetIV() const override { return Fiv; }
    ICipherParametersPtr GetParameters() const override { return Fparameters; }
    void Clear() override;

private:
    ICipherParametersPtr Fparameters;
    std::vector<uint8_t> Fiv;
};

// ---- Block ciphers --------------------------------------------------------------------------

class IBlockCipher {
public:
    virtual ~IBlockCipher() = default;
    virtual std::string GetAlgorithmName() const = 0;
    virtual void Init(bool AForEncryption, const ICipherParametersPtr& AParameters) = 0;
    virtual int32_t GetBlockSize() const = 0;
    virtual bool IsPartialBlockOkay() const = 0;
    // Processes one block from AInput[AInOff] into AOutput[AOutOff]; returns the bytes processed.
    virtual int32_t ProcessBlock(const std::vector<uint8_t>& AInput, int32_t AInOff,
                                 std::vector<uint8_t>& AOutput, int32_t AOutOff) = 0;
    virtual void Reset() = 0;
};
using IBlockCipherPtr = std::shared_ptr<IBlockCipher>;

// The AES block cipher (16-, 24- or 32-byte keys). One engine serves one thread at a time.
class TAesEngine : public IBlockCipher {
public:
    TAesEngine() = default;
    ~TAesEngine() override;
    TAesEngine(const TAesEngine&) = delete;
    TAesEngine& operator=(const TAesEngine&) = delete;

    std::string GetAlgorithmName() const override { return "AES"; }
    // Needs an IKeyParameter of 16, 24 or 32 bytes; computes the key schedule for the direction.
    void Init(bool AForEncryption, const ICipherParametersPtr& AParameters) override;
    int32_t GetBlockSize() const override { return 16; }
    bool IsPartialBlockOkay() const override { return false; }
    int32_t ProcessBlock(const std::vector<uint8_t>& AInput, int32_t AInOff, std::vector<uint8_t>& AOutput,
                         int32_t AOutOff) override;
    void Reset() override {}

    // Counter-mode keystream straight from the engine (initialised for encryption): ABlockCount
    // blocks of ACounter, ACounter+1, ... (a 16-byte big-endian number) are encrypted and xored
    // over AInput into AOutput; ACounter is advanced past them. The last block may be partial
    // (ALength not a multiple of 16); its unused keystream is dropped.
    void CtrXor(uint8_t* ACounter, const uint8_t* AInput, uint8_t* AOutput, std::size_t ALength) const;

private:
    void RequireInitialised() const;
    void EncryptBlocks(const uint8_t* AIn, uint8_t* AOut, std::size_t ABlockCount) const;
    void DecryptBlocks(const uint8_t* AIn, uint8_t* AOut, std::size_t ABlockCount) const;

    int32_t FROUNDS = 0;
    // Round keys as bytes in FIPS 197 order (encryption schedule); for decryption on the AES
    // instructions, the equivalent inverse schedule.
    std::array<std::array<uint8_t, 16>, 15> FWorkingKey{};
    // The same round keys as bit planes for the portable path.
    std::array<std::array<uint64_t, 8>, 15> FPlaneKey{};
    bool FforEncryption = false;
    bool FInitialised = false;
    TAesPath FPath = TAesPath::Portable;
};

// Counter mode over a block cipher; the same transform encrypts and decrypts.
class TSicBlockCipher : public IBlockCipher {
public:
    explicit TSicBlockCipher(IBlockCipherPtr ACipher);
    ~TSicBlockCipher() override;
    TSicBlockCipher(const TSicBlockCipher&) = delete;
    TSicBlockCipher& operator=(const TSicBlockCipher&) = delete;

    std::string GetAlgorithmName() const override { return Fcipher->GetAlgorithmName() + "/SIC"; }
    // Needs an IParametersWithIV whose IV has at least blockSize - min(blockSize/2, 8) and at most
    // blockSize bytes; initialises the underlying cipher for encryption whatever AForEncryption says.
    void Init(bool AForEncryption, const ICipherParametersPtr& AParameters) override;
    int32_t GetBlockSize() const override { return FblockSize; }
    bool IsPartialBlockOkay() const override { return true; }
    int32_t ProcessBlock(const std::vector<uint8_t>& AInput, int32_t AInOff, std::vector<uint8_t>& AOutput,
                         int32_t AOutOff) override;
    // Counter block back to the IV.
    void Reset() override;

    IBlockCipherPtr GetUnderlyingCipher() const { return Fcipher; }

    // Transforms ALength bytes in consecutive blocks, as ProcessBlock would block by block; a last
    // partial block takes a whole counter step and its unused keystream is dropped.
    void ProcessBytes(const uint8_t* AInput, uint8_t* AOutput, std::size_t ALength);

private:
    std::vector<uint8_t> FIV;
    std::vector<uint8_t> Fcounter;
    std::vector<uint8_t> FcounterOut;
    int32_t FblockSize;
    IBlockCipherPtr Fcipher;
};

// ---- The vault's entry points ---------------------------------------------------------------

// AES-256 (any AES key length is accepted) in counter mode: the initial counter block is the nonce
// (at most 16 bytes; the vault uses 12) followed by zeros, counting up as one big-endian 128-bit
// number. Returns a result as long as AData; an empty AData gives an empty result.
std::vector<uint8_t> AesCtrTransform(const std::vector<uint8_t>& AKey, const std::vector<uint8_t>& ANonce,
                                     const std::vector<uint8_t>& AData);
std::vector<uint8_t> AesCtrDecrypt(const std::vector<uint8_t>& AKey, const std::vector<uint8_t>& ANonce,
                                   const std::vector<uint8_t>& AData);

// The best path this processor offers.
TAesPath AesBestPath();
// Test hook: engines initialised from now on take APath, or the best available path below it.
void AesUsePathForTesting(TAesPath APath);

}  // namespace quorl
