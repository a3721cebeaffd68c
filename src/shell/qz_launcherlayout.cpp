/*
 * Computes the launcher square's geometry as pure functions of its side S. Lengths are given for a
 * side of 72 and scaled through MulDiv, so the hit zones, arrow heads and icon grow together. The
 * wheel step yields a new side, ResizeAroundCentre the matching corner, and EnsureOnScreen checks
 * a corner against the work areas.
 */
#include "shell/qz_launcherlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "data/qz_settingsfile.h"

namespace quorl {

int MulDiv(int a, int b, int c) {
    // Widened before multiplying, so the product cannot overflow int; c must not be zero.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Rounding magnitudes sends halves away from zero: -1 × 1 / 2 gives (1 + 1) / 2 = 1, then -1.
    const long long magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

TLauncherZone LauncherHitTest(int X, int Y, int S) {
    if (X < 0 || Y < 0 || X > S - 1 || Y > S - 1) return lzOutside;
    // The base line of both arrow heads; at S = 72 it is 53, so the strips start at 50.
    const int f = S - MulDiv(12, S, 72) - MulDiv(7, S, 72);
    if (X > f - 4) return lzBrowser;
    if (Y > f - 4) return lzMenu;
    return lzBody;
}

QPolygon SquirclePoints(int cx, int cy, int r, int n) {
    QPolygon points;
    points.reserve(n);
    auto component = [r](double v) {
        const double sign = v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
        // The square root turns cos² + sin² = 1 into x⁴ + y⁴ = r⁴; the sign restores the quadrant.
        return static_cast<int>(std::nearbyint(r * sign * std::sqrt(std::fabs(v))));
    };
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        points << QPoint(cx + component(std::cos(t)), cy + component(std::sin(t)));
    }
    return points;
}

QPolygon LauncherOutline(int S) {
    return SquirclePoints(S / 2, S / 2, S / 2);
}

QPolygon BrowserArrow(int S) {
    const int c7 = MulDiv(7, S, 72), c12 = MulDiv(12, S, 72);
    return QPolygon(
        {QPoint(S - c12 - c7, S / 2 - c7), QPoint(S - c12, S / 2), QPoint(S - c12 - c7, S / 2 + c7)});
}

QPolygon MenuArrow(int S) {
    const int c7 = MulDiv(7, S, 72), c12 = MulDiv(12, S, 72);
    return QPolygon(
        {QPoint(S / 2 - c7, S - c12 - c7), QPoint(S / 2, S - c12), QPoint(S / 2 + c7, S - c12 - c7)});
}

QRect LauncherIconRect(int S) {
    const int k = MulDiv(32, S, 72);
    return QRect(S / 2 - k / 2, S / 2 - k / 2 - MulDiv(2, S, 72), k, k);
}

std::optional<int> WheelLauncherSize(int S, int delta) {
    // A delta of zero counts as a step down.
    const int next = std::clamp(delta > 0 ? S + kLauncherSizeStep : S - kLauncherSizeStep, MinLauncherSize,
                                MaxLauncherSize);
    if (next == S) return std::nullopt;
    return next;
}

QPoint ResizeAroundCentre(QPoint topLeft, int oldS, int newS) {
    const int cx = topLeft.x() + oldS / 2, cy = topLeft.y() + oldS / 2;
    return QPoint(cx - newS / 2, cy - newS / 2);
}

QPoint EnsureOnScreen(QPoint topLeft, int S, const std::vector<QRect>& workAreas) {
    // Only the centre counts, so a square partly off screen stays put.
    const QPoint centre(topLeft.x() + S / 2, topLeft.y() + S / 2);
    for (const QRect& area : workAreas)
        if (area.contains(centre)) return topLeft;
    return QPoint(DefaultLauncherLeft, DefaultLauncherTop);
}

}  // namespace quorl
