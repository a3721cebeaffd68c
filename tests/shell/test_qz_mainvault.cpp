// quorl-test: labels=ui main=qt
// The start menu's credential operations over a real small vault file: lookups by domain, saving a
// login (unchanged, updated, added through the entry dialog, cancelled), deleting by index and
// remembering a user-name input. What changed must also be in the file after the background save.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "browser/credential_fixture.h"
#include "platform/qt/input_dialogs.h"
#include "data/qz_database.h"
#include "shell/frm_entry.h"
#include "shell/frm_entry_access.h"
#include "shell/frm_main.h"
#include "shell/qz_mainvault.h"
#include "vault/qz_vault.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

using test::EntryAt;
using test::TEntryValues;

// Indexes run from 0 to EntryCount() - 1, so comparing two results checks the order of the entries
// as well as their contents.
std::vector<TEntryValues> Entries(const TVault& AVault) {
    std::vector<TEntryValues> out;
    for (int32_t i = 0; i < AVault.EntryCount(); ++i) out.push_back(EntryAt(AVault, i));
    return out;
}

// What a fresh open of the vault file finds.
std::vector<TEntryValues> StoredEntries(const std::string& APath) {
    // A second TVault reads the file on its own, so the result can't come from the memory of the
    // vault under test. An operation that changed the entries but didn't save them shows up as a
    // difference here.
    TVault fresh;
    fresh.SetIterations(1);
    fresh.SetMemoryKB(64);
    fresh.Open("pass", APath);
    return Entries(fresh);
}

// A vault with these entries, already written, so the file shows whether an operation saved.
std::unique_ptr<TVault> SavedVault(const std::vector<TEntryValues>& AEntries) {
    // The explicit Save gives each test a stored starting point: a case that should change nothing
    // can still compare the file with AEntries, and Modified() afterwards speaks only of the
    // operation tested.
    auto vault = test::MakeTestVault(AEntries);
    vault->Save();
    return vault;
}

// Opslaan (with the name and password typed over the shown ones when not null) or Annuleren.
struct TAnswer {
    bool Press;
    QString Name, Password;
};
// The empty braces make null strings, not empty ones, so both answers leave the name and password
// as the dialog showed them.
const TAnswer kSave{true, {}, {}}, kCancel{false, {}, {}};

// The entry dialog as the test saw it, and what the "user" does in it.
struct TDialogScript {
    bool Press = true;       // Opslaan, else Annuleren
    QString Name, Password;  // typed over the shown values when not null
    // Runs after the typing and before the button press, while the code that opened the dialog is
    // still waiting for its answer.
    std::function<void()> During;

    int Shown = 0;
    QString Caption;
    // Starts as true so that a test expecting false passes only once the hook has copied the
    // form's own value.
    bool EditMode = true;
    QWidget* Parent = nullptr;
    std::vector<std::string> Values;  // name, address, user name, password as shown

    // Replaces the shared RunModalDialog hook, so the dialog is answered at once instead of
    // waiting for a user. The lambda keeps a pointer to this script, which therefore has to stay
    // alive and in place until the destructor puts the old hook back.
    void Install() {
        RunModalDialog = [this](QDialog& dialog) {
            // A cast to a reference throws std::bad_cast for a dialog of another type, so an
            // unexpected dialog can't pass for the entry dialog.
            auto& form = dynamic_cast<TEntryForm&>(dialog);
            ++Shown;
            Caption = form.windowTitle();
            EditMode = form.EditMode();
            Parent = form.parentWidget();
            // Read before anything is typed, so these are the values the caller filled in. With
            // "Winkel" and "beter" as the answer, this still holds "Page" and "pw".
            Values = {form.GetName().toStdString(), form.GetURL().toStdString(),
                      form.GetUsername().toStdString(), form.GetPassword().toStdString()};
            // The test is for null and not for empty: a default QString leaves the field alone,
            // while a non-null "" would clear it.
            if (!Name.isNull()) TEntryFormTestAccess::edtName(form)->setText(Name);
            if (!Password.isNull()) TEntryFormTestAccess::edtPassword(form)->setText(Password);
            if (During) During();
            (Press ? TEntryFormTestAccess::btnSave(form) : TEntryFormTestAccess::btnCancel(form))->click();
            // click() emits the button's signal before it returns, so the result is read after the
            // form has handled the press. The caller gets it as the answer of the modal run.
            return form.result();
        };
    }
    // Filled when the script is constructed, thus before Install can replace the hook. A script
    // made in a loop restores it at the end of each round, and the next one starts from the
    // original again.
    std::function<int(QDialog&)> Saved = RunModalDialog;
    ~TDialogScript() { RunModalDialog = Saved; }
};

