#include <gtest/gtest.h>

#include "common/test_util.h"
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "vault/independent_vault.h"
#include "vault/qz_crypto.h"
#include "vault/qz_fileformat.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::ErrorOf;

using namespace std::string_literals;

constexpr uint32_t kIterations = 1;
constexpr uint32_t kMemoryKB = 64;  // small Argon2 settings keep every save fast

// Stands in for the user-interface thread's queue: workers post, the test runs the calls.
class TUIQueue {
public:
    TVault::TRunOnUIThread Dispatcher() {
        return [this](std::function<void()> call) {
            std::lock_guard<std::mutex> lock(FMutex);
            FCalls.push_back(std::move(call));
            FPosted.notify_all();
        };
    }
    // Waits until at least `atLeast` calls are queued (or 60 s passed), then runs every queued call.
    int Drain(std::size_t atLeast = 1) {
        std::deque<std::function<void()>> calls;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FPosted.wait_for(lock, std::chrono::seconds(60), [&] { return FCalls.size() >= atLeast; });
            calls.swap(FCalls);
        }
        for (auto& c : calls) c();
        return static_cast<int>(calls.size());
    }

private:
    std::mutex FMutex;
    std::condition_variable FPosted;
    std::deque<std::function<void()>> FCalls;
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
    return platform::ReadWholeFile(path);
}

bool IsEntryID(const std::string& s) {
    return s.size() == 8 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "YYYY-MM-DDThh:mm:ss"
bool IsDocumentTime(const std::string& s) {
    static const std::string shape = "dddd-dd-ddTdd:dd:dd";
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
    return true;
}

// The member names of entry objects in the order written: lines of 12 blanks, a quoted name, ": ".
std::vector<std::string> EntryMemberOrder(const std::string& text) {
    std::vector<std::string> names;
    const std::string lead = "\r\n            \"";
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        const std::size_t begin = at + lead.size();
        const std::size_t end = text.find("\": ", begin);
        if (end != std::string::npos) names.push_back(text.substr(begin, end - begin));
    }
    return names;
}

struct TPlainEntry {
    std::string ID, Name, URL, Username, Password, Group, UserField, Created, Modified;
};

class VaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = test::MakeTempFolder("vault");
        FPath = FFolder + "/quorl.vault";
    }

    std::unique_ptr<TVault> MakeVault(bool withQueue = true) {
        auto v = std::make_unique<TVault>(withQueue ? FQueue.Dispatcher() : nullptr);
        v->SetIterations(kIterations);
        v->SetMemoryKB(kMemoryKB);
        v->SetParallelism(1);
        return v;
    }

    static TPlainEntry Plain(const TVault& v, int32_t i) {
        TCredentialEntry e = v.GetEntry(i);
        TPlainEntry p{e.ID,
                      e.Name,
                      e.URL,
                      e.Username,
                      v.DecryptSessionPw(e.Password),
                      e.Group,
                      e.UserField,
                      DateTimeToDocumentText(e.Created),
                      DateTimeToDocumentText(e.Modified)};
        WipeCredentialEntry(e);
        return p;
    }

    static void ExpectSame(const TPlainEntry& a, const TPlainEntry& b) {
        EXPECT_EQ(a.ID, b.ID);
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.URL, b.URL);
        EXPECT_EQ(a.Username, b.Username);
        EXPECT_EQ(a.Password, b.Password);
        EXPECT_EQ(a.Group, b.Group);
        EXPECT_EQ(a.UserField, b.UserField);
        EXPECT_EQ(a.Created, b.Created);
        EXPECT_EQ(a.Modified, b.Modified);
    }

    // A path whose folder is a regular file, so every write to it fails.
    std::string BrokenPath() {
        test::WriteFile(FFolder + "/not-a-folder", "x");
        return FFolder + "/not-a-folder/quorl.vault";
    }

    TUIQueue FQueue;  // declared first: it outlives every vault that posts into it
    std::string FFolder, FPath;
};

// ---- Create, open, save --------------------------------------------------------------------------

