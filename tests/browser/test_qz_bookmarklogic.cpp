// Bookmark bar and drop-down logic as tables: which entries show and how, label layout, scroll limits,
// drop-down size and place, paste and drop outcomes, and editing with answered dialogs.
#include <gtest/gtest.h>

#include <deque>

#include "browser/bookmark_answers.h"
#include "browser/bookmark_fixture.h"
#include "browser/qz_bookmarklogic.h"

namespace quorl {
namespace {

using test::BookmarkShape;
using test::TBookmarkFixture;

TEST(BookmarkCaptions, TruncateAtFiftyCharacters) {
    const QString fifty(50, QLatin1Char('a'));
    EXPECT_EQ(TruncateCaption(fifty), fifty);
    EXPECT_EQ(TruncateCaption(fifty + "b"), fifty + "...");
    EXPECT_EQ(TruncateCaption(QString()), QString());
    const QString accents = QString(51, QChar(0x00E9));  // counted as characters, not bytes
    EXPECT_EQ(TruncateCaption(accents), QString(50, QChar(0x00E9)) + "...");
    EXPECT_EQ(FolderCaption("Nieuws", false), QString::fromUtf8("\u25B8 Nieuws"));
    EXPECT_EQ(FolderCaption("Nieuws", true), QString::fromUtf8("\u25BE Nieuws"));
}

TEST(BookmarkEntries, FoldersShowOnlyWithABookmarkAtAnyDepth) {
    struct Case {
        const char* tree;
        const char* shown;
    } cases[] = {
        {"a b c", "a b c"},
        {"e[] a", "a"},           // a new, empty folder has no label
        {"e[f[] g[]] a", "a"},    // only empty sub-folders
        {"d[f[g[x]]] a", "d a"},  // a bookmark three levels down
        {"-p a s[-q]", "a"},      // other kinds never show, nor folders holding only them
        {"", ""},
    };
    for (const auto& c : cases) {
        TBookmarkFixture f(c.tree);
        std::string shown;
        for (const TMenuNode* n : BarEntries(*f.config)) shown += (shown.empty() ? "" : " ") + n->ID();
        EXPECT_EQ(shown, c.shown) << c.tree;
    }
}

TEST(BookmarkEntries, FindOnlyInsideTheBookmarkTree) {
    TBookmarkFixture f("a d[x]");
    TMenuNode* app = f.config->Root()->AddChild();
    app->SetID("startmenu");
    EXPECT_EQ(f.config->FindBookmarkByID("x")->Name(), "x");
    EXPECT_EQ(f.config->FindBookmarkByID("startmenu"), nullptr);
    EXPECT_EQ(f.config->FindBookmarkByID(f.config->BookmarkRoot()->ID()), nullptr);
    EXPECT_EQ(f.config->FindBookmarkByID(""), nullptr);
    EXPECT_EQ(f.config->FindBookmarkByID("gone"), nullptr);
}

TEST(BookmarkEntries, OnlyWebAndFileAddressesOpen) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://bank.localhost/login", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///home/user/notes.html", true},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"quorl:warning", false},
        {"ftp://example.com/", false},
        {"example.com", false},
        {"https://", false},  // the preset alone
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpenableBookmarkURL(c.url), c.opens) << c.url;
}

TEST(BookmarkBarGeometry, LabelsFollowTheirCaptions) {
    const TBarLabels labels = LayoutBarLabels({50, 30, 100});
    EXPECT_EQ(labels.Boxes, (std::vector<TBarLabelBox>{{10, 62}, {82, 42}, {134, 112}}));
    EXPECT_EQ(labels.ContentWidth, 256);  // the gap after the last label counts
    EXPECT_EQ(LayoutBarLabels({}).ContentWidth, 10);
}

