// quorl-test: labels=unit
#include "browser/qz_toolbar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_tranco.h"

namespace quorl {
namespace {

using enum TBrowserKeyAction;

TEST(ToolbarGeometry, SizesFollowTheFontSize) {
    struct TCase {
        int Font, Width;
        int Button, Gap, Height, EditLeft, EditTop, EditHeight, EditWidth;
    };
    // At font size 12 a button is 3 * 12 = 36, the gap 36 / 8 = 4 and the toolbar 36 + 2 * 4 = 44
    // high. The address bar starts after six buttons and one more gap, 4 + 6 * 40 + 4 = 248, and
    // ends two gaps before the right edge. EditTop is left free above and below it: 44 - 2 * 6 =
    // 32. At size 8 and lower the button stays at 24, and the gap and heights follow from that.
    const TCase cases[] = {
        {12, 1000, 36, 4, 44, 248, 6, 32, 1000 - 248 - 8},
        {5, 800, 24, 3, 30, 4 + 6 * 27 + 3, 5, 20, 800 - 169 - 6},  // small sizes keep their floors
        {8, 800, 24, 3, 30, 169, 5, 20, 625},
        {24, 1200, 72, 9, 90, 4 + 6 * 81 + 9, 11, 68, 1200 - 499 - 18},
        {1, 100, 24, 3, 30, 169, 5, 20, 100 - 169 - 6},  // a narrow panel gives a negative width as is
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Font);
        const TToolbarGeometry g = ToolbarGeometry(c.Font, c.Width);
        EXPECT_EQ(g.ButtonSize, c.Button);
        EXPECT_EQ(g.Gap, c.Gap);
        EXPECT_EQ(g.Height, c.Height);
        EXPECT_EQ(g.ButtonTop, c.Gap);
        EXPECT_EQ(g.EditLeft, c.EditLeft);
        EXPECT_EQ(g.EditTop, c.EditTop);
        EXPECT_EQ(g.EditHeight, c.EditHeight);
        EXPECT_EQ(g.EditWidth, c.EditWidth);
        // The left margin is a fixed 4 pixels, not the gap: at size 24 the gap is 9, but the first
        // button still starts at 4.
        for (int i = 0; i < tbButtonCount; ++i) EXPECT_EQ(g.ButtonLeft[i], 4 + i * (c.Button + c.Gap));
    }
    const TToolbarGeometry g12 = ToolbarGeometry(12, 1000);
    EXPECT_EQ(g12.ButtonLeft, (std::array<int, 6>{4, 44, 84, 124, 164, 204}));
    // The address bar ends 8 pixels short of the toolbar's right edge.
    EXPECT_EQ(g12.EditLeft + g12.EditWidth, 1000 - 8);
}

TEST(ToolbarGeometry, CtrlWheelStepsWithinLimits) {
    struct TCase {
        int Size, Delta, Expected;
    };
    // One wheel step changes the size by one, whatever the delta's amount, and the result is then
    // held between 8 and 24. So 3 goes up to 4 and is raised to 8, and 30 drops to 24 although the
    // step was up.
    const TCase cases[] = {
        {12, 120, 13}, {12, -120, 11}, {12, 0, 11},  // a zero delta counts as down
        {24, 120, 24}, {23, 120, 24},  {8, -120, 8},
        {9, -120, 8},  {30, 120, 24},  {3, 120, 8},  // out-of-range stored sizes come back into range
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WheelToolbarFontSize(c.Size, c.Delta), c.Expected) << c.Size << " " << c.Delta;
}

TEST(AddressBar, TypedTextBecomesAnAddressOrASearch) {
    const std::string search(kSearchEndpoint);
    struct TCase {
        const char* Typed;
        std::string Expected;
    };
    const TCase cases[] = {
        {"", ""},
        {"   \t ", ""},
        {"example.com", "https://example.com"},
        {"  example.com/path?x=1  ", "https://example.com/path?x=1"},
        {"www.example", "https://www.example"},
        {"WWW.Example.com", "https://WWW.Example.com"},
        {"www.with blank", "https://www.with blank"},  // "www." wins over the blank rule
        {"HTTP://Example.COM/A", "HTTP://Example.COM/A"},
        {"https://example.com", "https://example.com"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"file:///home/user/a.html", "https://file:///home/user/a.html"},
        {"localhost", search + "localhost"},
        {"two words", search + "two%20words"},
        {"a.b c", search + "a.b%20c"},
        {"c++ & co?", search + "c%2B%2B%20%26%20co%3F"},
        {"caf\xC3\xA9", search + "caf%C3%A9"},
        {"ftp:x", search + "ftp%3Ax"},
        {"about:blank", search + "about%3Ablank"},
        // A scheme with a dot is no exception: the result is no valid address and loads nothing.
        {"javascript:document.title='x'//.x", "https://javascript:document.title='x'//.x"},
    };
    for (const TCase& c : cases) EXPECT_EQ(AddressFromTypedText(c.Typed), c.Expected) << c.Typed;
}

// The part of the rule stored addresses use: a bare domain gets "https://", nothing becomes a search.
TEST(AddressBar, ABareDomainGetsHttpsWithoutTheSearch) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"example.com", "https://example.com"},
        {"  www.example ", "https://www.example"},
        {"example.com:8080/a", "https://example.com:8080/a"},  // a port, not a scheme
        {"HTTP://Example.COM/A", "HTTP://Example.COM/A"},
        {"file:///home/user/a.html", "file:///home/user/a.html"},
        {"javascript:document.title='x'//.x", "javascript:document.title='x'//.x"},
        {"localhost", "localhost"},
        {"a.b c", "a.b c"},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressFromBareDomain(c.Text), c.Expected) << c.Text;
}