TEST_F(VaultTest, CreateReopenAndCompareEveryField) {
    auto v = MakeVault();
    v->NewVault("correct horse", FPath);
    EXPECT_FALSE(v->Modified());
    EXPECT_EQ(v->FilePath(), FPath);
    struct stat st {};
    ASSERT_EQ(stat(FPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    v->AddEntry("Bank", "https://bank.example/login", "jan", "geheim", "Werk/Geld", "");
    v->AddEntry("\"Quoted\" \\ name", "https://xn--bcher-kva.example/ä", "ünïcødé 用户 😀",
                "ctl\x01\x1f\t\r\n\0end"s, "", "user[name]");
    v->AddEntry("", "", "", "", "", "");  // every field empty
    EXPECT_TRUE(v->Modified());
    v->Save();
    EXPECT_FALSE(v->Modified());

    auto w = MakeVault();
    w->Open("correct horse", FPath);
    ASSERT_EQ(w->EntryCount(), 3);
    EXPECT_FALSE(w->Modified());
    for (int32_t i = 0; i < 3; ++i) ExpectSame(Plain(*w, i), Plain(*v, i));
    EXPECT_EQ(Plain(*w, 1).Password, "ctl\x01\x1f\t\r\n\0end"s);
    EXPECT_EQ(Plain(*w, 2).Password, "");

    // Times survive further cycles unchanged, to the second, whatever the time zone.
    {
        test::TTimeZone zone("NZST-12NZDT,M9.5.0,M4.1.0/3");
        w->Save();
        auto x = MakeVault();
        x->Open("correct horse", FPath);
        for (int32_t i = 0; i < 3; ++i) ExpectSame(Plain(*x, i), Plain(*v, i));
    }
}

TEST_F(VaultTest, OpenFailuresLeaveTheVaultLocked) {
    {
        auto v = MakeVault();
        v->NewVault("pass", FPath);
        v->AddEntry("a", "b", "c", "d", "e", "f");
        v->Save();
    }
    auto v = MakeVault();
    EXPECT_THROW(v->Open("wrong", FPath), EDecryptionError);
    EXPECT_EQ(v->EntryCount(), 0);
    EXPECT_EQ(v->FilePath(), "");
    EXPECT_FALSE(v->VerifyPassphrase("wrong"));
    EXPECT_EQ(ErrorOf([&] { v->Save(); }), "Vault is niet geopend");

    EXPECT_THROW(v->Open("pass", FFolder + "/missing.vault"), EFileNotFoundException);

    // A file that authenticates but holds no vault document.
    const std::string notJson = FFolder + "/garbage.vault";
    const std::string text = "dit is geen json";
    auto sealed =
        test::IndependentSeal("pass", std::vector<uint8_t>(text.begin(), text.end()), {}, {}, 1, 64, 1);
    platform::AtomicWriteFile(notJson, sealed);
    EXPECT_EQ(ErrorOf([&] { v->Open("pass", notJson); }), "Ongeldig vault formaat");
    EXPECT_EQ(v->EntryCount(), 0);
    EXPECT_FALSE(v->VerifyPassphrase("pass"));

    v->Open("pass", FPath);
    EXPECT_EQ(v->EntryCount(), 1);
}

TEST_F(VaultTest, NewVaultThatCannotBeWrittenStaysLocked) {
    auto v = MakeVault();
    EXPECT_THROW(v->NewVault("pass", BrokenPath()), Exception);
    EXPECT_EQ(ErrorOf([&] { v->Save(); }), "Vault is niet geopend");
    EXPECT_THROW(v->NewVault("", FPath), ERangeError);  // never an empty passphrase
    EXPECT_FALSE(platform::FileExists(FPath));
}

TEST_F(VaultTest, OpensWithTheFilesOwnArgon2SettingsAndRewritesWithItsOwn) {
    const std::string doc = R"({"entries": [{"id": "01020304", "name": "n", "password": "pw"}]})";
    platform::AtomicWriteFile(
        FPath, test::IndependentSeal("pass", std::vector<uint8_t>(doc.begin(), doc.end()), {1, 2, 3},
                                     {4, 5, 6}, 2, 128, 2));
    auto v = MakeVault();
    v->Open("pass", FPath);
    ASSERT_EQ(v->EntryCount(), 1);
    EXPECT_EQ(Plain(*v, 0).Password, "pw");
    v->Save();
    auto file = ReadBytes(FPath);
    TVaultHeader h = ParseVaultHeader(file);
    EXPECT_EQ(h.Iterations, kIterations);
    EXPECT_EQ(h.MemoryKB, kMemoryKB);
    EXPECT_EQ(h.Parallelism, 1u);
}

// ---- The file as an independent reader sees it ---------------------------------------------------

TEST_F(VaultTest, FileDecryptsIndependentlyToTheDocument) {
    auto v = MakeVault();
    v->NewVault("pässphrase", FPath);
    v->AddEntry("Mail", "https://mail.example/", "jan", "pw \"1\"", "Werk", "");
    v->AddEntry("Bank", "https://bank.example/", "piet", "", "", "login");
    v->Save();

    const auto file = ReadBytes(FPath);
    EXPECT_FALSE(test::IndependentOpen("pässphrase!", file).has_value());
    const auto doc = test::IndependentOpen("pässphrase", file);
    ASSERT_TRUE(doc.has_value());
    const std::string text(doc->begin(), doc->end());
    EXPECT_EQ(text.rfind("{\r\n    \"entries\": [\r\n        {\r\n            \"id\": ", 0), 0u);
    EXPECT_EQ(text.back(), '}');

    const auto j = nlohmann::json::parse(text);
    ASSERT_EQ(j.size(), 1u);
    ASSERT_TRUE(j["entries"].is_array());
    ASSERT_EQ(j["entries"].size(), 2u);
    const std::vector<std::string> withField = {"id",    "name",      "url",     "username", "password",
                                                "group", "userfield", "created", "modified"};
    std::vector<std::string> withoutField = withField;
    withoutField.erase(withoutField.begin() + 6);
    // Member order as written: nlohmann sorts keys, so read the order from the text itself.
    std::vector<std::string> expected = withoutField;
    expected.insert(expected.end(), withField.begin(), withField.end());
    EXPECT_EQ(EntryMemberOrder(text), expected);

    const auto& a = j["entries"][0];
    EXPECT_EQ(a["password"], "pw \"1\"");
    EXPECT_EQ(a["name"], "Mail");
    EXPECT_EQ(a["url"], "https://mail.example/");
    EXPECT_EQ(a["username"], "jan");
    EXPECT_EQ(a["group"], "Werk");
    EXPECT_TRUE(IsEntryID(a["id"].get<std::string>()));
    EXPECT_TRUE(IsDocumentTime(a["created"].get<std::string>()));
    EXPECT_TRUE(IsDocumentTime(a["modified"].get<std::string>()));
    EXPECT_EQ(j["entries"][1]["password"], "");
    EXPECT_EQ(j["entries"][1]["userfield"], "login");

    TVaultHeader h = ParseVaultHeader(file);
    EXPECT_EQ(h.Version, 2);
    EXPECT_EQ(h.Iterations, kIterations);
    EXPECT_EQ(h.MemoryKB, kMemoryKB);
    EXPECT_EQ(file.size(), text.size() + 74);
}

TEST_F(VaultTest, HandWrittenDocumentsOpen) {
    test::TTimeZone zone("XYZ-2");  // two hours east of UTC
    auto open = [&](const std::string& name) {
        const std::string doc = test::ReadFile(std::string(QUORL_FIXTURES) + "/vault/" + name);
        platform::AtomicWriteFile(
            FPath,
            test::IndependentSeal("pass", std::vector<uint8_t>(doc.begin(), doc.end()), {9}, {8}, 1, 64, 1));
        auto v = MakeVault();
        v->Open("pass", FPath);
        return v;
    };

    const TDateTime before = LocalNow() - 1.0 / 86400;
    auto v = open("handwritten.json");
    ASSERT_EQ(v->EntryCount(), 3);
    ExpectSame(Plain(*v, 0), {"00c0ffee", "Webmail", "https://mail.example.nl/", "jan@example.nl",
                              "p@ss \"quoted\" \\ back\ttab é 😀", "Werk/Mail", "loginName",
                              "2024-01-15T08:30:00", "2024-02-29T23:59:59"});
    ExpectSame(Plain(*v, 1), {"17", "", "https://bank.example/", "klanté", "", "", "", "2023-06-01T12:00:00",
                              "2023-06-01T12:00:00"});
    TCredentialEntry third = v->GetEntry(2);
    EXPECT_EQ(third.Name, "Geen tijden");
    EXPECT_EQ(third.ID, "");
    EXPECT_EQ(v->DecryptSessionPw(third.Password), "x");
    EXPECT_GE(third.Created, before);  // a missing time is the time of the open
    EXPECT_LE(third.Created, LocalNow());

    auto raw = open("raw_controls.json");
    ASSERT_EQ(raw->EntryCount(), 1);
    ExpectSame(Plain(*raw, 0), {"1a2b3c4d", "Oud formaat", "https://oud.example/", "piet",
                                "ctl\x01raw\ttab\x1f"
                                "end",
                                "", "", "2020-12-31T23:59:59", "2021-01-01T00:00:00"});
    // Written again, the control characters are escaped and the document is valid JSON.
    raw->Save();
    auto doc = test::IndependentOpen("pass", ReadBytes(FPath));
    ASSERT_TRUE(doc.has_value());
    const auto j = nlohmann::json::parse(std::string(doc->begin(), doc->end()));
    EXPECT_EQ(j["entries"][0]["password"],
              "ctl\x01raw\ttab\x1f"
              "end");

    EXPECT_EQ(open("empty_vault.json")->EntryCount(), 0);
}

// ---- Entries -------------------------------------------------------------------------------------

TEST_F(VaultTest, EachKindOfChange) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    EXPECT_EQ(v->AddEntry("A", "https://a.example/", "ua", "pa", "G1", "fa"), 0);
    EXPECT_EQ(v->AddEntry("B", "https://b.example/", "ub", "pb", "G2", ""), 1);
    EXPECT_EQ(v->AddEntry("C", "https://c.example/", "uc", "pc", "G3", ""), 2);
    TCredentialEntry a = v->GetEntry(0);
    EXPECT_TRUE(IsEntryID(a.ID));
    EXPECT_LE(a.Created, a.Modified);
    EXPECT_EQ(a.Password.size(), 12u + 2u);  // nonce + as many bytes as the password
    v->Save();

    // Update: an empty user field keeps the stored one, Created stays, the password is new.
    v->UpdateEntry(0, "A2", "https://a2.example/", "ua2", "pa2-ü", "G1/sub", "");
    EXPECT_TRUE(v->Modified());
    ExpectSame(Plain(*v, 0), {a.ID, "A2", "https://a2.example/", "ua2", "pa2-ü", "G1/sub", "fa",
                              DateTimeToDocumentText(a.Created), Plain(*v, 0).Modified});
    EXPECT_EQ(v->GetEntry(0).Created, a.Created);
    EXPECT_GE(v->GetEntry(0).Modified, a.Modified);
    v->UpdateEntry(0, "A2", "https://a2.example/", "ua2", "", "G1/sub", "newfield");
    EXPECT_EQ(Plain(*v, 0).UserField, "newfield");
    EXPECT_EQ(Plain(*v, 0).Password, "");
    v->Save();

    v->SetEntryGroup(1, "Nieuw/Pad");
    EXPECT_TRUE(v->Modified());
    EXPECT_EQ(Plain(*v, 1).Group, "Nieuw/Pad");
    v->Save();

    const std::string idB = v->GetEntry(1).ID, idC = v->GetEntry(2).ID;
    v->DeleteEntry(0);
    EXPECT_TRUE(v->Modified());
    ASSERT_EQ(v->EntryCount(), 2);
    EXPECT_EQ(v->GetEntry(0).ID, idB);
    EXPECT_EQ(v->GetEntry(1).ID, idC);
    v->Save();

    auto w = MakeVault();
    w->Open("pass", FPath);
    ASSERT_EQ(w->EntryCount(), 2);
    ExpectSame(Plain(*w, 0), Plain(*v, 0));
    ExpectSame(Plain(*w, 1), Plain(*v, 1));

    for (int32_t bad : {-1, 2, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(ErrorOf([&] { v->GetEntry(bad); }), "Ongeldige entry index");
        EXPECT_EQ(ErrorOf([&] { v->UpdateEntry(bad, "", "", "", "", "", ""); }), "Ongeldige entry index");
        EXPECT_EQ(ErrorOf([&] { v->SetEntryGroup(bad, ""); }), "Ongeldige entry index");
        EXPECT_EQ(ErrorOf([&] { v->DeleteEntry(bad); }), "Ongeldige entry index");
    }
    EXPECT_EQ(v->EntryCount(), 2);
}

TEST_F(VaultTest, SessionEncryption) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    const auto empty = v->EncryptSessionPw("");
    EXPECT_EQ(empty.size(), 12u);
    EXPECT_EQ(v->DecryptSessionPw(empty), "");
    const auto one = v->EncryptSessionPw("zelfde €");
    const auto two = v->EncryptSessionPw("zelfde €");
    EXPECT_EQ(one.size(), 12u + std::string("zelfde €").size());
    EXPECT_NE(one, two);  // a new nonce each time
    EXPECT_EQ(v->DecryptSessionPw(one), "zelfde €");
    EXPECT_EQ(v->DecryptSessionPw(two), "zelfde €");

    v->Lock();
    EXPECT_EQ(v->DecryptSessionPw(std::vector<uint8_t>(12, 7)), "");  // no key needed
    EXPECT_EQ(v->DecryptSessionPw({}), "");
    EXPECT_EQ(ErrorOf([&] { v->DecryptSessionPw(one); }), "Geen session key beschikbaar");
    EXPECT_EQ(ErrorOf([&] { v->EncryptSessionPw(""); }), "Geen session key beschikbaar");

    for (int i = 0; i < 50; ++i) EXPECT_TRUE(IsEntryID(TVault::GenerateID()));
}

TEST_F(VaultTest, LockWipesAndRefusesUse) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    v->AddEntry("a", "b", "c", "d", "e", "f");
    EXPECT_TRUE(v->VerifyPassphrase("pass"));
    v->Lock();
    EXPECT_EQ(v->EntryCount(), 0);
    EXPECT_EQ(v->FilePath(), "");
    EXPECT_FALSE(v->Modified());  // Lock never saves
    EXPECT_FALSE(v->VerifyPassphrase("pass"));
    EXPECT_EQ(ErrorOf([&] { v->Save(); }), "Vault is niet geopend");
    EXPECT_EQ(ErrorOf([&] { v->SaveAsync(); }), "Vault is niet geopend");
    EXPECT_FALSE(v->Saving());
    EXPECT_EQ(ErrorOf([&] { v->AddEntry("a", "b", "c", "d", "e", "f"); }), "Geen session key beschikbaar");
    EXPECT_EQ(ErrorOf([&] { v->GetEntry(0); }), "Ongeldige entry index");
    EXPECT_EQ(ErrorOf([&] { v->ChangePassphrase("new"); }), "Vault is niet geopend");
    EXPECT_EQ(v->EntryCount(), 0);
    v->Lock();  // again: nothing visible

    // The entry that was not saved is not in the file.
    v->Open("pass", FPath);
    EXPECT_EQ(v->EntryCount(), 0);
}

