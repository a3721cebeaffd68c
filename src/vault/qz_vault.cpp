#include "vault/qz_vault.h"

#include <mutex>
#include <utility>

#include "platform/error_text.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "platform/vault_lock.h"
#include "vault/qz_crypto.h"
#include "vault/qz_fileformat.h"

namespace quorl {

namespace {

constexpr std::size_t kSessionKeySize = 32;
constexpr std::size_t kSessionNonceSize = 12;

const char* const kNotOpen = "Vault is niet geopend";
const char* const kNoSessionKey = "Geen session key beschikbaar";
const char* const kBadIndex = "Ongeldige entry index";

// Replaces a field holding a secret, wiping the old text first so a reallocation never frees it.
void ReplaceText(std::string& field, const std::string& value) {
    if (&field == &value) return;
    WipeString(field);
    field = value;
}

}  // namespace

void WipeCredentialEntry(TCredentialEntry& entry) noexcept {
    WipeBytes(entry.Password);
    WipeString(entry.Username);
    WipeString(entry.Name);
    WipeString(entry.URL);
    WipeString(entry.Group);
    WipeString(entry.UserField);
    WipeString(entry.ID);
}

// A background save: its snapshot, taken on the user-interface thread, and its result. The worker
// touches only this object (held by shared_ptr, so neither side can free it under the other).
struct TVault::TSaveJob {
    std::string Path;
    std::vector<uint8_t> JSONData;
    TSecureBytes PassBytes;
    uint32_t Iterations = 0, MemKB = 0, Parallel = 0;
    uint64_t ChangeCount = 0;  // the vault's change counter when the snapshot was taken
    TNotifyEvent OnDone;

    std::mutex Mutex;  // guards the result below between the worker and the user-interface thread
    bool Succeeded = false;
    bool Committed = false;  // the new file is in place (it failed only in the folder flush)
    std::string Error;

    bool Completed = false;  // the completion ran; read and written on the user-interface thread only

