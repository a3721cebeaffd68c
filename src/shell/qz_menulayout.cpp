/*
 * Computes the start menu's rows and geometry from plain values. The rows form one flat list in
 * which a parent stands before its children and is referred to by index. VisibleRows picks the
 * rows to show from their Expanded flags, so it has to run again after ExpandPathTo or any other
 * change of a flag. RowAtY and MoveCurrentForKey count positions in that visible list, whereas
 * TreeLineSegments takes an index into all rows. Rows hold plain node pointers, so they must be
 * rebuilt when nodes are removed.
 */
#include "shell/qz_menulayout.h"

#include <QFileInfo>
#include <Qt>
#include <algorithm>

#include "data/qz_menuconfig.h"

namespace quorl {

namespace {

void AddMenuNode(TMenuRows& rows, int parent, int level, TMenuNode* node) {
    // The start menu shows no bookmarks.
    if (node->ItemType() == mitBookmark) return;
    // The row is remembered by index, not by reference, since adding the children can move the
    // vector's storage.
    const int index = static_cast<int>(rows.size());
    rows.push_back(TMenuRow{node, MenuRowText(*node), level, parent, false, false});
    if (node->ItemType() != mitFolder) return;
    int lastChild = -1;
    for (const auto& child : node->Children()) {
        const int before = static_cast<int>(rows.size());
        AddMenuNode(rows, index, level + 1, child.get());
        // An unchanged size means the child was a bookmark and got no row. A sibling is marked
        // only once a later one has really been added: for A, bookmark, B the flag is set on A and
        // not on B.
        if (static_cast<int>(rows.size()) == before) continue;
        if (lastChild >= 0) rows[lastChild].HasNextSibling = true;
        lastChild = before;
    }
    rows[index].Expanded = node->Expanded();
}

}  // namespace

QString MenuRowText(const TMenuNode& node) {
    switch (node.ItemType()) {
        case mitSeparator:
            return kSeparatorNodeText;
        case mitCredential:
            return {};
        default:
            return QString::fromStdString(node.Name());
    }
}

TMenuRows BuildMenuRows(const TMenuConfig* config) {
    TMenuRows rows;
    if (config == nullptr) return rows;
    int lastTop = -1;
    for (const auto& child : config->Root()->Children()) {
        const int before = static_cast<int>(rows.size());
        AddMenuNode(rows, -1, 0, child.get());
        if (static_cast<int>(rows.size()) == before) continue;
        if (lastTop >= 0) rows[lastTop].HasNextSibling = true;
        lastTop = before;
    }
    for (const QString& text : {kRowSeparator, kRowSettings, kRowAbout, kRowExit}) {
        // The last top-level node is followed by the fixed rows, so it gets the flag too; only the
        // exit row ends without it.
        if (lastTop >= 0) rows[lastTop].HasNextSibling = true;
        lastTop = static_cast<int>(rows.size());
        rows.push_back(TMenuRow{nullptr, text, 0, -1, false, false});
    }
    return rows;
}

std::vector<int> VisibleRows(const TMenuRows& rows) {
    std::vector<int> visible;
    visible.reserve(rows.size());
    // Indices are added in rising order, which the binary search relies on. With folder 0 closed,
    // folder 1 inside it open and item 2 inside that, row 1 is not in the list, so row 2 stays
    // hidden as well.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const int parent = rows[i].Parent;
        // A row shows when its parent shows and is open; rows come after their parents.
        if (parent < 0 ||
            (rows[parent].Expanded && std::binary_search(visible.begin(), visible.end(), parent)))
            visible.push_back(i);
    }
    return visible;
}

int FindRowOfNode(const TMenuRows& rows, const TMenuNode* node) {
    // The fixed rows have a null node, so without this test a null search would find the first of
    // them.
    if (node == nullptr) return -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (rows[i].Node == node) return i;
    return -1;
}

void ExpandPathTo(TMenuRows& rows, const TMenuNode* node) {
    // The recursion ends at the root, which has no parent and no row of its own.
    if (node == nullptr || node->Parent() == nullptr) return;
    ExpandPathTo(rows, node->Parent());
    const int row = FindRowOfNode(rows, node);
    if (row >= 0) rows[row].Expanded = true;
}

int FontPixelHeight(int points) {
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points give 804 / 72 = 11.
    return (points * 96 + 36) / 72;
}

std::optional<int> WheelFontSize(int current, int wheelDelta) {
    // One step per call, however large the delta; only its sign counts.
    const int next = current + (wheelDelta > 0 ? 1 : -1);
    if (next < kMinFontSize || next > kMaxFontSize) return std::nullopt;
    return next;
}

