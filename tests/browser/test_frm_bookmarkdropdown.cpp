// quorl-test: labels=ui main=qt
// The bookmark drop-down opened from a bar on a bare host window, offscreen: hiding on focus loss,
// editing and adding through its context menu, drag and drop, its scroll bars, icons, and its dialogs
// through the modal seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <deque>

#include "browser/bookmarkbar_host.h"
#include "browser/frm_bookmarkdropdown_access.h"
#include "platform/qt/input_dialogs.h"

namespace quorl {
namespace {

using namespace test;

TEST(BookmarkDropdown, TheDropdownHidesWhenItLosesTheFocusUnlessTheMouseIsOnALabel) {
    TBookmarkFixture f("d[x] g[y]");
    THost h(*f.config);
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    // The drop-down has to be the active window first, because its hiding hangs on losing
    // activation. ASSERT ends the test here if it is not, as the checks below would then prove
    // nothing.
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(d->isActiveWindow());

    // Over a label the label's own click decides, so the window stays for now.
    QCursor::setPos(h.Label("g")->mapToGlobal(QPoint(4, 4)));
    QApplication::setActiveWindow(&h.window);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(h.bar->ActiveFolderID(), "d");

    // The drop-down stayed open but is no longer active, so it is activated again to give it a
    // second activation to lose.
    QApplication::setActiveWindow(d);
    // This point of the host window lies clear of the labels, so no label click is about to decide
    // and the window has to hide itself.
    QCursor::setPos(h.window.mapToGlobal(QPoint(300, 150)));
    QApplication::setActiveWindow(&h.window);
    EXPECT_FALSE(d->isVisible());
    // Hiding also resets the bar: no folder is active any more and the label of d shows its closed
    // arrow again. Were the active folder kept, the bar would go on treating d as open.
    EXPECT_EQ(h.bar->ActiveFolderID(), "");
    EXPECT_EQ(h.Label("d")->text(), QString::fromUtf8("\u25B8 d"));
}

TEST(BookmarkDropdown, EditABookmarkInTheDropdown) {
    TBookmarkFixture f("d[x e[y]]");
    THost h(*f.config);
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    h.RightClickRow("x");
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::Popup(*d)->isVisible());
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::mnuOpen(*d)->isVisible());
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::mnuPaste(*d)->isEnabled());
    // The menu is closed by hand and its action triggered directly afterwards. The row that was
    // right-clicked must therefore be remembered beyond the life of the popup.
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    // Editing a bookmark takes name and address from one form, so the answer is a pair. Renaming a
    // folder, further down, takes a single input.
    h.answers.forms = {std::make_pair(std::string("Mijn bank"), std::string("https://bank.localhost/"))};
    TBookmarkDropdownFormTestAccess::mnuEdit(*d)->trigger();
    EXPECT_EQ(h.answers.asked.back(), "Bladwijzer bewerken|URL:|x|https://x.localhost/");
    EXPECT_EQ(h.changed, 1);
    EXPECT_EQ(f.Stored(), "d[Mijn bank e[y]]");
    // Stored() prints names, while nodes are found by ID. The bookmark now reads Mijn bank but
    // keeps the ID x, which is why later steps still right-click x, and e after that folder
    // becomes Archief.
    EXPECT_EQ(f.config->FindNodeByID("x")->Path(), "https://bank.localhost/");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Rows(d), "Mijn bank e[y]");

    h.RightClickRow("e");
    // Opening applies to bookmarks, so the entry is hidden for a folder rather than merely
    // disabled.
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::mnuOpen(*d)->isVisible());
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    h.answers.inputs = {"Archief"};
    TBookmarkDropdownFormTestAccess::mnuEdit(*d)->trigger();
    EXPECT_EQ(f.Stored(), "d[Mijn bank Archief[y]]");

    // Added entries go into the right-clicked folder, or beside the right-clicked bookmark.
    h.RightClickRow("e");
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    // A new bookmark is asked for in two prompts, the name first and then the address; the answers
    // are queued in that order.
    h.answers.inputs = {"Nieuws", "https://nieuws.localhost/"};
    TBookmarkDropdownFormTestAccess::mnuAddBookmark(*d)->trigger();
    h.RightClickRow("x");
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    h.answers.inputs = {"Werk"};
    TBookmarkDropdownFormTestAccess::mnuAddFolder(*d)->trigger();
    h.RightClickRow("x");
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    h.answers.inputs = {"Later", std::nullopt};  // the address prompt cancelled: nothing added
    TBookmarkDropdownFormTestAccess::mnuAddBookmark(*d)->trigger();
    // Nieuws went into Archief because that folder was right-clicked. Werk was added from bookmark
    // x and so became a child of d, placed at the end of d and not directly behind x. The
    // cancelled Later left no half-made entry.
    EXPECT_EQ(f.Stored(), "d[Mijn bank Archief[y Nieuws] Werk[]]");

    // Openen opens the right-clicked bookmark.
    h.RightClickRow("x");
    TBookmarkDropdownFormTestAccess::Popup(*d)->hide();
    TBookmarkDropdownFormTestAccess::mnuOpen(*d)->trigger();
    // Comparing the whole list also proves that none of the edits and additions above navigated
    // anywhere, and that the edited address is used instead of the old one.
    EXPECT_EQ(h.navigated, std::vector<std::string>{"https://bank.localhost/"});
    EXPECT_FALSE(d->isVisible());
}