    ~TSaveJob() { WipeBytes(JSONData); }
};

TVault::TVault(TRunOnUIThread runOnUIThread) : FRunOnUIThread(std::move(runOnUIThread)) {}

TVault::~TVault() {
    try {
        Lock();
    } catch (...) {
        // A completion callback that throws must not end the program here; the wipes below still run.
    }
    for (auto& e : FEntries) WipeCredentialEntry(*e);
    if (FSaveThread.joinable()) FSaveThread.join();
}

void TVault::HoldFileLock(std::unique_ptr<platform::TVaultLock> ALock) {
    // The new lock is taken before the old one goes: a move never leaves the vault without one.
    FFileLock = std::move(ALock);
}

// ---- Secrets -------------------------------------------------------------------------------------

void TVault::StorePassphrase(const std::string& APassphrase) {
    FPassphrase.Wipe();
    FPassphrase.Init(APassphrase.size());  // an empty passphrase: ERangeError, buffer stays empty
    FPassphrase.CopyFrom(APassphrase.data(), APassphrase.size());
}

void TVault::GenerateSessionKey() {
    FSessionKey.Wipe();
    uint8_t key[kSessionKeySize];
    RandomBytes(key, sizeof key);
    FSessionKey.Init(sizeof key);
    FSessionKey.CopyFrom(key, sizeof key);
    WipeMemory(key, sizeof key);
}

std::vector<uint8_t> TVault::EncryptSessionPw(const std::string& Plaintext) const {
    if (FSessionKey.Size() == 0) throw Exception(kNoSessionKey);
    std::vector<uint8_t> plain(Plaintext.begin(), Plaintext.end());
    TWipeGuard wipePlain(plain);
    std::vector<uint8_t> key = FSessionKey.ToBytes();
    TWipeGuard wipeKey(key);
    std::vector<uint8_t> nonce(kSessionNonceSize);
    RandomBytes(nonce.data(), static_cast<int32_t>(nonce.size()));
    std::vector<uint8_t> cipher = AesCtrTransform(key, nonce, plain);
    std::vector<uint8_t> result;
    result.reserve(nonce.size() + cipher.size());
    result.insert(result.end(), nonce.begin(), nonce.end());
    result.insert(result.end(), cipher.begin(), cipher.end());
    return result;
}

std::string TVault::DecryptSessionPw(const std::vector<uint8_t>& Encrypted) const {
    std::string plain;
    DecryptSessionPwInto(Encrypted, plain);
    return plain;
}

void TVault::DecryptSessionPwInto(const std::vector<uint8_t>& Encrypted, std::string& out) const {
    WipeString(out);
    if (Encrypted.size() <= kSessionNonceSize) return;
    if (FSessionKey.Size() == 0) throw Exception(kNoSessionKey);
    std::vector<uint8_t> key = FSessionKey.ToBytes();
    TWipeGuard wipeKey(key);
    const std::vector<uint8_t> nonce(Encrypted.begin(), Encrypted.begin() + kSessionNonceSize);
    const std::vector<uint8_t> cipher(Encrypted.begin() + kSessionNonceSize, Encrypted.end());
    std::vector<uint8_t> plain = AesCtrDecrypt(key, nonce, cipher);
    TWipeGuard wipePlain(plain);
    // One allocation and a direct copy: assigning from vector iterators would go through a
    // temporary string that is freed unwiped.
    out.reserve(plain.size());
    out.assign(reinterpret_cast<const char*>(plain.data()), plain.size());
}

std::string TVault::GenerateID() {
    uint8_t bytes[4];
    RandomBytes(bytes, sizeof bytes);
    return platform::LowerHex(bytes, sizeof bytes);
}

// ---- The document --------------------------------------------------------------------------------

std::vector<uint8_t> TVault::ToJSON() const {
    TVaultDocumentWriter writer;
    TDocumentEntry doc;
    for (const auto& p : FEntries) {
        const TCredentialEntry& e = *p;
        DecryptSessionPwInto(e.Password, doc.Password);
        ReplaceText(doc.ID, e.ID);
        ReplaceText(doc.Name, e.Name);
        ReplaceText(doc.URL, e.URL);
        ReplaceText(doc.Username, e.Username);
        ReplaceText(doc.Group, e.Group);
        ReplaceText(doc.UserField, e.UserField);
        doc.Created = e.Created;
        doc.Modified = e.Modified;
        writer.AddEntry(doc);
        doc.Wipe();
    }
    return writer.Finish();
}

void TVault::FromJSON(const std::vector<uint8_t>& Data) {
    for (auto& e : FEntries) WipeCredentialEntry(*e);
    FEntries.clear();
    ReadVaultDocument(Data.data(), Data.size(), [this](TDocumentEntry& doc) {
        auto e = std::make_unique<TCredentialEntry>();
        try {
            e->Password = EncryptSessionPw(doc.Password);
            // Moves hand over the buffers themselves; the reader wipes what is left behind.
            e->ID = std::move(doc.ID);
            e->Name = std::move(doc.Name);
            e->URL = std::move(doc.URL);
            e->Username = std::move(doc.Username);
            e->Group = std::move(doc.Group);
            e->UserField = std::move(doc.UserField);
            e->Created = doc.Created;
            e->Modified = doc.Modified;
            FEntries.push_back(std::move(e));
        } catch (...) {
            WipeCredentialEntry(*e);
            throw;
        }
    });
}

// ---- Open, create, save --------------------------------------------------------------------------

void TVault::NewVault(const std::string& APassphrase, const std::string& AFilePath) {
    Lock();
    try {
        GenerateSessionKey();
        StorePassphrase(APassphrase);
        FFilePath = AFilePath;
        FModified = false;
        Save();
    } catch (...) {
        Lock();
        throw;
    }
}

void TVault::Open(const std::string& APassphrase, const std::string& AFilePath) {
    Lock();
    try {
        GenerateSessionKey();
        std::vector<uint8_t> file = ReadVaultFile(AFilePath);
        TWipeGuard wipeFile(file);
        std::vector<uint8_t> doc = DecryptVaultFile(APassphrase, file);
        TWipeGuard wipeDoc(doc);
        StorePassphrase(APassphrase);
        FFilePath = AFilePath;
        FromJSON(doc);
        FModified = false;
    } catch (...) {
        Lock();
        throw;
    }
}

void TVault::Save() {
    WaitForSave();
    if (FPassphrase.Size() == 0) throw Exception(kNotOpen);
    std::vector<uint8_t> doc = ToJSON();
    TWipeGuard wipeDoc(doc);
    std::vector<uint8_t> file =
        EncryptVaultData({FPassphrase.Data(), static_cast<std::size_t>(FPassphrase.Size())}, doc, FIterations,
                         FMemoryKB, FParallelism);
    TWipeGuard wipeFile(file);
    try {
        WriteVaultFile(FFilePath, file);
    } catch (const EFolderFlushError&) {
        // The file holds the new content but may not survive a crash yet: a later save writes again.
        FModified = true;
        throw;
    }
    FModified = false;
}

void TVault::SaveAsync(TNotifyEvent AOnDone) {
    WaitForSave();
    if (FPassphrase.Size() == 0) throw Exception(kNotOpen);
    auto job = std::make_shared<TSaveJob>();
    job->JSONData = ToJSON();
    job->PassBytes.Init(FPassphrase.Size());
    job->PassBytes.CopyFrom(FPassphrase.Data(), FPassphrase.Size());
    job->Iterations = FIterations;
    job->MemKB = FMemoryKB;
    job->Parallel = FParallelism;
    job->Path = FFilePath;
    job->ChangeCount = FChangeCount;
    job->OnDone = std::move(AOnDone);

    TRunOnUIThread runOnUI = FRunOnUIThread;
    TVault* vault = this;
    FSaveThread = std::thread([job, runOnUI, vault] {
        RunSaveJob(job);
        if (!runOnUI) return;  // the completion then runs at the next wait
        try {
            // The vault is touched only when the completion is still due: a wait that already ran
            // it (as Lock and the destructor do) may have been followed by the vault's end.
            runOnUI([job, vault] {
                if (!job->Completed) vault->CompleteSave(job);
            });
        } catch (...) {
            // Without a queue the completion runs at the next wait.
        }
    });
    FSaveJob = std::move(job);
    FSaving = true;
}

void TVault::RunSaveJob(const std::shared_ptr<TSaveJob>& job) {
    bool ok = false, committed = false;
    std::string error;
    try {
        std::vector<uint8_t> file =
            EncryptVaultData({job->PassBytes.Data(), static_cast<std::size_t>(job->PassBytes.Size())},
                             job->JSONData, job->Iterations, job->MemKB, job->Parallel);
        TWipeGuard wipeFile(file);
        WriteVaultFile(job->Path, file);
        ok = true;
    } catch (const EFolderFlushError& e) {
        error = platform::DescribeError(e);
        committed = true;
    } catch (const std::exception& e) {
        error = platform::DescribeError(e);
    } catch (...) {
        error = "Onbekende fout bij het opslaan van de vault";
    }
    WipeBytes(job->JSONData);
    job->PassBytes.Wipe();
    std::lock_guard<std::mutex> lock(job->Mutex);
    job->Succeeded = ok;
    job->Committed = committed;
    job->Error = std::move(error);
}

void TVault::CompleteSave(const std::shared_ptr<TSaveJob>& job) {
    if (job->Completed) return;
    job->Completed = true;
    // The worker has stored its result; at most its last few instructions are left to run.
    if (FSaveThread.joinable()) FSaveThread.join();
    bool ok, committed;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(job->Mutex);
        ok = job->Succeeded;
        committed = job->Committed;
        error = job->Error;
    }
    if (FSaveJob == job) FSaveJob.reset();
    FSaving = false;
    // A change made after the snapshot is not in the file, so it still needs a save.
    if (ok && job->ChangeCount == FChangeCount) FModified = false;
    if (committed) FModified = true;  // in place but not yet durable: the next save writes again
    if (!ok && OnSaveError) OnSaveError(*this, error);
    if (job->OnDone) job->OnDone(*this);
}