TEST(AddressBar, KeysDecideWhetherCompletionMayExtend) {
    struct TCase {
        int Key;
        bool Before, After;
    };
    // The deleting keys turn completion off, or the part just removed would be offered again at
    // once. Letters, the period, the space and Left turn it on. Shift, Control, Return, Escape and
    // Tab keep the earlier value, which is why Before is passed in: pressing Shift after Backspace
    // does not bring completion back.
    const TCase cases[] = {
        {Qt::Key_Backspace, true, false}, {Qt::Key_Delete, true, false},  {Qt::Key_A, false, true},
        {Qt::Key_Period, false, true},    {Qt::Key_Left, false, true},    {Qt::Key_Space, false, true},
        {Qt::Key_Shift, false, false},    {Qt::Key_Shift, true, true},    {Qt::Key_Control, false, false},
        {Qt::Key_Return, true, true},     {Qt::Key_Escape, false, false}, {Qt::Key_Tab, true, true},
    };
    for (const TCase& c : cases) EXPECT_EQ(CompletionForwardAfterKey(c.Key, c.Before), c.After) << c.Key;
}

TEST(AddressBar, CompletionStartsOnlyForPlainNames) {
    struct TCase {
        const char* Text;
        bool Forward, Expected;
    };
    const TCase cases[] = {
        {"goo", true, true},         {"go", true, false},      {"goo", false, false},
        {"http://goo", true, false}, {"goo gle", true, false}, {"www.go", true, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CompletionWanted(QString::fromUtf8(c.Text), c.Forward), c.Expected) << c.Text;
}

// A real top-sites list over a small seed file, with bookmarks and visited domains.
class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = test::MakeTempFolder("completion");
        TTrancoFolders folders{root + "/roaming", root + "/program"};
        std::filesystem::create_directories(folders.Roaming);
        // The ranks are not in file order: github.com, rank 3, stands below goodkoop.nl, rank 50.
        // An answer by rank therefore cannot come from the order of the lines.
        test::WriteFile(folders.Program + "/tranco_top1m.csv",
                        "1,google.com\r\n2,youtube.com\r\n10,goodreads.com\r\n50,goodkoop.nl\r\n"
                        "3,github.com\r\n7,gitlab.com\r\n400,gitaar.de\r\n20,bol.com\r\n");
        FDB = std::make_shared<TQuorlDB>(folders.Roaming + "/quorl.db");
        // LC_ALL names the Netherlands only while the list is constructed, and the cases below
        // expect .nl domains first. It has to be set before the constructor runs and is removed
        // afterwards, so that later tests do not inherit it.
        setenv("LC_ALL", "nl_NL.UTF-8", 1);
        FList = std::make_unique<TTrancoList>(FDB, folders);
        unsetenv("LC_ALL");
        FList->SetVisitedEnabled(true);
        FList->LoadFromCache();
        // The lambda looks up FList at each call, so bookmarks and visits added later in a test
        // take part. It holds this and must not outlive the fixture.
        FSearch = [this](std::string_view query, int max) { return FList->Search(query, max); };
    }
    std::optional<TCompletion> Complete(const char* typed) {
        return CompleteAddress(QString::fromUtf8(typed), FSearch);
    }

    std::shared_ptr<TQuorlDB> FDB;
    std::unique_ptr<TTrancoList> FList;
    TDomainSearch FSearch;
};

