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

#include "common/test_env.h"
#include "vault/qz_vault.h"

namespace {

std::atomic<bool> gWatch{false};
std::atomic<int> gFreedWithMarker{0};
constexpr char kMarker[] = "Zq7M";  // never produced by anything but the test entries

void CheckFreed(void* p, std::size_t size) noexcept {
    if (p && size >= 4 && gWatch.load(std::memory_order_relaxed) &&
        memmem(p, size, kMarker, sizeof kMarker - 1) != nullptr)
        gFreedWithMarker.fetch_add(1);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return ::operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}  // size unknown: not searched
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t n) noexcept {
    CheckFreed(p, n);
    std::free(p);
}
void operator delete[](void* p, std::size_t n) noexcept {
    CheckFreed(p, n);
    std::free(p);
}

namespace quorl {
namespace {

class VaultWipe : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = test::MakeTempFolder("wipe") + "/quorl.vault";
        FVault = std::make_unique<TVault>();
        FVault->SetIterations(1);
        FVault->SetMemoryKB(64);
        FVault->NewVault("pass", FPath);
    }
    void TearDown() override { gWatch = false; }

    // Adds an entry whose every text carries the marker, short ones kept inside the string object
    // and long ones on the heap; the test's own copies are wiped at once.
    void AddMarkedEntry(bool longTexts) {
        std::string pad = longTexts ? std::string(40, '-') : "";
        std::string name = "Zq7Mn" + pad, url = "Zq7Mu" + pad, user = "Zq7Ms" + pad, pw = "Zq7Mp" + pad,
                    group = "Zq7Mg" + pad, field = "Zq7Mf" + pad;
        FVault->AddEntry(name, url, user, pw, group, field);
        for (std::string* s : {&name, &url, &user, &pw, &group, &field}) WipeString(*s);
    }

    // Runs `step` with the watch on and returns how many freed blocks still held the marker.
    template <class F>
    int Watched(F&& step) {
        gFreedWithMarker = 0;
        gWatch = true;
        step();
        gWatch = false;
        return gFreedWithMarker.load();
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
