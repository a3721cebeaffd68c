// quorl-test: labels=ui main=qt
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "shell/frm_about.h"
#include "shell/frm_about_access.h"
#include "shell/frm_main.h"
#include "shell/frm_main_access.h"
#include "shell/qz_menuedit.h"
#include "shell/frm_settings.h"
#include "shell/qz_menulaunch.h"
#include "shell/qz_menupaint.h"
#include "vault/qz_vault.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

using TCall = TRecordingLauncher::TCall;

// Drives the start-menu window against a real database in a temporary folder. SetUp stores a small
// tree through one TMenuConfig and then builds the form on the same database; key, mouse and wheel
// events sent to the form or its tree viewport are judged by the rows, the window geometry and the
// calls the recording launcher kept. Tests about persistence load a second TMenuConfig, so they
// see what was saved and not the form's memory. Dialogs go through the global RunModalDialog,
// which a test may replace. The last two tests check the icon cache and the PNG reader without a
// window.
class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        folder = test::MakeTempFolder("menu");
        program = folder + "/editor";
        test::WriteFile(program, "#!/bin/sh\n");
        db = std::make_unique<TQuorlDB>(folder + "/quorl.db");
        {
            // This config is gone before the form exists, so the form can show only what SaveToDB
            // wrote.
            TMenuConfig config(db.get());
            // A null parent puts the node at the top level, where it is later found as
            // Root()->Child(0).
            TMenuNode* werk = config.CreateNewNode(nullptr, mitFolder);
            werk->SetName("Werk");
            werk->SetExpanded(true);
            TMenuNode* editor = config.CreateNewNode(werk, mitApp);
            editor->SetName("Editor");
            editor->SetPath(program);
            // The quotes must survive storage and then group words: the launch is expected to pass
            // two arguments, -n and a b.
            editor->SetArguments("-n \"a b\"");
            TMenuNode* dir = config.CreateNewNode(werk, mitDirectory);
            dir->SetName("Map");
            dir->SetPath(folder);
            config.CreateNewNode(nullptr, mitSeparator);
            // At 96 dpi 9 points are 9 * 96 / 72 = 12 pixels, the height the tests hand to
            // ExpectedHeight before any zoom.
            config.SetFontSize(9);
            config.SaveToDB();
        }
        form = std::make_unique<TMainForm>(BorrowedServices(db.get()));
        form->SetShellLauncher(&launcher);
        // Handing over a vault matters here: a form without one does not hide when it loses the
        // focus.
        form->InitVault(std::make_unique<TVault>());
    }

    void TearDown() override {
        // The hook is global and outlives the test. FixedRows installs a lambda that refers to its
        // own locals, so a later dialog would call into a dead stack frame if this were not put
        // back.
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }

    int VisibleCount() const { return static_cast<int>(form->TreeView()->Visible().size()); }
    // Each row is the font's pixel height plus 14, with 6 more for the list, a floor of 150, and 4
    // outside that floor. Eight rows at 12 pixels give 8 * 26 + 6 + 4 = 218; five rows would give
    // 136, raised to 150, so 154.
    int ExpectedHeight(int h) const { return std::max(150, VisibleCount() * (h + 14) + 6) + 4; }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(form.get(), Qt::Key(key), mods);
    }

    // Sends a real mouse press and release to the viewport, unlike TMainForm::ClickRow, which
    // FixedRows calls directly. The row must be scrolled into view for its centre to be hit.
    void ClickRow(int row) {
        QWidget* viewport = form->TreeView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, form->TreeView()->RowRect(row).center());
    }

    // The delta is an angle in eighths of a degree, so 120 is one notch of an ordinary wheel.
    // sendEvent delivers at once, and the caller can check the result on the next line.
    void CtrlWheel(int delta) {
        QWidget* viewport = form->TreeView()->viewport();
        const QPointF at = form->TreeView()->RowRect(0).center();
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

    int StoredFontSize() const {
        TMenuConfig stored(db.get());
        stored.LoadFromDB();
        return stored.FontSize();
    }

    std::string folder, program;
    // Declared before the form so that it is destroyed after it: the form works on this database
    // through a plain pointer.
    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMainForm> form;
    TRecordingLauncher launcher;
};

