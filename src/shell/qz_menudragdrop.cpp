/*
 * Turns pointer positions during the drag of a menu row into a drop place and moves the dragged
 * node there. StartDrag opens the drag state and runs the platform's drag, which returns only when
 * the drag has ended. Meanwhile enter, move and drop events go through Accept, which describes the
 * row under the pointer to DragOver. DragOver records target and zone, and Drop hands them to
 * MoveMenuNode and saves. EndDrag then clears the state and the drop line, whether or not
 * something was dropped.
 */
#include "shell/qz_menudragdrop.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QPainter>
#include <QMimeData>

#include "data/qz_menuconfig.h"
#include "shell/frm_main.h"

namespace quorl {

// The quarter is rounded down and both of its borders count as into: in a folder row 24 high it is
// 6, so offsets 0 to 5 are above, 6 to 18 into and 19 or more below. Another row of that height
// changes from above to below at 12.
TDropZone DropZoneFor(bool AIsFolder, int ARowHeight, int AOffset) {
    if (!AIsFolder) return AOffset < ARowHeight / 2 ? dzAbove : dzBelow;
    const int q = ARowHeight / 4;
    if (AOffset < q) return dzAbove;
    if (AOffset > ARowHeight - q) return dzBelow;
    return dzInto;
}

bool IsInSubtree(const TMenuNode* ANode, const TMenuNode* ADragged) {
    for (const TMenuNode* n = ANode; n != nullptr; n = n->Parent())
        if (n == ADragged) return true;
    return false;
}

bool MoveMenuNode(TMenuConfig& AConfig, TMenuNode* ADragged, TMenuNode* ATarget, TDropZone AZone) {
    if (ADragged == nullptr || ADragged->Parent() == nullptr) return false;
    // A target inside the dragged subtree would be detached along with it, and the insert would
    // then make the subtree its own owner.
    if (ATarget != nullptr && (AZone == dzNone || IsInSubtree(ATarget, ADragged))) return false;
    if (ATarget == nullptr && AZone != dzBelow) return false;
    if (AZone == dzInto && ATarget->ItemType() != mitFolder) return false;

    // The refusals come before this line: from here on only the local pointer owns the node, so an
    // early return would destroy it.
    std::unique_ptr<TMenuNode> node = ADragged->Parent()->RemoveChild(ADragged);
    if (ATarget == nullptr) {
        AConfig.Root()->InsertChild(AConfig.Root()->Count(), std::move(node));
        return true;
    }
    TMenuNode* parent = ATarget->Parent() ? ATarget->Parent() : AConfig.Root();
    // Detaching an earlier sibling moves the target up by one. With A, B, C and A dropped below C,
    // C is now at 1 and A goes in at 2, giving B, C, A; C's old index 2 would have led past the
    // end.
    const int index = parent->IndexOf(ATarget);  // after the detach
    switch (AZone) {
        case dzAbove:
            parent->InsertChild(index < 0 ? 0 : static_cast<std::size_t>(index), std::move(node));
            break;
        case dzInto:
            ATarget->InsertChild(0, std::move(node));
            break;
        default:
            parent->InsertChild(index < 0 ? parent->Count() : static_cast<std::size_t>(index) + 1,
                                std::move(node));
            break;
    }
    return true;
}

void TMenuDragDrop::BeginDrag(const std::string& ANodeID) {
    FDragging = true;
    FDragNodeID = ANodeID;
    FDropTargetID.clear();
    FDropZone = dzNone;
}

bool TMenuDragDrop::DragOver(const TDragRow& ARow, bool& ARepaint) {
    ARepaint = false;
    // The node is looked up again at each move, because it may have been deleted during the drag.
    // A fixed row's empty ID is refused here as well.
    if (!FDragging || FDragNodeID.empty() || FConfig.FindNodeByID(FDragNodeID) == nullptr) return false;
    const std::string oldTarget = FDropTargetID;
    const TDropZone oldZone = FDropZone;
    bool accept = true;
    if (!ARow.Exists) {
        FDropTargetID.clear();
        FDropZone = dzBelow;  // below the last row: the end of the menu root
    } else if (ARow.Fixed || ARow.NodeID.empty() || ARow.NodeID == FDragNodeID) {
        FDropTargetID.clear();
        FDropZone = dzNone;
        accept = false;
    } else {
        FDropTargetID = ARow.NodeID;
        FDropZone = DropZoneFor(ARow.IsFolder, ARow.Height, ARow.Offset);
    }
    ARepaint = FDropTargetID != oldTarget || FDropZone != oldZone;
    return accept;
}

std::string TMenuDragDrop::Drop() {
    if (!FDragging) return {};
    TMenuNode* dragged = FDragNodeID.empty() ? nullptr : FConfig.FindNodeByID(FDragNodeID);
    TMenuNode* target = FDropTargetID.empty() ? nullptr : FConfig.FindNodeByID(FDropTargetID);
    // MoveMenuNode takes a null target for the end of the root, so a target deleted since the last
    // move must be told apart from an empty ID, and before EndDrag clears that ID. Otherwise the
    // node would land at the end of the menu.
    const bool targetGone = !FDropTargetID.empty() && target == nullptr;
    const TDropZone zone = FDropZone;
    EndDrag();
    if (dragged == nullptr || targetGone || dragged == target) return {};
    if (!MoveMenuNode(FConfig, dragged, target, zone)) return {};
    FConfig.SaveToDB();
    return dragged->ID();
}

void TMenuDragDrop::EndDrag() {
    FDragging = false;
    FDragNodeID.clear();
    FDropTargetID.clear();
    FDropZone = dzNone;
}

// ---------------------------------------------------------------------------------------------------
// The window's drag and drop

const char* const TMenuDragController::kMimeType = "application/x-quorl-menu-node";

// FState keeps a reference to the window's menu configuration, which therefore has to exist before
// this controller is created.
TMenuDragController::TMenuDragController(TMainForm& AForm)
    : QObject(&AForm),
      FForm(AForm),
      FState(*AForm.MenuConfig()),
      ExecDrag([](QDrag& ADrag) { ADrag.exec(Qt::MoveAction); }) {
    AForm.SetDragHandler(this);
    connect(&AForm, &TMainForm::StartDragRequested, this, [this](int ARow) { StartDrag(ARow); });
}

void TMenuDragController::StartDrag(int ARow) {
    TMenuTreeView* tree = FForm.TreeView();
    const TMenuNode* node = FForm.NodeOfRow(ARow);
    FState.BeginDrag(node ? node->ID() : std::string());
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kMimeType), QByteArray::fromStdString(FState.DragNodeID()));
    QDrag drag(tree);
    drag.setMimeData(mime);
    const QRect rect = tree->RowRect(ARow);
    // A row that cannot be grabbed (a hidden menu) drags without an image.
    const QPixmap row = rect.isEmpty() ? QPixmap() : tree->viewport()->grab(rect);
    if (!row.isNull()) {
        // Half see-through, so the drop line and the folder frame under it stay visible.
        QPixmap image(row.size());
        // The size above is in device pixels. At a ratio of 2, a row of 300 by 24 gives a pixmap
        // of 600 by 48; without the same ratio on the image, the row would fill only its top left
        // quarter.
        image.setDevicePixelRatio(row.devicePixelRatio());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, row);
        painter.end();
        drag.setPixmap(image);
        drag.setHotSpot(QPoint(rect.width() / 2, rect.height() / 2));
    }
    ExecDrag(drag);
    // After a drop the state is already clear; this call is for a drag that was cancelled or
    // released elsewhere.
    EndDrag();
}

