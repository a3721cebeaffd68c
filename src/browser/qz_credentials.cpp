/*
 * Matches a page's site against the vault's entries, loads one entry into the held login, writes
 * that login out as a script call, and stores logins a page reports. LoginSiteOf turns a page
 * address into a site, and EntryFitsSite is the test that the searches share. Entry numbers are
 * short-lived: where a picker or a question may come in between, the entry is searched for again
 * before it is used or changed. Clear passwords sit in strings that guards or the Wipe functions
 * overwrite. The functions here change the vault in memory; SelectCredential alone also starts a
 * save, after a deletion.
 */
#include "browser/qz_credentials.h"

#include <algorithm>

#include "browser/qz_pagescripts.h"
#include "data/qz_utils.h"
#include "platform/text.h"
#include "vault/qz_securemem.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using platform::SameTextAscii;
using platform::StartsWithTextAscii;

bool SameLogin(const TCredentialEntry& AEntry, const TLoginSite& ASite, const std::string& AUsername) {
    return EntryFitsSite(AEntry.URL, ASite) && SameTextAscii(AEntry.Username, AUsername);
}

// The first entry of the site with that user name (ASCII case ignored), or -1.
int32_t FindSiteLogin(const TVault& AVault, const TLoginSite& ASite, const std::string& AUsername) {
    for (int32_t i = 0; i < AVault.EntryCount(); ++i)
        if (SameLogin(TEntryCopy(AVault, i).Entry, ASite, AUsername)) return i;
    return -1;
}

// A reported login into the stored entry AIndex: name, the site's address, the user name (the stored
// one when the report has none), the password and the user field (an empty one keeps the stored one);
// its group kept.
void StoreLogin(TVault& AVault, int32_t AIndex, const std::string& AName, const TLoginSite& ASite,
                const std::string& AUsername, const std::string& APassword, const std::string& AUserField) {
    // The old group, and the old user name when the report has none, are read from this copy while
    // the entry is rewritten.
    const TEntryCopy copy(AVault, AIndex);
    AVault.UpdateEntry(AIndex, AName, SiteAddress(ASite), AUsername.empty() ? copy.Entry.Username : AUsername,
                       APassword, copy.Entry.Group, AUserField);
}

// Takes the match's entry as the vault holds it now into AHeld.
bool TakeEntry(const TVault& AVault, const TCredentialMatch& AMatch, const TLoginSite& ASite,
               THeldCredential& AHeld) {
    // The match may be older than the vault's present state, so its number is not used directly.
    const int32_t index = FindEntryIndex(AVault, AMatch);
    if (index < 0) return false;
    TEntryCopy copy(AVault, index);
    // An entry found by its ID may have been given another address since the search, so the site
    // rule is tested again.
    if (!EntryFitsSite(copy.Entry.URL, ASite)) return false;
    // Cleared only after both checks, so a failed take leaves the login held before as it was.
    AHeld.Clear();
    AHeld.Username = copy.Entry.Username;
    AHeld.Password = AVault.DecryptSessionPw(copy.Entry.Password);
    AHeld.UserField = copy.Entry.UserField;
    AHeld.Domain = ASite.Domain;
    // Follows the entry's address, not the page's scheme: a bare address picked on an https page
    // may later be filled into an http page of that domain.
    AHeld.SecureOnly = IsSecureOnlyAddress(copy.Entry.URL);
    return true;
}

// Raises the flag for one scope and lowers it on every way out, exceptions included. It sets false
// rather than the earlier value, so create it only while the flag is down. A null flag is allowed.
struct TFlagGuard {
    bool* Flag;
    explicit TFlagGuard(bool* AFlag) : Flag(AFlag) {
        if (Flag) *Flag = true;
    }
    ~TFlagGuard() {
        if (Flag) *Flag = false;
    }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;
};

// Declare it after the list it refers to, so that it runs before the list is destroyed. It wipes
// what the list holds at that moment, also when the list was refilled meanwhile.
struct TMatchesGuard {
    std::vector<TCredentialMatch>& Matches;
    ~TMatchesGuard() { WipeMatches(Matches); }
};

}  // namespace

void WipeMatches(std::vector<TCredentialMatch>& AMatches) noexcept {
    for (TCredentialMatch& match : AMatches) {
        WipeString(match.Password);
        WipeString(match.Username);
    }
    AMatches.clear();
}