TEST_F(MainFormTest, OpensAtAPointNavigatesWithKeysAndLaunches) {
    form->ShowMenuAt(100, 80);
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(form->IsMenuVisible());
    EXPECT_EQ(form->pos(), QPoint(100, 80));
    // Werk, Editor, Map, separator node and the four fixed rows.
    EXPECT_EQ(VisibleCount(), 8);
    EXPECT_EQ(form->height(), ExpectedHeight(12));
    EXPECT_GE(form->width(), 150 + 4);

    // The first Down lands on row 0, not row 1, so the second one reaches Editor, the first child
    // of the open folder Werk.
    Key(Qt::Key_Down);
    EXPECT_EQ(form->TreeView()->HotRow(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(form->NodeOfRow(form->TreeView()->HotRow())->Name(), "Editor");
    Key(Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(launcher.Calls,
              (std::vector<TCall>{{"program", QString::fromStdString(program), {"-n", "a b"}, ""}}));

    // Reopened: End reaches the last fixed row, Up and Home move back.
    form->ShowMenuAt(100, 80);
    Key(Qt::Key_End);
    EXPECT_EQ(TMainFormTestAccess::Rows(*form)[form->TreeView()->HotRow()].Text, kRowExit);
    Key(Qt::Key_Up);
    EXPECT_EQ(TMainFormTestAccess::Rows(*form)[form->TreeView()->HotRow()].Text, kRowAbout);
    Key(Qt::Key_Home);
    EXPECT_EQ(form->TreeView()->HotRow(), 0);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->IsMenuVisible());
}

TEST_F(MainFormTest, HidesWhenAnotherWindowTakesTheFocus) {
    form->ShowMenuAt(10, 10);
    // Makes the form the active window explicitly, so that activating the other window below is a
    // real loss of focus.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(form->isVisible());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->IsMenuVisible());

    // Before a vault was handed over it stays.
    TMainForm fresh(BorrowedServices(db.get()));
    fresh.ShowMenuAt(10, 10);
    QApplication::setActiveWindow(&fresh);
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(fresh.isVisible());
}

TEST_F(MainFormTest, MouseClicksLaunchAndToggleFolders) {
    form->ShowMenuAt(10, 10);
    ClickRow(2);  // Map
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(launcher.Calls, (std::vector<TCall>{{"folder", QString::fromStdString(folder), {}, ""}}));

    form->ShowMenuAt(10, 10);
    const int before = form->height();
    ClickRow(0);  // Werk closes, is stored closed, and the window shrinks
    EXPECT_TRUE(form->isVisible());
    // Closing Werk hides its two children: 8 - 2 = 6.
    EXPECT_EQ(VisibleCount(), 6);
    // Six rows need 6 * 26 + 6 + 4 = 166, still above the floor of 154, so the shrinking can be
    // seen.
    EXPECT_LT(form->height(), before);
    {
        TMenuConfig stored(db.get());
        stored.LoadFromDB();
        EXPECT_FALSE(stored.Root()->Child(0)->Expanded());
    }
    // Opening the path to a node leaves the stored flag alone.
    form->ExpandPathTo(form->MenuConfig()->Root()->Child(0)->Child(0));
    EXPECT_EQ(TMainFormTestAccess::VisibleRowCount(*form), 8);
    // A rebuild takes the open state from the node flags again, so the opening made by
    // ExpandPathTo is lost and the count falls back to 6.
    form->BuildTree();
    EXPECT_EQ(TMainFormTestAccess::VisibleRowCount(*form), 6);
    // A renamed node shows its new name.
    form->MenuConfig()->Root()->Child(0)->SetName("Werk en privé");
    form->UpdateTreeItemText(0);
    EXPECT_EQ(TMainFormTestAccess::Rows(*form)[0].Text, "Werk en privé");
    // Keys open and close it too.
    Key(Qt::Key_Right);
    EXPECT_EQ(VisibleCount(), 8);
    Key(Qt::Key_Left);
    EXPECT_EQ(VisibleCount(), 6);
    // A press on empty space below the rows does nothing.
    QTest::mouseClick(form->TreeView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, form->TreeView()->viewport()->height() - 2));
    EXPECT_TRUE(form->isVisible());
    // The single call is the launch of Map at the start; opening and closing folders adds none.
    EXPECT_EQ(launcher.Calls.size(), 1u);
}

TEST_F(MainFormTest, AHeldPressStartsADragAndNeverLaunches) {
    std::vector<int> drags;
    // StartDragRequested carries the row number. Collecting the numbers shows both that the right
    // row was dragged and that the signal came once.
    QObject::connect(form.get(), &TMainForm::StartDragRequested, [&](int row) { drags.push_back(row); });
    QSignalSpy context(form.get(), &TMainForm::ContextMenuRequested);
    form->ShowMenuAt(10, 10);
    QWidget* viewport = form->TreeView()->viewport();
    const QPoint editor = form->TreeView()->RowRect(1).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, editor);
    // qWait keeps handling events while the button is down, which a plain sleep would not, so the
    // hold is noticed before the release arrives.
    QTest::qWait(700);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, editor);
    EXPECT_EQ(drags, std::vector<int>{1});
    EXPECT_TRUE(launcher.Calls.empty());
    EXPECT_TRUE(form->isVisible());

    // The right button asks for the context menu and launches nothing.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, editor);
    ASSERT_EQ(context.count(), 1);
    EXPECT_EQ(context.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(launcher.Calls.empty());
}

