// Password import from CSV: the line splitter and the file reader as tables, then whole imports into a
// real vault file that is reopened to see what it holds.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/desktop_entry.h"
#include "platform/exceptions.h"
#include "shell/qz_passwordimport.h"
#include "vault/qz_vault.h"

using namespace quorl;

namespace {

// Ends in a slash because the tests append bare file names.
const std::string kFixtures = std::string(QUORL_FIXTURES) + "/import/";

// Keeps the messages an import would show. The caller passes the file path in, so a request to
// choose a file counts as a failure.
struct TRecordingUI : IImportUI {
    struct TMessage {
        TImportIcon Icon;
        std::string Caption, Text;
    };
    std::vector<TMessage> Messages;
    void ShowMessage(TImportIcon icon, const std::string& caption, const std::string& text) override {
        Messages.push_back({icon, caption, text});
    }
    std::string ChooseFile(const std::string&, const std::string&) override {
        // ADD_FAILURE records the failure and carries on, which lets this non-void function still
        // return a value.
        ADD_FAILURE() << "the password import asks for no file";
        return {};
    }
};

// An entry with its password decrypted and without ID and creation time, so that whole lists can
// be compared with literals.
struct TPlain {
    std::string Name, URL, Username, Password, Group, UserField;
    bool operator==(const TPlain&) const = default;
};

// GoogleTest finds this operator through the type's namespace and prints readable fields when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const TPlain& p) {
    return os << "{" << p.Name << " | " << p.URL << " | " << p.Username << " | " << p.Password << " | "
              << p.Group << " | " << p.UserField << "}";
}

// Needs an open vault: entries hold their password encrypted for the session, and DecryptSessionPw
// turns it back into text. The order is that of the vault.
std::vector<TPlain> PlainEntries(const TVault& v) {
    std::vector<TPlain> out;
    for (int32_t i = 0; i < v.EntryCount(); ++i) {
        TCredentialEntry e = v.GetEntry(i);
        out.push_back({e.Name, e.URL, e.Username, v.DecryptSessionPw(e.Password), e.Group, e.UserField});
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    return ParseCSVLine(line);
}

TEST(ParseCSVLine, SplitsAsTheExportersQuote) {
    using V = std::vector<std::string>;
    // A comma ends the field before it and does not start another, so "," gives one empty field
    // and "a,b," gives two. Inside quotes a doubled quote stands for one; in the case "a"" that
    // pair uses up both quotes, and the field runs to the end of the line.
    const std::vector<std::pair<std::string, V>> cases = {
        {"", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,b,", {"a", "b"}},  // a closing comma gives no empty last field
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {",", {""}},
        {" a , b ", {" a ", " b "}},  // nothing trimmed here
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"\"x\"y,z", {"x", "y", "z"}},  // text after a closing quote is a field of its own
        {"\"unclosed,runs to the end", {"unclosed,runs to the end"}},
        {"\"\"", {""}},
        {"\"\",\"\",\"\"", {"", "", ""}},
        {"a\"b,c", {"a\"b", "c"}},  // a quote inside an unquoted field is kept
        {"\"a\"\"", {"a\""}},
        {"\"a\",", {"a"}},
    };
    for (const auto& [line, fields] : cases) EXPECT_EQ(Fields(line), fields) << line;
}

TEST(SplitImportLines, BreaksBomAndBadBytes) {
    using V = std::vector<std::string>;
    // A final break adds no line of its own, yet a lone "\n" still ends one empty line. Invalid
    // bytes become U+FFFD, written here as EF BF BD. A literal is split where the next letter is a
    // hex digit, since "\xBFa" would be read as one longer escape.
    const std::vector<std::pair<std::string, V>> cases = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two breaks
        {"\xEF\xBB\xBF"
         "a\nb",
         {"a", "b"}},
        {"\xEF\xBB\xBF", {}},
        {"a\xEF\xBB\xBF", {"a\xEF\xBB\xBF"}},  // only a leading mark is skipped
        {"caf\xC3\xA9", {"caf\xC3\xA9"}},
        {"caf\xE9", {"caf\xEF\xBF\xBD"}},                            // Windows-1252
        {"\xC3\nx", {"\xEF\xBF\xBD", "x"}},                          // cut off by a break
        {"\xED\xA0\x80", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},  // an encoded surrogate
        {"\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80"}},
        {"\xC0\xAF", {"\xEF\xBF\xBD\xEF\xBF\xBD"}},  // overlong
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitImportLines(text), lines) << testing::PrintToString(text);
}