// The values are name, address, user name, password, group and user field. The first two entries
// write the same host differently, once with scheme, capitals, port and path and once bare, so a
// match needs the host taken out of the address.
const std::vector<TEntryValues> kLookupEntries = {
    {"Bank", "https://Bank.nl:8443/login", "anna", "pw-a", "Thuis", "user"},
    {"Bank 2", "bank.nl", "bert", "pw-b", "", ""},
    {"Sub", "https://www.bank.nl", "carl", "pw-c", "", ""},
    {"Mail", "mail.nl/x", "anna", "pw-m", "", "email"},
    {"Nowhere", "", "dora", "pw-d", "", ""},
};

TEST(MainVaultLookup, FindsTheEntriesOfADomainInVaultOrder) {
    auto vault = test::MakeTestVault(kLookupEntries);
    struct Case {
        std::string domain;
        std::vector<int32_t> indexes;  // every match; the first one is the single lookup's
    } cases[] = {
        {"bank.nl", {0, 1}},  {"BANK.NL", {0, 1}},            // case of the domain does not matter
        {"www.bank.nl", {2}},                                 // a subdomain is another domain
        {"mail.nl", {3}},     {"nope.nl", {}},     {"", {}},  // never the entry without address
    };
    for (const Case& c : cases) {
        // The stale values prove that a lookup without a match empties both outputs; for "nope.nl"
        // the expected entry is a default one with empty strings.
        TSecretString user("stale"), password("stale");
        LookupVaultCredentials(vault.get(), c.domain, user, password);
        const TEntryValues first = c.indexes.empty() ? TEntryValues{} : kLookupEntries[c.indexes[0]];
        EXPECT_EQ(user.Str(), first.Username) << c.domain;
        EXPECT_EQ(password.Str(), first.Password) << c.domain;

        std::vector<TCredentialMatch> matches = LookupAllVaultCredentials(vault.get(), c.domain);
        // Has to stop the test on a mismatch, because the loop below uses positions in matches to
        // index c.indexes.
        ASSERT_EQ(matches.size(), c.indexes.size()) << c.domain;
        for (std::size_t i = 0; i < matches.size(); ++i) {
            const TEntryValues& e = kLookupEntries[c.indexes[i]];
            EXPECT_EQ(matches[i].VaultIndex, c.indexes[i]) << c.domain;
            EXPECT_EQ(matches[i].Username, e.Username);
            EXPECT_EQ(matches[i].Password, e.Password);
            EXPECT_EQ(matches[i].Name, e.Name);
            EXPECT_EQ(matches[i].URL, e.URL);
            EXPECT_EQ(matches[i].UserField, e.UserField);
        }
        WipeMatches(matches);
    }
    // Without a vault the lookups behave as without a match: the old output values are cleared and
    // the list is empty.
    TSecretString user("stale"), password("stale");
    LookupVaultCredentials(nullptr, "bank.nl", user, password);
    EXPECT_EQ(user.Str() + password.Str(), "");
    EXPECT_TRUE(LookupAllVaultCredentials(nullptr, "bank.nl").empty());
}

// Both entries belong to bank.nl, so the domain alone can't choose between them; the user name has
// to.
const std::vector<TEntryValues> kSaveEntries = {
    {"Bank", "https://bank.nl/login", "anna", "old", "Thuis", "user"},
    {"Bank B", "bank.nl", "Bert", "b", "", ""},
};