int RowWidth(const TMenuRow& row, int h, const TTextWidth& textWidth) {
    const int x = row.Level * kLevelIndent + kRowLeft;
    // This has to come before the switch, which reads the node that fixed rows lack. For a program
    // at level 1 with h = 13 and text 50 wide, the sum is 36 + 17 + 50 + 24 = 127.
    if (row.IsFixed()) return x + textWidth(row.Text, false) + 24;
    switch (row.Node->ItemType()) {
        case mitApp:
        case mitFile:
            return x + (h + 4) + textWidth(row.Text, false) + 24;
        case mitFolder:
            return x + textWidth(QStringLiteral("▶ ") + row.Text, true) + 24;
        default:
            return x + textWidth(QStringLiteral("    ") + row.Text, false) + 24;
    }
}

int MenuWidth(const TMenuRows& rows, int h, const TTextWidth& textWidth) {
    int width = kMinMenuWidth;
    for (const TMenuRow& row : rows) width = std::max(width, RowWidth(row, h, textWidth));
    return width;
}

int MenuHeight(int visibleRows, int h, const QRect& workArea) {
    int height = visibleRows * RowHeight(h) + 6;
    const int cap = workArea.height() * 75 / 100;
    if (height > cap) height = cap;
    // The minimum is applied after the cap and wins over it: a work area 160 high caps at 120, yet
    // the menu gets 150.
    if (height < kMinMenuHeight) height = kMinMenuHeight;
    return height;
}

QPoint PlaceInWorkArea(QPoint topLeft, QSize size, const QRect& workArea) {
    // Work-area edges as exclusive right and bottom, so a window may end exactly there.
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    int x = topLeft.x();
    int y = topLeft.y();
    if (x + size.width() > right) x = right - size.width();
    if (y + size.height() > bottom) y = bottom - size.height();
    // Left and top come last, so a window larger than the area keeps its top left corner inside:
    // width 120 in an area from 0 to 100 gives -20, then 0.
    if (x < workArea.x()) x = workArea.x();
    if (y < workArea.y()) y = workArea.y();
    return {x, y};
}

int RowAtY(int y, int visibleCount, int rowHeight) {
    // Integer division rounds toward zero, so a small negative y would otherwise hit row 0.
    if (y < 0 || rowHeight <= 0) return -1;
    const int row = y / rowHeight;
    return row < visibleCount ? row : -1;
}

std::vector<QLine> TreeLineSegments(const TMenuRows& rows, int index, const QRect& rowRect) {
    std::vector<QLine> lines;
    const TMenuRow& row = rows.at(index);
    if (row.IsFixed() || row.Level < 1) return lines;
    const int top = rowRect.top();
    // The bottom is the next row's top, so vertical lines of adjoining rows meet without a gap.
    const int bottom = rowRect.top() + rowRect.height();
    const int m = (top + bottom) / 2;
    // The vertical line stands in the parent level's column: at level 2, c is 50 and the
    // horizontal piece runs from there to 62.
    const int c = (row.Level - 1) * kLevelIndent + 22;
    lines.emplace_back(c, m, row.Level * kLevelIndent + 6, m);
    // With a later sibling the line runs through the whole row; for the last child it stops at the
    // middle.
    lines.emplace_back(c, row.HasNextSibling ? bottom : m, c, top);
    for (int p = row.Parent; p >= 0; p = rows.at(p).Parent) {
        const TMenuRow& ancestor = rows.at(p);
        if (ancestor.Level < 1) break;
        // An ancestor with no later sibling has already ended its line, so its column stays blank,
        // but the ancestors above it may still need theirs.
        if (!ancestor.HasNextSibling) continue;
        const int ax = (ancestor.Level - 1) * kLevelIndent + 22;
        lines.emplace_back(ax, top, ax, bottom);
    }
    return lines;
}

std::optional<int> MoveCurrentForKey(int key, int current, int visibleCount, int pageRows) {
    if (visibleCount <= 0) return std::nullopt;
    const int last = visibleCount - 1;
    // At least one row per page, so the page keys still move when less than a row fits.
    const int page = std::max(1, pageRows);
    switch (key) {
        case Qt::Key_Down:
            return current < 0 ? 0 : std::min(current + 1, last);
        case Qt::Key_Up:
            return current < 0 ? last : std::max(current - 1, 0);
        case Qt::Key_Home:
            return 0;
        case Qt::Key_End:
            return last;
        case Qt::Key_PageDown:
            // With no current row, Page Down lands on the last row of the first page: position 4
            // for pages of 5.
            return current < 0 ? std::min(page - 1, last) : std::min(current + page, last);
        case Qt::Key_PageUp:
            return current < 0 ? 0 : std::max(current - page, 0);
        default:
            return std::nullopt;
    }
}

QString IconCacheKey(const QString& path, bool isProgram) {
    const QString lower = path.toLower();
    if (lower.startsWith(QStringLiteral("shell:"))) return lower;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("exe") || suffix == QStringLiteral("desktop") || isProgram) return lower;
    // Files of one type share a key: both "a.PDF" and "b.pdf" give ".pdf". TMenuIconCache::LookUp
    // tells these keys from whole-path keys by the leading dot.
    return suffix.isEmpty() ? QStringLiteral(".unknown") : QStringLiteral(".") + suffix;
}

}  // namespace quorl