TEST(ReadPasswordCSV, RecordsAndSkippedLines) {
    const TCSVPasswordFile file = ReadPasswordCSV(test::ReadFile(kFixtures + "mixed.csv"));
    EXPECT_TRUE(file.HasData);
    // Copied into tuples, which GoogleTest can compare and print without help.
    std::vector<std::tuple<std::string, std::string, std::string>> records;
    for (const auto& r : file.Records) records.emplace_back(r.Address, r.Username, r.Password);
    const decltype(records) expected = {
        {"https://a.example", "alice", "pa55"},
        {"https://multi.example", "bob", "first"},  // a record never spans lines: the rest is skipped
        {"https://nouser.example", "", "only-password"},
        {"https://b.example", "x", "frank"},
    };
    EXPECT_EQ(records, expected);
    // second", few columns, no address, neither user nor password, a closing comma after the user
    EXPECT_EQ(file.Skipped, 5);
}

TEST(ReadPasswordCSV, HeaderAndShortFiles) {
    // The columns are text, HasData, record count and skipped count. HasData asks for a line after
    // the header, even a blank one: "h\n\n" has it, "h\n" would not. Blank lines are passed over
    // without being counted as skipped, while an address on its own counts as one.
    const std::vector<std::tuple<std::string, bool, std::size_t, int32_t>> cases = {
        {"", false, 0, 0},
        {"url,username,password", false, 0, 0},
        {"url,username,password\n", false, 0, 0},
        {"https://x.example,u,p\n", false, 0, 0},  // the first line is a header, whatever it holds
        {"h\n\n", true, 0, 0},
        {"h\n \t\n\r\n", true, 0, 0},
        {"h\nhttps://x.example,u,p", true, 1, 0},
        {"h\r\n  https://x.example , u ,\t p \x01\r\n", true, 1, 0},
        {"h\nhttps://x.example,u,p\nhttps://x.example\n", true, 1, 1},
    };
    for (const auto& [text, hasData, records, skipped] : cases) {
        const TCSVPasswordFile file = ReadPasswordCSV(text);
        EXPECT_EQ(file.HasData, hasData) << text;
        EXPECT_EQ(file.Records.size(), records) << text;
        EXPECT_EQ(file.Skipped, skipped) << text;
    }
    // Trimming takes spaces, tabs and control characters from both ends of a field but keeps the
    // space inside "p q".
    const TCSVPasswordFile trimmed = ReadPasswordCSV("h\n  https://x.example , u ,\t p q \x01\n");
    ASSERT_EQ(trimmed.Records.size(), 1u);
    EXPECT_EQ(trimmed.Records[0].Address, "https://x.example");
    EXPECT_EQ(trimmed.Records[0].Username, "u");
    EXPECT_EQ(trimmed.Records[0].Password, "p q");
}

TEST(ReadPasswordCSV, RecordsWipeWhatTheyLeave) {
    TCSVPasswordRecord a;
    a.Password = "short";  // kept inside the string object itself
    // Taken before the move. A string this short lies within the object, so moving copies its
    // characters and could leave them behind in the source. The address stays readable afterwards
    // because a itself still exists.
    const char* inside = a.Password.data();
    TCSVPasswordRecord b(std::move(a));
    EXPECT_EQ(b.Password, "short");
    // Checks all five characters, since an ordinary move may reset only the length and the first
    // byte.
    EXPECT_EQ(std::string(inside, 5), std::string(5, '\0'));
}

// Gives each test a new vault file in its own temporary folder. FVault is the live vault that
// imports write to; Reopened reads the same file through a second vault, so it shows what was
// really saved and not what is merely in memory.
class PasswordImport : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = test::MakeTempFolder("pwimport");
        FPath = FFolder + "/quorl.vault";
        FVault = MakeVault();
        // Writes the file straight away, which the stat call in NothingToImportSavesNothing
        // depends on.
        FVault->NewVault("pass", FPath);
    }

    // The vault returned is only configured; the caller still has to create or open a file with
    // it.
    static std::unique_ptr<TVault> MakeVault() {
        auto v = std::make_unique<TVault>();
        v->SetIterations(1);
        v->SetMemoryKB(64);  // small Argon2 settings keep every save fast
        return v;
    }

    std::vector<TPlain> Reopened() {
        auto v = MakeVault();
        v->Open("pass", FPath);
        return PlainEntries(*v);
    }

    // Runs one import and holds it to exactly one message with the caption "Import". The text is
    // returned and the icon is left in FLastIcon, so a test checks the icon after the call it
    // belongs to.
    std::string Import(const std::string& file) {
        TRecordingUI ui;
        ImportPasswordsCSV(file, *FVault, ui);
        EXPECT_EQ(ui.Messages.size(), 1u);
        // EXPECT does not stop the function, so this guards the index below; FLastIcon then keeps
        // its previous value.
        if (ui.Messages.empty()) return {};
        EXPECT_EQ(ui.Messages[0].Caption, "Import");
        FLastIcon = ui.Messages[0].Icon;
        return ui.Messages[0].Text;
    }

    std::string FFolder, FPath;
    std::unique_ptr<TVault> FVault;
    TImportIcon FLastIcon = TImportIcon::Information;
};

