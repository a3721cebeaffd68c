// A small bookmark tree written as text: "a b[b1 b2[x]] c" is a top level of a, b and c where b is a
// folder holding b1 and folder b2, which holds x. A name with brackets is a folder, a name starting with
// "-" a program (a kind the bar does not show), any other a bookmark to https://<name>.localhost/. Each
// node's ID and name are its text.
#pragma once

#include <cctype>
#include <memory>
#include <string>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"

namespace quorl::test {

inline void BuildBookmarks(TMenuNode* parent, const std::string& text, std::size_t& pos) {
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
            BuildBookmarks(node, text, ++pos);
            ++pos;  // ']'
        } else if (node->ID()[0] == '-') {
            node->SetItemType(mitApp);
        } else {
            node->SetItemType(mitBookmark);
            node->SetPath("https://" + node->ID() + ".localhost/");
        }
    }
}

inline void BuildBookmarks(TMenuNode* parent, const std::string& text) {
    std::size_t pos = 0;
    BuildBookmarks(parent, text, pos);
}

// The tree below `node` in the same notation, with node names.
inline std::string BookmarkShape(const TMenuNode* node) {
    std::string out;
    for (const auto& child : node->Children()) {
        if (!out.empty()) out += ' ';
        out += child->Name();
        if (child->ItemType() == mitFolder) out += "[" + BookmarkShape(child.get()) + "]";
    }
    return out;
}

// A database file of its own and a bookmark tree stored in it.
struct TBookmarkFixture {
    explicit TBookmarkFixture(const std::string& bookmarks = "") {
        db = std::make_unique<TQuorlDB>(MakeTempFolder("db") + "/quorl.db");
        config = std::make_unique<TMenuConfig>(db.get());
        BuildBookmarks(config->BookmarkRoot(), bookmarks);
        config->SaveToDB();
    }
    std::string Stored() const {
        TMenuConfig fresh(db.get());
        fresh.LoadFromDB();
        return BookmarkShape(fresh.BookmarkRoot());
    }
    std::string Memory() const { return BookmarkShape(config->BookmarkRoot()); }

    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMenuConfig> config;
};

}  // namespace quorl::test
