// The bookmark tree of tests/common/menu_tree.h: a name starting with "-" is a program (a kind the bar
// does not show), any other leaf a bookmark to https://<name>.localhost/.
#pragma once

#include "common/menu_tree.h"

namespace quorl::test {

inline void BuildBookmarks(TMenuNode* parent, const std::string& text) {
    BuildTree(parent, text, TTree::Bookmarks);
}

inline std::string BookmarkShape(const TMenuNode* node) {
    return TreeShape(node);
}

struct TBookmarkFixture : TTreeFixture {
    explicit TBookmarkFixture(const std::string& bookmarks = "")
        : TTreeFixture(TTree::Bookmarks, bookmarks) {}
};

}  // namespace quorl::test