TEST(CredentialEntry, WipeEmptiesEveryField) {
    TCredentialEntry e{"id", "name", "url", "user", {1, 2, 3}, "group", "field", 1.5, 2.5};
    e.Username = std::string(100, 'u');  // on the heap as well as in place
    WipeCredentialEntry(e);
    EXPECT_TRUE(e.ID.empty() && e.Name.empty() && e.URL.empty() && e.Username.empty() && e.Password.empty() &&
                e.Group.empty() && e.UserField.empty());
    // Emptied is not wiped: every buffer the fields still own holds zeros.
    for (const std::string* s : {&e.ID, &e.Name, &e.URL, &e.Username, &e.Group, &e.UserField}) {
        for (std::size_t i = 0; i < s->capacity(); ++i) EXPECT_EQ(s->data()[i], '\0');
    }
    EXPECT_GE(e.Username.capacity(), 100u);
    for (std::size_t i = 0; i < e.Password.capacity(); ++i) EXPECT_EQ(e.Password.data()[i], 0);
}

// ---- Passphrase ----------------------------------------------------------------------------------

TEST_F(VaultTest, ChangePassphrase) {
    auto v = MakeVault();
    v->NewVault("oud", FPath);
    v->AddEntry("a", "b", "c", "d", "e", "");
    v->ChangePassphrase("nieuw");
    EXPECT_FALSE(v->Modified());
    EXPECT_TRUE(v->VerifyPassphrase("nieuw"));
    EXPECT_FALSE(v->VerifyPassphrase("oud"));
    EXPECT_FALSE(v->VerifyPassphrase("nieuwe"));

    auto w = MakeVault();
    EXPECT_THROW(w->Open("oud", FPath), EDecryptionError);
    w->Open("nieuw", FPath);
    EXPECT_EQ(w->EntryCount(), 1);
}

