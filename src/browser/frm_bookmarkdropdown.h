// The drop-down window of a bookmark-bar folder.
//
// TBookmarkDropdownForm shows one folder of the bar as a tree with icons, drawn row by row by the form
// (lines, arrows, the globe for bookmarks without an icon); sub-folders open in place. A click opens a
// bookmark; entries move by drag and drop; the context menu edits, deletes, cuts, pastes, opens and adds
// entries through the commands it shares with its bar. It hides when it loses the focus or on Esc. The
// bar creates one and reuses it for every folder.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <string>

#include "browser/frm_bookmarkbar.h"

class QMenu;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorl {

class TDropdownTree;

class TBookmarkDropdownForm : public QWidget {
    Q_OBJECT
public:
    // A frameless, stay-on-top tool window of the bar AOwner (which frees it).
    explicit TBookmarkDropdownForm(TBookmarkBar* AOwner);
    ~TBookmarkDropdownForm() override;

    // Fills the tree with the folder's contents and shows the window at the screen point (kept inside
    // the work area); hides it when the folder shows nothing.
    void ShowFolder(const std::string& AFolderID, int AScreenLeft, int AScreenTop);
    // ShowFolder of the same folder at the window's place; the window hides when the folder is gone.
    void RefreshFolder();
    // Hides and tells the bar its folder is closed.
    void HideDropdown();
    void SetTreeFontSize(int APoints);
    int TreeFontSize() const;

    // The context menu's commands, on ContextNodeID.
    void DropdownEditClick();
    void DropdownDeleteClick();
    void DropdownCutClick();
    void DropdownPasteClick();
    void DropdownOpenClick();
    void DropdownAddFolderClick();
    void DropdownAddBookmarkClick();
    // Opens the context menu for a node at a screen point.
    void PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos);

    // One row up (-1) or down (+1), then the scroll bars follow.
    void ScrollRow(int ADirection);
    void UpdateScrollIndicators();
    // A bookmark's 16 by 16 icon from its Base64 PNG text, cached by text (failures too); null when
    // there is none or it does not decode.
    QPixmap GetIconBitmap(const std::string& AIconData);

    // A row's caption as it is drawn: elided to the row's width.
    QString ShownText(const std::string& AID) const;
    const std::string& ContextNodeID() const { return FContextNodeID; }
    void SetContextNodeID(const std::string& AID) { FContextNodeID = AID; }
    QSize ClientSize() const { return FClientSize; }

signals:
    void menuChanged();                               // a command changed the tree
    void navigateRequested(const std::string& AURL);  // a bookmark was clicked

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TDropdownTree;
    friend struct TBookmarkDropdownFormTestAccess;  // the tests reach the controls through it
    QTreeWidget* Tree() const;
    QTreeWidgetItem* ItemOf(const std::string& AID) const;
    void AddTreeNode(QTreeWidgetItem* AParent, const TMenuNode* ANode);
    void TreeMousePress(QMouseEvent* AEvent);
    void TreeMouseMove(QMouseEvent* AEvent);
    void TreeMouseRelease(QMouseEvent* AEvent);
    bool TreeWheel(QWheelEvent* AEvent);
    void ClickItem(QTreeWidgetItem* AItem);
    // Size for the rows now shown (at most the work area's width), placed at AAt within the work area.
    void FitToRows(const QPoint& AAt);
    static QString ShownText(QTreeWidgetItem* AItem, const QFont& AFont, int AWidth);
    // x where a row's caption starts: after its icon or its arrow.
    int CaptionLeft(const QTreeWidgetItem* AItem) const;
    TBookmarkCommands& Commands() const { return FOwnerBar->Commands(); }
    // A tree change made from this menu: announce it and show the folder again.
    void CommandDone(bool AChanged);
    // "Map toevoegen" or "Bladwijzer toevoegen" where the context node says.
    void AddEntry(bool (TBookmarkCommands::*AAdd)(const std::string&));
    void DrawRow(QPainter* APainter, const QRect& ARect, QTreeWidgetItem* AItem, bool AHot) const;

    TBookmarkBar* FOwnerBar;
    TDropdownTree* FTreeView;
    QIcon FGlobeIcon;
    QHash<QString, QPixmap> FIconCache;
    std::string FContextNodeID;
    std::string FDragNodeID;
    std::string FFolderID;
    QMenu* FPopup;
    QAction* mnuEdit = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuCut = nullptr;
    QAction* mnuPaste = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuAddFolder = nullptr;
    QAction* mnuAddBookmark = nullptr;
    QTimer FDragTimer;
    bool FWasDragging = false;
    bool FDragActive = false;
    QPoint FPressPos;
    bool FInCommand = false;
    QWidget* FIndicatorTop;
    QWidget* FIndicatorBottom;
    QTimer FIndicatorTimer;
    int FIndicatorScrollDir = 0;
    QTimer FUpdateTimer;
    QSize FClientSize;
};

}  // namespace quorl