TEST(MainVaultSave, UpdatesTheSameLoginOrAsksForANewOne) {
    using O = TNewCredentialOutcome;
    const TEntryValues anna = kSaveEntries[0], bert = kSaveEntries[1];
    struct Case {
        const char* what;
        std::string name, url, user, password, field;
        TAnswer answer;
        O outcome;
        std::vector<TEntryValues> after;
        std::vector<std::string> shown;  // the dialog's values; empty: no dialog
    } cases[] = {
        {"same password, no field",
         "Page",
         "https://bank.nl",
         "anna",
         "old",
         "",
         kSave,
         O::ncUnchanged,
         kSaveEntries,
         {}},
        {"same password, same field in another case",
         "Page",
         "bank.nl",
         "anna",
         "old",
         "USER",
         kSave,
         O::ncUnchanged,
         kSaveEntries,
         {}},
        {"same password, another field",
         "Page",
         "bank.nl",
         "anna",
         "old",
         "email",
         kSave,
         O::ncUpdated,
         {{"Bank", "https://bank.nl/login", "anna", "old", "Thuis", "email"}, bert},
         {}},
        {"new password keeps name, address, group and the stored field",
         "Page",
         "HTTP://BANK.NL:80/x",
         "anna",
         "new",
         "",
         kSave,
         O::ncUpdated,
         {{"Bank", "https://bank.nl/login", "anna", "new", "Thuis", "user"}, bert},
         {}},
        {"user names compare exactly: a new login",
         "Page",
         "https://bank.nl/",
         "bert",
         "pw",
         "f",
         kSave,
         O::ncAdded,
         {anna, bert, {"Page", "https://bank.nl/", "bert", "pw", "", "f"}},
         {"Page", "https://bank.nl/", "bert", "pw"}},
        {"the dialog's values are stored",
         "Page",
         "shop.nl",
         "cees",
         "pw",
         "",
         {true, "Winkel", "beter"},
         O::ncAdded,
         {anna, bert, {"Winkel", "shop.nl", "cees", "beter", "", ""}},
         {"Page", "shop.nl", "cees", "pw"}},
        {"cancelled",
         "Page",
         "shop.nl",
         "cees",
         "pw",
         "",
         kCancel,
         O::ncCancelled,
         kSaveEntries,
         {"Page", "shop.nl", "cees", "pw"}},
        {"no user name", "Page", "shop.nl", "", "pw", "", kSave, O::ncNothing, kSaveEntries, {}},
        {"no password", "Page", "bank.nl", "anna", "", "", kSave, O::ncNothing, kSaveEntries, {}},
    };
    for (Case& c : cases) {
        // Each case gets its own vault and script, so an entry added or a dialog counted in one
        // case can't affect the next.
        auto vault = SavedVault(kSaveEntries);
        TDialogScript script;
        script.Press = c.answer.Press;
        script.Name = c.answer.Name;
        script.Password = c.answer.Password;
        script.Install();
        // The vault is passed as a function rather than a pointer, so it can be asked for again
        // after the dialog, when the answer may have changed.
        const O outcome = SaveNewVaultCredential([&] { return vault.get(); }, nullptr, c.name, c.url, c.user,
                                                 c.password, c.field);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(script.Shown, c.shown.empty() ? 0 : 1) << c.what;
        if (!c.shown.empty()) {
            EXPECT_EQ(script.Caption, "Credential opslaan") << c.what;
            EXPECT_FALSE(script.EditMode) << c.what;
            EXPECT_EQ(script.Values, c.shown) << c.what;
        }
        EXPECT_EQ(Entries(*vault), c.after) << c.what;
        // The save runs in the background; until it has finished, neither Modified() nor the file
        // tells the outcome.
        vault->WaitForSave();
        EXPECT_FALSE(vault->Modified()) << c.what;  // every change was saved
        EXPECT_EQ(StoredEntries(vault->FilePath()), c.after) << c.what;
    }
}

TEST(MainVaultSave, AVaultLockedDuringTheDialogGetsNothing) {
    auto vault = SavedVault(kSaveEntries);
    TVault* held = vault.get();
    TDialogScript script;
    // From here on the function returns null, as if the vault was locked while the dialog was
    // open. Press is still true, so the save button is clicked and the outcome must nevertheless
    // be ncNothing.
    script.During = [&] { held = nullptr; };
    script.Install();
    EXPECT_EQ(SaveNewVaultCredential([&] { return held; }, nullptr, "Shop", "shop.nl", "cees", "pw", ""),
              TNewCredentialOutcome::ncNothing);
    // The local owner still holds the vault, so the test can check that the entry wasn't added
    // through a pointer fetched before the dialog.
    EXPECT_EQ(Entries(*vault), kSaveEntries);
    EXPECT_FALSE(vault->Modified());
}

// With three entries the valid indexes are 0 to 2, so -1 and 3 test just outside both ends. After
// a deletion the later entries move up: deleting 0 leaves B at 0 and C at 1.
TEST(MainVaultDelete, OnlyAnIndexWithinTheEntries) {
    const std::vector<TEntryValues> entries = {
        {"A", "a.nl", "u", "1", "", ""}, {"B", "b.nl", "u", "2", "", ""}, {"C", "c.nl", "u", "3", "", ""}};
    struct Case {
        int32_t index;
        bool deleted;
        std::vector<TEntryValues> after;
    } cases[] = {
        {-1, false, entries},
        {0, true, {entries[1], entries[2]}},
        {2, true, {entries[0], entries[1]}},
        {3, false, entries},
    };
    for (const Case& c : cases) {
        auto vault = SavedVault(entries);
        EXPECT_EQ(DeleteVaultCredential(vault.get(), c.index), c.deleted) << c.index;
        vault->WaitForSave();
        EXPECT_EQ(Entries(*vault), c.after) << c.index;
        EXPECT_EQ(StoredEntries(vault->FilePath()), c.after) << c.index;
    }
    EXPECT_FALSE(DeleteVaultCredential(nullptr, 0));
}

