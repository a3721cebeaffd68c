// quorl-test: labels=ui main=qt
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "browser/frm_linkbadge.h"

namespace quorl {
namespace {

TEST(ExternLinkBadge, SitsAtTheClientAreasBottomLeftAndFitsItsText) {
    EXPECT_EQ(ExternLinkText("voorbeeld.nl"), " Bevat link naar voorbeeld.nl ");
    QFont font;
    font.setPointSize(12);
    const QFontMetrics metrics(font);
    const QString text = ExternLinkText("voorbeeld.nl");
    const QRect r = ExternLinkBadgeGeometry(QRect(100, 50, 800, 600), metrics, text);
    EXPECT_EQ(r.left(), 100);
    // QRect's bottom() is the last row inside the rectangle: 50 + 600 - 1 = 649.
    EXPECT_EQ(r.bottom(), 649);
    // The badge is 16 pixels wider and 8 higher than the text measured in the same font.
    EXPECT_EQ(r.width(), metrics.horizontalAdvance(text) + 16);
    EXPECT_EQ(r.height(), metrics.height() + 8);
}

TEST(ExternLinkBadge, ShowsForADomainAndHidesForNone) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    TExternLinkBadge badge(&window);
    EXPECT_FALSE(badge.isVisible());
    badge.ShowFor("ander.nl", &window);
    EXPECT_TRUE(badge.isVisible());
    EXPECT_EQ(badge.Label()->text(), " Bevat link naar ander.nl ");
    EXPECT_TRUE(badge.Label()->font().bold());
    // The badge's geometry is in screen coordinates, so the window's origin is mapped to the
    // screen first; row 479 is the last of its 480.
    EXPECT_EQ(badge.geometry().bottom(), window.mapToGlobal(QPoint(0, 0)).y() + 479);
    // An empty domain hides a badge that is already showing.
    badge.ShowFor("", &window);
    EXPECT_FALSE(badge.isVisible());
}

}  // namespace
}  // namespace quorl