TEST_F(MainFormTest, PlacedInsideTheWorkAreaNearEdges) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Only 5 pixels remain to the right and below, so the window has to move back until its edges
    // meet those of the work area.
    form->ShowMenuAt(area.right() - 5, area.bottom() - 5);
    EXPECT_EQ(form->geometry().right(), area.right());
    EXPECT_EQ(form->geometry().bottom(), area.bottom());
    form->ShowMenuAt(area.left() - 50, area.top() - 50);
    EXPECT_EQ(form->pos(), area.topLeft());
}

TEST_F(MainFormTest, CtrlWheelChangesAndStoresTheFontSize) {
    form->ShowMenuAt(10, 10);
    // Kept to show at the end that a wheel step with Ctrl held is used up by the zoom, even at the
    // limit, and never scrolls the list.
    const int scroll = form->TreeView()->verticalScrollBar()->value();
    CtrlWheel(120);
    EXPECT_EQ(TMainFormTestAccess::FontSize(*form), 10);
    EXPECT_EQ(StoredFontSize(), 10);
    // Ten points at 96 dpi are 13.3 pixels, taken as 13: 8 * 27 + 6 + 4 = 226.
    EXPECT_EQ(form->height(), ExpectedHeight(13));
    CtrlWheel(-120);
    CtrlWheel(-120);
    EXPECT_EQ(TMainFormTestAccess::FontSize(*form), 8);
    EXPECT_EQ(StoredFontSize(), 8);
    CtrlWheel(-120);  // below 8: nothing changes, nothing is stored, nothing scrolls
    EXPECT_EQ(TMainFormTestAccess::FontSize(*form), 8);
    EXPECT_EQ(form->TreeView()->verticalScrollBar()->value(), scroll);
    // Sizes above 24 are brought down to 24 instead of being refused.
    form->ApplyFontSize(40);
    EXPECT_EQ(TMainFormTestAccess::FontSize(*form), 24);
    CtrlWheel(120);
    EXPECT_EQ(TMainFormTestAccess::FontSize(*form), 24);
    // Neither the direct ApplyFontSize call nor the wheel step at the upper limit stored anything,
    // so the last stored size is still the 8 set by the wheel.
    EXPECT_EQ(StoredFontSize(), 8);
}