// A vault path that is a symbolic link into another folder: the create, a save, a background save and
// the passphrase change all go to the file it leads to, and the link stays a link.
TEST_F(VaultTest, ALinkedVaultIsSavedWhereTheLinkLeads) {
    namespace fs = std::filesystem;
    const std::string sync = test::MakeTempFolder("Sync");
    const std::string target = sync + "/quorl.vault";
    fs::create_symlink(target, FPath);  // the file is not there yet
    auto v = MakeVault();
    v->NewVault("oud", FPath);
    v->AddEntry("a", "https://a.example", "u", "pw1", "", "");
    v->Save();
    v->AddEntry("b", "https://b.example", "u", "pw2", "", "");
    v->SaveAsync();
    FQueue.Drain();
    v->ChangePassphrase("nieuw");
    EXPECT_EQ(v->FilePath(), FPath);
    EXPECT_TRUE(fs::is_symlink(FPath));
    EXPECT_EQ(fs::read_symlink(FPath), target);
    auto w = MakeVault();
    w->Open("nieuw", target);
    EXPECT_EQ(w->EntryCount(), 2);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(sync)) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"quorl.vault"});
}

// Whether another vault file is covered by the open vault: it must decrypt under this vault's
// passphrase, and each of its entries must be here with its ID and its password.
TEST_F(VaultTest, HoldsEveryEntryOfAnotherFileOnlyWhenNothingOfItIsMissing) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    v->AddEntry("a", "https://a.example", "u", "pw-a", "", "");
    v->AddEntry("b", "https://b.example", "u", "pw-b", "", "");
    v->Save();
    const std::vector<uint8_t> both = ReadBytes(FPath);
    // A later state of the same vault: b's password changed and c added.
    v->UpdateEntry(1, "b", "https://b.example", "u", "pw-b2", "", "");
    v->AddEntry("c", "https://c.example", "u", "pw-c", "", "");
    v->Save();
    const std::vector<uint8_t> later = ReadBytes(FPath);
    v->DeleteEntry(2);
    v->Save();
    const std::vector<uint8_t> withoutC = ReadBytes(FPath);

    auto reopened = [&](const std::vector<uint8_t>& file, const std::string& pass) {
        test::WriteFile(FPath, std::string(file.begin(), file.end()));
        auto w = MakeVault();
        w->Open(pass, FPath);
        return w;
    };
    EXPECT_TRUE(reopened(later, "pass")->HoldsEveryEntryOf(later));
    EXPECT_TRUE(reopened(later, "pass")->HoldsEveryEntryOf(withoutC));
    EXPECT_FALSE(reopened(later, "pass")->HoldsEveryEntryOf(both));      // b there, but not its password
    EXPECT_FALSE(reopened(withoutC, "pass")->HoldsEveryEntryOf(later));  // c is missing
    // The same entries under another passphrase prove nothing, and neither does what is no vault.
    reopened(later, "pass")->ChangePassphrase("anders");
    const std::vector<uint8_t> laterUnderOther = ReadBytes(FPath);
    auto open = reopened(later, "pass");
    EXPECT_FALSE(open->HoldsEveryEntryOf(laterUnderOther));
    EXPECT_FALSE(open->HoldsEveryEntryOf(std::vector<uint8_t>(200, 2)));
    EXPECT_FALSE(open->HoldsEveryEntryOf({}));
    // An empty vault has nothing to lose, under the same passphrase.
    for (const char* pass : {"pass", "anders"}) {
        auto empty = MakeVault();
        empty->NewVault(pass, FFolder + "/empty.vault");
        EXPECT_EQ(open->HoldsEveryEntryOf(ReadBytes(FFolder + "/empty.vault")), std::string(pass) == "pass");
    }
    auto locked = MakeVault();
    EXPECT_FALSE(locked->HoldsEveryEntryOf(later));
}

