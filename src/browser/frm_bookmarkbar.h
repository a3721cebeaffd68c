// The bookmark bar under the browser window's toolbar and the drop-down window of its folders.
//
// TBookmarkBar shows the top level of the bookmark tree as clickable labels that scroll with arrows or a
// sideways drag; a folder label opens TBookmarkDropdownForm, which shows that folder as a tree with
// icons. Both edit the tree (the bar: add folder, delete, cut, paste; the drop-down also edit, open, add
// bookmark and drag and drop) in memory, announce the change on the tree and fire OnMenuChanged, whose
// handler saves it. The tree is borrowed; the bar rebuilds itself whenever the tree announces a change,
// whoever made it, and keeps node IDs, never pointers. The logic lives in qz_bookmarklogic.
#pragma once

#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "browser/qz_bookmarklogic.h"

class QLabel;
class QMenu;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorl {

using TMenuChangedEvent = std::function<void()>;
using TNavigateEvent = std::function<void(const std::string& AURL)>;
using TBarResizedEvent = std::function<void(int ANewFontSize)>;

class TBookmarkDropdownForm;

class TBookmarkBar : public QFrame {
    Q_OBJECT
public:
    explicit TBookmarkBar(QWidget* AParent = nullptr);
    ~TBookmarkBar() override;

    // Borrows the tree (nullptr: none) and listens to its change announcements; call Rebuild after.
    void SetMenuConfig(TMenuConfig* AConfig);
    TMenuConfig* MenuConfig() const { return FMenuConfig; }
    // Labels, layout and an open drop-down brought up to date with the tree.
    void Rebuild();
    // 7..24 points; also makes the parent widget as high as the font's pixel height + 20. No event.
    void SetFontSize(int ASize);
    int FontSize() const;
    void CloseDropdown();
    bool IsDropdownVisible() const;

    TMenuChangedEvent OnMenuChanged;  // the bar or its drop-down changed the tree: save it
    TNavigateEvent OnNavigate;        // open this address (http, https or file only)
    TBarResizedEvent OnBarResized;    // Ctrl+wheel changed the font size

    // The context menu's commands, on ContextNodeID ("" for empty bar space).
    void ToolbarAddFolderClick();
    void ToolbarDeleteClick();
    void ToolbarCutClick();
    void ToolbarPasteClick();
    // Opens the context menu for a node ("" for empty bar space) at a screen point.
    void PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos);

    // A label clicked: a bookmark opens, a folder's drop-down opens or closes.
    void OpenBookmark(const std::string& AID);
    void ToggleFolder(const std::string& AID);
    // One arrow step (-1 left, +1 right).
    void ScrollStepBy(int ADirection);
    // A Ctrl+wheel turn over the bar or its drop-down.
    void CtrlWheel(int ADelta);

    // State shared with the drop-down, and read by tests.
    const std::string& ActiveFolderID() const { return FActiveFolderID; }
    const std::string& ClipboardID() const { return FClipboardID; }
    void SetClipboardID(const std::string& AID) { FClipboardID = AID; }
    const std::string& ContextNodeID() const { return FContextNodeID; }
    void SetContextNodeID(const std::string& AID) { FContextNodeID = AID; }
    int ScrollOffset() const { return FScrollOffset; }
    int ContentWidth() const { return FContentWidth; }
    const QList<QLabel*>& Labels() const { return FToolbarLabels; }
    QLabel* LabelOf(const std::string& AID) const;
    QWidget* Toolbar() const { return pnlToolbar; }
    QWidget* ScrollPanel() const { return FScrollPanel; }
    QLabel* LeftArrow() const { return FBtnLeft; }
    QLabel* RightArrow() const { return FBtnRight; }
    QMenu* Popup() const { return FToolbarPopup; }
    QAction* mnuAddFolder = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuCut = nullptr;
    QAction* mnuPaste = nullptr;
    TBookmarkDropdownForm* Dropdown() const { return FDropdown.get(); }
    // The dialogs the bar and its drop-down ask; tests answer instead.
    TBookmarkDialogs& Dialogs() { return FDialogs; }

    // Used by the drop-down.
    void NavigateTo(const std::string& AURL);
    void DropdownHidden();
    void TreeChanged();
    // True when the screen point lies on one of the labels.
    bool IsOverLabel(const QPoint& AGlobalPos) const;
    // Where the drop-down of a folder opens: under its label's left edge, at the bar's bottom.
    QPoint DropdownPointFor(const std::string& AFolderID) const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    void BuildToolbarLabels();
    void LayoutBar();
    void ApplyFontSize(int ASize);
    void SetLabelHot(QLabel* ALabel, bool AHot);
    void UpdateFolderArrows();
    void ConfigChanged();

    TMenuConfig* FMenuConfig = nullptr;
    TMenuConfig::THandlerID FChangeHandler = 0;
    QWidget* pnlToolbar;
    QList<QLabel*> FToolbarLabels;
    std::unique_ptr<TBookmarkDropdownForm> FDropdown;
    std::string FActiveFolderID;
    QWidget* FScrollPanel;
    QLabel* FBtnLeft;
    QLabel* FBtnRight;
    int FContentWidth = 0;
    int FScrollOffset = 0;
    bool FDragging = false;
    int FDragStartX = 0;
    int FDragStartOffset = 0;
    QTimer FScrollTimer;
    int FScrollDirection = 0;
    QMenu* FToolbarPopup;
    std::string FContextNodeID;
    std::string FClipboardID;
    TBookmarkDialogs FDialogs;
};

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

    TMenuChangedEvent OnMenuChanged;
    TNavigateEvent OnNavigate;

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

    const std::string& FolderID() const { return FFolderID; }
    const std::string& ContextNodeID() const { return FContextNodeID; }
    void SetContextNodeID(const std::string& AID) { FContextNodeID = AID; }
    QTreeWidget* Tree() const;
    QTreeWidgetItem* ItemOf(const std::string& AID) const;
    QWidget* TopIndicator() const { return FIndicatorTop; }
    QWidget* BottomIndicator() const { return FIndicatorBottom; }
    QMenu* Popup() const { return FPopup; }
    QSize ClientSize() const { return FClientSize; }
    QAction* mnuEdit = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuCut = nullptr;
    QAction* mnuPaste = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuAddFolder = nullptr;
    QAction* mnuAddBookmark = nullptr;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TDropdownTree;
    void AddTreeNode(QTreeWidgetItem* AParent, const TMenuNode* ANode);
    void TreeMousePress(QMouseEvent* AEvent);
    void TreeMouseMove(QMouseEvent* AEvent);
    void TreeMouseRelease(QMouseEvent* AEvent);
    bool TreeWheel(QWheelEvent* AEvent);
    void ClickItem(QTreeWidgetItem* AItem);
    void CommandDone(bool AChanged);
    void DrawRow(QPainter* APainter, const QRect& ARect, QTreeWidgetItem* AItem, bool AHot) const;

    TBookmarkBar* FOwnerBar;
    TDropdownTree* FTreeView;
    QIcon FGlobeIcon;
    QHash<QString, QPixmap> FIconCache;
    std::string FContextNodeID;
    std::string FDragNodeID;
    std::string FFolderID;
    QMenu* FPopup;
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