// An entry is changed only when domain and user name match and its field is still empty. For
// "anna" on site.nl that passes over A, changes B and stops there, leaving D without a field
// although it matches too.
TEST(MainVaultUserField, OnlyTheFirstEntryWithoutAField) {
    const std::vector<TEntryValues> entries = {
        {"A", "https://site.nl", "anna", "pa", "", "known"},
        {"B", "site.nl/login", "anna", "pb", "G", ""},
        {"C", "site.nl", "Bert", "pc", "", ""},
        {"D", "site.nl", "anna", "pd", "", ""},
    };
    // Changes one field in a copy of the full list, so the comparison also proves that the other
    // entries and values stayed as they were.
    auto withField = [&](int i, const std::string& field) {
        std::vector<TEntryValues> after = entries;
        after[i].UserField = field;
        return after;
    };
    struct Case {
        std::string domain, user, field;
        bool changed;
        std::vector<TEntryValues> after;
    } cases[] = {
        {"site.nl", "anna", "email", true, withField(1, "email")},  // A has a field already
        {"SITE.NL", "Bert", "login", true, withField(2, "login")},
        {"site.nl", "bert", "login", false, entries},  // user names compare exactly
        {"site.nl", "anna", "", false, entries},
        {"other.nl", "anna", "email", false, entries},
    };
    for (const Case& c : cases) {
        auto vault = SavedVault(entries);
        EXPECT_EQ(UpdateVaultCredentialField(vault.get(), c.domain, c.user, c.field), c.changed)
            << c.domain << " " << c.user << " " << c.field;
        vault->WaitForSave();
        EXPECT_EQ(Entries(*vault), c.after) << c.user << " " << c.field;
        EXPECT_EQ(StoredEntries(vault->FilePath()), c.after) << c.user << " " << c.field;
    }
}

// The start menu forwards to the operations above, and only while its vault is open.
TEST(MainFormCredentials, WorkOnTheOpenVaultOnly) {
    // Declared before the form, which borrows its address: locals are destroyed in reverse order,
    // so the database outlives the form.
    TQuorlDB db(test::MakeTempFolder("db") + "/quorl.db");
    TMainForm form(BorrowedServices(&db));
    TDialogScript script;
    script.Install();

    // Before the first hand-over: the locked placeholder.
    TSecretString user("x"), password("x");
    form.LookupCredentials("bank.nl", user, password);
    EXPECT_EQ(user.Str() + password.Str(), "");
    EXPECT_TRUE(form.LookupAllCredentials("bank.nl").empty());
    // These three calls give the test no result to check; that they do nothing while locked shows
    // in the script, which must not have seen a dialog.
    form.SaveNewCredential("Shop", "shop.nl", "cees", "pw", "");
    form.DeleteCredential(0);
    form.UpdateCredentialField("bank.nl", "Bert", "f");
    EXPECT_EQ(script.Shown, 0);

    auto owned = SavedVault(kSaveEntries);
    // InitVault takes over the ownership, so this plain pointer is how the test keeps looking at
    // the vault. It is valid only as long as the form holds on to that vault.
    TVault* vault = owned.get();
    const std::string path = vault->FilePath();
    form.InitVault(std::move(owned));
    ASSERT_TRUE(form.IsUnlocked());

    form.LookupCredentials("BANK.nl", user, password);
    EXPECT_EQ(user.Str() + "/" + password.Str(), "anna/old");
    std::vector<TCredentialMatch> matches = form.LookupAllCredentials("bank.nl");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1].Username, "Bert");
    WipeMatches(matches);

    form.SaveNewCredential("Shop", "shop.nl", "cees", "pw", "f");
    EXPECT_EQ(script.Shown, 1);
    // The form passes itself as the dialog's parent, where the direct calls in the tests above
    // pass null.
    EXPECT_EQ(script.Parent, &form);
    form.UpdateCredentialField("bank.nl", "Bert", "login");
    // Comes last because it shifts the indexes. The list is then Bank, Bank B, Shop; removing
    // index 0 leaves Bank B with its new field and the added Shop, in that order.
    form.DeleteCredential(0);
    const std::vector<TEntryValues> after = {{"Bank B", "bank.nl", "Bert", "b", "", "login"},
                                             {"Shop", "shop.nl", "cees", "pw", "", "f"}};
    EXPECT_EQ(Entries(*vault), after);
    // Adding, updating and deleting followed each other without a wait, so the file must end up
    // with the result of all three.
    vault->WaitForSave();
    EXPECT_EQ(StoredEntries(path), after);
}

}  // namespace
}  // namespace quorl