// Each early return hands back a site with an empty Domain, which the other functions take as no
// site.
TLoginSite LoginSiteOf(std::string_view APageURL) {
    TLoginSite site;
    bool secure;
    if (StartsWithTextAscii(APageURL, "https://"))
        secure = true;
    else if (StartsWithTextAscii(APageURL, "http://"))
        secure = false;
    else
        return site;
    const std::string_view rest = APageURL.substr(APageURL.find("://") + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    if (authority.find('@') != std::string_view::npos) return site;
    site.Domain = ExtractDomain(APageURL);
    site.Secure = secure;
    return site;
}

bool IsSecureOnlyAddress(std::string_view AEntryURL) {
    return StartsWithTextAscii(AEntryURL, "https://");
}

bool EntryFitsSite(std::string_view AEntryURL, const TLoginSite& ASite) {
    // Without this test an entry whose address yields no domain would equal a page without a site.
    if (ASite.Domain.empty()) return false;
    if (IsSecureOnlyAddress(AEntryURL) && !ASite.Secure) return false;
    return SameTextAscii(ExtractDomain(AEntryURL), ASite.Domain);
}

std::vector<TCredentialMatch> FindCredentialMatches(const TVault* AVault, const TLoginSite& ASite) {
    std::vector<TCredentialMatch> matches;
    if (!AVault || ASite.Domain.empty()) return matches;
    // Room for every entry, so the list never moves: a moved short password leaves its bytes behind.
    matches.reserve(static_cast<std::size_t>(std::max<int32_t>(AVault->EntryCount(), 0)));
    try {
        for (int32_t i = 0; i < AVault->EntryCount(); ++i) {
            TEntryCopy copy(*AVault, i);
            if (!EntryFitsSite(copy.Entry.URL, ASite)) continue;
            // The element is placed in the list first and filled there, so the clear password
            // needs no temporary match, and a throw halfway still leaves it where the catch block
            // wipes it.
            TCredentialMatch& match = matches.emplace_back();
            match.Username = copy.Entry.Username;
            match.Password = AVault->DecryptSessionPw(copy.Entry.Password);
            match.Name = copy.Entry.Name;
            match.URL = copy.Entry.URL;
            match.UserField = copy.Entry.UserField;
            match.ID = copy.Entry.ID;
            match.VaultIndex = i;
        }
    } catch (...) {
        WipeMatches(matches);
        throw;
    }
    return matches;
}

int32_t FindEntryIndex(const TVault& AVault, const TCredentialMatch& AMatch) {
    if (!AMatch.ID.empty()) {
        for (int32_t i = 0; i < AVault.EntryCount(); ++i) {
            TEntryCopy copy(AVault, i);
            if (copy.Entry.ID == AMatch.ID) return i;
        }
        // An ID that is not found means the entry is gone. Falling back on the old index could hit
        // a different entry that moved into its place.
        return -1;
    }
    if (AMatch.VaultIndex < 0 || AMatch.VaultIndex >= AVault.EntryCount()) return -1;
    TEntryCopy copy(AVault, AMatch.VaultIndex);
    // Without an ID the old place counts only if the entry there also has none and both texts are
    // exactly equal, case included.
    return copy.Entry.ID.empty() && copy.Entry.URL == AMatch.URL && copy.Entry.Username == AMatch.Username
               ? AMatch.VaultIndex
               : -1;
}

// Afterwards HoldsSecret is false, so MayFill refuses until a new login is taken.
void THeldCredential::WipeSecrets() noexcept {
    WipeString(Username);
    WipeString(Password);
}

void THeldCredential::Clear() noexcept {
    WipeSecrets();
    UserField.clear();
    Domain.clear();
    SecureOnly = false;
}

bool MayFill(const THeldCredential& AHeld, std::string_view APageURL) {
    if (!AHeld.HoldsSecret() || AHeld.Domain.empty()) return false;
    const TLoginSite site = LoginSiteOf(APageURL);
    return site.Domain == AHeld.Domain && (site.Secure || !AHeld.SecureOnly);
}

std::string BuildFillScript(const THeldCredential& AHeld) {
    const std::string& body = PageScriptText(TPageScript::psFill);
    std::string script;
    // Room for the worst case of every escape, so the buffer never moves and leaves no copy behind.
    script.reserve(
        body.size() +
        6 * (AHeld.UserField.size() + AHeld.Username.size() + AHeld.Password.size() + AHeld.Domain.size()) +
        64);
    script += body;
    script += "(\"";
    // The values land inside quoted JavaScript strings. Unescaped, a quote or backslash in a
    // password would end or alter the string.
    AppendJSEscaped(script, AHeld.UserField);
    script += "\",\"";
    AppendJSEscaped(script, AHeld.Username);
    script += "\",\"";
    AppendJSEscaped(script, AHeld.Password);
    script += "\",\"";
    AppendJSEscaped(script, AHeld.Domain);
    script += AHeld.SecureOnly ? "\",true);" : "\",false);";
    return script;
}

bool SelectCredential(const TSelectionContext& AContext, const TLoginSite& ASite, THeldCredential& AHeld) {
    TVault* vault = AContext.Vault ? AContext.Vault() : nullptr;
    if (!vault || ASite.Domain.empty()) return false;
    std::vector<TCredentialMatch> matches = FindCredentialMatches(vault, ASite);
    TMatchesGuard wipe{matches};
    // A single fit needs no picker.
    if (matches.size() == 1) return TakeEntry(*vault, matches.front(), ASite, AHeld);
    if (matches.size() < 2 || !AContext.Pick || (AContext.PickerActive && *AContext.PickerActive))
        return false;

    TFlagGuard active(AContext.PickerActive);
    // Each round shows the picker once. With three matches, deleting one shows the remaining two;
    // deleting another ends the loop, and the last one is taken without asking.
    while (matches.size() > 1) {
        std::vector<std::string> names;
        names.reserve(matches.size());
        for (const TCredentialMatch& match : matches) names.push_back(match.Username);
        int deleteIndex = -1;
        int row = -1;
        {
            // These are further copies of the user names. The inner block wipes them as soon as
            // the picker returns or throws, before the vault is asked again.
            struct TNamesWipe {
                std::vector<std::string>& Names;
                ~TNamesWipe() {
                    for (std::string& name : Names) WipeString(name);
                }
            } wipeNames{names};
            row = AContext.Pick(names, deleteIndex);
        }
        // The picker ran an event loop: the vault may be gone and the page elsewhere.
        vault = AContext.Vault();
        if (!vault || (AContext.StillWanted && !AContext.StillWanted())) return false;
        // A chosen row goes before a deletion, and neither one in range counts as cancelled.
        if (row >= 0 && static_cast<std::size_t>(row) < matches.size())
            return TakeEntry(*vault, matches.at(static_cast<std::size_t>(row)), ASite, AHeld);
        if (deleteIndex < 0 || static_cast<std::size_t>(deleteIndex) >= matches.size()) return false;
        // False means the entry had already gone, so there is nothing to save; the list is rebuilt
        // either way.
        if (DeleteCredential(vault, matches.at(static_cast<std::size_t>(deleteIndex)))) vault->SaveAsync();
        // Assigning the new list would free the old strings without overwriting them, so they are
        // wiped first.
        WipeMatches(matches);
        matches = FindCredentialMatches(vault, ASite);
    }
    return matches.size() == 1 && TakeEntry(*vault, matches.front(), ASite, AHeld);
}

std::string SiteAddress(const TLoginSite& ASite) {
    return ASite.Secure ? "https://" + ASite.Domain : ASite.Domain;
}

int32_t FindEntryToChange(const TVault& AVault, const TLoginSite& ASite, const std::string& AUsername,
                          const std::string& ACurrent) {
    // A given user name that is not found yields -1 even if the site has just one entry, so a
    // second account is not taken for the first.
    if (!AUsername.empty()) return FindSiteLogin(AVault, ASite, AUsername);
    // Say the site has entries 2 and 5. If ACurrent equals only the password of 5, the result is
    // 5; if it equals neither, two candidates remain and the result is -1. With entry 2 alone, a
    // current password that does not match still gives 2.
    int32_t only = -1, site = 0, byCurrent = -1, current = 0;
    for (int32_t i = 0; i < AVault.EntryCount(); ++i) {
        const TEntryCopy copy(AVault, i);
        if (!EntryFitsSite(copy.Entry.URL, ASite)) continue;
        if (site++ == 0) only = i;
        if (ACurrent.empty()) continue;
        std::string stored = AVault.DecryptSessionPw(copy.Entry.Password);
        TWipeGuard wipe(stored);
        if (stored == ACurrent && current++ == 0) byCurrent = i;
    }
    // Two logins of the site with that password: which one the user changed cannot be told.
    if (current > 0) return current == 1 ? byCurrent : -1;
    return site == 1 ? only : -1;
}

TSaveResult SaveCredentialFromPage(TVault* AVault, const std::string& AName, const TLoginSite& ASite,
                                   const std::string& AUsername, const std::string& APassword,
                                   const std::string& AUserField, TPasswordOrigin AOrigin,
                                   const std::string& ACurrent) {
    TSaveResult result;
    if (!AVault || ASite.Domain.empty() || APassword.empty()) return result;
    if (const int32_t index = FindEntryToChange(*AVault, ASite, AUsername, ACurrent); index >= 0) {
        // Set before the passwords are compared, so the caller also learns which entry a refusal
        // or a question is about.
        result.Index = index;
        std::string stored = AVault->DecryptSessionPw(TEntryCopy(*AVault, index).Entry.Password);
        TWipeGuard wipe(stored);
        if (stored != APassword) {
            // Only the user's own answer replaces a stored password.
            result.Outcome =
                AOrigin == TPasswordOrigin::poTyped ? TSaveOutcome::soAskReplace : TSaveOutcome::soRefused;
            return result;
        }
        StoreLogin(*AVault, index, AName, ASite, AUsername, APassword, AUserField);
        result.Outcome = TSaveOutcome::soUpdated;
        return result;
    }
    // A new login needs its user name.
    if (AUsername.empty()) return result;
    // A page's script must not plant logins.
    if (AOrigin == TPasswordOrigin::poPage) {
        result.Outcome = TSaveOutcome::soRefused;
        return result;
    }
    result.Index = AVault->AddEntry(AName, SiteAddress(ASite), AUsername, APassword, "", AUserField);
    result.Outcome = TSaveOutcome::soAdded;
    return result;
}

TSaveResult ReplaceStoredPassword(TVault* AVault, const std::string& AName, const TLoginSite& ASite,
                                  const std::string& AUsername, const std::string& APassword,
                                  const std::string& AUserField, const std::string& ACurrent) {
    TSaveResult result;
    if (!AVault || ASite.Domain.empty() || APassword.empty()) return result;
    // Searched anew, because the vault can have changed while the user was being asked. Pass the
    // same user name and current password as in the first report, or another entry may be found.
    result.Index = FindEntryToChange(*AVault, ASite, AUsername, ACurrent);
    if (result.Index < 0) return result;
    StoreLogin(*AVault, result.Index, AName, ASite, AUsername, APassword, AUserField);
    result.Outcome = TSaveOutcome::soUpdated;
    return result;
}

bool UpdateUserField(TVault* AVault, const TLoginSite& ASite, const std::string& AUsername,
                     const std::string& AUserField) {
    // An empty field would keep the stored one anyway.
    if (!AVault || ASite.Domain.empty() || AUserField.empty()) return false;
    const int32_t index = FindSiteLogin(*AVault, ASite, AUsername);
    if (index < 0) return false;
    const TEntryCopy copy(*AVault, index);
    // Reporting no change here spares the caller a needless save.
    if (copy.Entry.UserField == AUserField) return false;
    // UpdateEntry is given the password in clear, so the stored one is decrypted and handed back
    // unchanged. Name and address also stay as stored, unlike in StoreLogin, so learning a field
    // does not tie a bare address to https.
    std::string password = AVault->DecryptSessionPw(copy.Entry.Password);
    TWipeGuard wipe(password);
    AVault->UpdateEntry(index, copy.Entry.Name, copy.Entry.URL, copy.Entry.Username, password,
                        copy.Entry.Group, AUserField);
    return true;
}

bool DeleteCredential(TVault* AVault, const TCredentialMatch& AMatch) {
    if (!AVault) return false;
    const int32_t index = FindEntryIndex(*AVault, AMatch);
    if (index < 0) return false;
    // Entry numbers obtained before this call may now point to other entries; search again before
    // using them.
    AVault->DeleteEntry(index);
    return true;
}

}  // namespace quorl