TEST_F(PasswordImport, FirefoxExportLandsInTheVaultFile) {
    EXPECT_EQ(Import(kFixtures + "firefox.csv"),
              "Import voltooid:\r\n\r\n  4 nieuw\r\n  0 bijgewerkt\r\n  0 overgeslagen");
    EXPECT_EQ(FLastIcon, TImportIcon::Information);
    EXPECT_FALSE(FVault->Modified());  // saved at once
    const std::vector<TPlain> expected = {
        {"bank.example", "https://bank.example", "jan", "s3cret", "", ""},
        {"mail.example", "https://mail.example/login", "jan@mail.example", "pw with, comma", "", ""},
        {"quotes.example", "https://quotes.example", "an \"odd\" user", "say \"hi\"", "", ""},
        {"bank.example", "https://bank.example", "piet", "padded", "", ""},
    };
    EXPECT_EQ(Reopened(), expected);

    // The same file again updates every entry and adds none.
    const TCredentialEntry before = FVault->GetEntry(0);
    EXPECT_EQ(Import(kFixtures + "firefox.csv"),
              "Import voltooid:\r\n\r\n  0 nieuw\r\n  4 bijgewerkt\r\n  0 overgeslagen");
    EXPECT_EQ(Reopened(), expected);
    // The same ID and creation time show that the entry was changed in place and not removed and
    // added again.
    EXPECT_EQ(FVault->GetEntry(0).ID, before.ID);
    EXPECT_EQ(FVault->GetEntry(0).Created, before.Created);
}

TEST_F(PasswordImport, MatchIgnoresCaseAndKeepsGroupAndUserField) {
    // Differs from the file's first record in case alone, so it is updated: name, address,
    // username and password take the file's values, while group and user field, which the file
    // does not have, remain.
    FVault->AddEntry("Old name", "HTTPS://BANK.EXAMPLE", "JAN", "old", "Bank/Prive", "login-field");
    FVault->AddEntry("Other path", "https://bank.example/", "jan", "keep", "", "");  // written differently
    FVault->Save();
    EXPECT_EQ(Import(kFixtures + "firefox.csv"),
              "Import voltooid:\r\n\r\n  3 nieuw\r\n  1 bijgewerkt\r\n  0 overgeslagen");
    const auto entries = Reopened();
    // Of the file's four records one matches, so the two entries already there grow by three.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0],
              (TPlain{"bank.example", "https://bank.example", "jan", "s3cret", "Bank/Prive", "login-field"}));
    EXPECT_EQ(entries[1], (TPlain{"Other path", "https://bank.example/", "jan", "keep", "", ""}));
}

TEST_F(PasswordImport, PairTwiceInOneFileIsAddedThenUpdated) {
    const std::string file = FFolder + "/twice.csv";
    // The second record has to find the entry the first one added moments earlier. The last one
    // wins, and its spelling of address and username is stored, while the name taken from the host
    // is lower case.
    test::WriteFile(file, "url,username,password\nhttps://x.example,u,one\nhttps://X.example,U,two\n");
    EXPECT_EQ(Import(file), "Import voltooid:\r\n\r\n  1 nieuw\r\n  1 bijgewerkt\r\n  0 overgeslagen");
    EXPECT_EQ(Reopened(), (std::vector<TPlain>{{"x.example", "https://X.example", "U", "two", "", ""}}));
}

TEST_F(PasswordImport, MixedFileCountsEveryKindOfLine) {
    EXPECT_EQ(Import(kFixtures + "mixed.csv"),
              "Import voltooid:\r\n\r\n  4 nieuw\r\n  0 bijgewerkt\r\n  5 overgeslagen");
    const auto entries = Reopened();
    ASSERT_EQ(entries.size(), 4u);
    // A record without a username is still imported as long as it has a password.
    EXPECT_EQ(entries[2], (TPlain{"nouser.example", "https://nouser.example", "", "only-password", "", ""}));
}

