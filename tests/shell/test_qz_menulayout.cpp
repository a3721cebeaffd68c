/*
 * Checks the start menu's layout rules as plain arithmetic, with no widget involved. A node tree
 * is flattened into a list of rows that name their parent by index, and the visible rows, widths
 * and connector lines are then worked out from that list. Heights, placement, hit tests, key
 * movement, font sizes and icon cache keys are functions of their arguments alone and are tested
 * as tables. The fixture builds one small tree for the row tests; their row numbers refer to the
 * order in which that tree is flattened.
 */
#include <gtest/gtest.h>

#include <Qt>

#include "common/menu_tree.h"
#include "data/qz_menuconfig.h"
#include "shell/qz_menulayout.h"

namespace quorl {
namespace {

using test::AddNode;

// Werk (open) > Editor, a bookmark, Archief (closed) > Oud, a separator; then a credential, Home and a
// top-level bookmark.
class MenuRowsTest : public testing::Test {
protected:
    // The rows are built last, from the finished tree. They carry their own Expanded flag, so a
    // test that changes the flag of a node has to call BuildMenuRows again.
    void SetUp() override {
        TMenuNode* root = config.Root();
        werk = AddNode(root, "00000001", mitFolder, "Werk");
        werk->SetExpanded(true);
        AddNode(werk, "00000002", mitApp, "Editor");
        AddNode(werk, "00000003", mitBookmark, "Nieuws");
        archief = AddNode(werk, "00000004", mitFolder, "Archief");
        oud = AddNode(archief, "00000005", mitFile, "Oud");
        AddNode(werk, "00000006", mitSeparator, "ignored");
        AddNode(root, "00000007", mitCredential, "Bank");
        AddNode(root, "00000008", mitDirectory, "Home");
        AddNode(root, "00000009", mitBookmark, "Top");
        rows = BuildMenuRows(&config);
    }
    TMenuConfig config;
    TMenuNode* werk = nullptr;
    TMenuNode* archief = nullptr;
    TMenuNode* oud = nullptr;
    TMenuRows rows;
};

TEST_F(MenuRowsTest, TreeOfEveryKindWithoutBookmarksThenTheFixedRows) {
    struct TExpect {
        QString Text;
        int Level, Parent;
        bool Next, Expanded, Fixed;
    };
    // Parent is an index into this same list: Oud has parent 2, which is Archief. The bookmarks
    // Nieuws and Top leave no row and take no index. A closed folder still gets rows for its
    // children; they are only left out later, by VisibleRows.
    const std::vector<TExpect> expected = {
        {"Werk", 0, -1, true, true, false},
        {"Editor", 1, 0, true, false, false},
        {"Archief", 1, 0, true, false, false},
        {"Oud", 2, 2, false, false, false},
        {"------------", 1, 0, false, false, false},  // the last child of Werk
        {"", 0, -1, true, false, false},              // credential rows show no text
        {"Home", 0, -1, true, false, false},
        {"-", 0, -1, true, false, true},
        {"⚙ Instellingen", 0, -1, true, false, true},
        {"About Quorl...", 0, -1, true, false, true},
        {"Afsluiten", 0, -1, false, false, true},
    };
    // Stops here on a size mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Text, expected[i].Text);
        EXPECT_EQ(rows[i].Level, expected[i].Level);
        EXPECT_EQ(rows[i].Parent, expected[i].Parent);
        EXPECT_EQ(rows[i].HasNextSibling, expected[i].Next);
        EXPECT_EQ(rows[i].Expanded, expected[i].Expanded);
        EXPECT_EQ(rows[i].IsFixed(), expected[i].Fixed);
    }
    // The closed folder hides its child.
    EXPECT_EQ(VisibleRows(rows), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(MenuRowsTest, EmptyRootOrNoConfigGivesOnlyFixedRows) {
    TMenuConfig empty;
    // An empty tree still gets the four fixed rows, while a null config gives no rows, not even
    // those.
    EXPECT_EQ(BuildMenuRows(&empty).size(), 4u);
    EXPECT_TRUE(BuildMenuRows(nullptr).empty());
}

TEST_F(MenuRowsTest, ExpandPathToOpensAncestorRowsOnly) {
    // Closing Werk hides Editor, Archief, Oud and the separator, so 11 rows become 7.
    werk->SetExpanded(false);
    rows = BuildMenuRows(&config);
    EXPECT_EQ(VisibleRows(rows).size(), 7u);
    // Reaching Oud opens both Werk and Archief, but in the rows alone; all 11 rows then show.
    ExpandPathTo(rows, oud);
    EXPECT_EQ(VisibleRows(rows).size(), 11u);
    EXPECT_FALSE(archief->Expanded());  // the stored flags stay
    EXPECT_FALSE(werk->Expanded());
    EXPECT_EQ(FindRowOfNode(rows, oud), 3);
    // A null node gives -1 and does not match the fixed rows.
    EXPECT_EQ(FindRowOfNode(rows, nullptr), -1);
}

TEST_F(MenuRowsTest, WidthsPerKindCountHiddenRowsToo) {
    // 7 pixels a character, 8 in bold.
    const TTextWidth width = [](const QString& s, bool bold) {
        return static_cast<int>(s.size()) * (bold ? 8 : 7);
    };
    // Each level indents by 28 pixels at this height, so Oud at level 2 starts at 56. Every width
    // then adds 8 before the content and 24 after it.
    const int h = 12;
    EXPECT_EQ(RowWidth(rows[0], h, width), 8 + 8 * 6 + 24);              // folder: "▶ Werk" bold
    EXPECT_EQ(RowWidth(rows[1], h, width), 28 + 8 + 16 + 7 * 6 + 24);    // program: icon + text
    EXPECT_EQ(RowWidth(rows[3], h, width), 56 + 8 + 16 + 7 * 3 + 24);    // hidden document
    EXPECT_EQ(RowWidth(rows[4], h, width), 28 + 8 + 7 * (4 + 12) + 24);  // separator: 4 spaces
    EXPECT_EQ(RowWidth(rows[8], h, width), 8 + 7 * 14 + 24);             // fixed row
    // The menu is as wide as its widest row, here the separator: 28 + 8 + 112 + 24 = 172.
    EXPECT_EQ(MenuWidth(rows, h, width), 28 + 8 + 7 * 16 + 24);
    TMenuConfig empty;
    // At one pixel a character the widest fixed row needs 8 + 14 + 24 = 46, so the minimum of 150
    // decides.
    EXPECT_EQ(MenuWidth(BuildMenuRows(&empty), h, [](const QString&, bool) { return 1; }), 150);
}

TEST(MenuGeometry, FontHeightsAndHeights) {
    struct TCase {
        int Points, H;
    };
    // The heights agree with points times 4/3, rounded to the nearest pixel: 10 points is 13.33
    // and gives 13, 8 points is 10.67 and gives 11.
    for (const TCase c : {TCase{8, 11}, {9, 12}, {10, 13}, {12, 16}, {16, 21}, {24, 32}}) {
        SCOPED_TRACE(c.Points);
        EXPECT_EQ(FontPixelHeight(c.Points), c.H);
    }
    const QRect area(0, 0, 1280, 800);
    struct THeight {
        int Rows, H;
        QRect Area;
        int Expected;
    };
    // A row takes the font height plus 14, and the menu adds 6: five rows at 11 give 5 * 25 + 6 =
    // 131. The cap of 75% of the work area comes first and the minimum of 150 last, so on a very
    // low screen the menu may exceed the cap.
    for (const THeight c : {
             THeight{4, 12, area, 150},               // the empty menu: 110, raised to 150
             {10, 12, area, 10 * 26 + 6},             // fits
             {22, 12, area, 22 * 26 + 6},             // 578: just under 75% of 800
             {23, 12, area, 600},                     // 604 cut to 600
             {40, 32, area, 600},                     // largest font
             {5, 11, area, 150},                      // smallest font: 131 raised
             {100, 12, QRect(0, 0, 1280, 180), 150},  // cap 135, the minimum wins
         }) {
        SCOPED_TRACE(c.Rows);
        EXPECT_EQ(MenuHeight(c.Rows, c.H, c.Area), c.Expected);
    }
}

TEST(MenuGeometry, PlacementStaysInsideTheWorkArea) {
    // A second monitor left of the first, its work area below a 30-pixel panel.
    const QRect area(-1280, 30, 1280, 770);
    // The area ends at x = 0 and y = 800, so the largest allowed corner is (-200, 500).
    // QRect::right() and bottom() return one pixel less than those ends, and using them would
    // shift the "exactly at the right edge" case.
    const QSize size(200, 300);
    struct TCase {
        const char* Name;
        QPoint At, Expected;
    };
    for (const TCase c : {
             TCase{"inside", {-1000, 100}, {-1000, 100}},
             {"right edge", {-100, 100}, {-200, 100}},
             {"exactly at the right edge", {-200, 100}, {-200, 100}},
             {"bottom edge", {-1000, 700}, {-1000, 500}},
             {"bottom right", {-10, 790}, {-200, 500}},
             {"left edge", {-1400, 100}, {-1280, 100}},
             {"above the panel", {-1000, 0}, {-1000, 30}},
         }) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PlaceInWorkArea(c.At, size, area), c.Expected);
    }
    // Larger than the area: left and top come last and win.
    EXPECT_EQ(PlaceInWorkArea({0, 0}, QSize(2000, 1000), QRect(0, 30, 1280, 770)), QPoint(0, 30));
}

TEST(MenuGeometry, RowHitTests) {
    struct TCase {
        int Y, Expected;
    };
    // Three rows of 26 pixels cover 0 to 77. Y = 78 is the first pixel below them and gives -1, as
    // does a negative Y.
    for (const TCase c : {TCase{-1, -1}, {0, 0}, {25, 0}, {26, 1}, {77, 2}, {78, -1}, {1000, -1}}) {
        SCOPED_TRACE(c.Y);
        EXPECT_EQ(RowAtY(c.Y, 3, 26), c.Expected);
    }
}

// The lists fix order and direction as well: first the stub, then the row's own vertical line,
// then those of its ancestors. Level 1 has its line at x = 22 and level 2 at 22 + 28 = 50. The
// bottom, 126, is top plus height, one more than QRect::bottom().
TEST_F(MenuRowsTest, ConnectorLines) {
    const QRect rect(0, 100, 200, 26);  // m = 113, bottom = 126
    // Editor: level 1 with a next sibling: stub and a line through the whole row.
    EXPECT_EQ(TreeLineSegments(rows, 1, rect), (std::vector<QLine>{{22, 113, 34, 113}, {22, 126, 22, 100}}));
    // The separator is Werk's last child: its line turns upwards at the middle.
    EXPECT_EQ(TreeLineSegments(rows, 4, rect), (std::vector<QLine>{{22, 113, 34, 113}, {22, 113, 22, 100}}));
    // Oud, level 2, last child of Archief, which has a next sibling: a line at Archief's position.
    EXPECT_EQ(TreeLineSegments(rows, 3, rect),
              (std::vector<QLine>{{50, 113, 62, 113}, {50, 113, 50, 100}, {22, 100, 22, 126}}));
    EXPECT_TRUE(TreeLineSegments(rows, 0, rect).empty());  // top level
    EXPECT_TRUE(TreeLineSegments(rows, 9, rect).empty());  // fixed row
}

// A current row of -1 means none is chosen yet: Down then starts at the first row, Up at the last,
// and PageDown lands on -1 + 4 = 3. Moves past either end stop there and do not wrap round.
TEST(MenuKeys, MovingTheCurrentRow) {
    struct TCase {
        int Key, Current, Expected;
    };
    // 10 visible rows, 4 to a page.
    for (const TCase c : {
             TCase{Qt::Key_Down, -1, 0},
             {Qt::Key_Down, 3, 4},
             {Qt::Key_Down, 9, 9},
             {Qt::Key_Up, -1, 9},
             {Qt::Key_Up, 0, 0},
             {Qt::Key_Up, 5, 4},
             {Qt::Key_Home, 5, 0},
             {Qt::Key_End, 2, 9},
             {Qt::Key_PageDown, 2, 6},
             {Qt::Key_PageDown, 8, 9},
             {Qt::Key_PageDown, -1, 3},
             {Qt::Key_PageUp, 6, 2},
             {Qt::Key_PageUp, 1, 0},
         }) {
        SCOPED_TRACE(testing::Message() << c.Key << " from " << c.Current);
        EXPECT_EQ(MoveCurrentForKey(c.Key, c.Current, 10, 4), std::optional<int>(c.Expected));
    }
    // No value means the key is not a movement key, which differs from a movement that ends on the
    // same row.
    EXPECT_EQ(MoveCurrentForKey(Qt::Key_A, 0, 10, 4), std::nullopt);
    // With no visible rows there is nothing to move to, even for a movement key.
    EXPECT_EQ(MoveCurrentForKey(Qt::Key_Down, -1, 0, 4), std::nullopt);
}

// A delta of 120 is one wheel notch in Qt and changes the size by one point, within 8 to 24. At a
// limit the result is empty instead of the same size, so a caller can tell that nothing changed.
TEST(MenuFont, WheelStepsStayWithinRange) {
    EXPECT_EQ(WheelFontSize(9, 120), 10);
    EXPECT_EQ(WheelFontSize(9, -120), 8);
    EXPECT_EQ(WheelFontSize(24, 120), std::nullopt);
    EXPECT_EQ(WheelFontSize(8, -120), std::nullopt);
    EXPECT_EQ(WheelFontSize(24, -120), 23);
    EXPECT_EQ(ClampFontSize(3), 8);
    EXPECT_EQ(ClampFontSize(99), 24);
    EXPECT_EQ(ClampFontSize(12), 12);
}

// Programs, .exe files, .desktop files and shell locations get a key of their own, the whole path
// in lower case. Other documents share one key per extension, so every PDF uses the same cached
// icon. Only the part after the last dot counts: archief.tar.GZ gives .gz.
TEST(MenuIcons, CacheKeys) {
    struct TCase {
        QString Path;
        bool Program;
        QString Key;
    };
    for (const TCase& c : {
             TCase{"shell:AppsFolder\\Org.Gnome.Gedit.desktop", false,
                   "shell:appsfolder\\org.gnome.gedit.desktop"},
             {"/opt/Tool/RUN.EXE", false, "/opt/tool/run.exe"},
             {"/usr/share/applications/Firefox.desktop", false, "/usr/share/applications/firefox.desktop"},
             {"/usr/bin/Gimp", true, "/usr/bin/gimp"},
             {"/home/me/Rapport.PDF", false, ".pdf"},
             {"/home/me/Makefile", false, ".unknown"},
             {"/home/me/archief.tar.GZ", false, ".gz"},
         }) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_EQ(IconCacheKey(c.Path, c.Program), c.Key);
    }
}

}  // namespace
}  // namespace quorl
