// The launcher square's geometry as tables: zones, rounding, the squircle, arrows, wheel steps and
// the on-screen check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "shell/qz_launcherlayout.h"

namespace quorl {
namespace {

TEST(LauncherLayout, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {7, 72, 72, 7},    {12, 72, 72, 12}, {7, 48, 72, 5}, {12, 48, 72, 8},  {7, 128, 72, 12},
        {12, 128, 72, 21}, {1, 36, 72, 1},   {1, 35, 72, 0}, {-1, 36, 72, -1}, {32, 80, 72, 36},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(LauncherLayout, ZonesAtEachSize) {
    struct Case {
        int x, y, S;
        TLauncherZone zone;
    } cases[] = {
        // S = 72: f = 53, so x >= 50 is the browser strip and y >= 50 the menu strip.
        {49, 60, 72, lzMenu},
        {50, 60, 72, lzBrowser},
        {60, 60, 72, lzBrowser},
        {20, 20, 72, lzBody},
        {49, 49, 72, lzBody},
        {50, 0, 72, lzBrowser},
        {0, 50, 72, lzMenu},
        {71, 71, 72, lzBrowser},
        {72, 10, 72, lzOutside},
        {10, 72, 72, lzOutside},
        {-1, 10, 72, lzOutside},
        {10, -1, 72, lzOutside},
        // S = 48: c7 = 5, c12 = 8, f = 35: strips from 32.
        {31, 31, 48, lzBody},
        {32, 10, 48, lzBrowser},
        {10, 32, 48, lzMenu},
        {47, 47, 48, lzBrowser},
        // S = 128: c7 = 12, c12 = 21, f = 95: strips from 92.
        {91, 91, 128, lzBody},
        {92, 91, 128, lzBrowser},
        {91, 92, 128, lzMenu},
        {127, 0, 128, lzBrowser},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LauncherHitTest(c.x, c.y, c.S), c.zone) << "(" << c.x << ", " << c.y << ") at " << c.S;
}

TEST(LauncherLayout, SquircleStartsRightGoesThroughTheBottomAndStaysOnTheCurve) {
    for (int S : {48, 72, 128}) {
        const int r = S / 2;
        const QPolygon points = LauncherOutline(S);
        ASSERT_EQ(points.size(), 128);
        EXPECT_EQ(points[0], QPoint(S / 2 + r, S / 2));
        EXPECT_EQ(points[32], QPoint(S / 2, S / 2 + r));  // a quarter turn: the bottom (screen y grows down)
        EXPECT_EQ(points[64], QPoint(S / 2 - r, S / 2));
        EXPECT_EQ(points[96], QPoint(S / 2, S / 2 - r));
        for (const QPoint& p : points) {
            const double dx = std::abs(p.x() - S / 2), dy = std::abs(p.y() - S / 2);
            // Rounding moves a point by at most half a pixel on each axis.
            EXPECT_NEAR(std::pow(std::pow(dx, 4) + std::pow(dy, 4), 0.25), r, 1.0) << p.x() << "," << p.y();
        }
        // Fuller than a circle: the diagonal point lies well outside the inscribed circle.
        const QPoint diagonal = points[16];
        EXPECT_GT(std::hypot(diagonal.x() - S / 2, diagonal.y() - S / 2), r * 1.1);
    }
}

TEST(LauncherLayout, SquircleRoundsToTheNearestPixel) {
    const QPolygon four = SquirclePoints(0, 0, 1, 4);
    EXPECT_EQ(four, QPolygon({QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(0, -1)}));
    // At t = 60°, r × √0.5 = 0.707 r: r = 5 gives 3.54 -> 4, √(√3/2) × 5 = 4.65 -> 5.
    const QPolygon six = SquirclePoints(0, 0, 5, 6);
    EXPECT_EQ(six[1], QPoint(4, 5));
}

TEST(LauncherLayout, ArrowsAndIcon) {
    EXPECT_EQ(BrowserArrow(72), QPolygon({QPoint(53, 29), QPoint(60, 36), QPoint(53, 43)}));
    EXPECT_EQ(MenuArrow(72), QPolygon({QPoint(29, 53), QPoint(36, 60), QPoint(43, 53)}));
    EXPECT_EQ(LauncherIconRect(72), QRect(20, 18, 32, 32));
    EXPECT_EQ(BrowserArrow(48), QPolygon({QPoint(35, 19), QPoint(40, 24), QPoint(35, 29)}));
    EXPECT_EQ(LauncherIconRect(128), QRect(64 - 28, 64 - 28 - 4, 57, 57));
}

TEST(LauncherLayout, WheelStepsAndClamps) {
    struct Case {
        int S, delta;
        std::optional<int> next;
    } cases[] = {
        {72, 120, 80},  {72, -120, 64},  {120, 120, 128}, {128, 120, std::nullopt}, {48, -120, std::nullopt},
        {56, -120, 48}, {124, 120, 128}, {52, -1, 48},
    };
    for (const Case& c : cases) EXPECT_EQ(WheelLauncherSize(c.S, c.delta), c.next) << c.S << " " << c.delta;
}

TEST(LauncherLayout, ResizeKeepsTheCentre) {
    EXPECT_EQ(ResizeAroundCentre(QPoint(100, 100), 72, 80), QPoint(96, 96));
    EXPECT_EQ(ResizeAroundCentre(QPoint(100, 100), 80, 72), QPoint(104, 104));
    EXPECT_EQ(ResizeAroundCentre(QPoint(5, 7), 48, 56), QPoint(1, 3));
}

TEST(LauncherLayout, EnsureOnScreenChecksTheCentreAgainstEveryWorkArea) {
    const std::vector<QRect> areas = {QRect(0, 0, 1280, 770), QRect(1280, 0, 1024, 768)};
    struct Case {
        QPoint topLeft;
        int S;
        QPoint expected;
    } cases[] = {
        {{500, 300}, 72, {500, 300}},   {{-35, -35}, 72, {-35, -35}},  // centre (1, 1) is inside
        {{-36, 0}, 72, {-36, 0}},        // centre x = 0 is the left edge: inside
        {{-37, 0}, 72, {10, 10}},        // centre x = -1: outside
        {{1244, 100}, 72, {1244, 100}},  // centre x = 1280 lies on the second monitor
        {{2268, 100}, 72, {10, 10}},     // centre x = 2304: right edge of the second, exclusive
        {{100, 734}, 72, {10, 10}},      // centre y = 770: bottom edge of the first, exclusive
        {{100, 733}, 72, {100, 733}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnsureOnScreen(c.topLeft, c.S, areas), c.expected) << c.topLeft.x() << "," << c.topLeft.y();
    EXPECT_EQ(EnsureOnScreen({500, 300}, 72, {}), QPoint(10, 10));
}

}  // namespace
}  // namespace quorl