TEST_F(VaultTest, FailedPassphraseChangeKeepsTheOldOne) {
    auto v = MakeVault();
    v->NewVault("oud", FPath);
    v->AddEntry("a", "b", "c", "d", "e", "");

    v->SetFilePath(BrokenPath());
    EXPECT_THROW(v->ChangePassphrase("nieuw"), Exception);
    EXPECT_TRUE(v->VerifyPassphrase("oud"));
    EXPECT_FALSE(v->VerifyPassphrase("nieuw"));
    EXPECT_TRUE(v->Modified());  // the added entry is still unsaved

    v->SetFilePath(FPath);
    EXPECT_THROW(v->ChangePassphrase(""), ERangeError);
    EXPECT_TRUE(v->VerifyPassphrase("oud"));

    // The next save keeps the file under the passphrase the user still believes in.
    v->Save();
    auto w = MakeVault();
    EXPECT_THROW(w->Open("nieuw", FPath), EDecryptionError);
    w->Open("oud", FPath);
    EXPECT_EQ(w->EntryCount(), 1);
}

// The rename commits a save: when only the folder flush after it fails, the file already needs the
// new passphrase, so the vault keeps it, stays unsaved and reports the failure.
TEST_F(VaultTest, PassphraseChangeWhoseFolderFlushFailsKeepsTheNewOne) {
    auto v = MakeVault();
    v->NewVault("oud", FPath);
    v->AddEntry("a", "b", "c", "d", "e", "");
    v->Save();
    platform::SetFolderFlushFailsForTesting(true);
    EXPECT_THROW(v->ChangePassphrase("nieuw"), EFolderFlushError);
    platform::SetFolderFlushFailsForTesting(false);
    EXPECT_TRUE(v->VerifyPassphrase("nieuw"));
    EXPECT_FALSE(v->VerifyPassphrase("oud"));
    EXPECT_TRUE(v->Modified());

    auto w = MakeVault();
    EXPECT_THROW(w->Open("oud", FPath), EDecryptionError);
    w->Open("nieuw", FPath);
    EXPECT_EQ(w->EntryCount(), 1);

    // A later save writes (and flushes) again, under the passphrase the file needs.
    v->Save();
    EXPECT_FALSE(v->Modified());
    w->Open("nieuw", FPath);
}

