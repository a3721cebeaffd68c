// The start menu's geometry without a window: the rows built from the menu tree, their widths, the
// window's height and place inside a work area, hit tests, the connector lines of nested rows, the
// font size steps and the keys that move the current row. Everything here is plain data, so the
// rules are tested as tables.
#pragma once

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace quorl {

class TMenuConfig;
class TMenuNode;

// The four rows below the menu tree, recognised by their text.
inline const QString kRowSeparator = QStringLiteral("-");
inline const QString kRowSettings = QStringLiteral("⚙ Instellingen");
inline const QString kRowAbout = QStringLiteral("About Quorl...");
inline const QString kRowExit = QStringLiteral("Afsluiten");
// A separator node's text.
inline const QString kSeparatorNodeText = QStringLiteral("------------");

inline constexpr int kMinFontSize = 8;
inline constexpr int kMaxFontSize = 24;
inline constexpr int kLevelIndent = 28;  // per tree level
inline constexpr int kRowLeft = 8;       // x of a top-level row's icon or text
inline constexpr int kMinMenuWidth = 150;
inline constexpr int kMinMenuHeight = 150;

// One row of the start menu. Menu rows carry their node; the fixed rows carry none.
struct TMenuRow {
    TMenuNode* Node = nullptr;
    QString Text;
    int Level = 0;
    int Parent = -1;  // index of the parent row, -1 at the top level
    bool HasNextSibling = false;
    bool Expanded = false;  // folders only: children shown
    bool IsFixed() const { return Node == nullptr; }
};
using TMenuRows = std::vector<TMenuRow>;

// All rows in tree order: every node below the root but bookmarks (a folder's children follow it,
// each folder open or closed from its stored flag), then the four fixed rows. No configuration gives
// the fixed rows only.
TMenuRows BuildMenuRows(const TMenuConfig* config);
// The text a node's row shows.
QString MenuRowText(const TMenuNode& node);

// Indices of the rows reachable through open folders, in order (fixed rows included).
std::vector<int> VisibleRows(const TMenuRows& rows);
// The first row holding `node`, -1 when none.
int FindRowOfNode(const TMenuRows& rows, const TMenuNode* node);
// Opens the rows of every ancestor of `node` (not the stored flags).
void ExpandPathTo(TMenuRows& rows, const TMenuNode* node);

// The pixel height h of the menu font at a point size (96 dots per inch, rounded).
int FontPixelHeight(int points);
inline int RowHeight(int h) {
    return h + 14;
}
inline int ClampFontSize(int points) {
    return points < kMinFontSize ? kMinFontSize : points > kMaxFontSize ? kMaxFontSize : points;
}
// Ctrl plus wheel: the next size, or nothing when it would leave 8..24.
std::optional<int> WheelFontSize(int current, int wheelDelta);

// Width a row needs. `textWidth(text, bold)` measures in the menu font.
using TTextWidth = std::function<int(const QString& text, bool bold)>;
int RowWidth(const TMenuRow& row, int h, const TTextWidth& textWidth);
// The widest row, hidden rows included, and at least 150.
int MenuWidth(const TMenuRows& rows, int h, const TTextWidth& textWidth);
// visibleRows × row height + 6, cut to 75% of the work area, at least 150.
int MenuHeight(int visibleRows, int h, const QRect& workArea);
// Where a window of outer size `size` placed at `topLeft` ends up inside the work area: right, bottom,
// left and top corrections, in that order.
QPoint PlaceInWorkArea(QPoint topLeft, QSize size, const QRect& workArea);

// Which visible row lies at y (in content coordinates, the scroll offset already added); -1 below the
// last row or above the first.
int RowAtY(int y, int visibleCount, int rowHeight);

// The connector lines of the row at `index` inside `rowRect` (empty for top-level and fixed rows).
std::vector<QLine> TreeLineSegments(const TMenuRows& rows, int index, const QRect& rowRect);

// Keyboard movement of the current row over the visible rows: Up, Down, Home, End, PageUp, PageDown.
// `current` is a position in the visible list (-1 for none); returns the new position, or nothing
// for another key. `pageRows` is the number of rows one page shows.
std::optional<int> MoveCurrentForKey(int key, int current, int visibleCount, int pageRows);

// The icon cache's key of a path: whole lower-cased path for shell locations, programs (".exe",
// ".desktop", or `isProgram`), else the lower-cased extension with its dot (".unknown" without one).
QString IconCacheKey(const QString& path, bool isProgram);
inline const QString kDirIconKey = QStringLiteral("__dir__");

}  // namespace quorl
