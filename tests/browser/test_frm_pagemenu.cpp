// quorl-test: labels=ui main=qt
#include "browser/frm_pagemenu.h"
#include "browser/frm_pagemenu_access.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace quorl {
namespace {

// Runs each combination of target properties through Prepare() and compares the captions, in
// order, with a dash for each separator.
TEST(PageContextMenu, ItemsPerTarget) {
    TPageContextMenu menu;
    struct TCase {
        bool Input, Password;
        const char* Video;
        bool Selection;
        QStringList Expected;
    };
    const QString video = QStringLiteral("Video openen in nieuw venster");
    // A password field adds the generate item and a closing separator to what a plain input gets;
    // with no input, selection or video the menu is empty.
    const TCase cases[] = {
        {true,
         true,
         "",
         false,
         {"Knippen", "Kopiëren", "Plakken", "-", "Wachtwoord genereren", "Credential opslaan...", "-"}},
        {true, false, "", false, {"Knippen", "Kopiëren", "Plakken", "-", "Credential opslaan..."}},
        {false, false, "", true, {"Kopiëren"}},
        {false, false, "https://www.youtube.com/embed/x", false, {video}},
        {false, false, "", false, {}},
    };
    for (const TCase& c : cases) {
        // The same menu serves all cases, so items left over from an earlier Prepare() would fail
        // a later one.
        menu.Prepare(c.Input, c.Password, QString::fromUtf8(c.Video), c.Selection);
        EXPECT_EQ(menu.VisibleCaptions(), c.Expected) << c.Input << c.Password << c.Video << c.Selection;
    }
}

TEST(PageContextMenu, ItemsReportTheirAction) {
    TPageContextMenu menu;
    QSignalSpy chosen(&menu, &TPageContextMenu::actionChosen);
    TPageContextMenuTestAccess::mnuGeneratePassword(menu)->trigger();
    TPageContextMenuTestAccess::mnuOpenVideo(menu)->trigger();
    ASSERT_EQ(chosen.count(), 2);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(chosen.at(0).at(0).value<TPageMenuAction>(), TPageMenuAction::pmGeneratePassword);
    EXPECT_EQ(chosen.at(1).at(0).value<TPageMenuAction>(), TPageMenuAction::pmOpenVideo);
    // Larger text gives taller items.
    menu.Prepare(true, false, QString(), false);
    menu.SetFontSize(10);
    // Both heights are taken with the same items prepared, so only the font size can make them
    // differ.
    const int small = menu.sizeHint().height();
    menu.SetFontSize(20);
    EXPECT_GT(menu.sizeHint().height(), small);
}

}  // namespace
}  // namespace quorl
