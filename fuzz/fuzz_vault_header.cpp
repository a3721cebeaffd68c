// The vault file as read at unlock: header, bounds of the key derivation, tag and decryption.
#include <span>

#include "fuzz_common.h"
#include "platform/exceptions.h"
#include "vault/qz_crypto.h"
#include "vault/qz_fileformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> file(data, size);
    try {
        const quorl::TVaultHeader header = quorl::ParseVaultHeader(file);
        FUZZ_CHECK(size >= quorl::VaultHeaderSize);
        FUZZ_CHECK(quorl::BuildVaultFile(header, file.subspan(quorl::VaultHeaderSize)) ==
                   std::vector<uint8_t>(data, data + size));
    } catch (const quorl::EReadError&) {
        FUZZ_CHECK(size < quorl::VaultHeaderSize);
    }
    // Deriving a key is slow by design: only headers that ask for little work go all the way.
    if (size >= quorl::VaultHeaderSize) {
        const quorl::TVaultHeader header = quorl::ParseVaultHeader(file);
        if (header.Iterations > 2 || header.MemoryKB > 256 || header.Parallelism > 4) return 0;
    }
    static const uint8_t passphrase[] = {'f', 'u', 'z', 'z'};
    try {
        std::vector<uint8_t> plain = quorl::DecryptVaultData(passphrase, file);
        FUZZ_CHECK(plain.size() + quorl::VaultMinFileSize == size);
    } catch (const quorl::Exception&) {
    }
    return 0;
}
