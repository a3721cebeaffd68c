// The private temporary folder when another local user got to its name first: the fixed fallback in
// the user's cache folder, the instance mutex meeting there, a later start finding the instance there
// when the name is free again, and the Dutch text when nothing is usable.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/instance_env.h"
#include "common/test_env.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "platform/single_instance.h"

namespace fs = std::filesystem;
using namespace quorl;
using namespace quorl::platform;

namespace {

using test::kOtherUser;
using test::TEnv;
using test::TNoRuntimeFolder;

bool CanGiveAway() {
    return geteuid() == 0;
}

TEST(PrivateFolder, TheFirstChoiceIsUsedWhenItIsOurs) {
    TNoRuntimeFolder env;
    EXPECT_EQ(PrivateTempFolder(), env.First());
    EXPECT_EQ(fs::status(env.First()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(env.Cache + "/quorl"));
}

// Whatever another user planted under the name, the fallback is one fixed folder of ours: every
// instance finds the same mutex there, and the planted thing stays as it was.
TEST(PrivateFolder, AFolderTakenByAnotherUserFallsBackToTheCacheFolder) {
    if (!CanGiveAway()) GTEST_SKIP() << "giving a folder to another user needs root";
    struct TCase {
        const char* name;
        std::function<void(const std::string& first, const std::string& elsewhere)> plant;
    } cases[] = {
        {"a folder of another user",
         [](const std::string& first, const std::string&) {
             fs::create_directory(first);
             ASSERT_EQ(chown(first.c_str(), kOtherUser, kOtherUser), 0);
         }},
        {"a link to a folder of another user",
         [](const std::string& first, const std::string& elsewhere) {
             ASSERT_EQ(chown(elsewhere.c_str(), kOtherUser, kOtherUser), 0);
             fs::create_directory_symlink(elsewhere, first);
         }},
        {"a link to a folder of ours",
         [](const std::string& first, const std::string& elsewhere) {
             fs::create_directory_symlink(elsewhere, first);
         }},
        {"a file", [](const std::string& first, const std::string&) { test::WriteFile(first, "x"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNoRuntimeFolder env;
        const std::string elsewhere = test::MakeTempFolder("elsewhere");
        c.plant(env.First(), elsewhere);
        struct stat planted {};
        ASSERT_EQ(lstat(env.First().c_str(), &planted), 0);

        EXPECT_EQ(PrivateTempFolder(), env.Fallback());
        EXPECT_EQ(PrivateTempFolder(), env.Fallback());  // the same folder at every call
        struct stat st {};
        ASSERT_EQ(lstat(env.Fallback().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, getuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);

        TNamedMutex first("QuorlVaultMutex");
        EXPECT_TRUE(first.Owned());
        EXPECT_EQ(first.Folder(), env.Fallback());
        TNamedMutex second("QuorlVaultMutex");
        EXPECT_TRUE(second.AlreadyExisted());

        struct stat after {};
        ASSERT_EQ(lstat(env.First().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, planted.st_ino);
        EXPECT_EQ(after.st_uid, planted.st_uid);
        EXPECT_TRUE(fs::is_empty(elsewhere));  // nothing of ours went through the link
    }
}

// A TMPDIR so deep that the socket's path would not fit: the cache folder takes its place.
TEST(PrivateFolder, ATooLongSocketPathFallsBackToTheCacheFolder) {
    TNoRuntimeFolder env;
    std::string deep = env.Tmp;
    while (deep.size() < 110) deep += "/verdieping";
    fs::create_directories(deep);
    TEnv tmp("TMPDIR", deep);
    EXPECT_EQ(PrivateTempFolder(), env.Fallback());
}

// When the fallback is refused too, the box says in Dutch what is wrong with each folder and which one
// to remove.
TEST(PrivateFolder, WhenNoFolderIsUsableTheTextNamesTheFolderToRemove) {
    if (!CanGiveAway()) GTEST_SKIP() << "giving a folder to another user needs root";
    const auto textOf = [] {
        try {
            PrivateTempFolder();
        } catch (const EPrivateFolderError& e) {
            return DescribeError(e);
        }
        return std::string("no error");
    };
    {
        SCOPED_TRACE("the fallback is a link");
        TNoRuntimeFolder env;
        ASSERT_TRUE(env.GiveFirstChoiceAway());
        fs::create_directories(env.Cache + "/quorl");
        fs::create_directory_symlink(test::MakeTempFolder("target"), env.Fallback());
        EXPECT_EQ(textOf(), "Quorl kan geen veilige tijdelijke map gebruiken. De map " + env.First() +
                                " is van een andere gebruiker. " + env.Fallback() +
                                " is een koppeling (symbolische link), geen map. Verwijder " +
                                env.Fallback() + " en start Quorl opnieuw.");
    }
    {
        SCOPED_TRACE("the fallback's socket path would be too long");
        TNoRuntimeFolder env;
        ASSERT_TRUE(env.GiveFirstChoiceAway());
        std::string deep = env.Cache;
        while (deep.size() < 110) deep += "/verdieping";
        TEnv cache("XDG_CACHE_HOME", deep);
        EXPECT_EQ(textOf(),
                  "Quorl kan geen veilige tijdelijke map gebruiken. De map " + env.First() +
                      " is van een andere gebruiker. Het pad " + deep +
                      "/quorl is te lang voor de socket van Quorl (meer dan 107 bytes). Verwijder " +
                      env.First() + " (dat kan die gebruiker of een beheerder) en start Quorl opnieuw.");
    }
    {
        SCOPED_TRACE("the runtime folder's place holds a file");
        const std::string runtime = test::MakeTempFolder("runtime");
        TEnv env("XDG_RUNTIME_DIR", runtime);
        test::WriteFile(runtime + "/quorl", "x");
        EXPECT_EQ(textOf(), "Quorl kan geen veilige tijdelijke map gebruiken. " + runtime +
                                "/quorl is geen map. Verwijder " + runtime +
                                "/quorl en start Quorl opnieuw.");
    }
}

// A started with another user's folder at the first choice, so it runs from the cache fallback. Then
// that folder goes (its owner, a temp cleaner): a later start B may take the first choice now, but it
// looks in every folder a start of this user may have used, finds A in the fallback and hands its
// request to A, also when B's own environment names a runtime folder.
TEST(PrivateFolder, ALaterStartFindsTheInstanceInTheFallbackWhenTheFirstChoiceIsFreeAgain) {
    if (!CanGiveAway()) GTEST_SKIP() << "giving a folder to another user needs root";
    for (const bool runtimeOfItsOwn : {false, true}) {
        SCOPED_TRACE(runtimeOfItsOwn ? "B with a runtime folder of its own" : "B in the same environment");
        TNoRuntimeFolder env;
        ASSERT_TRUE(env.GiveFirstChoiceAway());
        EXPECT_EQ(ExistingPrivateTempFolders(), std::vector<std::string>{});  // not ours, nothing made

        TNamedMutex a("QuorlVaultMutex");
        ASSERT_TRUE(a.Owned());
        ASSERT_EQ(a.Folder(), env.Fallback());
        std::vector<std::u16string> handed;
        TInstanceServer server(a, {[&](const std::u16string& t) { handed.push_back(t); }, {}, {}});
        fs::remove(env.First());

        const std::string runtime = test::MakeTempFolder("b-runtime");
        const pid_t b = fork();
        if (b == 0) {
            if (runtimeOfItsOwn) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            // What the start's one-instance check sees, then its hand-over.
            if (FindHeldNamedMutex("QuorlVaultMutex") != env.Fallback()) _exit(10);
            int answer = -1;
            if (!SendCopyData(kTagAddLink, u"/home/u/doc.txt", &answer) || answer != 1) _exit(11);
            _exit(0);
        }
        EXPECT_EQ(test::ServeUntilExit(&server, b), 0);
        EXPECT_EQ(handed, std::vector<std::u16string>{u"/home/u/doc.txt"});
        EXPECT_FALSE(fs::exists(env.First()));  // B made nothing at the free name
    }
}

// The look for another instance holds nothing: the instance itself, and a start after the look, still
// take the mutex.
TEST(PrivateFolder, LookingForAnInstanceTakesNothing) {
    TNoRuntimeFolder env;
    EXPECT_EQ(FindHeldNamedMutex("QuorlVaultMutex"), "");
    EXPECT_TRUE(ExistingPrivateTempFolders().empty());  // nothing created by looking
    TNamedMutex first("QuorlVaultMutex");
    ASSERT_TRUE(first.Owned());
    const pid_t other = fork();
    if (other == 0) _exit(FindHeldNamedMutex("QuorlVaultMutex") == env.First() ? 0 : 1);
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first.Release();
    EXPECT_EQ(FindHeldNamedMutex("QuorlVaultMutex"), "");
    EXPECT_TRUE(TNamedMutex("QuorlVaultMutex").Owned());
}

}  // namespace
