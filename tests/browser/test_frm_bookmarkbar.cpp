// quorl-test: labels=ui main=qt
// The bookmark bar on a bare host window, offscreen: labels and layout, font sizes, scrolling and
// dragging, opening folders and bookmarks, cut and paste between the bar and its drop-downs, adding and
// deleting, and two windows over one tree rebuilding each other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "browser/bookmarkbar_host.h"
#include "browser/frm_bookmarkbar_access.h"
#include "browser/frm_bookmarkdropdown_access.h"

namespace quorl {
namespace {

using namespace test;

TEST(BookmarkBar, LabelsShowTheTopLevelLaidOutByCaptionWidth) {
    TBookmarkFixture f("Nieuws d[x] e[] -p Bank s[t[u]]");
    THost h(*f.config);
    EXPECT_EQ(Captions(*h.bar), (std::vector<std::string>{"Nieuws", "\u25B8 d", "Bank", "\u25B8 s"}));
    const QWidget* toolbar = TBookmarkBarTestAccess::Toolbar(*h.bar);
    std::vector<int> widths;
    for (QLabel* l : TBookmarkBarTestAccess::Labels(*h.bar)) {
        EXPECT_EQ(l->font().bold(), l->text().startsWith(QStringLiteral("\u25B8")));
        widths.push_back(QFontMetrics(l->font()).horizontalAdvance(l->text()));
    }
    const TBarLabels want = LayoutBarLabels(widths);
    for (int i = 0; i < TBookmarkBarTestAccess::Labels(*h.bar).size(); ++i) {
        const QLabel* l = TBookmarkBarTestAccess::Labels(*h.bar)[i];
        EXPECT_EQ(l->x(), want.Boxes[i].Left);
        EXPECT_EQ(l->width(), want.Boxes[i].Width);
        EXPECT_EQ(l->y(), 2);
        EXPECT_EQ(l->height(), toolbar->height() - 4);
    }
    EXPECT_EQ(h.bar->ContentWidth(), want.ContentWidth);
    EXPECT_FALSE(TBookmarkBarTestAccess::LeftArrow(*h.bar)->isVisible());
    EXPECT_EQ(TBookmarkBarTestAccess::ScrollPanel(*h.bar)->x(), 0);

    // A bookmark put into the empty folder gives it a label at once (the tree announces the change).
    TMenuNode* bm = f.config->CreateNewNode(f.config->FindNodeByID("e"), mitBookmark);
    bm->SetPath("https://e.localhost/");
    f.config->NotifyChanged();
    EXPECT_NE(h.Label("e"), nullptr);

    // A long name is cut at 50 characters.
    f.config->FindNodeByID("Bank")->SetName(std::string(51, 'b'));
    h.bar->Rebuild();
    EXPECT_EQ(h.Label("Bank")->text().toStdString(), std::string(50, 'b') + "...");
}

TEST(BookmarkBar, FontSizeFromTheBrowserAndFromCtrlWheel) {
    TBookmarkFixture f("a b d[x]");
    THost h(*f.config);
    const int dpi = h.bar->logicalDpiY();
    h.bar->SetFontSize(12);
    EXPECT_EQ(h.bar->FontSize(), 12);
    EXPECT_EQ(h.panel->height(), FontPixelHeight(12, dpi) + 20);
    EXPECT_TRUE(h.resized.empty()) << "setting the size from outside fires nothing";
    h.bar->SetFontSize(25);
    h.bar->SetFontSize(6);
    EXPECT_EQ(h.bar->FontSize(), 12);
    QApplication::processEvents();
    EXPECT_EQ(h.Label("a")->height(), h.panel->height() - 4);

    Wheel(h.Label("a"), 120, Qt::ControlModifier);  // over a label: reaches the bar
    EXPECT_EQ(h.bar->FontSize(), 13);
    EXPECT_EQ(h.resized, std::vector<int>{13});
    Wheel(h.bar, 120, Qt::NoModifier);  // without Ctrl: nothing
    EXPECT_EQ(h.bar->FontSize(), 13);

    h.bar->SetFontSize(24);
    Wheel(h.bar, 120, Qt::ControlModifier);
    EXPECT_EQ(h.bar->FontSize(), 24);
    EXPECT_EQ(h.resized, std::vector<int>{13}) << "no event at the limit";
    h.bar->SetFontSize(8);
    Wheel(h.bar, -120, Qt::ControlModifier);
    EXPECT_EQ(h.bar->FontSize(), 7);
    EXPECT_EQ(h.panel->height(), FontPixelHeight(7, dpi) + 20);
    Wheel(h.bar, -120, Qt::ControlModifier);
    EXPECT_EQ(h.bar->FontSize(), 7);
    EXPECT_EQ(h.resized, (std::vector<int>{13, 7}));

    // Over an open drop-down: the bar's size changes and the drop-down reopens in it.
    h.bar->SetFontSize(9);
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    const int rowHeight = TBookmarkDropdownFormTestAccess::Tree(*d)
                              ->visualItemRect(TBookmarkDropdownFormTestAccess::ItemOf(*d, "x"))
                              .height();
    Wheel(TBookmarkDropdownFormTestAccess::Tree(*d)->viewport(), 120, Qt::ControlModifier);
    EXPECT_EQ(h.bar->FontSize(), 10);
    EXPECT_EQ(d->TreeFontSize(), 10);
    EXPECT_TRUE(d->isVisible());
    EXPECT_GT(TBookmarkDropdownFormTestAccess::Tree(*d)
                  ->visualItemRect(TBookmarkDropdownFormTestAccess::ItemOf(*d, "x"))
                  .height(),
              rowHeight);
    EXPECT_EQ(h.bar->ActiveFolderID(), "d");
}

TEST(BookmarkBar, ArrowsStepAndTheStripDrags) {
    std::string tree;
    for (int i = 0; i < 30; ++i) tree += "site" + std::to_string(i) + " ";
    TBookmarkFixture f(tree);
    THost h(*f.config, 300);
    const int W = TBookmarkBarTestAccess::Toolbar(*h.bar)->width();
    const int content = h.bar->ContentWidth();
    ASSERT_GT(content, W);
    EXPECT_TRUE(TBookmarkBarTestAccess::LeftArrow(*h.bar)->isVisible());
    EXPECT_TRUE(TBookmarkBarTestAccess::RightArrow(*h.bar)->isVisible());
    EXPECT_EQ(TBookmarkBarTestAccess::RightArrow(*h.bar)->x(), W - 24);
    EXPECT_EQ(TBookmarkBarTestAccess::ScrollPanel(*h.bar)->x(), 24);

    Mouse(TBookmarkBarTestAccess::RightArrow(*h.bar), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(h.bar->ScrollOffset(), 80);
    EXPECT_EQ(TBookmarkBarTestAccess::ScrollPanel(*h.bar)->x(), 24 - 80);
    Pause(200);  // held: the timer repeats the step
    Mouse(TBookmarkBarTestAccess::RightArrow(*h.bar), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);
    const int held = h.bar->ScrollOffset();
    EXPECT_GE(held, 160);
    Pause(200);
    EXPECT_EQ(h.bar->ScrollOffset(), held) << "released: the timer stops";
    for (int i = 0; i < 100; ++i) h.bar->ScrollStepBy(1);
    EXPECT_EQ(h.bar->ScrollOffset(), content - W + 48);
    Mouse(TBookmarkBarTestAccess::LeftArrow(*h.bar), QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    EXPECT_EQ(h.bar->ScrollOffset(), content - W + 48) << "other buttons are ignored";
    for (int i = 0; i < 100; ++i) h.bar->ScrollStepBy(-1);
    EXPECT_EQ(h.bar->ScrollOffset(), 0);

    // A drag of 5 pixels on a label only scrolls; one of 4 opens the bookmark.
    QLabel* label = h.Label("site1");
    Mouse(label, QEvent::MouseButtonPress, {20, 5}, Qt::LeftButton);
    Mouse(label, QEvent::MouseButtonRelease, {15, 5}, Qt::LeftButton);
    EXPECT_TRUE(h.navigated.empty());
    Mouse(label, QEvent::MouseButtonPress, {20, 5}, Qt::LeftButton);
    Mouse(label, QEvent::MouseButtonRelease, {16, 5}, Qt::LeftButton);
    EXPECT_EQ(h.navigated, std::vector<std::string>{"https://site1.localhost/"});

    // Dragging the strip moves it with the mouse within the limits.
    QWidget* strip = TBookmarkBarTestAccess::ScrollPanel(*h.bar);
    Mouse(strip, QEvent::MouseButtonPress, {200, 5}, Qt::LeftButton);
    EXPECT_EQ(TBookmarkBarTestAccess::Toolbar(*h.bar)->cursor().shape(), Qt::SizeHorCursor);
    Mouse(strip, QEvent::MouseMove, {140, 5}, Qt::LeftButton);
    EXPECT_EQ(h.bar->ScrollOffset(), 60);
    Mouse(strip, QEvent::MouseMove, {-5000, 5}, Qt::LeftButton);
    EXPECT_EQ(h.bar->ScrollOffset(), content - W + 48);
    Mouse(strip, QEvent::MouseMove, {5000, 5}, Qt::LeftButton);
    EXPECT_EQ(h.bar->ScrollOffset(), 0);
    Mouse(strip, QEvent::MouseButtonRelease, {5000, 5}, Qt::LeftButton);
    EXPECT_EQ(TBookmarkBarTestAccess::Toolbar(*h.bar)->cursor().shape(), Qt::ArrowCursor);
}

TEST(BookmarkBar, AFolderOpensItsDropdownAndABookmarkThereNavigates) {
    TBookmarkFixture f("a d[x y e[z]] g[w] bad");
    f.config->FindNodeByID("bad")->SetPath("javascript:alert(document.cookie)");
    f.config->FindNodeByID("y")->SetPath("data:text/html,<h1>x</h1>");
    THost h(*f.config);

    TBookmarkDropdownForm* d = h.OpenFolder("d");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(h.bar->IsDropdownVisible());
    EXPECT_EQ(h.bar->ActiveFolderID(), "d");
    EXPECT_EQ(h.Label("d")->text(), QString::fromUtf8("\u25BE d"));
    EXPECT_EQ(Rows(d), "x y e[z]");
    EXPECT_EQ(d->pos().x(), h.Label("d")->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(d->pos().y(), TBookmarkBarTestAccess::Toolbar(*h.bar)
                                ->mapToGlobal(QPoint(0, TBookmarkBarTestAccess::Toolbar(*h.bar)->height()))
                                .y());

    // A folder row opens in place and remembers it.
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::ItemOf(*d, "e")->isExpanded());
    h.ClickRow("e");
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::ItemOf(*d, "e")->isExpanded());
    EXPECT_TRUE(f.config->FindNodeByID("e")->Expanded());
    EXPECT_TRUE(d->isVisible());

    h.ClickRow("x");
    EXPECT_EQ(h.navigated, std::vector<std::string>{"https://x.localhost/"});
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(h.bar->ActiveFolderID(), "");
    EXPECT_EQ(h.Label("d")->text(), QString::fromUtf8("\u25B8 d"));

    // Only web and file addresses open; the drop-down still closes, and a notice says why.
    h.OpenFolder("d");
    h.ClickRow("y");
    Click(h.Label("bad"));
    EXPECT_EQ(h.navigated.size(), 1u);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(h.answers.notices,
              (std::vector<std::string>{BookmarkNotOpenableText("data:text/html,<h1>x</h1>"),
                                        BookmarkNotOpenableText("javascript:alert(document.cookie)")}));
    h.answers.notices.clear();

    // The open folder's label closes it; another folder's label refills and moves the same window.
    h.OpenFolder("d");
    Click(h.Label("d"));
    EXPECT_FALSE(d->isVisible());
    h.OpenFolder("d");
    const int x = d->x();
    EXPECT_EQ(h.OpenFolder("g"), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Rows(d), "w");
    EXPECT_GT(d->x(), x);
    EXPECT_EQ(h.Label("d")->text(), QString::fromUtf8("\u25B8 d"));
    EXPECT_EQ(h.Label("g")->text(), QString::fromUtf8("\u25BE g"));

    // Esc closes it.
    QTest::keyClick(TBookmarkDropdownFormTestAccess::Tree(*d), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(h.bar->ActiveFolderID(), "");

    // A press held 150 ms or longer is no click.
    h.OpenFolder("d");
    Mouse(h.Viewport(), QEvent::MouseButtonPress, h.RowPos("x"), Qt::LeftButton);
    Pause(200);
    Mouse(h.Viewport(), QEvent::MouseButtonRelease, h.RowPos("x"), Qt::LeftButton);
    EXPECT_EQ(h.navigated.size(), 1u);
    EXPECT_TRUE(d->isVisible());
}

// A bookmark stored without a scheme opens as the address bar would open it, and one that is still no
// address says so instead of doing nothing; the window's Navigate itself stays strict.
TEST(BookmarkBar, ABareDomainOpensOverHttpsAndANonAddressGivesANotice) {
    TBookmarkFixture f("a d[b c] e");
    f.config->FindNodeByID("a")->SetPath("example.com");
    f.config->FindNodeByID("b")->SetPath(" www.nos.nl/nieuws ");
    f.config->FindNodeByID("c")->SetPath("mijn bank");
    f.config->FindNodeByID("e")->SetPath("");
    THost h(*f.config);
    Click(h.Label("a"));
    h.OpenFolder("d");
    h.ClickRow("b");
    h.OpenFolder("d");
    h.ClickRow("c");
    Click(h.Label("e"));  // no address at all: nothing, as before
    EXPECT_EQ(h.navigated, (std::vector<std::string>{"https://example.com", "https://www.nos.nl/nieuws"}));
    EXPECT_EQ(
        h.answers.notices,
        std::vector<std::string>{"Deze bladwijzer heeft geen adres dat de browser kan openen:\nmijn bank"});
    EXPECT_EQ(f.config->FindNodeByID("a")->Path(), "example.com") << "a click changes no stored address";
}

TEST(BookmarkBar, CutAndPasteBetweenFolders) {
    TBookmarkFixture f("a d[x y] g[w] c");
    THost h(*f.config);

    // Cut in one folder's drop-down, paste in another's.
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    h.RightClickRow("x");
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    TBookmarkDropdownFormTestAccess::mnuCut(*d)->trigger();
    EXPECT_EQ(h.bar->ClipboardID(), "x");
    EXPECT_EQ(f.Memory(), "a d[x y] g[w] c") << "a cut moves nothing yet";
    h.OpenFolder("g");
    h.RightClickRow("w");
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::mnuPaste(*d)->isEnabled());
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    TBookmarkDropdownFormTestAccess::mnuPaste(*d)->trigger();
    EXPECT_EQ(f.Stored(), "a d[y] g[w x] c");
    EXPECT_EQ(h.bar->ClipboardID(), "");
    EXPECT_EQ(Rows(d), "w x");

    // Cut on the bar, paste on a folder label: the folder's first entry; on empty space: the end.
    h.bar->PopupFor("a", QPoint(10, 10));
    EXPECT_TRUE(TBookmarkBarTestAccess::mnuDelete(*h.bar)->isVisible());
    EXPECT_FALSE(TBookmarkBarTestAccess::mnuPaste(*h.bar)->isVisible());
    TBookmarkBarTestAccess::Popup(*h.bar)->hide();
    TBookmarkBarTestAccess::mnuCut(*h.bar)->trigger();
    h.bar->PopupFor("", QPoint(10, 10));
    EXPECT_FALSE(TBookmarkBarTestAccess::mnuDelete(*h.bar)->isVisible());
    EXPECT_FALSE(TBookmarkBarTestAccess::mnuCut(*h.bar)->isVisible());
    EXPECT_TRUE(TBookmarkBarTestAccess::mnuPaste(*h.bar)->isVisible());
    EXPECT_TRUE(TBookmarkBarTestAccess::mnuPaste(*h.bar)->isEnabled());
    TBookmarkBarTestAccess::Popup(*h.bar)->hide();
    h.bar->SetContextNodeID("g");
    TBookmarkBarTestAccess::mnuPaste(*h.bar)->trigger();
    EXPECT_EQ(f.Stored(), "d[y] g[a w x] c");
    h.bar->SetContextNodeID("c");
    TBookmarkBarTestAccess::mnuCut(*h.bar)->trigger();
    Click(TBookmarkBarTestAccess::ScrollPanel(*h.bar), {h.bar->ContentWidth() - 3, 5},
          Qt::RightButton);  // empty bar space
    EXPECT_EQ(h.bar->ContextNodeID(), "");
    TBookmarkBarTestAccess::Popup(*h.bar)->hide();
    TBookmarkBarTestAccess::mnuPaste(*h.bar)->trigger();
    EXPECT_EQ(f.Stored(), "d[y] g[a w x] c");  // already at the end
    h.bar->SetContextNodeID("d");
    TBookmarkBarTestAccess::mnuCut(*h.bar)->trigger();
    h.bar->SetContextNodeID("");
    TBookmarkBarTestAccess::mnuPaste(*h.bar)->trigger();
    EXPECT_EQ(f.Stored(), "g[a w x] c d[y]");
    EXPECT_EQ(Captions(*h.bar), (std::vector<std::string>{"\u25B8 g", "c", "\u25B8 d"}));

    // Paste on the cut entry itself changes nothing.
    h.bar->SetContextNodeID("c");
    TBookmarkBarTestAccess::mnuCut(*h.bar)->trigger();
    TBookmarkBarTestAccess::mnuPaste(*h.bar)->trigger();
    EXPECT_EQ(f.Memory(), "g[a w x] c d[y]");
    EXPECT_EQ(h.bar->ClipboardID(), "c");

    // A cut entry deleted meanwhile is dropped: no paste, no "Plakken".
    DeleteBookmarkNode(*f.config, "c");
    f.config->NotifyChanged();
    EXPECT_EQ(h.bar->ClipboardID(), "");
    h.bar->PopupFor("", QPoint(10, 10));
    EXPECT_FALSE(TBookmarkBarTestAccess::mnuPaste(*h.bar)->isVisible());
    TBookmarkBarTestAccess::Popup(*h.bar)->hide();
}

TEST(BookmarkBar, AddFolderAndDeleteFromTheBar) {
    TBookmarkFixture f("a d[x e[y]]");
    THost h(*f.config);
    h.bar->PopupFor("", QPoint(10, 10));
    TBookmarkBarTestAccess::Popup(*h.bar)->hide();
    h.answers.inputs = {"Werk", std::nullopt};
    TBookmarkBarTestAccess::mnuAddFolder(*h.bar)->trigger();
    TBookmarkBarTestAccess::mnuAddFolder(*h.bar)->trigger();
    EXPECT_EQ(f.Stored(), "a d[x e[y]] Werk[]");
    EXPECT_EQ(h.Label("Werk"), nullptr) << "an empty folder has no label";
    EXPECT_EQ(TBookmarkBarTestAccess::Labels(*h.bar).size(), 2);

    h.OpenFolder("d");
    h.bar->SetContextNodeID("d");
    h.answers.yes = false;
    TBookmarkBarTestAccess::mnuDelete(*h.bar)->trigger();
    EXPECT_EQ(h.answers.asked.back(), "\"d\" verwijderen?");
    EXPECT_EQ(f.Stored(), "a d[x e[y]] Werk[]");
    h.answers.yes = true;
    TBookmarkBarTestAccess::mnuDelete(*h.bar)->trigger();
    EXPECT_EQ(f.Stored(), "a Werk[]");
    EXPECT_EQ(f.config->FindNodeByID("y"), nullptr) << "deleting a folder deletes everything inside it";
    EXPECT_FALSE(h.bar->IsDropdownVisible());
    EXPECT_EQ(h.bar->ContextNodeID(), "");
}

TEST(BookmarkBar, DeletingInOneWindowRebuildsAnotherShowingTheSameFolder) {
    TBookmarkFixture f("d[x y] g[w]");
    THost one(*f.config);
    THost two(*f.config);
    TBookmarkDropdownForm* d1 = one.OpenFolder("d");
    TBookmarkDropdownForm* d2 = two.OpenFolder("d");
    ASSERT_TRUE(d2->isVisible());

    // The first window deletes x from its drop-down while the second shows the same folder.
    d1->SetContextNodeID("x");
    one.answers.yes = true;
    TBookmarkDropdownFormTestAccess::mnuDelete(*d1)->trigger();
    EXPECT_EQ(one.answers.asked.back(), "Item \"x\" verwijderen?");
    EXPECT_EQ(f.Stored(), "d[y] g[w]");
    EXPECT_EQ(Rows(d2), "y");
    EXPECT_TRUE(d2->isVisible());
    EXPECT_EQ(Rows(d1), "y");
    QTest::qWait(50);

    // The second window cut y; the first deletes the whole folder: both bars lose the label, the open
    // drop-down closes, and the cut entry is forgotten.
    two.bar->SetContextNodeID("g");
    TBookmarkBarTestAccess::mnuCut(*two.bar)->trigger();
    d2->SetContextNodeID("y");
    TBookmarkDropdownFormTestAccess::mnuCut(*d2)->trigger();
    EXPECT_EQ(two.bar->ClipboardID(), "y");
    if (!d2->isVisible()) two.OpenFolder("d");
    one.bar->SetContextNodeID("d");
    TBookmarkBarTestAccess::mnuDelete(*one.bar)->trigger();
    EXPECT_EQ(f.Stored(), "g[w]");
    EXPECT_EQ(one.Label("d"), nullptr);
    EXPECT_EQ(two.Label("d"), nullptr);
    EXPECT_FALSE(d2->isVisible());
    EXPECT_EQ(two.bar->ActiveFolderID(), "");
    EXPECT_EQ(two.bar->ClipboardID(), "");
    two.bar->SetContextNodeID("g");
    TBookmarkBarTestAccess::mnuPaste(*two.bar)->trigger();
    EXPECT_EQ(f.Stored(), "g[w]");
    QTest::qWait(50);

    // A reload from the database replaces every node: the bars rebuild by ID.
    TMenuNode* z = f.config->CreateNewNode(f.config->FindNodeByID("g"), mitBookmark);
    z->SetPath("https://z.localhost/");
    const std::string zID = z->ID();
    f.config->SaveToDB();
    f.config->LoadFromDB();
    TBookmarkDropdownForm* again = two.OpenFolder("g");
    EXPECT_EQ(Rows(again), "w Nieuwe bladwijzer");
    two.ClickRow(zID);
    EXPECT_EQ(two.navigated, std::vector<std::string>{"https://z.localhost/"});
}

}  // namespace
}  // namespace quorl
