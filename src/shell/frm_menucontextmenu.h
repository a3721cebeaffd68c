// The start menu's context menu: the owner-drawn popup of the menu's rows, with its items' style. It
// remembers the clicked node and hands each chosen item to its TMenuEditor (qz_menuedit), which holds
// the editing logic and the dialogs.
#pragma once

#include <QMenu>
#include <QProxyStyle>
#include <string>

#include "shell/qz_menuedit.h"

namespace quorl {

class TMainForm;

// Draws the popup's items itself: rows as high as the start menu's, the hot row white with bold text.
class TContextMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                           const QWidget* AWidget) const override;
    void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget) const override;
    int pixelMetric(PixelMetric AMetric, const QStyleOption* AOption, const QWidget* AWidget) const override;
};

// The popup of the start menu's rows.
class TMenuContextMenu : public QMenu {
    Q_OBJECT
public:
    TMenuContextMenu(TMenuConfig& AConfig, QWidget* AParent);

    // Remembers the clicked node and opens the popup at the screen point.
    void PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos);
    // The tree's font; the items take its size.
    void SetTreeFont(const QFont& AFont);
    const std::string& ContextNodeID() const { return FContextNodeID; }
    void SetContextNodeID(const std::string& AID) { FContextNodeID = AID; }
    TMenuEditor& Editor() { return FEditor; }

private:
    friend struct TMenuContextMenuTestAccess;  // the tests reach the items through it

    QAction* mnuEdit;
    QAction* mnuDelete;
    QAction* mnuSep1;
    QAction* mnuAddFolder;
    QAction* mnuAddFile;
    QAction* mnuAddApp;
    QAction* mnuAddDirectory;
    QAction* mnuAddBookmark;
    TMenuEditor FEditor;
    std::string FContextNodeID;
    TContextMenuStyle* FStyle;
};

// Gives the start-menu window its context menu: a right press on a menu row selects the row and opens
// the popup there; a fixed row or empty space opens nothing. Owned by the window.
TMenuContextMenu* AttachContextMenu(TMainForm& AForm);

}  // namespace quorl