TEST_F(VaultTest, SaveWhoseFolderFlushFailsStaysUnsaved) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    platform::SetFolderFlushFailsForTesting(true);
    EXPECT_THROW(v->Save(), EFolderFlushError);
    EXPECT_TRUE(v->Modified());

    std::string error;
    v->OnSaveError = [&](TVault&, const std::string& message) { error = message; };
    v->SaveAsync({});
    v->WaitForSave();
    platform::SetFolderFlushFailsForTesting(false);
    // The report is what a message box shows: in Dutch, naming the folder and the cause.
    const std::string folder = std::filesystem::path(FPath).parent_path().string();
    EXPECT_EQ(error,
              "Kan " + folder + " niet op de schijf vastleggen: het apparaat meldt een lees- of schrijffout");
    EXPECT_TRUE(v->Modified());
    v->Save();
    EXPECT_FALSE(v->Modified());
}

// ---- Background save -----------------------------------------------------------------------------

TEST_F(VaultTest, BackgroundSaveCompletesOnTheUIThreadOnce) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    v->AddEntry("a", "b", "c", "d", "e", "");
    int done = 0;
    TVault* sender = nullptr;
    v->SaveAsync([&](TVault& s) {
        ++done;
        sender = &s;
    });
    EXPECT_TRUE(v->Saving());
    EXPECT_TRUE(v->Modified());  // until the completion has run here
    EXPECT_EQ(FQueue.Drain(), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(sender, v.get());
    EXPECT_FALSE(v->Saving());
    EXPECT_FALSE(v->Modified());

    auto w = MakeVault();
    w->Open("pass", FPath);
    EXPECT_EQ(w->EntryCount(), 1);

    // A wait that runs the completion first leaves the queued call with nothing to do.
    v->AddEntry("f", "g", "h", "i", "j", "");
    v->SaveAsync([&](TVault&) { ++done; });
    v->WaitForSave();
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(v->Saving());
    EXPECT_FALSE(v->Modified());
    EXPECT_EQ(FQueue.Drain(), 1);
    EXPECT_EQ(done, 2);
}

