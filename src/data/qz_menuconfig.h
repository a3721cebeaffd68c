// The two trees the user arranges, the start menu and the bookmarks, with the start menu's font size,
// stored in the database table menu_nodes and the meta key "fontSize".
//
// The model only holds and stores nodes. Windows remember nodes by their ID (FindNodeByID) rather than
// by pointer, and rebuild their views when the model announces a change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorl {

class TQuorlDB;

enum class TMenuItemType {
    mitFolder,
    mitCredential,
    mitApp,
    mitFile,
    mitSeparator,
    mitBookmark,
    mitDirectory
};
using enum TMenuItemType;

// The stored text of a kind ("folder", "credential", "app", "file", "separator", "bookmark",
// "directory"); an unknown ordinal gives "folder".
std::string ItemTypeToStr(TMenuItemType AType);
// The kind of a stored text, compared exactly; any other text gives mitFolder.
TMenuItemType StrToItemType(const std::string& AText);

class TMenuNode;
using TMenuNodeList = std::vector<std::unique_ptr<TMenuNode>>;

class TMenuNode {
public:
    TMenuNode() = default;
    ~TMenuNode() = default;  // frees the whole subtree
    TMenuNode(const TMenuNode&) = delete;
    TMenuNode& operator=(const TMenuNode&) = delete;

    const std::string& ID() const { return FID; }
    void SetID(std::string AValue) { FID = std::move(AValue); }
    const std::string& Name() const { return FName; }
    void SetName(std::string AValue) { FName = std::move(AValue); }
    TMenuItemType ItemType() const { return FItemType; }
    void SetItemType(TMenuItemType AValue) { FItemType = AValue; }
    const std::string& EntryID() const { return FEntryID; }
    void SetEntryID(std::string AValue) { FEntryID = std::move(AValue); }
    const std::string& Path() const { return FPath; }
    void SetPath(std::string AValue) { FPath = std::move(AValue); }
    const std::string& Arguments() const { return FArguments; }
    void SetArguments(std::string AValue) { FArguments = std::move(AValue); }
    // A bookmark's icon: Base64 of a PNG image, no "data:" prefix; empty when there is none.
    const std::string& IconData() const { return FIconData; }
    void SetIconData(std::string AValue) { FIconData = std::move(AValue); }
    // How a directory opens: "explorer" or "orvek".
    const std::string& OpenMode() const { return FOpenMode; }
    void SetOpenMode(std::string AValue) { FOpenMode = std::move(AValue); }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool AValue) { FExpanded = AValue; }

    // The parent; nullptr for a root or a detached node.
    TMenuNode* Parent() const { return FParent; }
    void SetParent(TMenuNode* AValue) { FParent = AValue; }

    // The children in display order, owned by the list. Callers may insert, move and erase directly,
    // keeping each child's Parent equal to the node whose list holds it (InsertChild does that).
    TMenuNodeList& Children() { return FChildren; }
    const TMenuNodeList& Children() const { return FChildren; }
    std::size_t Count() const { return FChildren.size(); }
    TMenuNode* Child(std::size_t AIndex) const { return FChildren.at(AIndex).get(); }

    // Creates a node, appends it and returns it.
    TMenuNode* AddChild();
    // Inserts a detached node at AIndex (0..Count) and makes this node its parent.
    TMenuNode* InsertChild(std::size_t AIndex, std::unique_ptr<TMenuNode> ANode);
    // Takes ANode out of the children without freeing it and clears its parent; the caller owns it
    // (nullptr when it was not a child).
    std::unique_ptr<TMenuNode> RemoveChild(TMenuNode* ANode);
    // Index in Children, -1 when ANode is not a child.
    int IndexOf(const TMenuNode* ANode) const;

private:
    std::string FID;
    std::string FName;
    TMenuItemType FItemType = mitFolder;
    std::string FEntryID;
    std::string FPath;
    std::string FArguments;
    std::string FIconData;
    std::string FOpenMode;
    TMenuNodeList FChildren;
    TMenuNode* FParent = nullptr;
    bool FExpanded = false;
};

