// Checks that the vault wipes its secrets before their memory goes back to the heap: while a watch
// is on, every block freed through a sized delete is searched for a marker that only the secrets
// of the test entries contain. This binary replaces the global operator new and delete for that.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/freed_marker_watch.h"
#include "common/test_env.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

using test::GWatch;
using test::kMarker;
using test::Watched;

class VaultWipe : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = test::MakeTempFolder("wipe") + "/quorl.vault";
        FVault = std::make_unique<TVault>();
        FVault->SetIterations(1);
        FVault->SetMemoryKB(64);
        FVault->NewVault("pass", FPath);
    }
    void TearDown() override { GWatch = false; }

    // Adds an entry whose every text carries the marker, short ones kept inside the string object
    // and long ones on the heap; the test's own copies are wiped at once.
    void AddMarkedEntry(bool longTexts) {
        std::string pad = longTexts ? std::string(40, '-') : "";
        std::string name = "Zq7Mn" + pad, url = "Zq7Mu" + pad, user = "Zq7Ms" + pad, pw = "Zq7Mp" + pad,
                    group = "Zq7Mg" + pad, field = "Zq7Mf" + pad;
        FVault->AddEntry(name, url, user, pw, group, field);
        for (std::string* s : {&name, &url, &user, &pw, &group, &field}) WipeString(*s);
    }

    std::string FPath;
    std::unique_ptr<TVault> FVault;
};

TEST_F(VaultWipe, DeleteWipesEveryField) {
    AddMarkedEntry(false);
    AddMarkedEntry(true);
    AddMarkedEntry(false);
    EXPECT_EQ(Watched([&] { FVault->DeleteEntry(1); }), 0);
    EXPECT_EQ(Watched([&] { FVault->DeleteEntry(0); }), 0);
    EXPECT_EQ(FVault->EntryCount(), 1);
}

TEST_F(VaultWipe, UpdateWipesTheReplacedTexts) {
    AddMarkedEntry(true);
    EXPECT_EQ(Watched([&] {
                  FVault->UpdateEntry(0, std::string(60, 'n'), std::string(60, 'u'), std::string(60, 's'),
                                      std::string(60, 'p'), std::string(60, 'g'), std::string(60, 'f'));
              }),
              0);
}

TEST_F(VaultWipe, LockAndDestructionWipeEverything) {
    AddMarkedEntry(true);
    AddMarkedEntry(false);
    EXPECT_EQ(Watched([&] { FVault->Lock(); }), 0);
    FVault->Open("pass", FPath);  // the entries were never saved: an empty vault
    AddMarkedEntry(true);
    EXPECT_EQ(Watched([&] { FVault.reset(); }), 0);
}

TEST_F(VaultWipe, SavesAndOpenLeaveNoPlainText) {
    AddMarkedEntry(true);
    AddMarkedEntry(false);
    EXPECT_EQ(Watched([&] { FVault->Save(); }), 0);
    EXPECT_EQ(Watched([&] {
                  FVault->SaveAsync();
                  FVault->WaitForSave();
              }),
              0);
    EXPECT_EQ(Watched([&] {
                  TVault other;
                  other.Open("pass", FPath);
                  EXPECT_EQ(other.EntryCount(), 2);
              }),
              0);
}

}  // namespace
}  // namespace quorl