TEST_F(CompletionTest, OffersTheBestRankedDomainWithTheRestSelected) {
    struct TCase {
        const char* Typed;
        const char* Text;  // nullptr: nothing offered
        int Start, Length;
    };
    const TCase cases[] = {
        {"goo", "goodkoop.nl", 3, 8},          // own country (.nl) before better-ranked .com sites
        {"GOO", "GOOdkoop.nl", 3, 8},          // the typed letters stay as typed
        {"www.goo", "www.goodkoop.nl", 7, 8},  // "www." kept in front, skipped in the query
        {"  goo  ", "goodkoop.nl", 3, 8},      // the typed part is trimmed
        {"goog", "google.com", 4, 6},
        {"goodr", "goodreads.com", 5, 8},
        {"git", "github.com", 3, 7},
        {"gita", "gitaar.de", 4, 5},
        {"go", nullptr, 0, 0},          // too short
        {"www", nullptr, 0, 0},         // nothing left to ask for
        {"xyz", nullptr, 0, 0},         // no match
        {"google.com", nullptr, 0, 0},  // the best domain is the query itself
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        const std::optional<TCompletion> got = Complete(c.Typed);
        // A null Text means that nothing may be offered; the rest of the loop reads the result and
        // is skipped.
        if (!c.Text) {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(got->SelectionStart, c.Start);
        EXPECT_EQ(got->SelectionLength, c.Length);
    }
}

TEST_F(CompletionTest, BookmarksThenVisitedDomainsComeFirst) {
    EXPECT_EQ(Complete("git")->Text, QStringLiteral("github.com"));
    FList->AddVisitedDomain("www.gitea.io");
    EXPECT_EQ(Complete("git")->Text, QStringLiteral("gitea.io"));
    FList->SetBookmarkDomains({"gitlab.com"});
    EXPECT_EQ(Complete("git")->Text, QStringLiteral("gitlab.com"));
    EXPECT_EQ(Complete("www.git")->Text, QStringLiteral("www.gitlab.com"));
}

TEST(KeyTable, WindowKeysInTheirOrder) {
    const auto none = Qt::NoModifier, alt = Qt::AltModifier, ctrl = Qt::ControlModifier,
               shift = Qt::ShiftModifier;
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        Qt::MouseButtons Buttons;
        bool FullScreen;
        TBrowserKeyAction Expected;
    };
    // The Alt and Ctrl keys ask only that their own modifier is down, so Alt+Shift+Left still goes
    // back. F5, F11 and Escape act only with no modifier at all. Escape works in full screen only,
    // F11 in both states.
    const TCase cases[] = {
        {Qt::Key_Left, alt, Qt::NoButton, false, bkBack},
        {Qt::Key_Left, alt | shift, Qt::NoButton, false, bkBack},
        {Qt::Key_Left, none, Qt::NoButton, false, bkNone},
        {Qt::Key_Right, alt, Qt::NoButton, false, bkForward},
        {Qt::Key_F5, none, Qt::NoButton, false, bkReload},
        {Qt::Key_F5, ctrl, Qt::NoButton, false, bkNone},
        {Qt::Key_F5, none, Qt::LeftButton, false, bkNone},  // a mouse button down is a modifier
        {Qt::Key_Equal, ctrl, Qt::NoButton, false, bkZoomIn},
        {Qt::Key_Plus, ctrl | shift, Qt::NoButton, false, bkZoomIn},
        {Qt::Key_Equal, none, Qt::NoButton, false, bkNone},
        {Qt::Key_Minus, ctrl, Qt::NoButton, false, bkZoomOut},
        {Qt::Key_F11, none, Qt::NoButton, false, bkToggleFullScreen},
        {Qt::Key_F11, none, Qt::NoButton, true, bkToggleFullScreen},
        {Qt::Key_F11, shift, Qt::NoButton, false, bkNone},
        {Qt::Key_Escape, none, Qt::NoButton, true, bkToggleFullScreen},
        {Qt::Key_Escape, none, Qt::NoButton, false, bkNone},  // goes on to the focused control
        {Qt::Key_Escape, shift, Qt::NoButton, true, bkNone},
        {Qt::Key_L, ctrl, Qt::NoButton, false, bkFocusAddress},
        {Qt::Key_L, ctrl | shift, Qt::NoButton, false, bkFocusAddress},
        {Qt::Key_L, none, Qt::NoButton, false, bkNone},
        {Qt::Key_D, ctrl, Qt::NoButton, false, bkAddBookmark},
        {Qt::Key_D, alt, Qt::NoButton, false, bkNone},
        {Qt::Key_A, ctrl, Qt::NoButton, false, bkNone},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WindowKeyAction(c.Key, c.Mods, c.Buttons, c.FullScreen), c.Expected)
            << c.Key << " mods " << c.Mods.toInt() << " full " << c.FullScreen;
}