TEST_F(MainFormTest, TallMenusAreCutAndScroll) {
    // The nodes go into the form's own config and are not saved; ShowMenuAt must pick them up from
    // memory. With 68 rows of 26 pixels the list wants 1774 pixels, more than three quarters of a
    // common screen.
    for (int i = 0; i < 60; ++i) {
        TMenuNode* n = form->MenuConfig()->CreateNewNode(nullptr, mitFile);
        n->SetName("Document " + std::to_string(i));
        n->SetPath(folder + "/d" + std::to_string(i) + ".txt");
    }
    form->ShowMenuAt(0, 0);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The cut is integer arithmetic, with the extra 4 added after it: a work area 800 high gives
    // 600 + 4 = 604.
    EXPECT_EQ(form->height(), area.height() * 75 / 100 + 4);
    Key(Qt::Key_End);
    // RowRect counts from the top of the viewport and shifts with scrolling, so it is read only
    // after End has moved the list.
    const QRect last = form->TreeView()->RowRect(form->TreeView()->HotRow());
    EXPECT_GT(form->TreeView()->verticalScrollBar()->value(), 0);
    EXPECT_LE(last.bottom(), form->TreeView()->viewport()->height());
}

TEST_F(MainFormTest, FixedRows) {
    int settings = 0;
    std::vector<QSize> aboutSizes;
    // Stands in for exec(), so no dialog blocks the test; the checks run on the dialog as it was
    // built, before it is shown.
    RunModalDialog = [&](QDialog& dialog) {
        if (qobject_cast<TSettingsForm*>(&dialog) != nullptr) {
            ++settings;
            return 0;
        }
        // The cast to a reference throws when any other dialog arrives, so an unexpected one fails
        // the test.
        auto& about = dynamic_cast<TAboutForm&>(dialog);
        EXPECT_EQ(about.windowTitle(), "About Quorl");
        EXPECT_EQ(TAboutFormTestAccess::btnOK(about)->text(), "OK");
        EXPECT_TRUE(TAboutFormTestAccess::lblText(about)->text().startsWith("Quorl\nVersie 1.1"));
        // The button keeps a 24-pixel margin to the right and bottom; the text starts at (96, 24).
        EXPECT_EQ(about.width() - TAboutFormTestAccess::btnOK(about)->geometry().right() - 1, 24);
        EXPECT_EQ(about.height() - TAboutFormTestAccess::btnOK(about)->geometry().bottom() - 1, 24);
        EXPECT_EQ(TAboutFormTestAccess::lblText(about)->pos(), QPoint(96, 24));
        EXPECT_EQ(TAboutFormTestAccess::imgIcon(about)->geometry(), QRect(24, 24, 48, 48));
        aboutSizes.push_back(about.size());
        return 1;
    };
    form->ShowMenuAt(10, 10);
    // Searches the current rows at every call, so the index stays right after a rebuild. A text
    // that is not there gives -1.
    auto rowOf = [&](const QString& text) {
        for (int i = 0; i < static_cast<int>(TMainFormTestAccess::Rows(*form).size()); ++i)
            if (TMainFormTestAccess::Rows(*form)[i].Text == text) return i;
        return -1;
    };
    form->ClickRow(rowOf(kRowSettings));
    EXPECT_EQ(settings, 1);
    form->ClickRow(rowOf(kRowAbout));
    form->ApplyFontSize(16);
    form->ClickRow(rowOf(kRowAbout));
    ASSERT_EQ(aboutSizes.size(), 2u);
    EXPECT_GT(aboutSizes[1].width(), aboutSizes[0].width());
    EXPECT_GT(aboutSizes[1].height(), aboutSizes[0].height());
    form->ClickRow(rowOf(kRowSeparator));
    EXPECT_TRUE(launcher.Calls.empty());

    QSignalSpy closed(form.get(), &TMainForm::Closed);
    form->ClickRow(rowOf(kRowExit));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(form->Vault(), nullptr);
    EXPECT_FALSE(form->IsUnlocked());
}

