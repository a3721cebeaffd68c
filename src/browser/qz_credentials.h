// The browser's side of the vault: which entries fit a page, the held login and its fill script, and
// the rules that turn a login a page reports into a new or updated entry. Plain functions over TVault;
// the window only wires them to its timer, its picker and its messages.
//
// The site of a page is always taken from the engine's own address of the page, never from what a
// page or a message says. A page whose address carries user info has no site, and neither has any
// page that is not http or https. A login saved from an https page is stored with its scheme
// ("https://host") and is filled only into https pages; a bare address fits both schemes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

class TVault;

// One vault entry that fits a site, with its password in clear.
struct TCredentialMatch {
    std::string Username;
    std::string Password;
    std::string Name;
    std::string URL;
    std::string UserField;
    std::string ID;           // how the entry is found again after a modal loop
    int32_t VaultIndex = -1;  // the index at the time of the search
};
// Overwrites the passwords (and user names) of a match list and empties it.
void WipeMatches(std::vector<TCredentialMatch>& AMatches) noexcept;

// Where logins of a page belong.
struct TLoginSite {
    std::string Domain;   // empty: the page takes part in no login matching, filling or saving
    bool Secure = false;  // loaded over https
};
TLoginSite LoginSiteOf(std::string_view APageURL);

// An entry's address that belongs to https pages only.
bool IsSecureOnlyAddress(std::string_view AEntryURL);
// Does an entry with this address belong to the site (domain equal without regard to ASCII case, and
// the scheme rule)?
bool EntryFitsSite(std::string_view AEntryURL, const TLoginSite& ASite);

// Every entry that fits the site, in vault order, passwords decrypted. Empty without vault or site.
std::vector<TCredentialMatch> FindCredentialMatches(const TVault* AVault, const TLoginSite& ASite);

// The index the match's entry has now: by its ID, or (for an entry stored without one) at its old
// index when address and user name are still the same; -1 when it is gone.
int32_t FindEntryIndex(const TVault& AVault, const TCredentialMatch& AMatch);

// The login a window holds for filling during one filling period.
struct THeldCredential {
    std::string Username, Password, UserField, Domain;
    bool SecureOnly = false;
    bool HoldsSecret() const { return !Username.empty() || !Password.empty(); }
    // Wipes user name and password; the user field and the domain stay (a learned field uses them).
    void WipeSecrets() noexcept;
    // Wipes everything.
    void Clear() noexcept;
};

// May the held login be written into the page the engine shows now?
bool MayFill(const THeldCredential& AHeld, std::string_view APageURL);
// The fill script for the held login; the caller wipes the text after use.
std::string BuildFillScript(const THeldCredential& AHeld);

// Credential selection for a site. APick shows the picker with the user names and returns the chosen
// row or -1, and the row chosen for deletion (or -1) in ADeleteIndex. AVault is asked again after
// every pick, since the vault may be locked or replaced while the picker is open; AStillWanted says
// whether the window still wants a login for this site (no navigation came in meanwhile). On a deletion
// the vault is saved in the background. Returns true when a login was taken into AHeld.
using TPickCredentialFunc = std::function<int(const std::vector<std::string>& AUsernames, int& ADeleteIndex)>;
struct TSelectionContext {
    std::function<TVault*()> Vault;
    TPickCredentialFunc Pick;
    std::function<bool()> StillWanted;
    bool* PickerActive = nullptr;  // the window's guard against a second picker
};
bool SelectCredential(const TSelectionContext& AContext, const TLoginSite& ASite, THeldCredential& AHeld);

// Saving a reported login.
// Where a reported password comes from.
enum class TPasswordOrigin {
    poPage,         // the page's code set it, or it is not known to be the user's own
    poTyped,        // the user typed, pasted or dropped it into the page, or our generator filled it
    poSaveCommand,  // the page menu's "Credential opslaan...": the user's word for a new login
};
// soRefused: the report would have replaced a stored password, or added a login, with a password the
// user did not type. soAskReplace: the user typed another password for a stored login; nothing changed
// yet, the user is asked (ReplaceStoredPassword applies the answer).
enum class TSaveOutcome { soNothing, soUpdated, soAdded, soRefused, soAskReplace };
struct TSaveResult {
    TSaveOutcome Outcome = TSaveOutcome::soNothing;
    int32_t Index = -1;
};
// The stored address for a login of this site: the bare domain, or "https://" + domain for https.
std::string SiteAddress(const TLoginSite& ASite);
// The entry a reported login concerns: the first entry of the site with that user name (ASCII case
// ignored). A report without a user name comes only from a form that sets a new password; it concerns
// the one entry of the site whose stored password is ACurrent (that form's current field, empty when
// it has none), else the site's only entry. -1 when none (or several) fit.
int32_t FindEntryToChange(const TVault& AVault, const TLoginSite& ASite, const std::string& AUsername,
                          const std::string& ACurrent);
// The entry FindEntryToChange finds gets name := AName, address := the site's address, user name :=
// AUsername (the stored one when the report has none) and the user field (an empty one keeps the
// stored one), its group kept, when the reported password is the stored one. Another password is
// never stored at once: a typed one gives soAskReplace, any other soRefused. Without such an entry a
// new one is added when the report has a user name and the password is typed or the save command
// reported it, else soRefused. Nothing without vault, site or password, nor for a report without user
// name that fits no entry. The caller starts the background save when something changed.
TSaveResult SaveCredentialFromPage(TVault* AVault, const std::string& AName, const TLoginSite& ASite,
                                   const std::string& AUsername, const std::string& APassword,
                                   const std::string& AUserField, TPasswordOrigin AOrigin,
                                   const std::string& ACurrent = {});
// The user's "Vervangen": the entry FindEntryToChange finds now takes the new password (with name,
// address, user name and user field as SaveCredentialFromPage sets them): soUpdated, or soNothing when
// the entry is gone.
TSaveResult ReplaceStoredPassword(TVault* AVault, const std::string& AName, const TLoginSite& ASite,
                                  const std::string& AUsername, const std::string& APassword,
                                  const std::string& AUserField, const std::string& ACurrent = {});
// Stores a learned user-name input in the first entry of the site with that user name; true when the
// entry changed (then the caller saves).
bool UpdateUserField(TVault* AVault, const TLoginSite& ASite, const std::string& AUsername,
                     const std::string& AUserField);
// Deletes the match's entry as it is found now (see FindEntryIndex); true when one was deleted.
bool DeleteCredential(TVault* AVault, const TCredentialMatch& AMatch);

}  // namespace quorl
