#include "shell/qz_menudragdrop.h"

#include "data/qz_menuconfig.h"

namespace quorl {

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
    if (ATarget != nullptr && (AZone == dzNone || IsInSubtree(ATarget, ADragged))) return false;
    if (ATarget == nullptr && AZone != dzBelow) return false;
    if (AZone == dzInto && ATarget->ItemType() != mitFolder) return false;

    std::unique_ptr<TMenuNode> node = ADragged->Parent()->RemoveChild(ADragged);
    if (ATarget == nullptr) {
        AConfig.Root()->InsertChild(AConfig.Root()->Count(), std::move(node));
        return true;
    }
    TMenuNode* parent = ATarget->Parent() ? ATarget->Parent() : AConfig.Root();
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

}  // namespace quorl