TEST_F(MainFormTest, HandOverAndStartUpLinks) {
    const std::string doc = folder + "/Jaarverslag 2026.pdf";
    test::WriteFile(doc, "x");
    form->AddLinkToMenu(doc);
    form->AddLinkToMenu(folder);
    TMenuConfig stored(db.get());
    stored.LoadFromDB();
    const TMenuNode* root = stored.Root();
    // Werk and the separator come from SetUp; the two links are appended after them as children 2
    // and 3.
    ASSERT_EQ(root->Count(), 4u);
    EXPECT_EQ(root->Child(2)->Name(), "Jaarverslag 2026");
    EXPECT_EQ(root->Child(2)->ItemType(), mitFile);
    EXPECT_EQ(root->Child(3)->ItemType(), mitDirectory);
    EXPECT_EQ(root->Child(3)->OpenMode(), "explorer");
    // A handed-over file is named as "Document toevoegen" names it: a dot-file keeps its whole name.
    for (const std::string name : {".bashrc", "backup.tar.gz"}) {
        test::WriteFile(folder + "/" + name, "x");
        form->AddLinkToMenu(folder + "/" + name);
        EXPECT_EQ(form->MenuConfig()->Root()->Child(form->MenuConfig()->Root()->Count() - 1)->Name(),
                  DocumentName(folder + "/" + name));
    }
    EXPECT_EQ(form->MenuConfig()->Root()->Child(4)->Name(), ".bashrc");
    // No browser window yet: the address waits for it.
    form->OpenURL("https://example.org/");
    EXPECT_EQ(TMainFormTestAccess::PendingURL(*form), "https://example.org/");
}

TEST_F(MainFormTest, AVeryLongNameKeepsTheMenuOnTheWorkArea) {
    TMenuNode* node = form->MenuConfig()->CreateNewNode(nullptr, mitFile);
    // Far wider than any screen, so the width must be capped by the work area and not follow the
    // longest text.
    node->SetName(std::string(10000, 'w'));
    node->SetPath(folder + "/w.txt");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Opening halfway across leaves too little room on the right for a wide window, so it must
    // also shift left.
    form->ShowMenuAt(area.left() + area.width() / 2, area.top() + 10);
    EXPECT_LE(form->width(), area.width());
    EXPECT_TRUE(area.contains(form->geometry())) << form->geometry().x() << " " << form->width();
    // The row is cut short with an ellipsis where it is drawn.
    const QFontMetrics metrics(form->TreeView()->MenuFont());
    const QString shown = FitRowText(
        metrics, TMainFormTestAccess::Rows(*form).at(form->FindRowOfNode(node)).Text, form->width());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(shown), form->width());
    // Text that fits comes back unchanged, with ampersands and markup characters kept literally.
    EXPECT_EQ(FitRowText(metrics, QStringLiteral("a&b <b>x</b>"), form->width()),
              QStringLiteral("a&b <b>x</b>"));
}

TEST(MenuIconCacheTest, LooksUpEachKeyOnce) {
    const std::string folder = test::MakeTempFolder("icons");
    TMenuIconCache cache;
    cache.IconForPath(QString::fromStdString(folder + "/a.txt"));
    // Ordinary files share one icon per extension, compared without regard to case, so .TXT finds
    // the entry of .txt.
    cache.IconForPath(QString::fromStdString(folder + "/b.TXT"));
    EXPECT_EQ(cache.LookupCount(), 1);
    cache.IconForPath("shell:AppsFolder\\missing.desktop");
    EXPECT_TRUE(cache.IconForPath("shell:AppsFolder\\missing.desktop").isNull());  // failures are kept too
    EXPECT_EQ(cache.LookupCount(), 2);
    cache.IconForPath(QString::fromStdString(folder + "/gone.exe"));
    cache.IconForPath(QString::fromStdString(folder + "/other.exe"));  // programs are per path
    // Two programs with the same extension cost two lookups: 2 + 2 = 4.
    EXPECT_EQ(cache.LookupCount(), 4);
    cache.DirectoryIcon();
    cache.DirectoryIcon();
    EXPECT_EQ(cache.LookupCount(), 5);
}

TEST(NodeIcons, OnlyPngDataIsDrawn) {
    // A 1×1 PNG, with line breaks and stray characters the reader skips.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    EXPECT_EQ(PixmapFromBase64Png(png).size(), QSize(1, 1));
    std::string noisy = png;
    // The later position goes first, so that inserting at 10 does not shift the place meant by 76.
    noisy.insert(76, "\r\n");
    noisy.insert(10, " *");
    EXPECT_EQ(PixmapFromBase64Png(noisy).size(), QSize(1, 1));
    EXPECT_TRUE(PixmapFromBase64Png("R0lGODlhAQABAAAAACw=").isNull());  // GIF
    EXPECT_TRUE(PixmapFromBase64Png("").isNull());
}

}  // namespace
}  // namespace quorl
