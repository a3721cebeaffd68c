/*
 * Holds the start-menu and bookmark trees in memory, finds and adds nodes in them, and moves them
 * to and from the database. Loading empties both trees and reads the rows folder by folder through
 * parent_id; saving deletes the rows of menu_nodes and inserts both trees again in one
 * transaction. The roots have no row of their own: their fixed IDs serve as the parent_id of the
 * top nodes. A load frees the nodes below the roots, so pointers to them die, and the change
 * handlers it runs have to find their nodes again by ID.
 */
#include "data/qz_menuconfig.h"

#include <algorithm>
#include <charconv>

#include "data/qz_database.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "vault/crypto/qz_random.h"

namespace quorl {

namespace {

struct TKindText {
    TMenuItemType Type;
    const char* Text;
};

// Read in both directions, for saving and loading. These texts are in stored rows, so changing one
// makes existing rows of that kind load as folders.
constexpr TKindText KindTexts[] = {
    {mitFolder, "folder"},       {mitCredential, "credential"}, {mitApp, "app"},
    {mitFile, "file"},           {mitSeparator, "separator"},   {mitBookmark, "bookmark"},
    {mitDirectory, "directory"},
};

// Both IDs are stored as the parent_id of the top nodes; with another value here the next load
// would find none of them.
const char* const RootID = "root";
const char* const BookmarkRootID = "bookmarks";

std::unique_ptr<TMenuNode> MakeRoot(const char* id, const char* name) {
    auto node = std::make_unique<TMenuNode>();
    node->SetID(id);
    node->SetName(name);
    node->SetItemType(mitFolder);
    return node;
}

// Takes the text only when all of it is one decimal number, with an optional leading "+": "12" and
// "+12" give 12, while "12pt", an empty text or a number too large for int gives 9. The "+" is
// skipped by hand because std::from_chars does not accept it.
int ParseFontSize(const std::string& text) {
    int v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, v, 10);
    if (first == last || ec != std::errc() || end != last) return 9;
    return v;
}

// Writes the nodes below the parent, each before its own children, and recurses with the same
// prepared query. Every parameter is bound again for each row, so nothing carries over from the
// row before. The parent itself gets no row, which is how the roots stay out of the table.
void InsertSubtree(TQuorlQuery& insert, const TMenuNode& parent) {
    for (std::size_t i = 0; i < parent.Count(); ++i) {
        const TMenuNode& node = *parent.Child(i);
        insert.BindString(":id", node.ID());
        insert.BindString(":pid", parent.ID());
        insert.BindString(":name", node.Name());
        insert.BindString(":itype", ItemTypeToStr(node.ItemType()));
        insert.BindString(":eid", node.EntryID());
        insert.BindString(":path", node.Path());
        insert.BindString(":args", node.Arguments());
        insert.BindString(":icon", node.IconData());
        insert.BindString(":omode", node.OpenMode());
        insert.BindInteger(":exp", node.Expanded() ? 1 : 0);
        // The position among the siblings becomes sort_order, counted from 0 under each parent;
        // the ORDER BY of the load restores the display order from it.
        insert.BindInteger(":sort", static_cast<int64_t>(i));
        insert.ExecSQL();
        InsertSubtree(insert, node);
    }
}

// Depth-first, pre-order search of the nodes below ATop; AVisited counts the nodes looked at.
TMenuNode* FindBelow(const TMenuNode& ATop, const std::string& AID, std::uint64_t& AVisited) {
    std::vector<TMenuNode*> stack;
    // Children are pushed last to first, so the first one is popped first. With A (child A1) and B
    // on top, the visits are A, A1, B.
    for (auto it = ATop.Children().rbegin(); it != ATop.Children().rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        TMenuNode* node = stack.back();
        stack.pop_back();
        ++AVisited;
        if (node->ID() == AID) return node;
        for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

}  // namespace

std::string ItemTypeToStr(TMenuItemType AType) {
    for (const TKindText& k : KindTexts)
        if (k.Type == AType) return k.Text;
    return "folder";
}

TMenuItemType StrToItemType(const std::string& AText) {
    for (const TKindText& k : KindTexts)
        if (AText == k.Text) return k.Type;
    return mitFolder;
}

// ---------------------------------------------------------------------------------------------------
// TMenuNode

TMenuNode* TMenuNode::AddChild() {
    return InsertChild(FChildren.size(), std::make_unique<TMenuNode>());
}

// An index equal to the number of children appends; a larger one throws before anything changes.
// The list holds pointers, so a later insert moves those and not the nodes, and the returned
// address stays valid while the node lives.
TMenuNode* TMenuNode::InsertChild(std::size_t AIndex, std::unique_ptr<TMenuNode> ANode) {
    Check(ANode != nullptr, "InsertChild: no node");
    if (AIndex > FChildren.size())
        throw ERangeError("List index out of bounds (" + std::to_string(AIndex) + ")");
    ANode->FParent = this;
    auto it = FChildren.insert(FChildren.begin() + static_cast<std::ptrdiff_t>(AIndex), std::move(ANode));
    return it->get();
}

std::unique_ptr<TMenuNode> TMenuNode::RemoveChild(TMenuNode* ANode) {
    if (ANode == nullptr) return nullptr;
    ANode->FParent = nullptr;
    auto it =
        std::find_if(FChildren.begin(), FChildren.end(), [&](const auto& c) { return c.get() == ANode; });
    if (it == FChildren.end()) return nullptr;
    // Ownership moves out first, so the erase drops an empty slot and not the node. Later siblings
    // move up one place.
    std::unique_ptr<TMenuNode> out = std::move(*it);
    FChildren.erase(it);
    return out;
}

int TMenuNode::IndexOf(const TMenuNode* ANode) const {
    for (std::size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == ANode) return static_cast<int>(i);
    return -1;
}

// Four random bytes become eight digits. Nothing here checks that the ID is free; both forms of
// CreateNewNode repeat the call until it is.
std::string GenerateNodeID() {
    uint8_t bytes[4];
    RandomBytes(bytes, sizeof bytes);
    return platform::LowerHex(bytes, sizeof bytes);
}

// ---------------------------------------------------------------------------------------------------
// TMenuConfig

TMenuConfig::TMenuConfig(TQuorlDB* ADB)
    : FRoot(MakeRoot(RootID, "Root")), FBookmarkRoot(MakeRoot(BookmarkRootID, "Bookmarks")), FDB(ADB) {}

TMenuConfig::~TMenuConfig() {
    FBookmarkRoot.reset();
    FRoot.reset();
}

// Turns a missing database into an exception in one place, so callers can use the reference
// without a test.
TQuorlDB& TMenuConfig::DB() const {
    if (FDB == nullptr) throw EDatabaseError("The database is not open");
    return *FDB;
}

// Fills a node with its stored children and descends into folders. ALoaded is shared by both
// trees, so an ID that turns up twice keeps the place where it was met first.
void TMenuConfig::LoadChildren(TMenuNode* ANode, std::set<std::string>& ALoaded) {
    // Each level has its own query, because the recursion below runs while this one is still
    // stepping through its rows.
    auto q = DB().NewQuery();
    q->SetSQL("SELECT * FROM menu_nodes WHERE parent_id = :pid ORDER BY sort_order");
    q->BindString(":pid", ANode->ID());
    // A column the table lacks reads as an empty text. Without item_type, for example, every row
    // becomes a folder.
    auto text = [&](const char* column) {
        return q->HasField(column) ? q->FieldAsString(column) : std::string();
    };
    for (q->Open(); !q->Eof(); q->Next()) {
        std::string id = text("id");
        // A row that names a root or a node already loaded would make the tree loop back on itself.
        if (id == RootID || id == BookmarkRootID || !ALoaded.insert(id).second) continue;
        TMenuNode* node = ANode->AddChild();
        node->SetID(std::move(id));
        node->SetName(text("name"));
        node->SetItemType(StrToItemType(text("item_type")));
        node->SetEntryID(text("entry_id"));
        node->SetPath(text("path"));
        node->SetArguments(text("arguments"));
        node->SetIconData(text("icon_data"));
        node->SetOpenMode(text("open_mode"));
        node->SetExpanded(q->HasField("expanded") && q->FieldAsInteger("expanded") != 0);
        if (node->ItemType() == mitFolder) LoadChildren(node, ALoaded);
    }
}

void TMenuConfig::LoadFromDB() {
    FRoot->Children().clear();
    FBookmarkRoot->Children().clear();
    try {
        std::set<std::string> loaded;
        LoadChildren(FRoot.get(), loaded);
        LoadChildren(FBookmarkRoot.get(), loaded);
        // Read last, so a load that fails earlier keeps the font size it had.
        FFontSize = ParseFontSize(DB().GetMeta("fontSize", "9"));
    } catch (...) {
        // The old nodes are already freed and the trees may be partly filled, so views must
        // rebuild even though the load failed.
        NotifyChanged();
        throw;
    }
    NotifyChanged();
}

void TMenuConfig::SaveToDB() {
    TQuorlDB& db = DB();
    // A change the database cannot store is refused: the tree goes back to what is stored.
    auto refuse = [&](const std::string& why) {
        // A reload that fails as well is swallowed, so the caller hears why the write was refused.
        // LoadFromDB has announced the change either way.
        try {
            LoadFromDB();
        } catch (const std::exception&) {
        }
        throw EDatabaseWriteError("De wijziging is niet opgeslagen. " + why);
    };
    // refuse ends in a throw, so control does not come back from it and the NotifyChanged at the
    // end runs after a successful write.
    if (!db.Writable()) refuse(db.UnwritableReason());
    try {
        WriteToDB();
    } catch (const EDatabaseWriteError& e) {
        refuse(e.what());
    }
    NotifyChanged();
}

bool TMenuConfig::SaveToDBAutomatically() {
    // Views are told whatever the result, since the trees keep the change even when it was not
    // stored.
    const bool stored = DB().TryAutomaticWrite([this] { WriteToDB(); });
    NotifyChanged();
    return stored;
}

void TMenuConfig::WriteToDB() {
    TQuorlDB& db = DB();
    {
        // The delete and the inserts belong together: an error before Commit leaves the earlier
        // rows and font size in place.
        TQuorlTransaction txn(db);
        db.ExecSQL("DELETE FROM menu_nodes");
        auto insert = db.NewQuery();
        insert->SetSQL(
            "INSERT INTO menu_nodes (id, parent_id, name, item_type, entry_id, path, arguments, icon_data, "
            "open_mode, expanded, sort_order) VALUES (:id, :pid, :name, :itype, :eid, :path, :args, :icon, "
            ":omode, :exp, :sort)");
        InsertSubtree(*insert, *FRoot);
        InsertSubtree(*insert, *FBookmarkRoot);
        insert.reset();
        db.SetMeta("fontSize", std::to_string(FFontSize));
        txn.Commit();
    }
}

TMenuNode* TMenuConfig::FindNodeByID(const std::string& AID) const {
    for (TMenuNode* root : {FRoot.get(), FBookmarkRoot.get()}) {
        // FindBelow looks only below its top node, so each root is counted and compared here.
        ++FNodesWalked;
        if (root->ID() == AID) return root;
        if (TMenuNode* node = FindBelow(*root, AID, FNodesWalked)) return node;
    }
    return nullptr;
}

TMenuNode* TMenuConfig::FindBookmarkByID(const std::string& AID) const {
    // An empty ID is turned away first, as it would match a node whose ID was never set.
    return AID.empty() ? nullptr : FindBelow(*FBookmarkRoot, AID, FNodesWalked);
}

TMenuNode* TMenuConfig::CreateNewNode(TMenuNode* AParent, TMenuItemType AType) {
    std::string id;
    // Each try walks both trees until a match or the end, which suits a single new node.
    do {
        id = GenerateNodeID();
    } while (FindNodeByID(id) != nullptr);
    return AppendNewNode(AParent, AType, std::move(id));
}

std::unordered_set<std::string> TMenuConfig::NodeIDs() const {
    std::unordered_set<std::string> ids;
    std::vector<const TMenuNode*> stack{FRoot.get(), FBookmarkRoot.get()};
    while (!stack.empty()) {
        const TMenuNode* node = stack.back();
        stack.pop_back();
        ++FNodesWalked;
        ids.insert(node->ID());
        for (const auto& child : node->Children()) stack.push_back(child.get());
    }
    return ids;
}

TMenuNode* TMenuConfig::CreateNewNode(TMenuNode* AParent, TMenuItemType AType,
                                      std::unordered_set<std::string>& AInUse) {
    std::string id;
    do {
        // The insert tests and reserves the ID in one step: it fails for an ID already in the set,
        // and then another is drawn.
        id = GenerateNodeID();
    } while (!AInUse.insert(id).second);
    return AppendNewNode(AParent, AType, std::move(id));
}

TMenuNode* TMenuConfig::AppendNewNode(TMenuNode* AParent, TMenuItemType AType, std::string AID) {
    if (AParent == nullptr) AParent = FRoot.get();
    TMenuNode* node = AParent->AddChild();
    node->SetID(std::move(AID));
    node->SetItemType(AType);
    switch (AType) {
        case mitFolder:
            node->SetName("Nieuwe menumap");
            break;
        case mitApp:
            node->SetName("Nieuw programma");
            break;
        case mitFile:
            node->SetName("Nieuwe snelkoppeling");
            break;
        case mitBookmark:
            node->SetName("Nieuwe bladwijzer");
            break;
        case mitDirectory:
            node->SetName("Nieuwe directory");
            break;
        // These two kinds start without a name.
        case mitSeparator:
        case mitCredential:
            break;
    }
    return node;
}

// IDs count up and are not handed out again, so removing an old one cannot hit a later handler.
// The map is ordered by ID, so handlers run in the order they subscribed.
TMenuConfig::THandlerID TMenuConfig::AddChangeHandler(TChangeHandler AHandler) {
    THandlerID id = FNextHandlerID++;
    FHandlers.emplace(id, std::move(AHandler));
    return id;
}

void TMenuConfig::RemoveChangeHandler(THandlerID AID) {
    FHandlers.erase(AID);
}

void TMenuConfig::NotifyChanged() {
    // The round works on a copy of the IDs, because handlers may change the map while it runs. One
    // added during the round waits for the next announcement.
    std::vector<THandlerID> ids;
    for (const auto& [id, handler] : FHandlers) ids.push_back(id);
    for (THandlerID id : ids) {
        auto it = FHandlers.find(id);  // a handler may have removed another (or itself)
        if (it == FHandlers.end()) continue;
        // Called through a copy, so a handler that unsubscribes itself does not destroy the
        // function that is running.
        TChangeHandler handler = it->second;
        handler();
    }
}

}  // namespace quorl
