// The launcher square's geometry without a window: its zones, the squircle outline, the two arrow
// heads, the icon's place, the size steps of the wheel and the check that keeps it on a monitor.
// Plain data only, so the rules are tested as tables.
#pragma once

#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <optional>
#include <vector>

namespace quorl {

inline constexpr int kLauncherSizeStep = 8;
inline constexpr int kSquirclePointCount = 128;

// Zones of a client point.
enum TLauncherZone { lzOutside = 0, lzMenu = 1, lzBrowser = 2, lzBody = 3 };

// a × b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// The zone of client point (X, Y) on a square of side S. The right strip wins in the corner.
TLauncherZone LauncherHitTest(int X, int Y, int S);

// n points on |x − cx|⁴ + |y − cy|⁴ = r⁴, from the right-hand point through the bottom.
QPolygon SquirclePoints(int cx, int cy, int r, int n = kSquirclePointCount);
// The squircle of a square of side S: centre and radius S div 2.
QPolygon LauncherOutline(int S);

// The two arrow heads: pointing right (browser) and pointing down (menu).
QPolygon BrowserArrow(int S);
QPolygon MenuArrow(int S);
// Where the program icon is drawn.
QRect LauncherIconRect(int S);

// Ctrl + wheel: the next side for a wheel delta, or nothing when it stays (at a limit).
std::optional<int> WheelLauncherSize(int S, int delta);
// The top-left corner that keeps the square's centre when its side changes from oldS to newS.
QPoint ResizeAroundCentre(QPoint topLeft, int oldS, int newS);

// The position itself when the square's centre lies in one of the work areas (left and top edges
// inclusive, right and bottom exclusive), else (10, 10).
QPoint EnsureOnScreen(QPoint topLeft, int S, const std::vector<QRect>& workAreas);

}  // namespace quorl