TEST_F(VaultTest, SecondBackgroundSaveWaitsAndTakesANewSnapshot) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    v->AddEntry("eerste", "", "", "", "", "");
    v->SaveAsync();
    v->AddEntry("tweede", "", "", "", "", "");
    v->SaveAsync();  // waits for the first, then snapshots both entries
    FQueue.Drain();
    v->WaitForSave();
    EXPECT_FALSE(v->Modified());
    auto w = MakeVault();
    w->Open("pass", FPath);
    EXPECT_EQ(w->EntryCount(), 2);
}

TEST_F(VaultTest, ChangeAfterSnapshotAndFailedSecondSaveKeepTheUnsavedFlag) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    std::vector<std::string> errors;
    v->OnSaveError = [&](TVault& sender, const std::string& message) {
        EXPECT_EQ(&sender, v.get());
        errors.push_back(message);
    };
    int done = 0;

    v->AddEntry("eerste", "", "", "pw1", "", "");
    v->SaveAsync([&](TVault&) { ++done; });
    v->AddEntry("tweede", "", "", "pw2", "", "");  // after the snapshot
    v->WaitForSave();                              // the first save succeeded...
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(v->Modified());  // ...but the second entry is not in the file

    v->SetFilePath(BrokenPath());
    v->SaveAsync([&](TVault&) { ++done; });
    EXPECT_EQ(FQueue.Drain(2), 2);  // the first save's call (a no-op by now) and the second's
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(v->Saving());
    EXPECT_TRUE(v->Modified());
    ASSERT_EQ(errors.size(), 1u);  // the failure reaches the UI thread
    EXPECT_FALSE(errors[0].empty());

    // The next synchronous save writes both entries.
    v->SetFilePath(FPath);
    v->Save();
    EXPECT_FALSE(v->Modified());
    auto w = MakeVault();
    w->Open("pass", FPath);
    ASSERT_EQ(w->EntryCount(), 2);
    EXPECT_EQ(Plain(*w, 1).Password, "pw2");
}

