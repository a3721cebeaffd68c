// Secret buffers and wiping: secrets live in page-locked memory and are overwritten before release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// A secret byte string in page-locked memory, zeroed when wiped. Owners call Wipe when done; the
// destructor wipes as a safety net. Not copyable: a secret has one owner. Each buffer has whole pages
// of its own, so unlocking one never unlocks the pages of another secret.
class TSecureBytes {
public:
    TSecureBytes() = default;
    ~TSecureBytes() { Wipe(); }
    TSecureBytes(const TSecureBytes&) = delete;
    TSecureBytes& operator=(const TSecureBytes&) = delete;
    TSecureBytes(TSecureBytes&& other) noexcept;
    TSecureBytes& operator=(TSecureBytes&& other) noexcept;

    // Allocates `size` zeroed, page-locked bytes (ERangeError for 0; the buffer is then empty).
    // Does not wipe earlier content: callers wipe first.
    void Init(uint64_t size);
    // Overwrites, unlocks and releases the bytes; size 0. Nothing happens when empty.
    void Wipe() noexcept;
    // Copies `count` bytes to the start (ERangeError when count exceeds the size; nothing copied).
    void CopyFrom(const void* source, uint64_t count);
    // An ordinary copy that the caller wipes with WipeBytes.
    std::vector<uint8_t> ToBytes() const;
    uint64_t Size() const { return FSize; }
    const uint8_t* Data() const { return FSize == 0 ? nullptr : FData; }

private:
    uint8_t* FData = nullptr;     // the start of its own mapping
    std::size_t FMappedSize = 0;  // FSize rounded up to whole pages
    uint64_t FSize = 0;
};

// Overwrites `count` bytes at `address` with zeros in a way the optimiser keeps. Null or 0: nothing.
void WipeMemory(void* address, std::size_t count) noexcept;
// Overwrites the array's content (its whole capacity) with zeros and empties it.
void WipeBytes(std::vector<uint8_t>& bytes) noexcept;
// Overwrites the string's characters (its whole buffer) with zeros and empties it.
void WipeString(std::string& s) noexcept;

// A secret text that overwrites itself when it goes, on every way out (a throw included): the holder
// for a secret read out of a message or the vault. It holds the only copy: not copyable, and a move
// leaves the source wiped.
class TSecretString {
public:
    TSecretString() = default;
    // A copy of the text in a buffer of exactly its size, so it never moves and leaves nothing behind.
    explicit TSecretString(std::string_view AText) {
        FText.reserve(AText.size());
        FText.assign(AText.data(), AText.size());
    }
    ~TSecretString() { WipeString(FText); }
    TSecretString(const TSecretString&) = delete;
    TSecretString& operator=(const TSecretString&) = delete;
    TSecretString(TSecretString&& AOther) noexcept : FText(std::move(AOther.FText)) {
        WipeString(AOther.FText);
    }
    TSecretString& operator=(TSecretString&& AOther) noexcept {
        if (this != &AOther) {
            WipeString(FText);
            FText = std::move(AOther.FText);
            WipeString(AOther.FText);
        }
        return *this;
    }

    const std::string& Str() const { return FText; }
    bool Empty() const { return FText.empty(); }
    void Wipe() noexcept { WipeString(FText); }

private:
    std::string FText;
};

// Wipes a byte array or string when the scope ends, on every exit path.
class TWipeGuard {
public:
    explicit TWipeGuard(std::vector<uint8_t>& b) : FBytes(&b) {}
    explicit TWipeGuard(std::string& s) : FString(&s) {}
    ~TWipeGuard() {
        if (FBytes) WipeBytes(*FBytes);
        if (FString) WipeString(*FString);
    }
    TWipeGuard(const TWipeGuard&) = delete;
    TWipeGuard& operator=(const TWipeGuard&) = delete;

private:
    std::vector<uint8_t>* FBytes = nullptr;
    std::string* FString = nullptr;
};

}  // namespace quorl