// Inside a page only the keys the page's key script reports, each without another modifier.
TEST(KeyTable, PageKeysAreOnlyTheScriptsKeys) {
    const auto none = Qt::NoModifier, alt = Qt::AltModifier, ctrl = Qt::ControlModifier,
               shift = Qt::ShiftModifier, meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        bool FullScreen;
        TBrowserKeyAction Expected;
    };
    // Stricter than WindowKeyAction: an extra modifier refuses the key, so Alt+Shift+Left does
    // nothing here. The keypad flag is ignored, since it tells where the key sits and is not
    // something the user holds down.
    const TCase cases[] = {
        {Qt::Key_Escape, none, true, bkToggleFullScreen},
        {Qt::Key_Escape, none, false, bkNone},  // the page's own Esc
        {Qt::Key_Escape, shift, true, bkNone},
        {Qt::Key_F11, none, false, bkToggleFullScreen},
        {Qt::Key_F11, none, true, bkToggleFullScreen},
        {Qt::Key_F11, ctrl, false, bkNone},
        {Qt::Key_F5, none, false, bkReload},
        {Qt::Key_F5, shift, false, bkNone},
        {Qt::Key_Left, alt, false, bkBack},
        {Qt::Key_Left, alt | keypad, false, bkBack},
        {Qt::Key_Left, alt | shift, false, bkNone},
        {Qt::Key_Right, alt, false, bkForward},
        {Qt::Key_Right, ctrl | alt, false, bkNone},
        {Qt::Key_Equal, ctrl, false, bkZoomIn},
        {Qt::Key_Plus, ctrl | shift, false, bkZoomIn},  // Shift types the "+"
        {Qt::Key_Plus, ctrl | keypad, false, bkZoomIn},
        {Qt::Key_Plus, ctrl | alt, false, bkNone},
        {Qt::Key_Minus, ctrl, false, bkZoomOut},
        {Qt::Key_Minus, ctrl | meta, false, bkNone},
        {Qt::Key_Underscore, ctrl | shift, false, bkNone},
        {Qt::Key_L, ctrl, false, bkFocusAddress},
        {Qt::Key_L, ctrl | shift, false, bkNone},  // "L", not "l"
        {Qt::Key_L, ctrl | alt, false, bkNone},
        {Qt::Key_D, ctrl, false, bkNone},  // the page's own Ctrl+D
        {Qt::Key_D, ctrl, true, bkNone},
        {Qt::Key_A, ctrl, false, bkNone},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PageKeyAction(c.Key, c.Mods, c.FullScreen), c.Expected)
            << c.Key << " mods " << c.Mods.toInt() << " full " << c.FullScreen;
}

// A key the page left unhandled: Ctrl+D alone becomes the window's; the rest as before the page.
TEST(KeyTable, KeysThePageLeftUnhandled) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
                                shift = Qt::ShiftModifier;
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        bool FullScreen;
        TBrowserKeyAction Expected;
    };
    // PageKeyAction gives bkNone for Ctrl+D so that the page can use it first; once the page has
    // declined it, the same key adds the bookmark, in full screen too. Ctrl+Shift+L stays without
    // effect, as in PageKeyAction and unlike WindowKeyAction.
    const TCase cases[] = {
        {Qt::Key_D, ctrl, false, bkAddBookmark},
        {Qt::Key_D, ctrl, true, bkAddBookmark},
        {Qt::Key_D, ctrl | shift, false, bkNone},
        {Qt::Key_D, ctrl | alt, false, bkNone},
        {Qt::Key_D, none, false, bkNone},
        {Qt::Key_L, ctrl | shift, false, bkNone},
        {Qt::Key_A, ctrl, false, bkNone},
        {Qt::Key_F5, none, false, bkReload},
        {Qt::Key_Escape, none, true, bkToggleFullScreen},
        {Qt::Key_Escape, none, false, bkNone},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UnhandledPageKeyAction(c.Key, c.Mods, c.FullScreen), c.Expected)
            << c.Key << " mods " << c.Mods.toInt() << " full " << c.FullScreen;
}

