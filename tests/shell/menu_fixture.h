// A small menu tree written as text, for the editing and drag-and-drop tables: "a b[b1 b2[x]] c" is a
// top level of a, b and c where b is a folder holding b1 and folder b2, which holds x. A name with
// brackets is a folder, any other a program; each node's ID and name are its text.
#pragma once

#include <cctype>
#include <memory>
#include <string>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"

namespace quorl::test {

inline void BuildMenu(TMenuNode* parent, const std::string& text, std::size_t& pos) {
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
            BuildMenu(node, text, ++pos);
            ++pos;  // ']'
        } else {
            node->SetItemType(mitApp);
        }
    }
}

inline void BuildMenu(TMenuNode* parent, const std::string& text) {
    std::size_t pos = 0;
    BuildMenu(parent, text, pos);
}

// The tree below `node` in the same notation; node names, so renamed nodes show their new name.
inline std::string MenuShape(const TMenuNode* node) {
    std::string out;
    for (const auto& child : node->Children()) {
        if (!out.empty()) out += ' ';
        out += child->Name();
        if (child->ItemType() == mitFolder) out += "[" + MenuShape(child.get()) + "]";
    }
    return out;
}

// A database file of its own and a menu tree stored in it.
struct TMenuFixture {
    explicit TMenuFixture(const std::string& menu = "") {
        db = std::make_unique<TQuorlDB>(MakeTempFolder("db") + "/quorl.db");
        config = std::make_unique<TMenuConfig>(db.get());
        BuildMenu(config->Root(), menu);
        config->SaveToDB();
    }
    // The start menu as read back from the database by a fresh model.
    std::string Stored() const {
        TMenuConfig fresh(db.get());
        fresh.LoadFromDB();
        return MenuShape(fresh.Root());
    }
    std::string Memory() const { return MenuShape(config->Root()); }

    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMenuConfig> config;
};

}  // namespace quorl::test