TEST(BookmarkBarGeometry, ArrowsOnlyWhenTheContentIsWider) {
    struct Case {
        int content, width, offset;
        TBarPlacement want;
    } cases[] = {
        {400, 400, 0, {false, 0, 0}},      // exactly fits
        {410, 400, 0, {true, 24, 376}},    // ten pixels too wide: both arrows, strip after the left one
        {410, 400, 58, {true, -34, 376}},  // scrolled to the end
        {900, 300, 80, {true, -56, 276}}, {100, 0, 0, {false, 0, 0}},  // a bar without width places nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceBarStrip(c.content, c.width, c.offset), c.want) << c.content << "/" << c.width;
}

TEST(BookmarkBarGeometry, ScrollLimits) {
    struct Case {
        int offset, direction, content, width, want;
    } cases[] = {
        {0, 1, 410, 400, 58},                              // right stops at content - width + 48
        {58, 1, 410, 400, 58},     {0, 1, 1000, 400, 80},  // one step
        {600, 1, 1000, 400, 648},  {640, 1, 1000, 400, 648},
        {648, -1, 1000, 400, 568}, {50, -1, 1000, 400, 0},  // left stops at 0
        {0, -1, 1000, 400, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollStep(c.offset, c.direction, c.content, c.width), c.want)
            << c.offset << " " << c.direction << " " << c.content;
    EXPECT_EQ(MaxScrollOffset(300, 400), 0);

    // Dragging: the strip follows the mouse within 0 .. content - width + 48.
    EXPECT_EQ(DragScrollOffset(0, 500, 450, 1000, 400), 50);
    EXPECT_EQ(DragScrollOffset(100, 500, 560, 1000, 400), 40);
    EXPECT_EQ(DragScrollOffset(100, 500, 900, 1000, 400), 0);
    EXPECT_EQ(DragScrollOffset(600, 500, 100, 1000, 400), 648);
    EXPECT_EQ(DragScrollOffset(0, 500, 100, 300, 400), 0);  // fits: no scrolling at all

    // A release within 4 pixels sideways is a click, 5 is a drag.
    EXPECT_TRUE(IsBarClick(100, 104));
    EXPECT_TRUE(IsBarClick(100, 96));
    EXPECT_FALSE(IsBarClick(100, 105));
    EXPECT_FALSE(IsBarClick(100, 95));
}

TEST(BookmarkBarGeometry, FontSizes) {
    EXPECT_EQ(FontPixelHeight(12, 96), 16);
    EXPECT_EQ(FontPixelHeight(9, 96), 12);
    EXPECT_EQ(FontPixelHeight(7, 96), 9);
    EXPECT_EQ(FontPixelHeight(24, 96), 32);
    EXPECT_EQ(FontPixelHeight(10, 120), 17);
    struct Case {
        int current, delta;
        std::optional<int> want;
    } cases[] = {{12, 120, 13}, {12, -120, 11},          {12, 0, 11},  {24, 120, std::nullopt},
                 {8, -120, 7},  {7, -120, std::nullopt}, {23, 120, 24}};
    for (const auto& c : cases) EXPECT_EQ(BarWheelFontSize(c.current, c.delta), c.want) << c.current;
}

TEST(BookmarkDropdownGeometry, SizeAndPlace) {
    // One bookmark: the least height (80) and width (180).
    EXPECT_EQ(DropdownClientSize(DropdownRowExtent(0, 40), 1, 12, 1000), QSize(180, 80));
    // Rows x (h + 14) + 6.
    EXPECT_EQ(DropdownClientSize(DropdownRowExtent(2, 200), 5, 12, 1000), QSize(308, 136));
    // At most 60 percent of the work area.
    EXPECT_EQ(DropdownClientSize(100, 100, 12, 1000), QSize(180, 600));
    EXPECT_EQ(DropdownClientSize(100, 100, 12, 799), QSize(180, 479));

    const QRect area(0, 0, 1280, 770);
    struct Case {
        QPoint at;
        QSize size;
        QPoint want;
    } cases[] = {
        {{100, 50}, {200, 300}, {100, 50}},
        {{1200, 50}, {200, 300}, {1080, 50}},  // past the right edge: moved left
        {{100, 600}, {200, 300}, {100, 470}},  // past the bottom: moved up
        {{1200, 600}, {200, 300}, {1080, 470}},
        {{100, 50}, {1500, 300}, {0, 50}},  // wider than the area: never left of it
    };
    for (const auto& c : cases) EXPECT_EQ(DropdownPosition(area, c.at, c.size), c.want) << c.at.x();
    EXPECT_EQ(DropdownPosition(QRect(1280, 0, 1024, 768), {2250, 10}, {100, 100}), QPoint(2204, 10));
}

TEST(BookmarkDropdownGeometry, ScrollBarsShowWhereThereIsMore) {
    struct Case {
        int first, visible, total;
        TScrollIndicators want;
    } cases[] = {
        {0, 5, 5, {false, false}}, {0, 5, 20, {false, true}},
        {1, 5, 20, {true, true}},  {15, 5, 20, {true, false}},  // at the end the bottom bar goes
        {0, 0, 0, {false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollIndicatorsFor(c.first, c.visible, c.total), c.want) << c.first;
}

TEST(BookmarkEdits, PasteOnTheBar) {
    struct Case {
        const char* tree;
        const char* cut;
        const char* context;
        bool moved;
        const char* after;
    } cases[] = {
        {"a b c", "a", "", true, "b c a"},               // empty bar space: to the end
        {"a d[x] c", "a", "d", true, "d[a x] c"},        // a folder: its first entry
        {"a b c", "a", "b", true, "b a c"},              // another entry: right after it
        {"a b c", "a", "a", false, "a b c"},             // on itself: nothing
        {"a d[x[y]] c", "y", "", true, "a d[x[]] c y"},  // from deep inside a folder
        {"a d[x] c", "d", "d", false, "a d[x] c"},
        {"a b", "gone", "", false, "a b"},   // deleted meanwhile: dropped
        {"a b", "a", "gone", false, "a b"},  // the clicked entry went meanwhile
    };
    for (const auto& c : cases) {
        TBookmarkFixture f(c.tree);
        EXPECT_EQ(PasteOnBar(*f.config, c.cut, c.context), c.moved) << c.tree << " " << c.cut;
        EXPECT_EQ(f.Memory(), c.after) << c.tree << " " << c.cut << " on " << c.context;
    }
}

TEST(BookmarkEdits, PasteAndDropInTheDropdown) {
    struct Case {
        bool drop;
        const char* tree;
        const char* node;
        const char* target;
        bool moved;
        const char* after;
    } cases[] = {
        {false, "d[a b e[x]]", "a", "e", true, "d[b e[a x]]"},  // paste on a folder: first entry
        {true, "d[a b e[x]]", "a", "e", true, "d[b e[x a]]"},   // drop on a folder: last entry
        {false, "d[a b c]", "a", "c", true, "d[b c a]"},        // after a bookmark
        {true, "d[a b c]", "c", "a", true, "d[a c b]"},
        {false, "d[a] g[x y]", "a", "x", true, "d[] g[x a y]"},  // between folders
        {true, "d[e[f[x]]]", "e", "f", false, "d[e[f[x]]]"},     // into its own descendant
        {true, "d[e[f[x]]]", "e", "x", false, "d[e[f[x]]]"},
        {true, "d[e[x]]", "e", "e", false, "d[e[x]]"},  // onto itself
        {false, "d[e[f[x]]]", "e", "f", false, "d[e[f[x]]]"},
        {false, "d[a b]", "gone", "a", false, "d[a b]"},  // deleted cut entry: dropped
        {false, "d[a b]", "a", "", false, "d[a b]"},      // no target
        {true, "d[a b]", "a", "gone", false, "d[a b]"},
    };
    for (const auto& c : cases) {
        TBookmarkFixture f(c.tree);
        const bool moved = c.drop ? DropInDropdown(*f.config, c.node, c.target)
                                  : PasteInDropdown(*f.config, c.node, c.target);
        EXPECT_EQ(moved, c.moved) << c.tree << " " << c.node << " -> " << c.target;
        EXPECT_EQ(f.Memory(), c.after) << c.tree << " " << c.node << " -> " << c.target;
    }
}

TEST(BookmarkEdits, DeleteTakesTheSubtreeAndNewEntriesFindTheirFolder) {
    TBookmarkFixture f("a d[x e[y]] c");
    EXPECT_TRUE(DeleteBookmarkNode(*f.config, "d"));
    EXPECT_EQ(f.Memory(), "a c");
    EXPECT_EQ(f.config->FindNodeByID("y"), nullptr);
    EXPECT_FALSE(DeleteBookmarkNode(*f.config, "d"));

    TBookmarkFixture g("d[x e[y]]");
    EXPECT_EQ(DropdownAddParent(*g.config, "", "d")->ID(), "d");   // no context: the shown folder
    EXPECT_EQ(DropdownAddParent(*g.config, "e", "d")->ID(), "e");  // a folder context: that folder
    EXPECT_EQ(DropdownAddParent(*g.config, "y", "d")->ID(), "e");  // another node: its parent
    EXPECT_EQ(DropdownAddParent(*g.config, "gone", "d"), nullptr);
    EXPECT_EQ(DropdownAddParent(*g.config, "", "gone"), nullptr);
}

using TScript = test::TBookmarkAnswers;

TEST(BookmarkEditor, AddBookmarkAsksNameThenAddress) {
    struct Case {
        std::optional<std::string> name, url;
        const char* after;
    } cases[] = {
        {"Nieuws", "https://nieuws.localhost/", "d[a Nieuws]"},
        {"Nieuws", std::nullopt, "d[a]"},  // cancelling the address prompt adds nothing
        {"Nieuws", "", "d[a]"},            // a cleared address neither
        {"", "https://x.localhost/", "d[a]"},
        {std::nullopt, "https://x.localhost/", "d[a]"},
    };
    for (const auto& c : cases) {
        TBookmarkFixture f("d[a]");
        TScript s;
        s.inputs = {c.name, c.url};
        TBookmarkEditor editor(*f.config, s.Dialogs());
        EXPECT_EQ(editor.AddBookmark("d"), std::string(c.after) != "d[a]");
        EXPECT_EQ(f.Memory(), c.after);
        EXPECT_EQ(s.asked[0], "Nieuwe bladwijzer|Naam:|");
        if (c.name && !c.name->empty()) {
            ASSERT_EQ(s.asked.size(), 2u);
            EXPECT_EQ(s.asked[1], "Nieuwe bladwijzer|URL:|https://");
        }
    }
    TBookmarkFixture f("d[a]");
    TScript s;
    s.inputs = {"Nieuws", "https://nieuws.localhost/"};
    TBookmarkEditor(*f.config, s.Dialogs()).AddBookmark("d");
    const TMenuNode* added = f.config->BookmarkRoot()->Child(0)->Child(1);
    EXPECT_EQ(added->ItemType(), mitBookmark);
    EXPECT_EQ(added->Path(), "https://nieuws.localhost/");
    EXPECT_EQ(added->IconData(), "");
    EXPECT_EQ(added->ID().size(), 8u);
}

TEST(BookmarkEditor, AddFolderEditAndDelete) {
    TBookmarkFixture f("a d[x]");
    TScript s;
    TBookmarkEditor editor(*f.config, s.Dialogs());
    s.inputs = {"Werk", std::nullopt, ""};
    EXPECT_TRUE(editor.AddFolder(""));  // the bar: at the end of the top level
    EXPECT_FALSE(editor.AddFolder(""));
    EXPECT_FALSE(editor.AddFolder("d"));
    EXPECT_EQ(f.Memory(), "a d[x] Werk[]");
    EXPECT_EQ(s.asked[0], "Nieuwe map|Naam:|");

    s.inputs = {"Dossiers", "Dossiers", std::nullopt, ""};
    EXPECT_TRUE(editor.Edit("d"));
    EXPECT_EQ(s.asked.back(), "Map bewerken|Naam:|d");
    EXPECT_FALSE(editor.Edit("d")) << "the same name is no change";
    EXPECT_FALSE(editor.Edit("d")) << "cancelled";
    EXPECT_FALSE(editor.Edit("d")) << "emptied";
    EXPECT_EQ(f.Memory(), "a Dossiers[x] Werk[]");

    s.forms = {std::make_pair(std::string("Bank"), std::string("https://bank.localhost/")),
               std::make_pair(std::string("Bank 2"), std::string("")),
               std::make_pair(std::string(""), std::string("https://other.localhost/")), std::nullopt};
    EXPECT_TRUE(editor.Edit("x"));
    EXPECT_EQ(s.asked.back(), "Bladwijzer bewerken|URL:|x|https://x.localhost/");
    EXPECT_TRUE(editor.Edit("x"));  // an empty address keeps the old one
    EXPECT_FALSE(editor.Edit("x"));
    EXPECT_FALSE(editor.Edit("x"));
    const TMenuNode* x = f.config->FindNodeByID("x");
    EXPECT_EQ(x->Name(), "Bank 2");
    EXPECT_EQ(x->Path(), "https://bank.localhost/");

    s.yes = false;
    EXPECT_FALSE(editor.Delete("d", false));
    EXPECT_EQ(s.asked.back(), "\"Dossiers\" verwijderen?");
    s.yes = true;
    EXPECT_TRUE(editor.Delete("x", true));
    EXPECT_EQ(s.asked.back(), "Item \"Bank 2\" verwijderen?");
    EXPECT_EQ(f.Memory(), "a Dossiers[] Werk[]");
}

// "Bewerken" and "Bladwijzer toevoegen" store a bare domain as an https address, never as a search;
// whatever else is typed is kept as it is.
TEST(BookmarkEditor, ABareDomainIsStoredAsAnHttpsAddress) {
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"example.com", "https://example.com"},
        {"www.nos.nl/sport", "https://www.nos.nl/sport"},
        {"http://example.com", "http://example.com"},
        {"file:///home/jan/a.html", "file:///home/jan/a.html"},
        {"mijn bank", "mijn bank"},  // no search address
        {"intranet", "intranet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TBookmarkFixture f("d[x]");
        TScript s;
        TBookmarkEditor editor(*f.config, s.Dialogs());
        s.forms = {std::make_pair(std::string("Bank"), std::string(c.typed))};
        ASSERT_TRUE(editor.Edit("x"));
        EXPECT_EQ(f.config->FindNodeByID("x")->Path(), c.stored);
        s.inputs = {"Nieuws", std::string(c.typed)};
        ASSERT_TRUE(editor.AddBookmark("d"));
        EXPECT_EQ(f.config->BookmarkRoot()->Child(0)->Child(1)->Path(), c.stored);
    }
}

TEST(BookmarkEditor, ANodeRemovedWhileItsDialogIsOpenIsLeftAlone) {
    TBookmarkFixture f("a d[x]");
    TScript s;
    s.whileAsking = [&] { DeleteBookmarkNode(*f.config, "d"); };
    TBookmarkEditor editor(*f.config, s.Dialogs());
    s.inputs = {"Nieuw"};
    EXPECT_FALSE(editor.Edit("d"));
    EXPECT_EQ(f.Memory(), "a");

    TBookmarkFixture g("a d[x]");
    TScript t;
    t.whileAsking = [&] { DeleteBookmarkNode(*g.config, "d"); };
    TBookmarkEditor other(*g.config, t.Dialogs());
    t.forms = {std::make_pair(std::string("Bank"), std::string("https://bank.localhost/"))};
    EXPECT_FALSE(other.Edit("x"));
    t.whileAsking = nullptr;
    TBookmarkFixture h("d[x]");
    TScript u;
    u.whileAsking = [&] { DeleteBookmarkNode(*h.config, "d"); };
    u.inputs = {"Nieuw", "https://n.localhost/"};
    EXPECT_FALSE(TBookmarkEditor(*h.config, u.Dialogs()).AddBookmark("d"));
    EXPECT_EQ(h.Memory(), "");
}

TEST(BookmarkCommands, OneCutSharedByBothMenus) {
    TBookmarkFixture f("a d[x y] c");
    TScript s;
    TBookmarkCommands commands(s.Dialogs());
    commands.Cut("x");
    EXPECT_EQ(commands.ClipboardID(), "") << "no tree yet";
    EXPECT_FALSE(commands.AddFolder(""));
    commands.SetConfig(f.config.get());
    commands.Cut("gone");
    EXPECT_EQ(commands.ClipboardID(), "");

    // Cut in the drop-down, pasted on the bar's empty space: the end of the top level.
    commands.Cut("x");
    EXPECT_EQ(f.Memory(), "a d[x y] c") << "a cut moves nothing yet";
    EXPECT_TRUE(commands.Paste(TBookmarkMenu::bmBar, ""));
    EXPECT_EQ(f.Memory(), "a d[y] c x");
    EXPECT_EQ(commands.ClipboardID(), "");
    EXPECT_FALSE(commands.Paste(TBookmarkMenu::bmBar, "")) << "nothing cut";

    // Cut on the bar, pasted in a drop-down, which needs a target.
    commands.Cut("c");
    EXPECT_FALSE(commands.Paste(TBookmarkMenu::bmDropdown, ""));
    EXPECT_TRUE(commands.Paste(TBookmarkMenu::bmDropdown, "d"));
    EXPECT_EQ(f.Memory(), "a d[c y] x");

    // A cut entry deleted meanwhile is forgotten, and a paste does nothing.
    commands.Cut("y");
    DeleteBookmarkNode(*f.config, "y");
    EXPECT_FALSE(commands.Paste(TBookmarkMenu::bmBar, ""));
    EXPECT_EQ(commands.ClipboardID(), "");

    // Each menu keeps its own delete question.
    s.yes = false;
    EXPECT_FALSE(commands.Delete(TBookmarkMenu::bmBar, "a"));
    EXPECT_EQ(s.asked.back(), "\"a\" verwijderen?");
    EXPECT_FALSE(commands.Delete(TBookmarkMenu::bmDropdown, "a"));
    EXPECT_EQ(s.asked.back(), "Item \"a\" verwijderen?");
    EXPECT_FALSE(commands.Delete(TBookmarkMenu::bmBar, "")) << "no entry, no question";
    EXPECT_EQ(s.asked.size(), 2u);
}

}  // namespace
}  // namespace quorl