TEST(KeyTable, KeyMessagesFromPages) {
    struct TCase {
        const char* Key;
        bool FullScreen;
        TBrowserKeyAction Expected;
    };
    // Names must match exactly, upper and lower case included, so "Refresh" does nothing. "escape"
    // follows the same full-screen rule as the key itself, and an unknown or empty name gives
    // bkNone.
    const TCase cases[] = {
        {"escape", true, bkToggleFullScreen}, {"escape", false, bkNone},
        {"refresh", false, bkReload},         {"back", false, bkBack},
        {"forward", false, bkForward},        {"zoomin", false, bkZoomIn},
        {"zoomout", false, bkZoomOut},        {"fullscreen", false, bkToggleFullScreen},
        {"focusurl", false, bkFocusAddress},  {"Refresh", false, bkNone},
        {"adddbookmark", false, bkNone},      {"", false, bkNone},
    };
    for (const TCase& c : cases) EXPECT_EQ(KeyMessageAction(c.Key, c.FullScreen), c.Expected) << c.Key;
}

TEST(AutoShow, TheBandShowsAndTheDelayHides) {
    // The band covers x from 0 to 799 and y from 0 to 43; a position equal to the width or height
    // is already outside.
    EXPECT_TRUE(MouseInBand(0, 0, 800, 44));
    EXPECT_TRUE(MouseInBand(799, 43, 800, 44));
    EXPECT_FALSE(MouseInBand(800, 10, 800, 44));
    EXPECT_FALSE(MouseInBand(10, 44, 800, 44));
    EXPECT_FALSE(MouseInBand(10, -1, 800, 44));

    TBandState away;
    away.ToolbarVisible = true;
    EXPECT_TRUE(AutoShowTick(away).StartHideDelay);
    // While the delay runs, another tick does not start it again; restarting it on each tick would
    // keep putting the hiding off.
    TBandState running = away;
    running.HideDelayRunning = true;
    EXPECT_FALSE(AutoShowTick(running).StartHideDelay);
    // Never hides while the address bar has the focus or a drop-down is open.
    for (bool focused : {true, false}) {
        // One pass has the focus without a drop-down, the next the reverse, so each condition is
        // enough by itself. Both the tick and the end of the delay check them, since the state can
        // change while the delay runs.
        TBandState s = away;
        s.AddressFocused = focused;
        s.DropdownVisible = !focused;
        EXPECT_FALSE(AutoShowTick(s).StartHideDelay);
        EXPECT_FALSE(HideDelayHides(s));
    }
    EXPECT_TRUE(HideDelayHides(away));

    TBandState inside;
    inside.MouseInBand = true;
    inside.HasBookmarks = true;
    const TBandActions a = AutoShowTick(inside);
    EXPECT_TRUE(a.StopHideDelay && a.ShowToolbar && a.ShowBookmarks);
    EXPECT_FALSE(a.StartHideDelay);
    // The delay may end just after the mouse came back; HideDelayHides looks at the state again,
    // and the toolbar stays.
    EXPECT_FALSE(HideDelayHides(inside));
    // A toolbar that is already visible is not shown again, and without bookmarks their bar is not
    // asked for.
    inside.ToolbarVisible = true;
    inside.HasBookmarks = false;
    EXPECT_FALSE(AutoShowTick(inside).ShowToolbar);
    EXPECT_FALSE(AutoShowTick(inside).ShowBookmarks);
}

TEST(Bookmarks, DomainsDepthFirstWithDuplicates) {
    TMenuNode root;
    // The parent owns the new node through a unique_ptr. The plain pointer returned stays valid
    // when more children are added, because growth moves the owner and not the node, and it lasts
    // as long as root.
    auto add = [](TMenuNode& parent, TMenuItemType type, const char* path) {
        auto node = std::make_unique<TMenuNode>();
        node->SetItemType(type);
        node->SetPath(path);
        parent.Children().push_back(std::move(node));
        return parent.Children().back().get();
    };
    add(root, mitBookmark, "https://www.Example.com/a");
    TMenuNode* folder = add(root, mitFolder, "");
    add(*folder, mitBookmark, "https://example.com/b");
    add(*folder, mitBookmark, "file:///home/x.html");  // no domain
    add(*folder, mitApp, "https://app.example/");      // not a bookmark
    add(root, mitBookmark, "https://WWW.news.example:8443/");
    EXPECT_EQ(CollectBookmarkDomains(&root),
              (std::vector<std::string>{"example.com", "example.com", "news.example"}));
    EXPECT_TRUE(HasBookmarks(&root));
    // The check looks below the given node, so a bookmark without children gives false for itself.
    EXPECT_FALSE(HasBookmarks(folder->Child(0)));
    EXPECT_FALSE(HasBookmarks(nullptr));
    EXPECT_TRUE(CollectBookmarkDomains(nullptr).empty());
}

}  // namespace
}  // namespace quorl

// GoogleTest finds PrintTo by argument-dependent lookup, so it must be in the namespace of
// QString, which this macro opens when Qt is built inside one. A failed comparison then shows the
// text in quotes and not a list of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE
