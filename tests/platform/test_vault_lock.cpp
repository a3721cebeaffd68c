// One vault open in one process: the lock beside the vault's final target, with real processes (fork)
// as the other Quorl, whatever temporary folders their environment gives them.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "common/vault_holder.h"
#include "platform/error_text.h"
#include "platform/vault_lock.h"

namespace fs = std::filesystem;
using namespace quorl;
using namespace quorl::platform;

namespace {

constexpr uid_t kNobody = 65534;

void DropToNobody() {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
}

std::string InUseText(const std::string& AVaultPath) {
    try {
        TVaultLock::Take(AVaultPath);
    } catch (const EVaultInUse& e) {
        return DescribeError(e);
    }
    return "<taken>";
}

// A vault reached through links lies where the last link points: its lock lies there, and every name
// of the same vault meets the same lock.
TEST(VaultLock, TheLockLiesBesideTheFinalTargetAndEveryNameMeetsIt) {
    struct TCase {
        const char* name;
        // Makes the vault (or not) in `data` and returns the path the program is given.
        std::function<std::string(const std::string& data, const std::string& links)> make;
        bool exists;
    } cases[] = {
        {"the vault itself",
         [](const std::string& data, const std::string&) {
             test::WriteFile(data + "/quorl.vault", "vault");
             return data + "/quorl.vault";
         },
         true},
        {"a link into another folder",
         [](const std::string& data, const std::string& links) {
             test::WriteFile(data + "/quorl.vault", "vault");
             fs::create_symlink(data + "/quorl.vault", links + "/quorl.vault");
             return links + "/quorl.vault";
         },
         true},
        {"relative links in a chain",
         [](const std::string& data, const std::string& links) {
             test::WriteFile(data + "/quorl.vault", "vault");
             fs::create_symlink("../" + fs::path(data).filename().string() + "/quorl.vault", links + "/b");
             fs::create_symlink("b", links + "/a.vault");
             return links + "/a.vault";
         },
         true},
        {"a linked folder",
         [](const std::string& data, const std::string& links) {
             test::WriteFile(data + "/quorl.vault", "vault");
             fs::create_directory_symlink(data, links + "/synced");
             return links + "/synced/quorl.vault";
         },
         true},
        {"a link to a vault still to be made",
         [](const std::string& data, const std::string& links) {
             fs::create_symlink(data + "/quorl.vault", links + "/quorl.vault");
             return links + "/quorl.vault";
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = test::MakeTempFolder("names");
        const std::string data = parent + "/data", links = parent + "/links";
        fs::create_directories(data);
        fs::create_directories(links);
        const std::string given = c.make(data, links);
        const std::string target = fs::canonical(data).string() + "/quorl.vault";

        std::unique_ptr<TVaultLock> lock = TVaultLock::Take(given);
        EXPECT_EQ(lock->Target(), target);
        EXPECT_EQ(lock->LockedPath(), fs::canonical(data).string() + "/.quorl.vault.quorl-lock");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock->LockedPath())));
        EXPECT_EQ(fs::exists(target), c.exists);  // the lock makes no vault
        for (const auto& e : fs::directory_iterator(links))
            EXPECT_TRUE(fs::is_symlink(e.symlink_status())) << "beside the link: " << e.path();
        // Another process meets it by either name; the text names the vault as that process named it.
        EXPECT_FALSE(test::AnotherProcessCanTake(target));
        EXPECT_FALSE(test::AnotherProcessCanTake(given));
        lock.reset();
        EXPECT_TRUE(test::AnotherProcessCanTake(given));
    }
}

// Another process holds the vault, whatever temporary folders each was given: this one is refused in
// Dutch until that process ends, and neither the vault nor its lock file is touched.
TEST(VaultLock, AnotherProcessHoldsItUntilItEnds) {
    const std::string folder = test::MakeTempFolder("vault");
    const std::string vault = folder + "/quorl.vault";
    test::WriteFile(vault, "vault bytes");
    {
        test::TVaultHolder other(vault);
        ASSERT_TRUE(other.Taken());
        EXPECT_EQ(InUseText(vault), "Quorl heeft deze vault al geopend: " + vault);
        EXPECT_EQ(InUseText(folder + "/../" + fs::path(folder).filename().string() + "/quorl.vault"),
                  "Quorl heeft deze vault al geopend: " + folder + "/../" +
                      fs::path(folder).filename().string() + "/quorl.vault");
        EXPECT_EQ(test::ReadFile(vault), "vault bytes");
    }
    // The holder ended without a word: its lock went with it, its file stays for the next one.
    EXPECT_TRUE(fs::exists(folder + "/.quorl.vault.quorl-lock"));
    EXPECT_NO_THROW(TVaultLock::Take(vault));
}

// A lock of this process never refuses it (a re-unlock takes the vault's lock while the locked vault
// still holds it; a start's claim is held while the dialog takes its own): the lock goes only with the
// last holder.
TEST(VaultLock, ThisProcessesOwnLockIsSharedUntilTheLastHolderGoes) {
    const std::string folder = test::MakeTempFolder("own");
    const std::string vault = folder + "/quorl.vault";
    test::WriteFile(vault, "v");
    fs::create_symlink(vault, folder + "/link.vault");
    std::unique_ptr<TVaultLock> first = TVaultLock::Take(vault);
    std::unique_ptr<TVaultLock> second = TVaultLock::Take(folder + "/link.vault");
    EXPECT_EQ(first->LockedPath(), second->LockedPath());
    first.reset();
    EXPECT_FALSE(test::AnotherProcessCanTake(vault));
    std::unique_ptr<TVaultLock> third = TVaultLock::Take(vault);
    second.reset();
    EXPECT_FALSE(test::AnotherProcessCanTake(vault));
    third.reset();
    EXPECT_TRUE(test::AnotherProcessCanTake(vault));
}

// Where the vault's folder takes no new file, the folder itself is the lock, and a process that could
// make the lock file meets it there too.
TEST(VaultLock, AFolderThatTakesNoNewFileIsLockedItself) {
    if (geteuid() != 0) GTEST_SKIP() << "running processes as another user needs root";
    std::string folder = "/tmp/quorl-ro-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    chmod(folder.c_str(), 0755);  // the other user reads it and makes nothing in it
    const std::string vault = folder + "/quorl.vault";
    test::WriteFile(vault, "v");
    chmod(vault.c_str(), 0644);
    {
        test::TVaultHolder nobody(vault, DropToNobody);
        ASSERT_TRUE(nobody.Taken());
        EXPECT_FALSE(fs::exists(folder + "/.quorl.vault.quorl-lock"));
        EXPECT_FALSE(test::AnotherProcessCanTake(vault, DropToNobody));
        EXPECT_EQ(InUseText(vault), "Quorl heeft deze vault al geopend: " + vault);  // root makes the file
    }
    {
        // Once the file is there, the other user locks that (it may read it) and meets us there.
        std::unique_ptr<TVaultLock> ours = TVaultLock::Take(vault);
        EXPECT_EQ(ours->LockedPath(), folder + "/.quorl.vault.quorl-lock");
        EXPECT_FALSE(test::AnotherProcessCanTake(vault, DropToNobody));
    }
    EXPECT_TRUE(test::AnotherProcessCanTake(vault, DropToNobody));
    fs::remove_all(folder);
}

// Where no vault is open any more (the old place of a move, a move cut short), the lock file may go:
// never while a process holds it, and never a user's own file of that name.
TEST(VaultLock, AnUnusedLockFileGoesAndAHeldOneStays) {
    const std::string folder = test::MakeTempFolder("unused");
    const std::string vault = folder + "/quorl.vault";
    const std::string lockFile = folder + "/.quorl.vault.quorl-lock";
    {
        test::TVaultHolder other(vault);
        ASSERT_TRUE(other.Taken());
        EXPECT_FALSE(RemoveUnusedVaultLock(vault));
        EXPECT_TRUE(fs::exists(lockFile));
    }
    {
        std::unique_ptr<TVaultLock> ours = TVaultLock::Take(vault);
        EXPECT_FALSE(RemoveUnusedVaultLock(vault));
        EXPECT_TRUE(fs::exists(lockFile));
    }
    EXPECT_TRUE(RemoveUnusedVaultLock(vault));
    EXPECT_FALSE(fs::exists(fs::symlink_status(lockFile)));
    // Taken again, it is a new file that every process meets.
    std::unique_ptr<TVaultLock> again = TVaultLock::Take(vault);
    EXPECT_FALSE(test::AnotherProcessCanTake(vault));
    again.reset();

    test::WriteFile(lockFile, "a note of the user's");
    EXPECT_FALSE(RemoveUnusedVaultLock(vault));
    EXPECT_EQ(test::ReadFile(lockFile), "a note of the user's");
}

}  // namespace
