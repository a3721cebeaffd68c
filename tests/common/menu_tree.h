// A small menu or bookmark tree written as text: "a b[b1 b2[x]] c" is a top level of a, b and c where b
// is a folder holding b1 and folder b2, which holds x. A name with brackets is a folder, a name starting
// with "-" a program, any other a leaf of the tree's own kind (a program in the start menu, a bookmark
// to https://<name>.localhost/ in the bookmarks). Each node's ID and name are its text.
#pragma once

#include <cctype>
#include <memory>
#include <string>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"

namespace quorl::test {

enum class TTree { StartMenu, Bookmarks };

// Appends a node of that kind, ID and name.
inline TMenuNode* AddNode(TMenuNode* parent, const std::string& id, TMenuItemType type,
                          const std::string& name) {
    TMenuNode* n = parent->AddChild();
    n->SetID(id);
    n->SetItemType(type);
    n->SetName(name);
    return n;
}

inline void BuildTree(TMenuNode* parent, const std::string& text, TTree tree, std::size_t& pos) {
    while (pos < text.size() && text[pos] != ']') {
        if (std::isspace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && text[end] != '[' && text[end] != ']' && !std::isspace(text[end])) ++end;
        TMenuNode* node = parent->AddChild();
        node->SetID(text.substr(pos, end - pos));
        node->SetName(node->ID());
        pos = end;
        if (pos < text.size() && text[pos] == '[') {
            node->SetItemType(mitFolder);
            BuildTree(node, text, tree, ++pos);
            ++pos;  // ']'
        } else if (tree == TTree::StartMenu || node->ID()[0] == '-') {
            node->SetItemType(mitApp);
        } else {
            node->SetItemType(mitBookmark);
            node->SetPath("https://" + node->ID() + ".localhost/");
        }
    }
}

inline void BuildTree(TMenuNode* parent, const std::string& text, TTree tree) {
    std::size_t pos = 0;
    BuildTree(parent, text, tree, pos);
}

// The tree below `node` in the same notation; node names, so renamed nodes show their new name.
inline std::string TreeShape(const TMenuNode* node) {
    std::string out;
    for (const auto& child : node->Children()) {
        if (!out.empty()) out += ' ';
        out += child->Name();
        if (child->ItemType() == mitFolder) out += "[" + TreeShape(child.get()) + "]";
    }
    return out;
}

// A database file of its own and one of the two trees stored in it.
struct TTreeFixture {
    TTreeFixture(TTree tree, const std::string& text) : tree(tree) {
        db = std::make_unique<TQuorlDB>(MakeTempFolder("db") + "/quorl.db");
        config = std::make_unique<TMenuConfig>(db.get());
        BuildTree(RootOf(*config), text, tree);
        config->SaveToDB();
    }
    // The tree as read back from the database by a fresh model.
    std::string Stored() const {
        TMenuConfig fresh(db.get());
        fresh.LoadFromDB();
        return TreeShape(RootOf(fresh));
    }
    std::string Memory() const { return TreeShape(RootOf(*config)); }
    TMenuNode* RootOf(const TMenuConfig& c) const {
        return tree == TTree::StartMenu ? c.Root() : c.BookmarkRoot();
    }

    TTree tree;
    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMenuConfig> config;
};

}  // namespace quorl::test
