// Drag and drop in the start menu: drop zones, drop outcomes and the drag state, each move read back
// from the database.
#include <gtest/gtest.h>

#include "shell/menu_fixture.h"
#include "shell/qz_menudragdrop.h"

namespace quorl {
namespace {

// Checks dragging of start-menu rows: which zone a hover position gives, what a drop does to the
// tree, and how the drag state changes on the way. Trees are written as text, where "b[b1 b2[x]]"
// is folder b holding b1 and a folder b2 that holds x. The drag tests call BeginDrag, then
// DragOver with a row and an offset, then Drop or EndDrag, and compare the resulting text with the
// expected one. ZoneName turns zones into words so that a failed comparison is readable.
const char* ZoneName(TDropZone z) {
    switch (z) {
        case dzAbove:
            return "above";
        case dzInto:
            return "into";
        case dzBelow:
            return "below";
        default:
            return "none";
    }
}

// An item row splits at half its height, rounded down, so offset 13 is below at height 26 and at
// 27 alike. A folder row keeps its middle for dzInto and a quarter, rounded down, for each edge:
// at height 26 the quarter is 6, so 5 is above, 6 to 20 is into and 21 is below.
TEST(DropZone, PerPosition) {
    struct Case {
        bool folder;
        int height, offset;
        TDropZone zone;
    } cases[] = {
        {false, 26, 0, dzAbove},  {false, 26, 12, dzAbove}, {false, 26, 13, dzBelow},
        {false, 26, 25, dzBelow}, {false, 27, 13, dzBelow}, {true, 26, 0, dzAbove},
        {true, 26, 5, dzAbove},   {true, 26, 6, dzInto},    {true, 26, 20, dzInto},
        {true, 26, 21, dzBelow},  {true, 26, 25, dzBelow},  {true, 40, 9, dzAbove},
        {true, 40, 10, dzInto},   {true, 40, 30, dzInto},   {true, 40, 31, dzBelow},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ZoneName(DropZoneFor(c.folder, c.height, c.offset)), ZoneName(c.zone))
            << (c.folder ? "folder " : "item ") << c.height << " at " << c.offset;
}

// The expected text is the whole tree, so a lost, doubled or wrongly placed node shows up too.
// Dropping a above b, where it already is, still counts as a move: Drop returns its ID and the
// text stays equal to the start.
TEST(DragDrop, DropOutcomes) {
    const std::string start = "a b[b1 b2[x]] c";
    struct Case {
        const char* what;
        std::string drag, target;
        TDropZone zone;
        bool moved;
        std::string after;
    } cases[] = {
        {"into a folder as first child", "a", "b", dzInto, true, "b[a b1 b2[x]] c"},
        {"before a row", "c", "a", dzAbove, true, "c a b[b1 b2[x]]"},
        {"after a row", "a", "c", dzBelow, true, "b[b1 b2[x]] c a"},
        {"after a row inside a folder", "x", "b1", dzBelow, true, "a b[b1 x b2[]] c"},
        {"before a row inside a folder", "c", "b2", dzAbove, true, "a b[b1 c b2[x]]"},
        {"into an empty spot below the rows", "b1", "", dzBelow, true, "a b[b2[x]] c b1"},
        {"above its own next sibling", "a", "b", dzAbove, true, start},
        {"below its own previous sibling", "c", "b", dzBelow, true, start},
        {"refused into its own child", "b", "b2", dzInto, false, start},
        {"refused into its own grandchild", "b", "x", dzAbove, false, start},
        {"refused onto itself", "b", "b", dzInto, false, start},
    };
    for (const auto& c : cases) {
        test::TMenuFixture f(start);
        TMenuDragDrop dd(*f.config);
        dd.BeginDrag(c.drag);
        bool repaint = false;
        TDragRow row;
        // With no target the row keeps its defaults, which stand for the empty space below the
        // rows.
        if (!c.target.empty()) {
            TMenuNode* t = f.config->FindNodeByID(c.target);
            const bool folder = t->ItemType() == mitFolder;
            // On a row 26 high, 0 and 25 fall in the edge zones of items and folders alike; 13
            // means into only on a folder, so the dzInto cases all target folders.
            const int offset = c.zone == dzAbove ? 0 : c.zone == dzInto ? 13 : 25;
            row = {true, false, c.target, folder, 26, offset};
        }
        dd.DragOver(row, repaint);
        // The dragged row is no target for itself and gets no zone, so the hover checks do not
        // apply to it.
        if (c.drag != c.target) {
            EXPECT_TRUE(repaint) << c.what;
            EXPECT_STREQ(ZoneName(dd.DropZone()), ZoneName(c.zone)) << c.what;
        }
        // Drop returns the ID of the moved node, or an empty string when it refuses. The drag is
        // over in both cases.
        EXPECT_EQ(dd.Drop(), c.moved ? c.drag : "") << c.what;
        EXPECT_FALSE(dd.Dragging()) << c.what;
        EXPECT_EQ(f.Memory(), c.after) << c.what;
        EXPECT_EQ(f.Stored(), c.after) << c.what;
    }
}

TEST(DragDrop, DragOverAcceptsAndRefuses) {
    test::TMenuFixture f("a b[b1] c");
    TMenuDragDrop dd(*f.config);
    bool repaint = false;
    EXPECT_FALSE(dd.DragOver({true, false, "a", false, 26, 0}, repaint));  // no drag running

    dd.BeginDrag("b");
    EXPECT_TRUE(dd.DragOver({true, false, "a", false, 26, 3}, repaint));
    EXPECT_TRUE(repaint);
    EXPECT_EQ(dd.DropTargetID(), "a");
    EXPECT_TRUE(dd.DragOver({true, false, "a", false, 26, 5}, repaint));
    EXPECT_FALSE(repaint);  // same target and zone: no repaint
    // Offset 20 lies in the lower half of the same row, so the zone changes and a repaint is due.
    EXPECT_TRUE(dd.DragOver({true, false, "a", false, 26, 20}, repaint));
    EXPECT_TRUE(repaint);

    // Moving from a valid target to a refused one must also clear the old target and ask for a
    // repaint, or the old mark would stay visible.
    EXPECT_FALSE(dd.DragOver({true, true, "", false, 26, 3}, repaint));  // a fixed row
    EXPECT_TRUE(repaint);
    EXPECT_EQ(dd.DropTargetID(), "");
    EXPECT_EQ(dd.DropZone(), dzNone);
    EXPECT_FALSE(dd.DragOver({true, false, "b", true, 26, 10}, repaint));  // the dragged row itself
    EXPECT_EQ(dd.DropZone(), dzNone);
    // Into its own child is shown while hovering; the drop refuses it.
    EXPECT_TRUE(dd.DragOver({true, false, "b1", false, 26, 20}, repaint));
    EXPECT_EQ(dd.Drop(), "");
    EXPECT_EQ(f.Stored(), "a b[b1] c");

    dd.BeginDrag("a");
    EXPECT_TRUE(dd.DragOver(TDragRow{}, repaint));
    EXPECT_EQ(dd.DropZone(), dzBelow);
    // EndDrag gives up the drag without moving the node, even though a valid zone was set just
    // before.
    dd.EndDrag();
    EXPECT_FALSE(dd.Dragging());
    EXPECT_EQ(dd.DropZone(), dzNone);
    EXPECT_EQ(dd.Drop(), "");  // nothing after the drag ended
    EXPECT_EQ(f.Stored(), "a b[b1] c");
}

TEST(DragDrop, FixedRowAndVanishedNodesNeverMove) {
    test::TMenuFixture f("a b[b1] c");
    TMenuDragDrop dd(*f.config);
    bool repaint = false;
    dd.BeginDrag("");  // a fixed row
    EXPECT_FALSE(dd.DragOver({true, false, "a", false, 26, 0}, repaint));
    EXPECT_FALSE(dd.DragOver(TDragRow{}, repaint));
    EXPECT_EQ(dd.Drop(), "");

    dd.BeginDrag("c");
    EXPECT_TRUE(dd.DragOver({true, false, "b", true, 26, 13}, repaint));
    // The hover was accepted while b existed. Drop must notice that the target is gone and leave c
    // where it is.
    f.config->Root()->RemoveChild(f.config->FindNodeByID("b"));  // the tree changed under the drag
    EXPECT_EQ(dd.Drop(), "");
    EXPECT_EQ(f.Memory(), "a c");

    dd.BeginDrag("c");
    EXPECT_TRUE(dd.DragOver({true, false, "a", false, 26, 0}, repaint));
    // The same for the dragged node itself: a is still a valid target, but there is nothing left
    // to move.
    f.config->Root()->RemoveChild(f.config->FindNodeByID("c"));
    EXPECT_EQ(dd.Drop(), "");
    EXPECT_EQ(f.Memory(), "a");
}

// A node counts as part of its own subtree, the relation runs downwards only, and a null node is
// in no subtree.
TEST(DragDrop, SubtreeWalk) {
    test::TMenuFixture f("a b[b1 b2[x]]");
    auto n = [&](const char* id) { return f.config->FindNodeByID(id); };
    EXPECT_TRUE(IsInSubtree(n("x"), n("b")));
    EXPECT_TRUE(IsInSubtree(n("b"), n("b")));
    EXPECT_FALSE(IsInSubtree(n("b"), n("x")));
    EXPECT_FALSE(IsInSubtree(n("a"), n("b")));
    EXPECT_FALSE(IsInSubtree(nullptr, n("b")));
}

}  // namespace
}  // namespace quorl
