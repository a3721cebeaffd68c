// Drag and drop inside the start menu: where a drop would land (above, into or below a row), whether it
// is allowed, and the move itself, saved at once. Window-free: the drag state holds node IDs, so a tree
// rebuilt during a drag can never leave it pointing at a removed row.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "shell/qz_menupaint.h"  // TDropZone, IMenuDragHandler

class QDrag;

namespace quorl {

class TMainForm;
class TMenuConfig;
class TMenuNode;

// The zone for a pointer AOffset pixels below the top of a row ARowHeight high. A non-folder splits at
// half the height; a folder has a quarter above, a quarter below and "into" between.
TDropZone DropZoneFor(bool AIsFolder, int ARowHeight, int AOffset);

// True when walking up from ANode through its parents (ANode itself first) reaches ADragged.
bool IsInSubtree(const TMenuNode* ANode, const TMenuNode* ADragged);

// Moves ADragged by zone relative to ATarget (nullptr: to the end of the menu root). Refused, with
// nothing changed, when the target is the dragged node or lies below it, or the zone is dzNone with a
// target. Returns whether the node moved. Does not save.
bool MoveMenuNode(TMenuConfig& AConfig, TMenuNode* ADragged, TMenuNode* ATarget, TDropZone AZone);

// The row under the pointer during a drag.
struct TDragRow {
    bool Exists = false;  // false: the empty space below the rows
    bool Fixed = false;   // one of the fixed rows (settings, about, exit, the line above them)
    std::string NodeID;   // the menu node of the row
    bool IsFolder = false;
    int Height = 0;  // row height in pixels
    int Offset = 0;  // pointer distance below the row's top
};

// One drag from start to end.
class TMenuDragDrop {
public:
    explicit TMenuDragDrop(TMenuConfig& AConfig) : FConfig(AConfig) {}

    // A drag started on a row: ANodeID is its node, empty for a fixed row (which is never dropped).
    void BeginDrag(const std::string& ANodeID);
    bool Dragging() const { return FDragging; }

    // The pointer moved over ARow: records target and zone and says whether a drop is accepted there.
    // ARepaint is set when target or zone changed, so the drop indicator can follow.
    bool DragOver(const TDragRow& ARow, bool& ARepaint);

    // Drops at the recorded target and zone, saves and announces the change. Returns the moved node's
    // ID, or empty when nothing moved. The drag state is cleared either way.
    std::string Drop();

    // Ends the drag (after a drop or when cancelled).
    void EndDrag();

    const std::string& DragNodeID() const { return FDragNodeID; }
    const std::string& DropTargetID() const { return FDropTargetID; }
    TDropZone DropZone() const { return FDropZone; }

private:
    TMenuConfig& FConfig;
    bool FDragging = false;
    std::string FDragNodeID;
    std::string FDropTargetID;
    TDropZone FDropZone = dzNone;
};

// Drag and drop wired into the start-menu window: a row held for 500 ms starts a drag of its node; the
// tree's drag events find target and zone, show the drop indicator and move the node on release.
class TMenuDragController : public QObject, public IMenuDragHandler {
    Q_OBJECT
public:
    // Attaches itself to the window's tree and its start-drag hook; owned by the window.
    explicit TMenuDragController(TMainForm& AForm);

    // Starts the drag of a row (a fixed row too: it is never dropped).
    void StartDrag(int ARow);
    TMenuDragDrop& State() { return FState; }

    void MenuDragEnter(QDragEnterEvent* AEvent, int ARow) override;
    void MenuDragMove(QDragMoveEvent* AEvent, int ARow) override;
    void MenuDragLeave(QDragLeaveEvent* AEvent) override;
    void MenuDrop(QDropEvent* AEvent, int ARow) override;

    // The MIME type of a dragged row; its data is the node ID.
    static const char* const kMimeType;

private:
    friend struct TMenuDragControllerTestAccess;  // the tests reach the drag runner through it

    bool Accept(QDropEvent* AEvent, int ARow);
    void EndDrag();

    TMainForm& FForm;
    TMenuDragDrop FState;
    // Runs the platform's drag until it ends. Tests replace it to send their own drag events.
    std::function<void(QDrag& ADrag)> ExecDrag;
};

}  // namespace quorl