void TVault::WaitForSave() {
    if (!FSaveJob) return;
    std::shared_ptr<TSaveJob> job = FSaveJob;
    if (FSaveThread.joinable()) FSaveThread.join();
    CompleteSave(job);
}

// ---- Lock and passphrase -------------------------------------------------------------------------

void TVault::Lock() {
    // The save's report and completion run inside the wait; whatever they throw, the secrets go.
    struct TWipeAll {
        TVault& V;
        ~TWipeAll() {
            for (auto& e : V.FEntries) WipeCredentialEntry(*e);
            V.FEntries.clear();
            V.FSessionKey.Wipe();
            V.FPassphrase.Wipe();
            WipeString(V.FFilePath);
            V.FModified = false;
        }
    } wipeAll{*this};
    WaitForSave();
}

bool TVault::VerifyPassphrase(const std::string& APassphrase) const {
    return FPassphrase.Size() != 0 &&
           ConstantTimeEquals({FPassphrase.Data(), static_cast<std::size_t>(FPassphrase.Size())},
                              {reinterpret_cast<const uint8_t*>(APassphrase.data()), APassphrase.size()});
}

bool TVault::HoldsEveryEntryOf(std::span<const uint8_t> AFileData) const {
    if (FPassphrase.Size() == 0) return false;
    try {
        std::vector<uint8_t> doc =
            DecryptVaultData({FPassphrase.Data(), static_cast<std::size_t>(FPassphrase.Size())}, AFileData);
        TWipeGuard wipeDoc(doc);
        std::string held;
        TWipeGuard wipeHeld(held);
        bool all = true;
        ReadVaultDocument(doc.data(), doc.size(), [&](TDocumentEntry& e) {
            if (!all) return;
            bool found = false;
            // By ID and password both: two entries may share an ID, and only an equal password proves
            // the entry survives.
            for (const auto& p : FEntries) {
                if (p->ID != e.ID) continue;
                DecryptSessionPwInto(p->Password, held);
                if (held == e.Password) {
                    found = true;
                    break;
                }
            }
            all = found;
        });
        return all;
    } catch (const std::exception&) {
        return false;  // nothing proven
    }
}

