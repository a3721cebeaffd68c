// The private temporary folder when another local user got to its name first: the fixed fallback in
// the user's cache folder, the instance mutex meeting there, and the Dutch text when nothing is usable.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "platform/single_instance.h"

namespace fs = std::filesystem;
using namespace quorl;
using namespace quorl::platform;

namespace {

constexpr uid_t kOtherUser = 65534;

// Sets or clears an environment variable for one scope.
class TEnv {
public:
    TEnv(const char* AName, const std::optional<std::string>& AValue) : FName(AName) {
        if (const char* old = std::getenv(AName)) FOld = old;
        if (AValue)
            setenv(AName, AValue->c_str(), 1);
        else
            unsetenv(AName);
    }
    ~TEnv() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// No runtime folder, a fresh TMPDIR and cache folder: the situation of a start without a session.
struct TNoRuntimeFolder {
    std::string Tmp = test::MakeTempFolder("tmpdir");
    std::string Cache = test::MakeTempFolder("cache");
    TEnv Runtime{"XDG_RUNTIME_DIR", std::nullopt};
    TEnv TmpDir{"TMPDIR", Tmp};
    TEnv CacheHome{"XDG_CACHE_HOME", Cache};
    std::string First() const { return Tmp + "/quorl-" + std::to_string(getuid()); }
    std::string Fallback() const { return Cache + "/quorl/run"; }
};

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
        fs::create_directory(env.First());
        ASSERT_EQ(chown(env.First().c_str(), kOtherUser, kOtherUser), 0);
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
        fs::create_directory(env.First());
        ASSERT_EQ(chown(env.First().c_str(), kOtherUser, kOtherUser), 0);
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

}  // namespace
