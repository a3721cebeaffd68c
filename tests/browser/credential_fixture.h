// A small open vault for the credential tests: fast Argon2 settings, entries added by plain values and
// read back in clear.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "vault/qz_vault.h"

namespace quorl::test {

// Lets credential tests state and compare vault entries as plain text. MakeTestVault encrypts such
// values into a new vault, EntryAt decrypts one entry back into the same form, and the operators
// let a test framework compare and print them.
struct TEntryValues {
    std::string Name, URL, Username, Password, Group, UserField;
};

inline std::unique_ptr<TVault> MakeTestVault(const std::vector<TEntryValues>& AEntries = {},
                                             const std::string& APath = "") {
    auto vault = std::make_unique<TVault>();
    // The cheap settings come before NewVault so that they are in place when the vault is created.
    vault->SetIterations(1);
    vault->SetMemoryKB(64);
    vault->SetParallelism(1);
    // Without a path the vault goes into a temporary folder; a test that reopens the file passes
    // its own path and uses the password "pass".
    vault->NewVault("pass", APath.empty() ? MakeTempFolder("vault") + "/quorl.vault" : APath);
    for (const TEntryValues& e : AEntries)
        vault->AddEntry(e.Name, e.URL, e.Username, e.Password, e.Group, e.UserField);
    return vault;
}

// An entry in clear.
inline TEntryValues EntryAt(const TVault& AVault, int32_t AIndex) {
    TCredentialEntry e = AVault.GetEntry(AIndex);
    // The values are matched by position and are all strings, so a changed field order in
    // TEntryValues would still compile but mix them up.
    TEntryValues entry{e.Name, e.URL, e.Username, AVault.DecryptSessionPw(e.Password), e.Group, e.UserField};
    // Only the vault's entry is wiped here; the returned copy keeps the password in clear.
    WipeCredentialEntry(e);
    return entry;
}

inline bool operator==(const TEntryValues& a, const TEntryValues& b) {
    return a.Name == b.Name && a.URL == b.URL && a.Username == b.Username && a.Password == b.Password &&
           a.Group == b.Group && a.UserField == b.UserField;
}

inline std::ostream& operator<<(std::ostream& out, const TEntryValues& e) {
    return out << "{" << e.Name << ", " << e.URL << ", " << e.Username << ", " << e.Password << ", "
               << e.Group << ", " << e.UserField << "}";
}

}  // namespace quorl::test