TEST_F(VaultTest, BackgroundSaveWithoutAQueueCompletesAtTheNextWait) {
    auto v = MakeVault(false);
    v->NewVault("pass", FPath);
    v->AddEntry("a", "", "", "", "", "");
    bool done = false;
    v->SaveAsync([&](TVault&) { done = true; });
    EXPECT_TRUE(v->Saving());
    v->WaitForSave();
    EXPECT_TRUE(done);
    EXPECT_FALSE(v->Saving());
    EXPECT_FALSE(v->Modified());
    v->WaitForSave();  // nothing running: returns at once
}

TEST_F(VaultTest, LockAndDestructionWaitForARunningSave) {
    auto v = MakeVault();
    v->NewVault("pass", FPath);
    v->AddEntry("a", "", "", "pw", "", "");
    int done = 0;
    v->SaveAsync([&](TVault&) { ++done; });
    v->Lock();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(v->Saving());
    EXPECT_EQ(v->EntryCount(), 0);

    v->Open("pass", FPath);
    EXPECT_EQ(v->EntryCount(), 1);
    v->AddEntry("b", "", "", "", "", "");
    v->SaveAsync([&](TVault&) { ++done; });
    v.reset();  // waits, completes, wipes
    EXPECT_EQ(done, 2);
    EXPECT_EQ(FQueue.Drain(2),
              2);  // the queued calls find their saves completed: the freed vault is left alone

    auto w = MakeVault();
    w->Open("pass", FPath);
    EXPECT_EQ(w->EntryCount(), 2);
}

TEST_F(VaultTest, LockWipesEvenWhenACallbackThrows) {
    enum class TThrower { SaveError, Completion };
    for (const TThrower thrower : {TThrower::SaveError, TThrower::Completion}) {
        SCOPED_TRACE(static_cast<int>(thrower));
        auto v = MakeVault(false);
        v->NewVault("pass", FPath);
        v->AddEntry("a", "", "", "pw", "", "");
        if (thrower == TThrower::SaveError) {
            v->OnSaveError = [](TVault&, const std::string&) { throw std::runtime_error("report failed"); };
            v->SetFilePath(BrokenPath());
            v->SaveAsync();
        } else {
            v->SaveAsync([](TVault&) { throw std::runtime_error("completion failed"); });
        }
        EXPECT_THROW(v->Lock(), std::runtime_error);
        EXPECT_EQ(v->EntryCount(), 0);
        EXPECT_FALSE(v->VerifyPassphrase("pass"));
        EXPECT_EQ(v->FilePath(), "");
        EXPECT_FALSE(v->Saving());
        EXPECT_THROW(v->EncryptSessionPw("x"), Exception);  // no session key left
        v->Lock();                                          // nothing left to wait for or throw
    }
}

}  // namespace
}  // namespace quorl
