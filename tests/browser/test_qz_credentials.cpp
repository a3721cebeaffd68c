/*
 * Checks how stored logins are matched to a page, filled into it, saved from it and chosen by the
 * user, with a small vault built for each case. LoginSiteOf turns the page address into a domain
 * and a scheme flag, and matching, saving and selection work from that site, not from the raw
 * address. A selection copies the chosen login into a THeldCredential, from which MayFill and
 * BuildFillScript work. Saving can take two steps: SaveCredentialFromPage may answer that the user
 * must be asked, and ReplaceStoredPassword then stores the change. Vault indexes are positions
 * that shift on a deletion, so the tests also check that an entry is found again by its id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/credential_fixture.h"
#include "browser/qz_credentials.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::EntryAt;
using test::MakeTestVault;
using test::TEntryValues;

TEST(LoginSite, TakesDomainAndSchemeFromThePageAddress) {
    struct TCase {
        const char* URL;
        const char* Domain;
        // False for http, and also for a refused address that begins with https. An empty domain
        // is what tells a refusal from a plain http page.
        bool Secure;
    };
    const TCase cases[] = {
        {"https://Bank.Example:8443/login?x=1", "bank.example", true},
        {"HTTPS://BANK.EXAMPLE", "bank.example", true},
        {"http://bank.example/", "bank.example", false},
        {"https://bank.example/path/with@sign", "bank.example", true},
        // User info in the address: never a login site (the page could pose as another host).
        {"https://user:pw@bank.example/", "", false},
        {"https://bank.example@evil.example/", "", false},
        {"http://@bank.example/", "", false},
        // Not a web page.
        {"file:///home/user/login.html", "", false},
        {"quorl:warning?t=1", "", false},
        {"about:blank", "", false},
        {"data:text/html,<form>", "", false},
        {"ftp://bank.example/", "", false},
        {"", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.URL);
        const TLoginSite site = LoginSiteOf(c.URL);
        EXPECT_EQ(site.Domain, c.Domain);
        EXPECT_EQ(site.Secure, c.Secure);
    }
}

// The entries differ in one property each: scheme, port, subdomain, letter case or user info. The
// tests expect their positions as numbers, so a new entry belongs at the end; one put in between
// shifts the indexes after it.
class CredentialMatching : public ::testing::Test {
protected:
    void SetUp() override {
        FVault = MakeTestVault({
            {"Bank", "bank.example", "anna", "pw-anna", "", ""},                       // 0 bare: both schemes
            {"Bank https", "https://BANK.example/login", "bob", "pw-bob", "", "uid"},  // 1 https only
            {"Bank port", "http://bank.example:8080/x", "carl", "pw-carl", "", ""},    // 2
            {"Sub", "sub.bank.example", "dora", "pw-dora", "", ""},  // 3 a subdomain: not the bank
            {"Other", "other.example", "anna", "pw-other", "", ""},  // 4
            {"Case", "Bank.Example", "eve", "pw-eve", "", ""},       // 5
            {"Hostile", "https://bank.example@evil.example/", "mallory", "pw-m", "", ""},  // 6 is evil's
        });
    }
    std::unique_ptr<TVault> FVault;
};

// Hosts must be equal after lower-casing. Neither a parent domain ("example") nor a subdomain
// finds the bank's logins.
TEST_F(CredentialMatching, FindsTheSiteEntriesInVaultOrderWithClearPasswords) {
    struct TCase {
        const char* Page;
        std::vector<int32_t> Indexes;
    };
    // The same text is judged differently as a stored address and as a page address. Entry 6 has
    // user info before its host, so it belongs to evil.example and is found there, while a page
    // address with user info is no site and finds nothing.
    const TCase cases[] = {
        {"https://bank.example/login", {0, 1, 2, 5}},
        {"https://BANK.EXAMPLE:443/", {0, 1, 2, 5}},
        {"http://bank.example/login", {0, 2, 5}},  // the https-only entry stays out of http pages
        {"https://sub.bank.example/", {3}},
        {"https://evil.example/", {6}},
        {"https://example/", {}},
        {"https://anna@bank.example/", {}},
        {"file:///bank.example", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page);
        // Not const, because WipeMatches below changes and empties the list.
        std::vector<TCredentialMatch> matches = FindCredentialMatches(FVault.get(), LoginSiteOf(c.Page));
        std::vector<int32_t> got;
        for (const TCredentialMatch& m : matches) {
            got.push_back(m.VaultIndex);
            // Compares the match with the vault entry at its index, so a match with the right
            // index but another entry's values fails too.
            const TEntryValues e = EntryAt(*FVault, m.VaultIndex);
            EXPECT_EQ(m.Username, e.Username);
            EXPECT_EQ(m.Password, e.Password);
            EXPECT_EQ(m.Name, e.Name);
            EXPECT_EQ(m.URL, e.URL);
            EXPECT_EQ(m.UserField, e.UserField);
            // The id is carried along because the index goes stale once an earlier entry is
            // deleted; FindEntryIndex and the selection rely on it.
            EXPECT_EQ(m.ID, FVault->GetEntry(m.VaultIndex).ID);
        }
        EXPECT_EQ(got, c.Indexes);
        // The matches hold clear passwords, so wiping must also leave the list empty, with no
        // blank entries behind.
        WipeMatches(matches);
        EXPECT_TRUE(matches.empty());
    }
    // Without a vault there are no matches, so a caller need not test for null first.
    EXPECT_TRUE(FindCredentialMatches(nullptr, LoginSiteOf("https://bank.example/")).empty());
}

// MayFill judges the address the page has at the moment of filling, which may differ from the one
// the login was chosen for. The host must equal the held domain; port and path do not matter.
TEST_F(CredentialMatching, MayFillOnlyTheHeldSiteAndScheme) {
    THeldCredential held;
    held.Username = "anna";
    held.Password = "pw";
    held.Domain = "bank.example";
    struct TCase {
        const char* Page;
        bool SecureOnly;
        bool Fill;
    };
    const TCase cases[] = {
        {"https://bank.example/login", false, true},
        {"http://bank.example/login", false, true},
        {"https://BANK.example:444/x", false, true},
        {"https://bank.example/", true, true},
        {"http://bank.example/", true, false},
        {"https://evil.example/", false, false},
        {"https://sub.bank.example/", false, false},
        {"https://anna:pw@bank.example/", false, false},
        {"https://bank.example@evil.example/", false, false},
        {"file:///bank.example/", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page);
        // One held login serves all rows and only this flag changes, so a difference between two
        // rows with the same host comes from the flag or the scheme.
        held.SecureOnly = c.SecureOnly;
        EXPECT_EQ(MayFill(held, c.Page), c.Fill);
    }
    // Wiping comes before Clear to show the difference. WipeSecrets leaves the domain, and MayFill
    // refuses although the site still fits, because there is nothing left to fill. Clear removes
    // the domain as well.
    held.WipeSecrets();
    EXPECT_FALSE(MayFill(held, "https://bank.example/"));
    EXPECT_EQ(held.Domain, "bank.example");  // the learned field still needs the domain
    held.Clear();
    EXPECT_TRUE(held.Domain.empty());
}

// The script ends in a call with five arguments: user field, user name, password, domain and the
// https-only flag. The text values must be escaped as JavaScript strings, or a quote in a user
// name would end its string early and the rest would run as code.
TEST(CredentialFillScript, CarriesTheEscapedValuesAndTheSite) {
    THeldCredential held;
    held.Username = "a\"b";
    // A backslash, a newline, an apostrophe and the three UTF-8 bytes of U+2028. That last one is
    // a line separator, which older JavaScript rules take as a line end inside a string literal.
    held.Password = "p\\w\n'\xE2\x80\xA8";
    held.UserField = "login";
    held.Domain = "bank.example";
    held.SecureOnly = true;
    const std::string script = BuildFillScript(held);
    // Escaped twice, once for C++ and once for JavaScript: the password's single backslash is two
    // in the script and four here.
    const std::string tail = "(\"login\",\"a\\\"b\",\"p\\\\w\\n\\'\\u2028\",\"bank.example\",true);";
    // Must stop the test when the script is too short, because the unsigned subtraction in the
    // next check would wrap around and substr would throw.
    ASSERT_GT(script.size(), tail.size());
    // Only the closing call is compared, so the function text before it can change without
    // touching this test.
    EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
}

// --- Saving -------------------------------------------------------------------------------------

TEST(CredentialSaving, UpdatesTheFirstLoginOfTheSiteElseAdds) {
    // A row gives the vault before, the report of a page and the whole vault after. Comparing the
    // whole vault also shows that no other entry was changed.
    struct TCase {
        const char* Label;
        std::vector<TEntryValues> Before;
        const char* Page;
        const char* Title;
        const char* Username;
        const char* Password;
        const char* UserField;
        TSaveOutcome Outcome;
        // The entry that was added or updated, or the stored one that a question or refusal
        // concerns. It is -1 when there is none, as when a page's new login is refused.
        int32_t Index;
        std::vector<TEntryValues> After;
        // The defaults let most rows leave out both last values. A row that sets Answered must
        // also write Origin, since the values are given by position, but Origin has no effect
        // there: ReplaceStoredPassword takes none.
        TPasswordOrigin Origin = TPasswordOrigin::poTyped;  // the user typed the password into the page
        bool Answered = false;  // the user answered "Vervangen" to the question (ReplaceStoredPassword)
    };
    // The outcomes follow these rules. No password, user name or site: nothing. A stored login
    // with the same password is updated whatever the origin. With another password, a typed one
    // asks and any other origin is refused. Without a stored login, a typed password or the save
    // command adds one and a page's own is refused. Example: "ANNA" with "typed" finds "anna" with
    // "oldpw" and gives soAskReplace, index 0, vault unchanged.
    const TCase cases[] = {
        {"a new login is added with the page title and the site address",
         {{"Mail", "mail.example", "anna", "x", "Werk", ""}},
         "https://bank.example/login",
         "Bank - Inloggen",
         "anna",
         "s3cret",
         "email",
         TSaveOutcome::soAdded,
         1,
         {{"Mail", "mail.example", "anna", "x", "Werk", ""},
          {"Bank - Inloggen", "https://bank.example", "anna", "s3cret", "", "email"}}},
        {"over http the address is the bare domain",
         {},
         "http://bank.example/login",
         "Bank",
         "anna",
         "pw",
         "",
         TSaveOutcome::soAdded,
         0,
         {{"Bank", "bank.example", "anna", "pw", "", ""}}},
        {"the answer updates the same user name in another case: title, address, password; group and field "
         "kept",
         {{"Oud", "https://Bank.Example/old", "Anna", "oldpw", "Werk/Bank", "uid"}},
         "https://bank.example/login",
         "Bank",
         "anna",
         "newpw",
         "",
         TSaveOutcome::soUpdated,
         0,
         {{"Bank", "https://bank.example", "anna", "newpw", "Werk/Bank", "uid"}},
         TPasswordOrigin::poTyped,
         true},
        {"with the answer a reported user field replaces the stored one",
         {{"Oud", "bank.example", "anna", "oldpw", "", "uid"}},
         "http://bank.example/",
         "Bank",
         "anna",
         "newpw",
         "email",
         TSaveOutcome::soUpdated,
         0,
         {{"Bank", "bank.example", "anna", "newpw", "", "email"}},
         TPasswordOrigin::poTyped,
         true},
        {"the answer updates only the first of two same logins",
         {{"A", "bank.example", "anna", "1", "G1", ""}, {"B", "bank.example", "ANNA", "2", "G2", ""}},
         "https://bank.example/",
         "Bank",
         "anna",
         "3",
         "",
         TSaveOutcome::soUpdated,
         0,
         {{"Bank", "https://bank.example", "anna", "3", "G1", ""},
          {"B", "bank.example", "ANNA", "2", "G2", ""}},
         TPasswordOrigin::poTyped,
         true},
        {"a typed password for a stored login waits for the user's answer",
         {{"Oud", "bank.example", "anna", "oldpw", "Werk", "uid"}},
         "http://bank.example/",
         "Bank",
         "ANNA",
         "typed",
         "email",
         TSaveOutcome::soAskReplace,
         0,
         {{"Oud", "bank.example", "anna", "oldpw", "Werk", "uid"}}},
        {"an answer for a login that is gone saves nothing",
         {{"Oud", "bank.example", "bert", "oldpw", "", ""}},
         "http://bank.example/",
         "Bank",
         "anna",
         "typed",
         "",
         TSaveOutcome::soNothing,
         -1,
         {{"Oud", "bank.example", "bert", "oldpw", "", ""}},
         TPasswordOrigin::poTyped,
         true},
        {"another user of the site is added",
         {{"A", "bank.example", "anna", "1", "", ""}},
         "https://bank.example/",
         "Bank",
         "bob",
         "2",
         "",
         TSaveOutcome::soAdded,
         1,
         {{"A", "bank.example", "anna", "1", "", ""}, {"Bank", "https://bank.example", "bob", "2", "", ""}}},
        {"an http page never overwrites an https-only login",
         {{"A", "https://bank.example", "anna", "1", "", ""}},
         "http://bank.example/",
         "Fake",
         "anna",
         "2",
         "",
         TSaveOutcome::soAdded,
         1,
         {{"A", "https://bank.example", "anna", "1", "", ""}, {"Fake", "bank.example", "anna", "2", "", ""}}},
        {"the same user on a subdomain is another site",
         {{"A", "bank.example", "anna", "1", "", ""}},
         "https://www.bank.example/",
         "W",
         "anna",
         "2",
         "",
         TSaveOutcome::soAdded,
         1,
         {{"A", "bank.example", "anna", "1", "", ""},
          {"W", "https://www.bank.example", "anna", "2", "", ""}}},
        {"without a password nothing is saved",
         {},
         "https://bank.example/",
         "Bank",
         "anna",
         "",
         "",
         TSaveOutcome::soNothing,
         -1,
         {}},
        {"without a user name nothing is saved",
         {},
         "https://bank.example/",
         "Bank",
         "",
         "pw",
         "",
         TSaveOutcome::soNothing,
         -1,
         {}},
        {"an address with user info is no site",
         {},
         "https://bank.example@evil.example/",
         "Bank",
         "anna",
         "pw",
         "",
         TSaveOutcome::soNothing,
         -1,
         {}},
        {"a password the user did not type never replaces a stored one",
         {{"Oud", "bank.example", "anna", "oldpw", "Werk", "uid"}},
         "http://bank.example/",
         "Bank",
         "ANNA",
         "by-script",
         "",
         TSaveOutcome::soRefused,
         0,
         {{"Oud", "bank.example", "anna", "oldpw", "Werk", "uid"}},
         TPasswordOrigin::poPage},
        {"nor does the save command's password",
         {{"Oud", "bank.example", "anna", "oldpw", "Werk", "uid"}},
         "http://bank.example/",
         "Bank",
         "anna",
         "other",
         "",
         TSaveOutcome::soRefused,
         0,
         {{"Oud", "bank.example", "anna", "oldpw", "Werk", "uid"}},
         TPasswordOrigin::poSaveCommand},
        {"the stored password reported again needs no typing",
         {{"Oud", "bank.example", "anna", "oldpw", "Werk", "uid"}},
         "http://bank.example/",
         "Bank",
         "anna",
         "oldpw",
         "user",
         TSaveOutcome::soUpdated,
         0,
         {{"Bank", "bank.example", "anna", "oldpw", "Werk", "user"}},
         TPasswordOrigin::poPage},
        {"a page cannot plant a login whose password the user did not type",
         {{"Oud", "bank.example", "anna", "oldpw", "", ""}},
         "http://bank.example/",
         "Bank",
         "bert",
         "pw",
         "",
         TSaveOutcome::soRefused,
         -1,
         {{"Oud", "bank.example", "anna", "oldpw", "", ""}},
         TPasswordOrigin::poPage},
        {"the save command adds a new login the user did not type",
         {{"Oud", "bank.example", "anna", "oldpw", "", ""}},
         "http://bank.example/",
         "Bank",
         "bert",
         "pw",
         "",
         TSaveOutcome::soAdded,
         1,
         {{"Oud", "bank.example", "anna", "oldpw", "", ""}, {"Bank", "bank.example", "bert", "pw", "", ""}},
         TPasswordOrigin::poSaveCommand},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // A new vault for each row, so the changes of one row cannot reach the next.
        auto vault = MakeTestVault(c.Before);
        // An answered row calls only the second step, on the vault as it is at the time of the
        // answer. ReplaceStoredPassword therefore looks the login up itself and never adds one: if
        // it is gone, the result is soNothing.
        const TSaveResult result =
            c.Answered ? ReplaceStoredPassword(vault.get(), c.Title, LoginSiteOf(c.Page), c.Username,
                                               c.Password, c.UserField)
                       : SaveCredentialFromPage(vault.get(), c.Title, LoginSiteOf(c.Page), c.Username,
                                                c.Password, c.UserField, c.Origin);
        EXPECT_EQ(result.Outcome, c.Outcome);
        EXPECT_EQ(result.Index, c.Index);
        // Must stop here on a difference: the loop below runs over the vault and After.at(i) would
        // throw if the vault were longer.
        ASSERT_EQ(vault->EntryCount(), static_cast<int32_t>(c.After.size()));
        for (int32_t i = 0; i < vault->EntryCount(); ++i) EXPECT_EQ(EntryAt(*vault, i), c.After.at(i)) << i;
    }
    // A vault can be gone by the time a report or an answer comes in. Both functions take null and
    // report soNothing.
    EXPECT_EQ(SaveCredentialFromPage(nullptr, "t", LoginSiteOf("https://bank.example/"), "a", "b", "",
                                     TPasswordOrigin::poTyped)
                  .Outcome,
              TSaveOutcome::soNothing);
    EXPECT_EQ(ReplaceStoredPassword(nullptr, "t", LoginSiteOf("https://bank.example/"), "a", "b", "").Outcome,
              TSaveOutcome::soNothing);
}

// The entry a report concerns: by its user name; a form that sets a new password without a user name
// concerns the one login whose password is its current field, else the site's only login.
TEST(CredentialSaving, FindsTheEntryToChangeByUserNameElseByTheCurrentPassword) {
    // Entries 3 and 4 share a password, so it points to neither. solo.example has one login for an
    // http page (6) but two for an https page (6 and 7), so the rule of the only login holds for
    // http alone.
    auto vault = MakeTestVault({
        {"A", "bank.example", "anna", "pw-a", "", ""},          // 0
        {"B", "bank.example", "bert", "pw-b", "", ""},          // 1
        {"C", "https://bank.example", "carl", "pw-c", "", ""},  // 2 https only
        {"D", "bank.example", "dora", "pw-gedeeld", "", ""},    // 3
        {"E", "bank.example", "eve", "pw-gedeeld", "", ""},     // 4
        {"O", "other.example", "olga", "pw-o", "", ""},         // 5
        {"S", "solo.example", "", "pw-s", "", ""},              // 6 the site's only login, no user name
        {"T", "https://solo.example/x", "", "pw-t", "", ""},    // 7 https only
    });
    struct TCase {
        const char* Label;
        const char* Page;
        const char* Username;
        // The content of the form's current password field, empty if it has none. It counts only
        // when the user name is empty: "zoe" with "pw-a" finds nothing, although "pw-a" is anna's
        // password.
        const char* Current;
        int32_t Index;
    };
    const TCase cases[] = {
        {"the user name's entry, in any case, whatever the current field", "http://bank.example/", "BERT",
         "pw-a", 1},
        {"a user name without an entry has none", "http://bank.example/", "zoe", "pw-a", -1},
        {"without a user name: the login whose password is the current one", "http://bank.example/", "",
         "pw-b", 1},
        {"an https-only login is not an http page's", "http://bank.example/", "", "pw-c", -1},
        {"but an https page's", "https://bank.example/", "", "pw-c", 2},
        {"two logins with that password: which one cannot be told", "http://bank.example/", "", "pw-gedeeld",
         -1},
        {"another site's password counts for nothing", "http://bank.example/", "", "pw-o", -1},
        {"a password no login has, on a site of several", "http://bank.example/", "", "anders", -1},
        {"no current field, on a site of several", "http://bank.example/", "", "", -1},
        {"a password no login has: the site's only login", "http://solo.example/", "", "anders", 6},
        {"no current field: the site's only login", "http://solo.example/", "", "", 6},
        {"over https the site has two logins", "https://solo.example/", "", "anders", -1},
        {"a site without logins", "http://leeg.example/", "", "", -1},
        {"no site", "file:///tmp/wijzig.html", "", "pw-a", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(FindEntryToChange(*vault, LoginSiteOf(c.Page), c.Username, c.Current), c.Index);
    }
}

// A form that sets a new password and has no user name: the entry its current field names waits for
// the user's answer, which stores the new password and keeps the entry's user name. A new login is
// never made without one.
TEST(CredentialSaving, AChangeWithoutAUserNameChangesTheEntryOfItsCurrentPassword) {
    // Also serves as the expected vault of the rows that must change nothing, so it has to be
    // declared before the table.
    const std::vector<TEntryValues> before = {{"A", "bank.example", "anna", "oud-a", "Geld", "user"},
                                              {"B", "bank.example", "bert", "oud-b", "", ""}};
    struct TCase {
        const char* Label;
        // Takes the place of the user name in finding the entry. "onbekend" fits neither, and with
        // two logins on the site the rule of the only login does not help either.
        const char* Current;
        const char* Password;
        TPasswordOrigin Origin;
        bool Answered;
        TSaveOutcome Outcome;
        int32_t Index;
        std::vector<TEntryValues> After;
    };
    // "oud-b" leads to entry 1. The new password "nieuw" differs from the stored one, so typing
    // asks and a page's own value is refused. "oud-b" as the new password changes no secret, so it
    // goes through even from the page and the title becomes the name. An empty user name never
    // overwrites the stored one.
    const TCase cases[] = {
        {"a typed new password asks", "oud-b", "nieuw", TPasswordOrigin::poTyped, false,
         TSaveOutcome::soAskReplace, 1, before},
        {"the answer stores it and keeps the user name, group and field",
         "oud-a",
         "nieuw",
         TPasswordOrigin::poTyped,
         true,
         TSaveOutcome::soUpdated,
         0,
         {{"Wijzigen", "bank.example", "anna", "nieuw", "Geld", "user"}, before[1]}},
        {"a new password the user did not type is refused", "oud-b", "nieuw", TPasswordOrigin::poPage, false,
         TSaveOutcome::soRefused, 1, before},
        {"the stored password again renames the login",
         "oud-b",
         "oud-b",
         TPasswordOrigin::poPage,
         false,
         TSaveOutcome::soUpdated,
         1,
         {before[0], {"Wijzigen", "bank.example", "bert", "oud-b", "", ""}}},
        {"no login fits: nothing, and no new login", "onbekend", "nieuw", TPasswordOrigin::poTyped, false,
         TSaveOutcome::soNothing, -1, before},
        {"nor from the save command", "onbekend", "nieuw", TPasswordOrigin::poSaveCommand, false,
         TSaveOutcome::soNothing, -1, before},
        {"an answer for a login that fits no more", "onbekend", "nieuw", TPasswordOrigin::poTyped, true,
         TSaveOutcome::soNothing, -1, before},
    };
    // An http page, so an update writes the bare "bank.example" and the address in the expected
    // entries stays as it was.
    const TLoginSite site = LoginSiteOf("http://bank.example/wijzig");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        auto vault = MakeTestVault(before);
        // The user name and the reported user field are empty in both calls; the entry can be
        // found only through the last argument, the current password.
        const TSaveResult result =
            c.Answered ? ReplaceStoredPassword(vault.get(), "Wijzigen", site, "", c.Password, "", c.Current)
                       : SaveCredentialFromPage(vault.get(), "Wijzigen", site, "", c.Password, "", c.Origin,
                                                c.Current);
        EXPECT_EQ(result.Outcome, c.Outcome);
        EXPECT_EQ(result.Index, c.Index);
        ASSERT_EQ(vault->EntryCount(), static_cast<int32_t>(c.After.size()));
        for (int32_t i = 0; i < vault->EntryCount(); ++i) EXPECT_EQ(EntryAt(*vault, i), c.After.at(i)) << i;
    }
}

// An update changes the entry in place instead of deleting it and adding another. A new id would
// break a selection that is open at that moment, since it finds its entry by id.
TEST(CredentialSaving, KeepsIdAndCreationOnUpdate) {
    auto vault = MakeTestVault({{"A", "bank.example", "anna", "1", "", ""}});
    // A copy, taken before the change, so the values compared below are really the old ones.
    const TCredentialEntry before = vault->GetEntry(0);
    ReplaceStoredPassword(vault.get(), "B", LoginSiteOf("https://bank.example/"), "anna", "2", "");
    const TCredentialEntry after = vault->GetEntry(0);
    EXPECT_EQ(after.ID, before.ID);
    EXPECT_EQ(after.Created, before.Created);
    // ReplaceStoredPassword changes the vault in memory and leaves it marked as modified; saving
    // is a separate step.
    EXPECT_TRUE(vault->Modified());
}

// The result tells whether something changed, so a caller can save on true only. Entry 0 has the
// same user on another site and entry 2 the same user on the same site, to show that neither is
// touched.
TEST(CredentialSaving, LearnsTheUserFieldOnlyWhenItChanged) {
    auto vault = MakeTestVault({{"A", "other.example", "anna", "0", "", ""},
                                {"B", "bank.example", "Anna", "pw", "G", "old"},
                                {"C", "bank.example", "anna", "pw2", "", "x"}});
    const TLoginSite site = LoginSiteOf("https://bank.example/");
    // Clears the modified mark, so the checks below see only what UpdateUserField does.
    vault->Save();
    EXPECT_FALSE(UpdateUserField(vault.get(), site, "anna", "old"));  // the same field: no change, no save
    EXPECT_FALSE(vault->Modified());
    // Three more reports that change nothing: an empty field name, a user without an entry, and an
    // address with user info, which is no site.
    EXPECT_FALSE(UpdateUserField(vault.get(), site, "anna", ""));
    EXPECT_FALSE(UpdateUserField(vault.get(), site, "bob", "new"));
    EXPECT_FALSE(UpdateUserField(vault.get(), LoginSiteOf("http://bank.example@x/"), "anna", "new"));
    EXPECT_FALSE(vault->Modified());
    // "anna" finds entry 1, stored as "Anna", because case is ignored. The stored spelling stays
    // as it was.
    EXPECT_TRUE(UpdateUserField(vault.get(), site, "anna", "email"));
    EXPECT_EQ(EntryAt(*vault, 1), (TEntryValues{"B", "bank.example", "Anna", "pw", "G", "email"}));
    EXPECT_EQ(EntryAt(*vault, 2),
              (TEntryValues{"C", "bank.example", "anna", "pw2", "", "x"}));  // only the first
    EXPECT_FALSE(UpdateUserField(nullptr, site, "anna", "email"));
}

// --- Selection ----------------------------------------------------------------------------------

struct TPickerScript {
    // One answer for each time the picker opens, used in order.
    struct TStep {
        // The chosen row in the list shown, not a vault index; -1 if no row was chosen. With
        // Delete also -1 the user cancelled.
        int Row;
        // The row the user wants deleted, or -1. After a deletion the selection goes on with the
        // remaining logins.
        int Delete;
        std::function<void()> During;  // what happens while the picker is open
    };
    std::vector<TStep> Steps;
    // The user names of each opening; its size tells how often the user was asked.
    std::vector<std::vector<std::string>> Shown;
    // The selection's own flag, not owned. It must be set before a selection, as ActiveDuring
    // otherwise records false.
    bool* Active = nullptr;
    std::vector<bool> ActiveDuring;

    // The function keeps a pointer to this object, so the script must stay alive as long as the
    // function is used.
    TPickCredentialFunc Func() {
        return [this](const std::vector<std::string>& names, int& deleteIndex) {
            Shown.push_back(names);
            ActiveDuring.push_back(Active && *Active);
            // The names were added just above, so the first opening has size 1 and reads step 0.
            // An opening beyond the script counts as cancelled, so an unexpected extra question
            // ends the selection.
            const TStep step = Shown.size() <= Steps.size() ? Steps.at(Shown.size() - 1) : TStep{-1, -1, {}};
            // Runs before the answer is returned, just as a deletion, a lock or a navigation can
            // happen while the user is still choosing.
            if (step.During) step.During();
            deleteIndex = step.Delete;
            return step.Row;
        };
    }
};

// The bank's logins are at 0, 2 and 3 with another site's at 1. Picker rows and vault indexes
// therefore differ: row 1 is bob at index 2, and code that mixes them up takes the wrong login.
class CredentialSelection : public ::testing::Test {
protected:
    void SetUp() override {
        FVault = MakeTestVault({{"A", "bank.example", "anna", "pw-a", "", "uid"},
                                {"X", "other.example", "xavier", "pw-x", "", ""},
                                {"B", "https://bank.example", "bob", "pw-b", "", ""},
                                {"C", "BANK.example", "carl", "pw-c", "", ""}});
        FCurrent = FVault.get();
        FPicker.Active = &FActive;
    }
    // Runs one selection as a window would; true means that FHeld now has a login. The functions
    // read the fixture's fields when they are called, so a change made by a During step is seen by
    // the checks after the picker.
    bool Select(const char* APage) {
        TSelectionContext context;
        context.Vault = [this] { return FCurrent; };
        context.Pick = FPicker.Func();
        context.StillWanted = [this] { return FWanted; };
        // The same flag that FPicker records, so the tests can see it during the picker and after
        // it.
        context.PickerActive = &FActive;
        return SelectCredential(context, LoginSiteOf(APage), FHeld);
    }

    std::unique_ptr<TVault> FVault;
    // The vault as the window has it. It is apart from the owning FVault so that a test can take
    // it away, as a lock does, without destroying the entries.
    TVault* FCurrent = nullptr;
    TPickerScript FPicker;
    // True while a picker is open. A test can also set it by hand to imitate one.
    bool FActive = false;
    // False means that the page has moved on and the selection must end without a result.
    bool FWanted = true;
    THeldCredential FHeld;
};

// The picker must not open for a single login. Its address is bare, so the held login may also be
// filled on http.
TEST_F(CredentialSelection, OneMatchIsTakenWithoutAsking) {
    ASSERT_TRUE(Select("https://other.example/"));
    EXPECT_TRUE(FPicker.Shown.empty());
    EXPECT_EQ(FHeld.Username, "xavier");
    EXPECT_EQ(FHeld.Password, "pw-x");
    EXPECT_EQ(FHeld.Domain, "other.example");
    EXPECT_FALSE(FHeld.SecureOnly);
}

TEST_F(CredentialSelection, SeveralMatchesAskWithTheUserNamesInVaultOrder) {
    // Row 1 of anna, bob, carl is bob.
    FPicker.Steps = {{1, -1, {}}};
    ASSERT_TRUE(Select("https://bank.example/login"));
    ASSERT_EQ(FPicker.Shown.size(), 1u);
    EXPECT_EQ(FPicker.Shown[0], (std::vector<std::string>{"anna", "bob", "carl"}));
    EXPECT_EQ(FPicker.ActiveDuring, std::vector<bool>{true});
    // The flag must be down again after the picker, or later selections with several logins would
    // take nothing.
    EXPECT_FALSE(FActive);
    EXPECT_EQ(FHeld.Username, "bob");
    EXPECT_EQ(FHeld.Password, "pw-b");
    EXPECT_TRUE(FHeld.SecureOnly);
    // An http page never lists the https-only login.
    FPicker = {};
    // The reset above also cleared this pointer, so it has to be set again.
    FPicker.Active = &FActive;
    FPicker.Steps = {{0, -1, {}}};
    ASSERT_TRUE(Select("http://bank.example/login"));
    EXPECT_EQ(FPicker.Shown.at(0), (std::vector<std::string>{"anna", "carl"}));
    // Row 0 is now anna, the one login with a stored user field, which must come along into the
    // held login.
    EXPECT_EQ(FHeld.UserField, "uid");
}

TEST_F(CredentialSelection, DeletingLeavesOneWhichIsTakenWithoutAskingAgain) {
    // The first step deletes row 0 (anna), which leaves bob and carl. The second deletes row 1 of
    // that shorter list (carl). One login is left and bob is taken without a third question.
    FPicker.Steps = {{-1, 0, {}}, {-1, 1, {}}};
    ASSERT_TRUE(Select("https://bank.example/"));
    EXPECT_EQ(FPicker.Shown.size(), 2u);
    EXPECT_EQ(FPicker.Shown.at(1), (std::vector<std::string>{"bob", "carl"}));
    EXPECT_EQ(FHeld.Username, "bob");
    EXPECT_EQ(FVault->EntryCount(), 2);
    // Xavier moved from index 1 to 0 when anna went, so the deletions hit the bank's entries and
    // not the one between them.
    EXPECT_EQ(EntryAt(*FVault, 0).Username, "xavier");
    // The save may still be running, so the modified mark can be judged only after waiting for it.
    FVault->WaitForSave();
    EXPECT_FALSE(FVault->Modified());  // the deletions were saved
}

// A cancelled picker and one that is already open both end without a login, but only the first
// asks the user anything.
TEST_F(CredentialSelection, CancelOrAnOpenPickerTakesNothing) {
    FPicker.Steps = {{-1, -1, {}}};
    EXPECT_FALSE(Select("https://bank.example/"));
    EXPECT_FALSE(FHeld.HoldsSecret());
    EXPECT_FALSE(FActive);
    FActive = true;  // a navigation while the window's picker is open
    EXPECT_FALSE(Select("https://bank.example/"));
    // Still one opening, from the cancelled selection: the second attempt ended before asking.
    EXPECT_EQ(FPicker.Shown.size(), 1u);
    EXPECT_TRUE(Select("https://other.example/"));  // a single match needs no picker
}

TEST_F(CredentialSelection, ReChecksTheVaultAndThePageAfterThePicker) {
    // The chosen entry was deleted elsewhere while the picker was open: found by id, it is gone.
    FPicker.Steps = {{1, -1, [this] { FVault->DeleteEntry(2); }}};
    // Row 1 is bob at index 2, the entry just deleted. Carl has moved into that index, so a lookup
    // by position would hand out carl's password for bob's choice.
    EXPECT_FALSE(Select("https://bank.example/"));
    EXPECT_FALSE(FHeld.HoldsSecret());

    // An entry moved: the chosen login is still the one taken.
    FPicker = {};
    FPicker.Active = &FActive;
    // The bank now has anna at 0 and carl at 2. Row 1 is carl, and deleting anna moves him to
    // index 1, where only his id finds him.
    FPicker.Steps = {{1, -1, [this] { FVault->DeleteEntry(0); }}};
    ASSERT_TRUE(Select("https://bank.example/"));
    EXPECT_EQ(FHeld.Username, "carl");

    // The vault was locked meanwhile.
    FVault->AddEntry("A2", "bank.example", "anna", "pw", "", "");
    // The login just added gives the bank two again. With carl alone no picker would open and the
    // step below would never run.
    FPicker = {};
    FPicker.Active = &FActive;
    // The selection has to ask for the vault again after the picker, since a pointer kept from
    // before would miss the lock.
    FPicker.Steps = {{0, -1, [this] { FCurrent = nullptr; }}};
    EXPECT_FALSE(Select("https://bank.example/"));
    // The flag goes down on a failed selection too.
    EXPECT_FALSE(FActive);

    // The page went elsewhere meanwhile.
    FCurrent = FVault.get();
    FPicker = {};
    FPicker.Active = &FActive;
    // The answer both chooses and deletes row 0. As the page is no longer wanted, neither may be
    // carried out.
    FPicker.Steps = {{0, 0, [this] { FWanted = false; }}};
    const int32_t count = FVault->EntryCount();
    EXPECT_FALSE(Select("https://bank.example/"));
    EXPECT_EQ(FVault->EntryCount(), count);  // nor is anything deleted
}

TEST(CredentialEntries, FindsAnEntryAgainByIdOrByItsPlaceWithoutOne) {
    auto vault = MakeTestVault(
        {{"A", "bank.example", "anna", "1", "", ""}, {"B", "bank.example", "bob", "2", "", ""}});
    // The matches are taken before the deletion, so they keep their old indexes 0 and 1 while the
    // vault changes under them.
    std::vector<TCredentialMatch> matches =
        FindCredentialMatches(vault.get(), LoginSiteOf("https://bank.example"));
    ASSERT_EQ(matches.size(), 2u);
    // Moves bob from index 1 to 0. Anna's match must now find nothing, and not bob, who stands in
    // her old place.
    vault->DeleteEntry(0);
    EXPECT_EQ(FindEntryIndex(*vault, matches[0]), -1);
    EXPECT_EQ(FindEntryIndex(*vault, matches[1]), 0);
    // Without an id only the same place with the same address and user counts.
    TCredentialMatch noId = matches[1];
    noId.ID.clear();
    EXPECT_EQ(FindEntryIndex(*vault, noId), -1);  // the entry there has an id: not the one meant
    // Bob's match still carries index 1, but his id leads to index 0. The second call finds no
    // such id and returns false without touching the vault.
    EXPECT_TRUE(DeleteCredential(vault.get(), matches[1]));
    EXPECT_FALSE(DeleteCredential(vault.get(), matches[1]));
    EXPECT_EQ(vault->EntryCount(), 0);
    WipeMatches(matches);
}

}  // namespace
}  // namespace quorl
