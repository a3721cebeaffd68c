// The bookmark bar under the browser window's toolbar.
//
// TBookmarkBar shows the top level of the bookmark tree as clickable labels (TBookmarkLabel) that scroll
// with arrows or a sideways drag; a folder label opens the folder's drop-down (frm_bookmarkdropdown).
// Both edit the tree (the bar: add folder, delete, cut, paste; the drop-down also edit, open, add
// bookmark and drag and drop) in memory through the commands they share, announce the change on the
// tree and emit menuChanged, whose receiver saves it. The tree is borrowed; the bar rebuilds itself
// whenever the tree announces a change, whoever made it, and keeps node IDs, never pointers. The logic
// lives in qz_bookmarklogic.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "browser/qz_bookmarklogic.h"

namespace quorl {

class TBookmarkDropdownForm;
class TBookmarkBar;

// The menu colours the bar and its drop-down paint with.
QColor MenuColor();
QColor MenuTextColor();
void UseMenuColors(QWidget* AWidget, QPalette::ColorRole ABackground, QPalette::ColorRole AText);
// A context-menu command named AName that runs AHandler of AReceiver.
template <typename T>
QAction* AddMenuCommand(QMenu* AMenu, const char* AName, const QString& ACaption, T* AReceiver,
                        void (T::*AHandler)()) {
    QAction* action = AMenu->addAction(ACaption);
    action->setObjectName(QLatin1String(AName));
    QObject::connect(action, &QAction::triggered, AReceiver, AHandler);
    return action;
}
// The globe drawn for bookmarks without a usable icon of their own; null when the theme has none.
QIcon GlobeIcon();

// One entry on the bar: its caption, its hover look, and its mouse handed to the bar (drag-scrolling,
// click, context menu).
class TBookmarkLabel : public QLabel {
    Q_OBJECT
public:
    TBookmarkLabel(TBookmarkBar* ABar, const TMenuNode& ANode, const QString& ACaption, QWidget* AParent);

    const std::string& NodeID() const { return FNodeID; }
    bool IsFolder() const { return FFolder; }
    // The caption of a folder label with its arrow open or closed.
    void ShowFolderOpen(bool AOpen);
    // Bold on white while the mouse is over it; a folder is bold either way.
    void SetHot(bool AHot);
    // Taken off the bar: it goes once its own event has ended and hands nothing on meanwhile.
    void Detach();

protected:
    bool event(QEvent* AEvent) override;

private:
    QPointer<TBookmarkBar> FBar;
    std::string FNodeID;
    std::string FNodeName;
    bool FFolder;
};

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
    const std::string& ClipboardID() const { return FCommands.ClipboardID(); }
    const std::string& ContextNodeID() const { return FContextNodeID; }
    void SetContextNodeID(const std::string& AID) { FContextNodeID = AID; }
    int ScrollOffset() const { return FScrollOffset; }
    int ContentWidth() const { return FContentWidth; }
    // The dialogs the bar and its drop-down ask; tests answer instead.
    TBookmarkDialogs& Dialogs() { return FCommands.Dialogs(); }
    // The commands both context menus share, with the one cut entry.
    TBookmarkCommands& Commands() { return FCommands; }

    // Used by the drop-down.
    void NavigateTo(const std::string& AURL);
    void DropdownHidden();
    void TreeChanged();
    // True when the screen point lies on one of the labels.
    bool IsOverLabel(const QPoint& AGlobalPos) const;
    // Where the drop-down of a folder opens: under its label's left edge, at the bar's bottom.
    QPoint DropdownPointFor(const std::string& AFolderID) const;

signals:
    void menuChanged();                               // the bar or its drop-down changed the tree: save it
    void navigateRequested(const std::string& AURL);  // open this address (http, https or file only)
    void fontSizeChanged(int ANewFontSize);           // Ctrl+wheel changed the font size

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    friend class TBookmarkLabel;
    friend struct TBookmarkBarTestAccess;  // the tests reach the controls through it
    TBookmarkLabel* LabelOf(const std::string& AID) const;
    void BuildToolbarLabels();
    void LayoutBar();
    void ApplyFontSize(int ASize);
    void UpdateFolderArrows();
    void ConfigChanged();
    // A tree change made from the bar's menu: announce it and redraw the labels.
    void BarCommandDone(bool AChanged);
    // The mouse on the strip, on pnlToolbar or on a label (ALabel): drag-scrolling, a click, the context
    // menu, Ctrl+wheel. True when the event was used.
    bool StripMouseEvent(QEvent* AEvent, TBookmarkLabel* ALabel);
    bool ArrowMouseEvent(QWidget* AArrow, QEvent* AEvent);

    TMenuConfig* FMenuConfig = nullptr;
    TMenuConfig::THandlerID FChangeHandler = 0;
    QWidget* pnlToolbar;
    QList<TBookmarkLabel*> FToolbarLabels;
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
    QAction* mnuAddFolder = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuCut = nullptr;
    QAction* mnuPaste = nullptr;
    std::string FContextNodeID;
    TBookmarkCommands FCommands;
};

}  // namespace quorl