TEST_F(PasswordImport, NothingToImportSavesNothing) {
    struct stat before {};
    // Makes sure there is a vault file before its bytes are taken for the comparison at the end.
    ASSERT_EQ(stat(FPath.c_str(), &before), 0);
    const std::string vaultBytes = test::ReadFile(FPath);

    EXPECT_EQ(Import(kFixtures + "header-only.csv"), "Bestand is leeg of bevat geen data.");
    EXPECT_EQ(FLastIcon, TImportIcon::Warning);
    const std::string empty = FFolder + "/empty.csv";
    test::WriteFile(empty, "");
    EXPECT_EQ(Import(empty), "Bestand is leeg of bevat geen data.");

    // Blank lines after the header count as data, so this gives a summary of zeros with the
    // Information icon instead of the warning.
    EXPECT_EQ(Import(kFixtures + "blank-lines.csv"),
              "Import voltooid:\r\n\r\n  0 nieuw\r\n  0 bijgewerkt\r\n  0 overgeslagen");
    EXPECT_EQ(FLastIcon, TImportIcon::Information);
    const std::string skippedOnly = FFolder + "/skipped.csv";
    // The closing comma yields no third field, so the line has two columns and is counted as
    // skipped.
    test::WriteFile(skippedOnly, "h\nhttps://x.example,u,\n");
    EXPECT_EQ(Import(skippedOnly), "Import voltooid:\r\n\r\n  0 nieuw\r\n  0 bijgewerkt\r\n  1 overgeslagen");

    EXPECT_EQ(test::ReadFile(FPath), vaultBytes);  // never rewritten
    EXPECT_EQ(FVault->EntryCount(), 0);
}

// A file that cannot be read ends in an error message that names the path and the reason; no
// exception leaves the import, and the vault is neither filled nor marked as modified.
TEST_F(PasswordImport, UnreadableFileLeavesTheVaultAlone) {
    const std::string missing = FFolder + "/missing.csv";
    const std::string text = Import(missing);
    EXPECT_EQ(FLastIcon, TImportIcon::Error);
    EXPECT_EQ(text,
              "Kan bestand niet laden: Kan " + missing + " niet openen: de map of het bestand bestaat niet");
    EXPECT_EQ(
        Import(FFolder),
        "Kan bestand niet laden: Kan " + FFolder + " niet lezen: het is een map, geen bestand");  // a folder
    EXPECT_EQ(FLastIcon, TImportIcon::Error);
    EXPECT_EQ(FVault->EntryCount(), 0);
    EXPECT_FALSE(FVault->Modified());
}

TEST_F(PasswordImport, OtherEncodingsNeverPutBadTextInTheVault) {
    EXPECT_EQ(Import(kFixtures + "latin1.csv"),
              "Import voltooid:\r\n\r\n  1 nieuw\r\n  0 bijgewerkt\r\n  0 overgeslagen");
    // UTF-16 is not recognised: each character keeps a zero byte beside it, which the vault stores as text.
    EXPECT_EQ(Import(kFixtures + "utf16.csv"),
              "Import voltooid:\r\n\r\n  1 nieuw\r\n  0 bijgewerkt\r\n  0 overgeslagen");
    const auto entries = Reopened();
    ASSERT_EQ(entries.size(), 2u);
    // Each byte that is not valid UTF-8 has become one U+FFFD. The name is taken from the repaired
    // address and so carries the same mark.
    EXPECT_EQ(entries[0], (TPlain{"caf\xEF\xBF\xBD.example", "https://caf\xEF\xBF\xBD.example",
                                  "Ren\xEF\xBF\xBD"
                                  "e",
                                  "m\xEF\xBF\xBDller", "", ""}));
    // The explicit length is needed because a string built from the literal alone would stop at
    // the zero byte.
    EXPECT_EQ(entries[1].Password, std::string("p\0w", 3));
    for (const auto& e : entries)
        for (const auto* text : {&e.Name, &e.URL, &e.Username, &e.Password})
            EXPECT_TRUE(platform::IsValidUtf8(*text)) << testing::PrintToString(*text);
}

// Unlike a file that cannot be read, a failing vault is not turned into a message: the exception
// passes through the import to its caller.
TEST_F(PasswordImport, VaultErrorsReachTheCaller) {
    FVault->Lock();  // no session key: the first entry fails
    // Uses its own recorder because the Import helper insists on one message, and here there must
    // be none.
    TRecordingUI ui;
    EXPECT_THROW(ImportPasswordsCSV(kFixtures + "firefox.csv", *FVault, ui), Exception);
    EXPECT_TRUE(ui.Messages.empty());
}

}  // namespace
