// The start-menu tree of tests/common/menu_tree.h, for the editing and drag-and-drop tables: every leaf
// is a program.
#pragma once

#include "common/menu_tree.h"

namespace quorl::test {

inline void BuildMenu(TMenuNode* parent, const std::string& text) {
    BuildTree(parent, text, TTree::StartMenu);
}

inline std::string MenuShape(const TMenuNode* node) {
    return TreeShape(node);
}

struct TMenuFixture : TTreeFixture {
    explicit TMenuFixture(const std::string& menu = "") : TTreeFixture(TTree::StartMenu, menu) {}
};

}  // namespace quorl::test