TEST(BookmarkDropdown, DragAndDropInTheDropdown) {
    TBookmarkFixture f("d[a b e[x]]");
    THost h(*f.config);
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    // Plays one complete drag on the tree's viewport: press on the source row, hold for 200 ms,
    // move to the target row, release there. Rows are given by ID, and the target position is
    // looked up after the pause.
    auto drag = [&](const std::string& from, const std::string& to) {
        Mouse(h.Viewport(), QEvent::MouseButtonPress, h.RowPos(from), Qt::LeftButton);
        Pause(200);
        QPoint at = h.RowPos(to);
        // In a move event the button argument is NoButton, since no button changes state; the held
        // left button goes in the buttons argument. Without it the move would look like plain
        // hovering.
        QMouseEvent move(QEvent::MouseMove, at, h.Viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(h.Viewport(), &move);
        Mouse(h.Viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
    };
    drag("a", "e");  // onto a folder: at its end
    EXPECT_EQ(f.Stored(), "d[b e[x a]]");
    EXPECT_EQ(h.changed, 1);
    EXPECT_EQ(Rows(d), "b e[x a]");
    // Opens e in place, so that its rows x and a are on screen and can serve as source and target
    // of the next drags.
    h.ClickRow("e");
    drag("x", "b");  // onto a bookmark: right after it
    EXPECT_EQ(f.Stored(), "d[b x e[a]]");
    // Dropping e on its own child a would make the folder its own ancestor and cut it loose from
    // the tree, so the drop has to be refused.
    drag("e", "a");  // onto its own descendant: nothing
    drag("e", "e");
    EXPECT_EQ(f.Stored(), "d[b x e[a]]");
    // Two of the four drags moved something. The refused ones must not report a change either.
    EXPECT_EQ(h.changed, 2);
    // The releases above all end a drag, so none of them may count as a click that opens a
    // bookmark.
    EXPECT_TRUE(h.navigated.empty());
}

TEST(BookmarkDropdown, ScrollBarsOfALongFolder) {
    std::string inner;
    // Eighty rows, s0 to s79, ask for more height than the window may take, which forces
    // scrolling.
    for (int i = 0; i < 80; ++i) inner += "s" + std::to_string(i) + " ";
    TBookmarkFixture f("d[" + inner + "] one[x]");
    THost h(*f.config);
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The client height is capped at 60 percent of the available screen height, in whole pixels:
    // 600 available gives 360.
    EXPECT_EQ(d->ClientSize().height(), area.height() * 60 / 100);
    EXPECT_EQ(d->height(), d->ClientSize().height() + 4);
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::TopIndicator(*d)->isVisible());
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::BottomIndicator(*d)->isVisible());
    Click(TBookmarkDropdownFormTestAccess::BottomIndicator(*d), {5, 5});
    // One click on the indicator scrolls one step, from 0 to 1, and that is enough to make the top
    // indicator appear.
    EXPECT_EQ(TBookmarkDropdownFormTestAccess::Tree(*d)->verticalScrollBar()->value(), 1);
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::TopIndicator(*d)->isVisible());
    // A hundred steps are more than the eighty rows need, so this also checks that scrolling stops
    // at the end.
    for (int i = 0; i < 100; ++i) d->ScrollRow(1);
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::TopIndicator(*d)->isVisible());
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::BottomIndicator(*d)->isVisible());
    // One step back up from the end leaves a row out of sight below, so the bottom indicator has
    // to return.
    Click(TBookmarkDropdownFormTestAccess::TopIndicator(*d), {5, 5});
    EXPECT_TRUE(TBookmarkDropdownFormTestAccess::BottomIndicator(*d)->isVisible());

    // One bookmark: the least size.
    h.OpenFolder("one");
    // The pointer d is still valid: the same form is refilled for the other folder, and has to
    // shrink from the long folder's size.
    EXPECT_EQ(d->ClientSize(), QSize(180, 80));
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::TopIndicator(*d)->isVisible());
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::BottomIndicator(*d)->isVisible());
}

