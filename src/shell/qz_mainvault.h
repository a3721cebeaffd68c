// The start menu's own credential operations on the vault it holds: look logins up by domain, save a
// login (asking through the entry dialog when it is new), delete an entry and remember a user-name
// input. Entries are found by the domain of their address (ASCII case ignored) and, where a user name
// is given, by that exact user name. Every operation that changes the vault starts a background save.
//
// The vault is passed as it is held now: nullptr while it is locked, and every operation then does
// nothing. Decrypted passwords are wiped before they are dropped; passwords handed out are the
// caller's to wipe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/qz_credentials.h"
#include "vault/qz_securemem.h"

class QWidget;

namespace quorl {

class TVault;

// User name and password of the first entry of the domain, in holders that wipe themselves; both are
// wiped first and stay empty when none fits or the domain is empty.
void LookupVaultCredentials(const TVault* AVault, const std::string& ADomain, TSecretString& AUsername,
                            TSecretString& APassword);

// Every entry of the domain in vault order, passwords decrypted (wipe with WipeMatches). Empty for an
// empty domain.
std::vector<TCredentialMatch> LookupAllVaultCredentials(const TVault* AVault, const std::string& ADomain);

enum class TNewCredentialOutcome {
    ncNothing,    // vault locked, user name or password missing, or the vault gone during the dialog
    ncUnchanged,  // the stored login already has this password (and user field)
    ncUpdated,    // the stored login got the new password and user field
    ncAdded,      // a new entry from the entry dialog
    ncCancelled,  // the entry dialog was cancelled
};

// Saves a login. The first entry with the address's domain and the user name gets the new password
// and user field (an empty field keeps the stored one); nothing changes when the password is the same
// and the field is empty or the same (ASCII case ignored). Without such an entry the entry dialog
// ("Credential opslaan", parented to AParent) shows the four values, and on OK an entry is added with
// what it holds then, no group and the user field. The dialog runs an event loop, so the vault is
// asked for again after it.
TNewCredentialOutcome SaveNewVaultCredential(const std::function<TVault*()>& AVault, QWidget* AParent,
                                             const std::string& AName, const std::string& AURL,
                                             const std::string& AUsername, const std::string& APassword,
                                             const std::string& AUserField);

// Deletes the entry at the index when it exists; true when one was deleted.
bool DeleteVaultCredential(TVault* AVault, int32_t AIndex);

// Gives the first entry of the domain with this user name and no stored user field the user field;
// true when one changed. An empty user field changes nothing.
bool UpdateVaultCredentialField(TVault* AVault, const std::string& ADomain, const std::string& AUsername,
                                const std::string& AUserField);

}  // namespace quorl