// A new node ID: 8 lowercase hexadecimal digits from the random source.
std::string GenerateNodeID();

class TMenuConfig {
public:
    using TChangeHandler = std::function<void()>;
    using THandlerID = uint64_t;

    // The two empty roots ("root" / "Root" and "bookmarks" / "Bookmarks") and font size 9. ADB is the
    // database the trees are stored in (borrowed); nullptr: none, so loading and saving fail.
    explicit TMenuConfig(TQuorlDB* ADB = nullptr);
    ~TMenuConfig();
    TMenuConfig(const TMenuConfig&) = delete;
    TMenuConfig& operator=(const TMenuConfig&) = delete;

    TMenuNode* Root() const { return FRoot.get(); }
    TMenuNode* BookmarkRoot() const { return FBookmarkRoot.get(); }
    int FontSize() const { return FFontSize; }
    void SetFontSize(int AValue) { FFontSize = AValue; }

    // Replaces both trees and the font size with the stored ones, then announces the change.
    void LoadFromDB();
    // Replaces the stored trees and font size with these, in one transaction; on error nothing stored
    // changes and the error reaches the caller. Announces the change after a successful save. A
    // user's change the database cannot store (read-only, full) is refused: the trees go back to the
    // stored ones and EDatabaseWriteError says so.
    void SaveToDB();
    // The same for what the program changes itself (seeding, icons, font size, expanded folders): when
    // the database cannot store it, the trees keep it for this run and nothing is said (the database
    // gives its one notice). True when stored.
    bool SaveToDBAutomatically();

    // Depth-first, pre-order: the start-menu tree (from Root itself), then the bookmark tree.
    TMenuNode* FindNodeByID(const std::string& AID) const;
    // A node of the bookmark tree by ID (the bookmark root itself excluded); nullptr when it is not there.
    TMenuNode* FindBookmarkByID(const std::string& AID) const;
    // Appends a node of that kind with a new unused ID and its kind's default name to AParent (Root when
    // nullptr). Not saved.
    TMenuNode* CreateNewNode(TMenuNode* AParent, TMenuItemType AType);
    // The IDs of every node of both trees, the roots' included.
    std::unordered_set<std::string> NodeIDs() const;
    // CreateNewNode for adding many nodes in a row (seeding, an import): the new ID is checked against
    // AInUse and added to it, in constant time, where a look through the whole tree would make the
    // whole run quadratic. AInUse is NodeIDs() taken before the first of them; while it is in use the
    // trees gain nodes only through this call.
    TMenuNode* CreateNewNode(TMenuNode* AParent, TMenuItemType AType,
                             std::unordered_set<std::string>& AInUse);

    // Change announcements: every view that shows a tree subscribes and rebuilds when called. Handlers
    // run on the caller's thread (the user-interface thread); a handler may unsubscribe itself.
    THandlerID AddChangeHandler(TChangeHandler AHandler);
    void RemoveChangeHandler(THandlerID AID);
    // Announces a change made in memory (load and save announce themselves).
    void NotifyChanged();

private:
    friend struct TMenuConfigTestAccess;

    void WriteToDB();
    TQuorlDB& DB() const;
    void LoadChildren(TMenuNode* ANode, std::set<std::string>& ALoaded);
    TMenuNode* AppendNewNode(TMenuNode* AParent, TMenuItemType AType, std::string AID);

    std::unique_ptr<TMenuNode> FRoot;
    std::unique_ptr<TMenuNode> FBookmarkRoot;
    int FFontSize = 9;
    TQuorlDB* FDB;
    std::map<THandlerID, TChangeHandler> FHandlers;
    THandlerID FNextHandlerID = 1;
    // Nodes looked at by the searches and NodeIDs, so tests can tell a walk per new ID from one walk.
    mutable std::uint64_t FNodesWalked = 0;
};

}  // namespace quorl