TEST(BookmarkDropdown, ASubFolderOpenedInPlaceResizesTheWindowForItsRows) {
    TBookmarkFixture f("d[x e[y z w v]]");
    THost h(*f.config);
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    const int fontHeight = FontPixelHeight(d->TreeFontSize(), d->logicalDpiY());
    const int area = QGuiApplication::primaryScreen()->availableGeometry().height();
    // The expected height comes from the layout function with the number of visible rows: 2 while
    // e is closed (x and e), 6 once its four children show.
    EXPECT_EQ(d->ClientSize().height(), DropdownClientSize(0, 2, fontHeight, area).height());
    h.ClickRow("e");
    EXPECT_EQ(d->ClientSize().height(), DropdownClientSize(0, 6, fontHeight, area).height());
    // Guards the test itself: if six rows still fitted in the minimum height, both heights would
    // be equal and no resize would be proved.
    EXPECT_GT(d->ClientSize().height(), kDropdownMinHeight);
    EXPECT_EQ(d->height(), d->ClientSize().height() + 4);
    EXPECT_FALSE(TBookmarkDropdownFormTestAccess::BottomIndicator(*d)->isVisible())
        << "every row reachable without scrolling";
    h.ClickRow("e");
    EXPECT_EQ(d->ClientSize().height(), DropdownClientSize(0, 2, fontHeight, area).height());
}

// Builds icon data the way a node stores it: a plain red picture encoded as PNG in memory, then as
// base64 text.
QByteArray Png(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

TEST(BookmarkDropdown, IconsDecodeOnceAndOnlyFromPng) {
    TBookmarkFixture f("d[x]");
    THost h(*f.config);
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    std::string png = Png(32, 32).toStdString();
    const QPixmap icon = d->GetIconBitmap(png);
    EXPECT_EQ(icon.size(), QSize(16, 16));
    // A pixel in the middle is compared, away from the edges where scaling could blend colours.
    EXPECT_EQ(icon.toImage().pixelColor(8, 8), QColor(Qt::red));
    // The break is put inside the base64 text, after 76 characters, as wrapped base64 has it.
    png.insert(76, "\r\n");  // line breaks are skipped
    EXPECT_EQ(d->GetIconBitmap(png).size(), QSize(16, 16));
    // Equal cache keys mean that both pixmaps share the same data. The text is encoded anew here,
    // so the match has to come from its content and not from the string object.
    EXPECT_EQ(d->GetIconBitmap(Png(32, 32).toStdString()).cacheKey(), icon.cacheKey());
    // An ICO file, as a browser export may hold, and plain garbage draw the globe instead.
    const QByteArray ico("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00", 14);
    EXPECT_TRUE(d->GetIconBitmap(ico.toBase64().toStdString()).isNull());
    EXPECT_TRUE(d->GetIconBitmap("not an icon").isNull());
    EXPECT_TRUE(d->GetIconBitmap("").isNull());
    f.config->FindNodeByID("x")->SetIconData(ico.toBase64().toStdString());
    // The icon data was changed on the node directly, so the bar is rebuilt before painting.
    h.bar->Rebuild();
    // Grabbing renders the widget into a pixmap, which runs the painting code without a real
    // screen.
    d->grab();  // draws the globe without trouble
}

TEST(BookmarkDropdown, TheRealDialogsGoThroughTheModalSeam) {
    TBookmarkFixture f("d[x]");
    THost h(*f.config);
    // Replaces the fixture's canned answers with the real dialogs, so the prompts now pass through
    // RunModalDialog.
    h.bar->Dialogs() = DefaultBookmarkDialogs(h.bar);
    // One entry for each prompt, in order: the first add gets a name and then a cancel, the second
    // a name and an address. The queue must not run short, since front() on an empty deque is
    // undefined.
    std::deque<std::optional<QString>> answers = {QStringLiteral("Nieuws"), std::nullopt,
                                                  QStringLiteral("Nieuws"),
                                                  QStringLiteral("https://n.localhost/")};
    std::vector<QString> captions;
    // The hook is shared by the whole program and the replacement refers to locals of this test.
    // It has to be put back before they go out of scope.
    const auto saved = RunModalDialog;
    RunModalDialog = [&](QDialog& dialog) {
        auto* box = qobject_cast<QInputDialog*>(&dialog);
        if (box == nullptr) return int(QDialog::Rejected);
        // Recorded before the answer is filled in, so the third part is the text the dialog
        // proposes by itself.
        captions.push_back(box->windowTitle() + "|" + box->labelText() + "|" + box->textValue());
        auto a = answers.front();
        answers.pop_front();
        if (!a) return int(QDialog::Rejected);
        box->setTextValue(*a);
        return int(QDialog::Accepted);
    };
    TBookmarkDropdownForm* d = h.OpenFolder("d");
    TBookmarkDropdownFormTestAccess::mnuAddBookmark(*d)->trigger();  // the address prompt cancelled
    EXPECT_EQ(f.Stored(), "d[x]");
    TBookmarkDropdownFormTestAccess::mnuAddBookmark(*d)->trigger();
    EXPECT_EQ(f.Stored(), "d[x Nieuws]");
    RunModalDialog = saved;
    EXPECT_EQ(captions,
              (std::vector<QString>{"Nieuwe bladwijzer|Naam:|", "Nieuwe bladwijzer|URL:|https://",
                                    "Nieuwe bladwijzer|Naam:|", "Nieuwe bladwijzer|URL:|https://"}));
}

}  // namespace
}  // namespace quorl
