// The open password vault: credential entries, the vault file's path, the passphrase and a random
// session key. While open, every stored password stays encrypted in memory under the session key
// (AES-256-CTR, a fresh 12-byte nonce per value, no tag); the plain text of the whole vault exists
// only while a save encrypts it. Passphrase and session key live in page-locked buffers until Lock.
//
// Threads: the vault belongs to the user-interface thread. NewVault and Open may run on another
// thread before the object is shared. A background save encrypts and writes a snapshot on a worker
// and completes on the user-interface thread through the injected "run on the UI thread" function;
// a later save, a lock or WaitForSave waits for the worker and runs a completion that has not run
// yet, without spinning an event loop. Completion runs exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "vault/qz_securemem.h"
#include "vault/qz_vaultjson.h"

namespace quorl {

namespace platform {
class TVaultLock;
}

// One credential. A value type: TVault::GetEntry hands out an independent copy, which the caller
// wipes with WipeCredentialEntry when done.
struct TCredentialEntry {
    std::string ID;    // 8 lower-case hex digits when added here; as stored (possibly empty) when read
    std::string Name;  // display name (the browser stores the page title)
    std::string URL;   // address the credential belongs to
    std::string Username;
    std::vector<uint8_t> Password;  // session-encrypted: 12-byte nonce + AES-256-CTR of the UTF-8 bytes
    std::string Group;              // group path, "/" between levels
    std::string UserField;          // identifier or name of the page's user-name input
    TDateTime Created = 0;          // local time
    TDateTime Modified = 0;
};

// Overwrites the password bytes and every text field of an entry and empties them.
void WipeCredentialEntry(TCredentialEntry& entry) noexcept;

class TVault {
public:
    using TNotifyEvent = std::function<void(TVault& sender)>;
    using TSaveErrorEvent = std::function<void(TVault& sender, const std::string& message)>;
    // Queues a call for the user-interface thread and returns at once. It is called from a worker
    // thread, must be thread-safe, and must never run the call on the calling thread or wait for it.
    using TRunOnUIThread = std::function<void(std::function<void()>)>;

    // Locked, no entries, Argon2 settings 3 passes / 524288 KiB / 1 lane.
    explicit TVault(TRunOnUIThread runOnUIThread = nullptr);
    // Locks (waiting for a running background save first).
    ~TVault();
    TVault(const TVault&) = delete;
    TVault& operator=(const TVault&) = delete;

    // Starts an empty vault with this passphrase and path and writes it at once. On failure the
    // vault is locked again and the error propagates.
    void NewVault(const std::string& APassphrase, const std::string& AFilePath);
    // Reads, authenticates, decrypts and loads a vault file. On failure (EDecryptionError for a
    // wrong passphrase or a damaged file, the file and document errors otherwise) the vault is
    // locked again, with everything wiped.
    void Open(const std::string& APassphrase, const std::string& AFilePath);
    // Encrypts and writes the vault on the calling thread; "Vault is niet geopend" when locked.
    // Modified is cleared only once the file is written. When the new file is in place but its
    // folder could not be flushed, EFolderFlushError propagates and Modified is set, so a later save
    // writes again.
    void Save();
    // Snapshots the vault and encrypts and writes it on a worker. At completion, on the
    // user-interface thread: Saving is cleared; Modified is cleared only when the file was written
    // and nothing changed after the snapshot (and set when only the folder flush failed); a failure
    // goes to OnSaveError; then AOnDone runs.
    void SaveAsync(TNotifyEvent AOnDone = nullptr);
    // Returns when no background save is running, after running its completion if still due.
    void WaitForSave();
    // Waits for a running background save, then wipes entries, session key, passphrase and path.
    // Never saves: callers save first when Modified is set. The wipe happens also when the save's
    // error report or completion throws; that exception then propagates.
    void Lock();
    bool VerifyPassphrase(const std::string& APassphrase) const;
    // Whether the vault file `AFileData` is covered by this open vault: it decrypts under this vault's
    // passphrase and every entry of it has an entry here with its ID and its password. False when it
    // does not decrypt, is not a vault document or lacks any entry (nothing is raised). Runs the file's
    // key derivation on the calling thread.
    bool HoldsEveryEntryOf(std::span<const uint8_t> AFileData) const;
    // Stores the new passphrase and saves on the calling thread; when the save fails (or the
    // passphrase is empty) the old passphrase is back in place and the error propagates. When only
    // the folder flush after the rename failed (EFolderFlushError), the file already needs the new
    // passphrase: the vault keeps it, Modified is set and the error propagates.
    void ChangePassphrase(const std::string& ANewPassphrase);

    // Appends an entry (new ID, Created = Modified = now) and returns its index. Nothing is saved.
    int32_t AddEntry(const std::string& AName, const std::string& AURL, const std::string& AUsername,
                     const std::string& APassword, const std::string& AGroup, const std::string& AUserField);
    // Replaces an entry's fields; an empty AUserField keeps the stored one; Created stays.
    void UpdateEntry(int32_t Index, const std::string& AName, const std::string& AURL,
                     const std::string& AUsername, const std::string& APassword, const std::string& AGroup,
                     const std::string& AUserField);
    void SetEntryGroup(int32_t Index, const std::string& AGroup);
    // Removes an entry, wiping all of its fields; the later entries move down one place.
    void DeleteEntry(int32_t Index);
    int32_t EntryCount() const;
    // A copy of an entry, password still session-encrypted. Bad index: "Ongeldige entry index".
    TCredentialEntry GetEntry(int32_t Index) const;

    // Nonce + encrypted UTF-8 password under the session key ("Geen session key beschikbaar" when
    // locked). Each call draws a new nonce.
    std::vector<uint8_t> EncryptSessionPw(const std::string& Plaintext) const;
    // The plain password, which the caller wipes. A value of 12 bytes or fewer is the empty text.
    // No integrity check: a damaged value decrypts to wrong text.
    std::string DecryptSessionPw(const std::vector<uint8_t>& Encrypted) const;

    // The vault document with plain-text passwords; the caller wipes it.
    std::vector<uint8_t> ToJSON() const;
    // Replaces the entries by those of a vault document; needs the session key.
    void FromJSON(const std::vector<uint8_t>& Data);

    // 8 lower-case hex digits from 4 random bytes.
    static std::string GenerateID();

    const std::string& FilePath() const { return FFilePath; }
    void SetFilePath(const std::string& APath) { FFilePath = APath; }
    bool Modified() const { return FModified; }
    bool Saving() const { return FSaving; }
    uint32_t Iterations() const { return FIterations; }
    void SetIterations(uint32_t AValue) { FIterations = AValue; }
    uint32_t MemoryKB() const { return FMemoryKB; }
    void SetMemoryKB(uint32_t AValue) { FMemoryKB = AValue; }
    uint32_t Parallelism() const { return FParallelism; }
    void SetParallelism(uint32_t AValue) { FParallelism = AValue; }
    void SetRunOnUIThread(TRunOnUIThread ARunOnUIThread) { FRunOnUIThread = std::move(ARunOnUIThread); }

    // This process's lock on the vault file (one process per vault), kept until the vault is freed:
    // through Lock, and through a re-unlock whose new vault shares it. A move hands over the target's.
    void HoldFileLock(std::unique_ptr<platform::TVaultLock> ALock);
    const platform::TVaultLock* FileLock() const { return FFileLock.get(); }

    // Called on the user-interface thread when a background save failed, with the error's text as a
    // message box shows it (Dutch), so the window can tell the user; Modified stays set.
    TSaveErrorEvent OnSaveError;

private:
    struct TSaveJob;

    void DecryptSessionPwInto(const std::vector<uint8_t>& Encrypted, std::string& out) const;
    void StorePassphrase(const std::string& APassphrase);
    void GenerateSessionKey();
    void Changed();
    TCredentialEntry& EntryAt(int32_t Index) const;
    void CompleteSave(const std::shared_ptr<TSaveJob>& job);
    static void RunSaveJob(const std::shared_ptr<TSaveJob>& job);

    std::vector<std::unique_ptr<TCredentialEntry>> FEntries;  // entries never move in memory
    std::string FFilePath;
    TSecureBytes FPassphrase;
    TSecureBytes FSessionKey;
    bool FModified = false;
    bool FSaving = false;
    uint64_t FChangeCount = 0;  // grows with every change; a background save remembers its snapshot's
    std::shared_ptr<TSaveJob> FSaveJob;
    std::thread FSaveThread;
    uint32_t FIterations = 3;
    uint32_t FMemoryKB = 524288;
    uint32_t FParallelism = 1;
    TRunOnUIThread FRunOnUIThread;
    std::unique_ptr<platform::TVaultLock> FFileLock;
};

// A copy of one entry (its password still encrypted) that is wiped on every way out.
struct TEntryCopy {
    TCredentialEntry Entry;
    TEntryCopy(const TVault& AVault, int32_t AIndex) : Entry(AVault.GetEntry(AIndex)) {}
    ~TEntryCopy() { WipeCredentialEntry(Entry); }
    TEntryCopy(const TEntryCopy&) = delete;
    TEntryCopy& operator=(const TEntryCopy&) = delete;
};

}  // namespace quorl
