#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_env.h"
#include "platform/exceptions.h"
#include "platform/files.h"

namespace quorl::platform {
namespace {

namespace fs = std::filesystem;

// A chain of links, relative and absolute, ends at the file they lead to, also when that file is not
// there yet; a path that is no link, and a link to a folder in the middle of a path, stay as written.
TEST(ResolveFinalPath, FollowsTheLinksOfTheLastPart) {
    const std::string home = test::MakeTempFolder("home"), sync = test::MakeTempFolder("sync");
    test::WriteFile(sync + "/quorl.vault", "vault");
    fs::create_symlink(sync + "/quorl.vault", home + "/abs.vault");
    fs::create_symlink("abs.vault", home + "/rel.vault");  // read from the link's own folder
    fs::create_symlink("../" + fs::path(sync).filename().string() + "/later.vault", home + "/dangling.vault");
    fs::create_directory_symlink(sync, home + "/syncdir");
    const struct {
        std::string Path, Expected;
    } cases[] = {
        {home + "/plain.vault", home + "/plain.vault"},
        {home + "/abs.vault", sync + "/quorl.vault"},
        {home + "/rel.vault", sync + "/quorl.vault"},
        {home + "/dangling.vault", home + "/../" + fs::path(sync).filename().string() + "/later.vault"},
        {home + "/syncdir/quorl.vault", home + "/syncdir/quorl.vault"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveFinalPath(c.Path), c.Expected) << c.Path;
        EXPECT_EQ(fs::weakly_canonical(ResolveFinalPath(c.Path)).parent_path(),
                  fs::weakly_canonical(c.Expected).parent_path());
    }
    EXPECT_TRUE(SameFile(ResolveFinalPath(home + "/rel.vault"), sync + "/quorl.vault"));
}

TEST(ResolveFinalPath, ALoopIsAnError) {
    const std::string dir = test::MakeTempFolder("loop");
    fs::create_symlink("b", dir + "/a");
    fs::create_symlink("a", dir + "/b");
    try {
        ResolveFinalPath(dir + "/a");
        FAIL() << "a loop resolved";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Code, ELOOP);
        EXPECT_EQ(e.Path, dir + "/a");
    }
}

}  // namespace
}  // namespace quorl::platform
