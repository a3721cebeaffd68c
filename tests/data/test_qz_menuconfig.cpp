/*
 * Tests the two node trees of a TMenuConfig, start menu and bookmarks, both in memory and as rows
 * of the menu_nodes table. Trees are built with AddNode or CreateNewNode and written by SaveToDB.
 * A second TMenuConfig on the same database then loads them, so a comparison shows what was really
 * stored and not what memory still holds. Other tests plant rows by SQL, make a save fail, or
 * script the random bytes behind new node IDs. The tests on the fixture share its database
 * pointer, which needs the configuration folder to be set first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <regex>
#include <unordered_set>

#include "common/file_faults.h"
#include "common/menu_tree.h"
#include "common/test_env.h"
#include "common/test_util.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "platform/exceptions.h"
#include "vault/crypto/qz_random.h"

namespace quorl {
namespace {

class MenuConfig : public testing::Test {
protected:
    // The environment variable has to be set before the database is constructed without a path, so
    // that each test starts in its own empty folder. Swapping the two lines would let the
    // constructor run with whatever folder the process had before.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", test::MakeTempFolder("cfg").c_str(), 1);
        db = std::make_unique<TQuorlDB>();
    }
    std::unique_ptr<TQuorlDB> db;
};

using test::AddNode;

// Every field and the shape below both nodes are the same, and every Parent points at its holder.
void ExpectSameTree(const TMenuNode& a, const TMenuNode& b) {
    // The trace nests with the recursion, so a failure deep in the tree prints the IDs of the
    // whole chain of holders above it.
    SCOPED_TRACE(a.ID());
    EXPECT_EQ(a.ID(), b.ID());
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.ItemType(), b.ItemType());
    EXPECT_EQ(a.EntryID(), b.EntryID());
    EXPECT_EQ(a.Path(), b.Path());
    EXPECT_EQ(a.Arguments(), b.Arguments());
    EXPECT_EQ(a.IconData(), b.IconData());
    EXPECT_EQ(a.OpenMode(), b.OpenMode());
    EXPECT_EQ(a.Expanded(), b.Expanded());
    // A fatal check, because the loop indexes both nodes with the same i. It ends only this call;
    // the callers higher up go on with their remaining children.
    ASSERT_EQ(a.Count(), b.Count());
    for (std::size_t i = 0; i < a.Count(); ++i) {
        // Only the second tree has its Parent pointers checked, so the loaded tree belongs in that
        // argument. The Parent of the topmost node is not compared.
        EXPECT_EQ(b.Child(i)->Parent(), &b);
        ExpectSameTree(*a.Child(i), *b.Child(i));
    }
}

TEST(MenuItemType, StoredTexts) {
    const std::pair<TMenuItemType, const char*> kinds[] = {
        {mitFolder, "folder"},       {mitCredential, "credential"}, {mitApp, "app"},
        {mitFile, "file"},           {mitSeparator, "separator"},   {mitBookmark, "bookmark"},
        {mitDirectory, "directory"},
    };
    // Each pair is checked in both directions, so a kind whose text is written one way and read
    // another fails here rather than turning into a folder on the next load.
    for (const auto& [type, text] : kinds) {
        EXPECT_EQ(ItemTypeToStr(type), text);
        EXPECT_EQ(StrToItemType(text), type);
    }
    // Matching is exact: another case, a plural, the empty text and an unknown word all read as a
    // folder.
    for (const char* other : {"Folder", "APP", "bookmarks", "", "link"})
        EXPECT_EQ(StrToItemType(other), mitFolder);
    // A value outside the enum also gets a text that can be read back, so even that value yields a
    // readable row.
    EXPECT_EQ(ItemTypeToStr(static_cast<TMenuItemType>(42)), "folder");
}

TEST_F(MenuConfig, TreesRoundTripEveryKindAndField) {
    TMenuConfig cfg(db.get());
    // The tree mixes nesting, both kinds of quotes, an empty name and non-ASCII text, because each
    // of these could be lost between the node, the SQL statement and the row.
    TMenuNode* tools = AddNode(cfg.Root(), "0000000a", mitFolder, "Gereedschap");
    tools->SetExpanded(true);
    TMenuNode* app = AddNode(tools, "0000000b", mitApp, "Editor \"met\" 'quotes'");
    app->SetPath("/usr/bin/editor");
    app->SetArguments("--new-window \"%f\"");
    TMenuNode* deeper = AddNode(tools, "0000000c", mitFolder, "Dieper");
    AddNode(deeper, "0000000d", mitSeparator, "");
    TMenuNode* file = AddNode(deeper, "0000000e", mitFile, "Notities \xE2\x9C\x93");
    file->SetPath("/home/u/notities.txt");
    TMenuNode* dir = AddNode(cfg.Root(), "0000000f", mitDirectory, "Projecten");
    dir->SetPath("/home/u/src");
    dir->SetOpenMode("orvek");
    TMenuNode* cred = AddNode(cfg.Root(), "00000010", mitCredential, "Bank");
    cred->SetEntryID("1a2b3c4d");
    TMenuNode* bm = AddNode(cfg.BookmarkRoot(), "00000011", mitBookmark, "Voorbeeld");
    bm->SetPath("https://example.com/?a=1&b='2'");
    // The icon text has a line break in its middle, which must come back byte for byte. The last
    // '=' stands in a literal of its own, and the compiler joins the two.
    bm->SetIconData(
        "iVBORw0KGgoAAAANSUhEUgAA\r\nAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg="
        "=");
    TMenuNode* bmFolder = AddNode(cfg.BookmarkRoot(), "00000012", mitFolder, "Nieuws");
    AddNode(bmFolder, "00000013", mitBookmark, "Krant")->SetPath("https://news.example/");
    cfg.SetFontSize(14);
    cfg.SaveToDB();

    // The two roots exist only in memory. Their children still name them in parent_id, which is
    // how the load finds the top level of each tree.
    auto q = db->NewQuery();
    q->SetSQL("SELECT count(*) FROM menu_nodes WHERE id IN ('root', 'bookmarks')");
    q->Open();
    EXPECT_EQ(q->FieldAsInteger(0), 0);  // the roots are never rows
    // Lets go of the query before the same database is used for anything else.
    q.reset();
    EXPECT_EQ(db->GetMeta("fontSize", ""), "14");

    // A separate object, so nothing can match merely because it was still in memory. cfg is not
    // touched after its save and serves as the expected value.
    TMenuConfig loaded(db.get());
    loaded.LoadFromDB();
    EXPECT_EQ(loaded.FontSize(), 14);
    EXPECT_EQ(loaded.Root()->ID(), "root");
    EXPECT_EQ(loaded.Root()->Name(), "Root");
    EXPECT_EQ(loaded.BookmarkRoot()->ID(), "bookmarks");
    EXPECT_EQ(loaded.BookmarkRoot()->Name(), "Bookmarks");
    ExpectSameTree(*cfg.Root(), *loaded.Root());
    ExpectSameTree(*cfg.BookmarkRoot(), *loaded.BookmarkRoot());

    // Loading again replaces rather than appends.
    loaded.LoadFromDB();
    ExpectSameTree(*cfg.Root(), *loaded.Root());
}

TEST_F(MenuConfig, LoadingOddRows) {
    // Plain SQL, since these rows hold values that the node types would not produce. The
    // sort_order values run against the insert order: b has 0 and a has 1, so b must come out
    // first.
    db->ExecSQL(
        "INSERT INTO menu_nodes (id, parent_id, name, item_type, expanded, sort_order) VALUES "
        "('a', 'root', 'Upper', 'Folder', NULL, 1),"  // kind in another case: a folder
        "('b', 'root', 'Unknown', 'widget', 7, 0),"   // unknown kind: a folder, expanded
        "('c', 'a', 'In upper', 'app', 0, 0),"
        "('d', 'b', 'In unknown', 'file', 0, 0),"
        "('e', 'c', 'Below an app', 'file', 0, 0),"  // parent is no folder: not loaded
        "('f', 'nowhere', 'Orphan', 'file', 0, 0),"  // not reachable: not loaded
        "('root', 'root', 'Loop', 'folder', 0, 2),"  // would load the root into itself
        "('bookmarks', 'root', 'Loop', 'folder', 0, 3)");
    db->SetMeta("fontSize", "groot");
    TMenuConfig cfg(db.get());
    // Sets a size that differs from the default, so the 9 below proves that an unreadable stored
    // value resets the size instead of leaving the 20 in place.
    cfg.SetFontSize(20);
    cfg.LoadFromDB();
    EXPECT_EQ(cfg.FontSize(), 9);
    // Four rows other than c to f name root as their parent, but those with the IDs root and
    // bookmarks are skipped, which leaves a and b. Without that skip the walk from root would
    // reach root again and never end.
    ASSERT_EQ(cfg.Root()->Count(), 2u);
    EXPECT_EQ(cfg.Root()->Child(0)->ID(), "b");
    EXPECT_EQ(cfg.Root()->Child(0)->ItemType(), mitFolder);
    // Any nonzero number such as 7 reads as expanded, while the NULL of row a reads as collapsed.
    EXPECT_TRUE(cfg.Root()->Child(0)->Expanded());
    EXPECT_EQ(cfg.Root()->Child(0)->Child(0)->ID(), "d");
    EXPECT_EQ(cfg.Root()->Child(1)->ID(), "a");
    EXPECT_FALSE(cfg.Root()->Child(1)->Expanded());
    // Row c is loaded as an app below a, but the walk does not go below it, so e stays out
    // although its parent exists.
    EXPECT_EQ(cfg.Root()->Child(1)->Child(0)->Count(), 0u);
    EXPECT_EQ(cfg.FindNodeByID("e"), nullptr);
    EXPECT_EQ(cfg.FindNodeByID("f"), nullptr);
    EXPECT_EQ(cfg.BookmarkRoot()->Count(), 0u);
}

// Saving walks down through every kind of node, while loading descends only into folders. The row
// of the child is therefore in the table but does not come back.
TEST_F(MenuConfig, ChildrenOfANonFolderAreSavedButNotLoaded) {
    TMenuConfig cfg(db.get());
    TMenuNode* app = AddNode(cfg.Root(), "00000001", mitApp, "App");
    AddNode(app, "00000002", mitFile, "Child");
    cfg.SaveToDB();
    auto q = db->NewQuery();
    q->SetSQL("SELECT parent_id FROM menu_nodes WHERE id = :id");
    q->BindString(":id", "00000002");
    q->Open();
    EXPECT_EQ(q->FieldAsString("parent_id"), "00000001");
    q.reset();
    TMenuConfig loaded(db.get());
    loaded.LoadFromDB();
    EXPECT_EQ(loaded.Root()->Child(0)->Count(), 0u);
}

TEST_F(MenuConfig, FailedSaveLeavesTheStoredTrees) {
    TMenuConfig cfg(db.get());
    AddNode(cfg.Root(), "00000001", mitFolder, "Eerst");
    cfg.SetFontSize(11);
    cfg.SaveToDB();

    // IDs must be unique across both trees together, because both are stored in one table. One
    // node in each tree with the ID 00000002 makes the save fail partway.
    AddNode(cfg.Root(), "00000002", mitFile, "Twee");
    AddNode(cfg.BookmarkRoot(), "00000002", mitBookmark, "Dubbel");  // same ID: the insert fails
    cfg.SetFontSize(15);
    EXPECT_THROW(cfg.SaveToDB(), EDatabaseError);
    // The failed save must close its own transaction, or the next user of this connection would
    // work inside it.
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(cfg.Root()->Count(), 2u);  // memory unchanged

    TMenuConfig loaded(db.get());
    loaded.LoadFromDB();
    ASSERT_EQ(loaded.Root()->Count(), 1u);
    EXPECT_EQ(loaded.Root()->Child(0)->Name(), "Eerst");
    EXPECT_EQ(loaded.BookmarkRoot()->Count(), 0u);
    // Nodes and font size are stored as one unit: 11 comes back and not 15, just as Eerst comes
    // back without Twee.
    EXPECT_EQ(loaded.FontSize(), 11);
}

// A database that takes no writes (its folder read-only, as root too): a user's change is refused and
// the tree goes back to the stored one; what the program changes itself stays for the run, silently.
TEST_F(MenuConfig, ChangesTheDatabaseCannotStore) {
    const std::string folder = test::MakeTempFolder("ro-menu");
    {
        // The inner scope closes this connection before the folder loses its write permission, so
        // the stored tree is complete and the later one is opened under the new conditions.
        TQuorlDB writable(folder + "/quorl.db");
        TMenuConfig cfg(&writable);
        AddNode(cfg.Root(), "00000001", mitFolder, "Eerst");
        cfg.SaveToDB();
    }
    test::SetReadOnly(folder, true);
    // Permissions alone do not stop a process running as root, so the capability that overrides
    // them is dropped for as long as this object lives. Active tells whether that worked.
    test::TNoFileOverride readOnly;
    if (!readOnly.Active()) {
        // Gives the folder its write permission back before leaving, since the skip returns from
        // the test at once.
        test::SetReadOnly(folder, false);
        GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
    }
    TQuorlDB ro(folder + "/quorl.db");
    // Everything below rests on this mode. With a writable database the save would succeed and the
    // test would check nothing.
    ASSERT_EQ(ro.Mode(), TDatabaseMode::dmReadOnly);
    TMenuConfig cfg(&ro);
    cfg.LoadFromDB();
    int changes = 0;
    // The handler is added after the first load, so the count covers only what the refused save
    // announces.
    cfg.AddChangeHandler([&] { ++changes; });

    AddNode(cfg.Root(), "00000002", mitFile, "Twee");
    const std::string error = test::ErrorOf<EDatabaseWriteError>([&] { cfg.SaveToDB(); });
    EXPECT_EQ(error, "De wijziging is niet opgeslagen. De database " + folder +
                         "/quorl.db kan niet worden beschreven: de map of het bestand is alleen-lezen "
                         "(geen schrijfrechten).");
    // The refused save reloads the tree, which destroys the node Twee. Pointers to nodes must not
    // be kept across a SaveToDB that throws this error.
    ASSERT_EQ(cfg.Root()->Count(), 1u);  // back to what is stored
    EXPECT_EQ(cfg.Root()->Child(0)->Name(), "Eerst");
    EXPECT_GE(changes, 1);  // every view rebuilds

    AddNode(cfg.Root(), "00000003", mitFile, "Gezaaid");
    // The automatic variant reports failure by its return value and does not reload: Eerst and
    // Gezaaid both remain, hence the count of 2.
    EXPECT_FALSE(cfg.SaveToDBAutomatically());
    EXPECT_EQ(cfg.Root()->Count(), 2u);
    test::SetReadOnly(folder, false);
}

TEST_F(MenuConfig, CreateNewNodeNamesAndIDs) {
    TMenuConfig cfg(db.get());
    // The names are Dutch texts shown to the user. A separator and a credential get an empty name.
    const std::pair<TMenuItemType, const char*> names[] = {
        {mitFolder, "Nieuwe menumap"},
        {mitApp, "Nieuw programma"},
        {mitFile, "Nieuwe snelkoppeling"},
        {mitBookmark, "Nieuwe bladwijzer"},
        {mitDirectory, "Nieuwe directory"},
        {mitSeparator, ""},
        {mitCredential, ""},
    };
    std::set<std::string> ids;
    for (const auto& [type, name] : names) {
        // A null parent means the root of the start menu, not a detached node.
        TMenuNode* n = cfg.CreateNewNode(nullptr, type);
        EXPECT_EQ(n->Parent(), cfg.Root());
        EXPECT_EQ(cfg.Root()->Children().back().get(), n);  // appended at the end
        EXPECT_EQ(n->ItemType(), type);
        EXPECT_EQ(n->Name(), name);
        EXPECT_TRUE(std::regex_match(n->ID(), std::regex("[0-9a-f]{8}"))) << n->ID();
        // The set drops repeats, so its size equals the number of kinds only if every node got an
        // ID of its own.
        ids.insert(n->ID());
    }
    EXPECT_EQ(ids.size(), 7u);
    TMenuNode* bm = cfg.CreateNewNode(cfg.BookmarkRoot(), mitBookmark);
    EXPECT_EQ(bm->Parent(), cfg.BookmarkRoot());
    EXPECT_EQ(cfg.FindNodeByID(bm->ID()), bm);
}

// Hands out scripted bytes, then falls back to a counter.
class TScriptedRandom : public IRandomNumberGenerator {
public:
    explicit TScriptedRandom(std::deque<uint8_t> bytes) : FBytes(std::move(bytes)) {}
    // The script is used up byte by byte across calls, so what one call leaves is where the next
    // one starts. A test can therefore lay out several IDs in one row of bytes.
    void GetBytes(std::vector<uint8_t>& data) override {
        for (auto& b : data) {
            if (FBytes.empty()) {
                b = FNext++;
            } else {
                b = FBytes.front();
                FBytes.pop_front();
            }
        }
    }
    // Takes from the same script, so both ways of asking for bytes share one order.
    void GetNonZeroBytes(std::vector<uint8_t>& data) override { GetBytes(data); }

private:
    std::deque<uint8_t> FBytes;
    // Counting up gives each further four-byte draw new values: the first after the script is 10
    // 11 12 13, the next 14 15 16 17.
    uint8_t FNext = 0x10;
};

TEST_F(MenuConfig, NodeIDInUseIsDrawnAgain) {
    TMenuConfig cfg(db.get());
    AddNode(cfg.Root(), "deadbeef", mitFolder, "Bestaand");
    AddNode(cfg.BookmarkRoot(), "cafebabe", mitBookmark, "Ook bestaand");
    // Four bytes make one ID, written as hex. The first draw gives deadbeef, which is in the start
    // menu, the second cafebabe, which is in the bookmarks, and the third 01020304, which is free.
    SetRandomNumberGeneratorForTesting(std::make_shared<TScriptedRandom>(
        std::deque<uint8_t>{0xde, 0xad, 0xbe, 0xef, 0xca, 0xfe, 0xba, 0xbe, 0x01, 0x02, 0x03, 0x04}));
    TMenuNode* n = cfg.CreateNewNode(nullptr, mitFile);
    // Takes the script out again before the checks. The setting is global and would otherwise
    // reach later tests.
    SetRandomNumberGeneratorForTesting(nullptr);
    EXPECT_EQ(n->ID(), "01020304");
}

// Nodes added in a row check each new ID against the set of IDs in use, which keeps the tree's IDs.
TEST_F(MenuConfig, NodesAddedInARowDrawAgainPastEveryIDInUse) {
    TMenuConfig cfg(db.get());
    AddNode(AddNode(cfg.Root(), "deadbeef", mitFolder, "Bestaand"), "0a0b0c0d", mitApp, "Diep");
    AddNode(cfg.BookmarkRoot(), "cafebabe", mitBookmark, "Ook bestaand");
    // The set includes the two root IDs and is collected once. CreateNewNode then updates it,
    // which spares a walk through both trees for each node added.
    std::unordered_set<std::string> ids = cfg.NodeIDs();
    EXPECT_EQ(ids,
              (std::unordered_set<std::string>{"root", "bookmarks", "deadbeef", "0a0b0c0d", "cafebabe"}));

    // In use in either tree, deep down, or just handed out in this row: drawn again.
    SetRandomNumberGeneratorForTesting(std::make_shared<TScriptedRandom>(std::deque<uint8_t>{
        0xde, 0xad, 0xbe, 0xef, 0x0a, 0x0b, 0x0c, 0x0d, 0xca, 0xfe, 0xba, 0xbe, 0x01, 0x02, 0x03, 0x04,  //
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    // Skips deadbeef, 0a0b0c0d and cafebabe and takes 01020304, which it adds to ids.
    TMenuNode* folder = cfg.CreateNewNode(nullptr, mitFolder, ids);
    // Draws 01020304 again, finds it in ids thanks to the call before, and takes 05060708.
    TMenuNode* bookmark = cfg.CreateNewNode(folder, mitBookmark, ids);
    // The 24 scripted bytes are used up by now, so this ID comes from the counter and only its
    // form is checked.
    TMenuNode* other = cfg.CreateNewNode(cfg.BookmarkRoot(), mitApp, ids);
    SetRandomNumberGeneratorForTesting(nullptr);
    EXPECT_EQ(folder->ID(), "01020304");
    EXPECT_EQ(bookmark->ID(), "05060708");
    EXPECT_EQ(std::regex_match(other->ID(), std::regex("[0-9a-f]{8}")), true);
    EXPECT_EQ(folder->Name(), "Nieuwe menumap");
    EXPECT_EQ(bookmark->Name(), "Nieuwe bladwijzer");
    EXPECT_EQ(bookmark->Parent(), folder);
    EXPECT_EQ(other->Parent(), cfg.BookmarkRoot());
    // The set kept along the way must equal one collected afresh: the five IDs from the start plus
    // three new ones.
    EXPECT_EQ(ids, cfg.NodeIDs());
    EXPECT_EQ(ids.size(), 8u);
}

TEST_F(MenuConfig, FindIndexAndRemove) {
    TMenuConfig cfg(db.get());
    TMenuNode* a = AddNode(cfg.Root(), "a", mitFolder, "A");
    TMenuNode* b = AddNode(a, "b", mitFolder, "B");
    TMenuNode* c = AddNode(b, "c", mitApp, "C");
    // Shares its ID with a node in the other tree. That cannot be saved, but in memory it shows
    // which tree is searched first.
    TMenuNode* x = AddNode(cfg.BookmarkRoot(), "c", mitBookmark, "later twin");
    EXPECT_EQ(cfg.FindNodeByID("root"), cfg.Root());
    EXPECT_EQ(cfg.FindNodeByID("bookmarks"), cfg.BookmarkRoot());
    EXPECT_EQ(cfg.FindNodeByID("c"), c);  // the start menu is searched first
    EXPECT_EQ(cfg.FindNodeByID("C"), nullptr);
    EXPECT_EQ(cfg.FindNodeByID("zz"), nullptr);
    EXPECT_EQ(a->IndexOf(b), 0);
    // IndexOf looks at direct children only; c is a grandchild of a.
    EXPECT_EQ(a->IndexOf(c), -1);

    // RemoveChild hands ownership to the caller and clears Parent. The node keeps its address, so
    // the raw pointer c stays valid while taken holds it.
    std::unique_ptr<TMenuNode> taken = b->RemoveChild(c);
    ASSERT_EQ(taken.get(), c);
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(b->Count(), 0u);
    EXPECT_EQ(cfg.BookmarkRoot()->InsertChild(0, std::move(taken)), c);
    EXPECT_EQ(c->Parent(), cfg.BookmarkRoot());
    // Inserting at 0 pushed x from 0 to 1.
    EXPECT_EQ(cfg.BookmarkRoot()->IndexOf(x), 1);

    // SetParent changes only the pointer upwards. The bookmark root still owns x, so the removal
    // below finds no child to hand over and returns null.
    x->SetParent(b);  // not b's child: only the parent is cleared
    EXPECT_EQ(b->RemoveChild(x), nullptr);
    EXPECT_EQ(x->Parent(), nullptr);
    // Node a has a single child, so 5 lies beyond the end. The index is refused rather than
    // clamped.
    EXPECT_THROW(a->InsertChild(5, std::make_unique<TMenuNode>()), ERangeError);
}

TEST_F(MenuConfig, ChangesAreAnnounced) {
    TMenuConfig cfg(db.get());
    int first = 0, second = 0;
    // Declared before the handler exists because the lambda captures it by reference and reads it
    // only when called, after AddChangeHandler has filled it in.
    TMenuConfig::THandlerID id1 = 0;
    id1 = cfg.AddChangeHandler([&] {
        ++first;
        // Removal from inside a handler must not disturb the round in progress: the second handler
        // is still called in that same round.
        cfg.RemoveChangeHandler(id1);  // a view that goes away while being told
    });
    cfg.AddChangeHandler([&] { ++second; });
    cfg.CreateNewNode(nullptr, mitFolder);
    cfg.SaveToDB();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    cfg.LoadFromDB();
    cfg.NotifyChanged();
    EXPECT_EQ(first, 1);
    // Creating and saving gave one announcement together; loading and NotifyChanged add two more.
    // The first handler stays at 1 because it removed itself.
    EXPECT_EQ(second, 3);
}

TEST_F(MenuConfig, WithoutADatabaseLoadingAndSavingFail) {
    TMenuConfig cfg;
    // The trees work without a database; only storing and loading need one and throw when it is
    // absent.
    cfg.CreateNewNode(nullptr, mitFolder);
    EXPECT_THROW(cfg.SaveToDB(), EDatabaseError);
    EXPECT_THROW(cfg.LoadFromDB(), EDatabaseError);
}

}  // namespace
}  // namespace quorl