bool TMenuDragController::Accept(QDropEvent* AEvent, int ARow) {
    // Only a drag this window started, carrying a node, may drop here.
    if (!FState.Dragging() || !AEvent->mimeData()->hasFormat(QLatin1String(kMimeType))) {
        AEvent->ignore();
        return false;
    }
    TDragRow row;
    if (ARow >= 0) {
        const TMenuNode* node = FForm.NodeOfRow(ARow);
        const QRect rect = FForm.TreeView()->RowRect(ARow);
        row.Exists = true;
        row.Fixed = node == nullptr;
        row.NodeID = node ? node->ID() : std::string();
        row.IsFolder = node && node->ItemType() == mitFolder;
        row.Height = rect.height();
        row.Offset = AEvent->position().toPoint().y() - rect.top();
    }
    bool repaint = false;
    const bool accepted = FState.DragOver(row, repaint);
    if (repaint) {
        const TMenuNode* target =
            FState.DropTargetID().empty() ? nullptr : FForm.MenuConfig()->FindNodeByID(FState.DropTargetID());
        FForm.TreeView()->SetDropIndicator(target ? FForm.FindRowOfNode(target) : -1, FState.DropZone());
    }
    if (accepted) {
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
    } else {
        AEvent->ignore();
    }
    return accepted;
}

void TMenuDragController::MenuDragEnter(QDragEnterEvent* AEvent, int ARow) {
    // The enter is accepted for our own drags even over a refused row, so the moves that follow arrive.
    if (FState.Dragging() && AEvent->mimeData()->hasFormat(QLatin1String(kMimeType))) {
        Accept(AEvent, ARow);
        // Has to follow Accept, which ignores the event over a refused row; the last call decides.
        AEvent->acceptProposedAction();
    } else {
        AEvent->ignore();
    }
}

void TMenuDragController::MenuDragMove(QDragMoveEvent* AEvent, int ARow) {
    Accept(AEvent, ARow);
}

void TMenuDragController::MenuDragLeave(QDragLeaveEvent*) {
    FForm.TreeView()->SetDropIndicator(-1, dzNone);
}

void TMenuDragController::MenuDrop(QDropEvent* AEvent, int ARow) {
    // Target and zone are worked out once more for the point of release. After a refusal the state
    // stays as it is until StartDrag ends the drag.
    if (!Accept(AEvent, ARow)) return;
    const std::string moved = FState.Drop();  // saves; the window rebuilds its rows on the announcement
    FForm.TreeView()->SetDropIndicator(-1, dzNone);
    // The folders down to the new parent open so the moved row shows; a moved folder stays as it was.
    if (const TMenuNode* node = moved.empty() ? nullptr : FForm.MenuConfig()->FindNodeByID(moved))
        FForm.ExpandPathTo(node->Parent());
    AEvent->acceptProposedAction();
}

void TMenuDragController::EndDrag() {
    FState.EndDrag();
    FForm.TreeView()->SetDropIndicator(-1, dzNone);
}

}  // namespace quorl
