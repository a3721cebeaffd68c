// quorl-test: labels=ui main=qt
// The start-menu window with its editing wired in: the context menu opens on menu rows only, its
// commands rebuild the rows, and a row dragged into a folder moves there, saved and shown.
#include <gtest/gtest.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QInputDialog>
#include <QMimeData>
#include <QTest>

#include "platform/qt/input_dialogs.h"
#include "shell/frm_main.h"
#include "shell/frm_main_access.h"
#include "shell/frm_menucontextmenu.h"
#include "shell/frm_menucontextmenu_access.h"
#include "shell/menu_fixture.h"
#include "shell/qz_menudragdrop.h"
#include "shell/qz_menudragdrop_access.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

class MainFormEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture = std::make_unique<test::TMenuFixture>("a b[b1 f[]] c");
        form = std::make_unique<TMainForm>(BorrowedServices(fixture->db.get()));
        form->ShowMenuAt(20, 20);
    }
    void TearDown() override {
        form.reset();
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }
    int Row(const std::string& id) const { return form->FindRowOfNode(form->MenuConfig()->FindNodeByID(id)); }
    QRect Rect(int row) const { return form->TreeView()->RowRect(row); }
    QWidget* Viewport() const { return form->TreeView()->viewport(); }
    std::vector<std::string> RowTexts() const {
        std::vector<std::string> texts;
        for (const auto& r : TMainFormTestAccess::Rows(*form)) texts.push_back(r.Text.toStdString());
        return texts;
    }

    // A drag of `row` over the points in order, dropped at the last one (no drop when `drop` is false).
    // Answers whether the last move was accepted.
    bool Drag(int row, const std::vector<QPoint>& points, bool drop = true) {
        bool accepted = false;
        TMenuDragControllerTestAccess::ExecDrag(*form) = [&](QDrag& drag) {
            const QMimeData* mime = drag.mimeData();
            QDragEnterEvent enter(points.front(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(Viewport(), &enter);
            for (const QPoint& p : points) {
                QDragMoveEvent move(p, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(Viewport(), &move);
                accepted = move.isAccepted();
            }
            if (drop && accepted) {
                QDropEvent dropEvent(points.back(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(Viewport(), &dropEvent);
            }
        };
        emit form->StartDragRequested(row);
        return accepted;
    }

    std::unique_ptr<test::TMenuFixture> fixture;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormEditingTest, DragAnItemIntoAFolder) {
    const QRect b = Rect(Row("b"));
    EXPECT_TRUE(Drag(Row("a"), {Rect(Row("a")).center(), b.center()}));
    EXPECT_EQ(fixture->Stored(), "b[a b1 f[]] c");
    // The moved row shows: its folder is open for this showing, while the stored flag stays closed.
    const int row = Row("a");
    ASSERT_GE(row, 0);
    EXPECT_GE(form->TreeView()->RowRect(row).height(), 1);
    EXPECT_TRUE(TMainFormTestAccess::Rows(*form).at(Row("b")).Expanded);
    EXPECT_FALSE(form->MenuConfig()->FindNodeByID("b")->Expanded());
    EXPECT_FALSE(form->findChild<TMenuDragController*>()->State().Dragging());
}

TEST_F(MainFormEditingTest, DragAboveAndBelowRows) {
    const QRect a = Rect(Row("a"));
    EXPECT_TRUE(Drag(Row("c"), {a.topLeft() + QPoint(5, 2)}));
    EXPECT_EQ(fixture->Stored(), "c a b[b1 f[]]");
    const QRect b = Rect(Row("b"));
    EXPECT_TRUE(Drag(Row("c"), {QPoint(b.left() + 5, b.bottom() - 1)}));
    EXPECT_EQ(fixture->Stored(), "a b[b1 f[]] c");
}

TEST_F(MainFormEditingTest, AMovedFolderStaysClosedWhileItsNewParentsOpen) {
    // Folder b moves to the top; it is not opened for the drop.
    EXPECT_TRUE(Drag(Row("b"), {Rect(Row("a")).topLeft() + QPoint(5, 2)}));
    EXPECT_EQ(fixture->Stored(), "b[b1 f[]] a c");
    EXPECT_FALSE(TMainFormTestAccess::Rows(*form).at(Row("b")).Expanded);
    EXPECT_LT(Rect(Row("b1")).height(), 1) << "its rows stay hidden";
    // Folder f moves above b1: b, the path to its new parent, opens, and f itself does not.
    form->ExpandPathTo(form->MenuConfig()->FindNodeByID("f"));
    EXPECT_TRUE(Drag(Row("f"), {Rect(Row("b1")).topLeft() + QPoint(5, 2)}));
    EXPECT_EQ(fixture->Stored(), "b[f[] b1] a c");
    EXPECT_TRUE(TMainFormTestAccess::Rows(*form).at(Row("b")).Expanded);
    EXPECT_FALSE(TMainFormTestAccess::Rows(*form).at(Row("f")).Expanded);
}

TEST_F(MainFormEditingTest, TheDragImageLetsTheDropIndicatorShowThrough) {
    QImage image;
    TMenuDragControllerTestAccess::ExecDrag(*form) = [&](QDrag& drag) { image = drag.pixmap().toImage(); };
    emit form->StartDragRequested(Row("a"));
    ASSERT_FALSE(image.isNull());
    for (const QPoint p : {QPoint(2, 2), QPoint(image.width() / 2, image.height() / 2)})
        EXPECT_LT(qAlpha(image.pixel(p)), 200) << "an opaque image hides the line under it";
}

TEST_F(MainFormEditingTest, RefusedDropsMoveNothing) {
    // A folder into its own child folder: the indicator may follow, the drop moves nothing.
    form->ExpandPathTo(form->MenuConfig()->FindNodeByID("f"));
    Drag(Row("b"), {Rect(Row("b")).center(), Rect(Row("f")).center()});
    EXPECT_EQ(fixture->Stored(), "a b[b1 f[]] c");
    // Onto itself, and onto a fixed row.
    EXPECT_FALSE(Drag(Row("a"), {Rect(Row("a")).center()}));
    const int exitRow = static_cast<int>(TMainFormTestAccess::Rows(*form).size()) - 1;
    EXPECT_FALSE(Drag(Row("a"), {Rect(exitRow).center()}));
    // A fixed row is dragged but never dropped.
    EXPECT_FALSE(Drag(exitRow, {Rect(Row("a")).center()}));
    EXPECT_EQ(fixture->Stored(), "a b[b1 f[]] c");
    EXPECT_EQ(RowTexts().back(), "Afsluiten");
}

TEST_F(MainFormEditingTest, ContextMenuOpensOnMenuRowsOnly) {
    auto* menu = form->findChild<TMenuContextMenu*>();
    ASSERT_NE(menu, nullptr);
    const int exitRow = static_cast<int>(TMainFormTestAccess::Rows(*form).size()) - 1;
    QTest::mousePress(Viewport(), Qt::RightButton, {}, Rect(exitRow).center());
    EXPECT_FALSE(menu->isVisible());

    form->ExpandPathTo(form->MenuConfig()->FindNodeByID("b1"));
    QTest::mousePress(Viewport(), Qt::RightButton, {}, Rect(Row("b1")).center());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->ContextNodeID(), "b1");
    EXPECT_EQ(form->TreeView()->HotRow(), Row("b1"));
    EXPECT_EQ(QFontInfo(menu->font()).pixelSize(), QFontInfo(form->TreeView()->MenuFont()).pixelSize());
    for (int points : {8, 13, 24}) {  // the popup's rows are the start menu's rows at every size
        form->ApplyFontSize(points);
        QTest::mousePress(Viewport(), Qt::RightButton, {}, Rect(Row("a")).center());
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->actionGeometry(TMenuContextMenuTestAccess::mnuEdit(*menu)).height(),
                  RowHeight(form->TreeView()->FontHeight()));
        EXPECT_EQ(menu->actionGeometry(TMenuContextMenuTestAccess::mnuSep1(*menu)).height(),
                  Rect(Row("a")).height());
        menu->hide();
    }
    menu->hide();

    // A command from the popup saves and the open menu shows the new row at once.
    RunModalDialog = [](QDialog& d) {
        auto& box = dynamic_cast<QInputDialog&>(d);
        box.setTextValue("Werk");
        box.accept();
        return d.result();
    };
    TMenuContextMenuTestAccess::mnuAddFolder(*menu)->trigger();
    EXPECT_EQ(fixture->Stored(), "a b[b1 f[]] c Werk[]");
    const auto texts = RowTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Werk"), texts.end());
}

}  // namespace
}  // namespace quorl