void TVault::ChangePassphrase(const std::string& ANewPassphrase) {
    WaitForSave();
    if (FPassphrase.Size() == 0) throw Exception(kNotOpen);
    // The old passphrase comes back when the new one cannot be written: the file on disk is still
    // encrypted under it, and the user was told the change failed.
    // Once the rename has put the new file in place (only its folder flush failed) the file opens
    // with the new passphrase alone, so the vault keeps that one.
    TSecureBytes old = std::move(FPassphrase);
    try {
        StorePassphrase(ANewPassphrase);
        Save();
    } catch (const EFolderFlushError&) {
        old.Wipe();
        throw;
    } catch (...) {
        FPassphrase = std::move(old);
        throw;
    }
    old.Wipe();
}

// ---- Entries -------------------------------------------------------------------------------------

void TVault::Changed() {
    FModified = true;
    ++FChangeCount;
}

TCredentialEntry& TVault::EntryAt(int32_t Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= FEntries.size()) throw Exception(kBadIndex);
    return *FEntries[static_cast<std::size_t>(Index)];
}

int32_t TVault::AddEntry(const std::string& AName, const std::string& AURL, const std::string& AUsername,
                         const std::string& APassword, const std::string& AGroup,
                         const std::string& AUserField) {
    Check(FEntries.size() < static_cast<std::size_t>(INT32_MAX), "TVault.AddEntry: too many entries");
    // The password is encrypted first, so a failure leaves no half-made entry behind.
    auto e = std::make_unique<TCredentialEntry>();
    e->Password = EncryptSessionPw(APassword);
    e->ID = GenerateID();
    e->Name = AName;
    e->URL = AURL;
    e->Username = AUsername;
    e->Group = AGroup;
    e->UserField = AUserField;
    e->Created = LocalNow();
    e->Modified = LocalNow();
    FEntries.push_back(std::move(e));
    Changed();
    return static_cast<int32_t>(FEntries.size() - 1);
}

void TVault::UpdateEntry(int32_t Index, const std::string& AName, const std::string& AURL,
                         const std::string& AUsername, const std::string& APassword,
                         const std::string& AGroup, const std::string& AUserField) {
    TCredentialEntry& e = EntryAt(Index);
    std::vector<uint8_t> password = EncryptSessionPw(APassword);
    WipeBytes(e.Password);
    e.Password = std::move(password);
    ReplaceText(e.Name, AName);
    ReplaceText(e.URL, AURL);
    ReplaceText(e.Username, AUsername);
    ReplaceText(e.Group, AGroup);
    if (!AUserField.empty()) ReplaceText(e.UserField, AUserField);
    e.Modified = LocalNow();
    Changed();
}

void TVault::SetEntryGroup(int32_t Index, const std::string& AGroup) {
    TCredentialEntry& e = EntryAt(Index);
    ReplaceText(e.Group, AGroup);
    e.Modified = LocalNow();
    Changed();
}

void TVault::DeleteEntry(int32_t Index) {
    TCredentialEntry& e = EntryAt(Index);
    WipeCredentialEntry(e);
    FEntries.erase(FEntries.begin() + Index);
    Changed();
}

int32_t TVault::EntryCount() const {
    return static_cast<int32_t>(FEntries.size());
}

TCredentialEntry TVault::GetEntry(int32_t Index) const {
    return EntryAt(Index);
}

}  // namespace quorl
