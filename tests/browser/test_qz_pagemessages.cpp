/*
 * Adds a bookmark through the page-message path, then opens the same database file with new
 * objects to prove that the entry was stored and not just held in memory.
 */
#include <gtest/gtest.h>

#include <memory>

#include "browser/qz_pagemessages.h"
#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"

namespace quorl {
namespace {

TEST(PageMessages, AReportedBookmarkIsAddedUnderTheBookmarkRootAndSaved) {
    const std::string path = test::MakeTempFolder("db") + "/quorl.db";
    {
        TQuorlDB db(path);
        TMenuConfig config(&db);
        config.LoadFromDB();
        // The empty address is refused; the later count of exactly one child also shows that this
        // call left nothing behind.
        EXPECT_FALSE(AddBookmarkFromPage(&config, "Leeg", "", ""));
        ASSERT_TRUE(AddBookmarkFromPage(&config, "Bank", "https://bank.example/start", "iVBORw0KGgo="));
    }
    TQuorlDB db(path);
    TMenuConfig config(&db);
    config.LoadFromDB();
    ASSERT_EQ(config.BookmarkRoot()->Count(), 1u);
    const TMenuNode* node = config.BookmarkRoot()->Child(0);
    EXPECT_EQ(node->ItemType(), mitBookmark);
    EXPECT_EQ(node->Name(), "Bank");
    EXPECT_EQ(node->Path(), "https://bank.example/start");
    EXPECT_EQ(node->IconData(), "iVBORw0KGgo=");
    EXPECT_FALSE(AddBookmarkFromPage(nullptr, "Bank", "https://bank.example/", ""));
}

}  // namespace
}  // namespace quorl
