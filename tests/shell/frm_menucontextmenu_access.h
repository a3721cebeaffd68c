// The tests' access to the start menu's popup items.
#pragma once

#include "shell/frm_menucontextmenu.h"

namespace quorl {

// Gives tests the popup's own actions, separator included, so an item's state can be read or the
// item triggered without a mouse. The functions keep nothing themselves and return the pointers
// the menu holds at the time of the call.
struct TMenuContextMenuTestAccess {
    static QAction* mnuEdit(const TMenuContextMenu& AMenu) { return AMenu.mnuEdit; }
    static QAction* mnuDelete(const TMenuContextMenu& AMenu) { return AMenu.mnuDelete; }
    static QAction* mnuSep1(const TMenuContextMenu& AMenu) { return AMenu.mnuSep1; }
    static QAction* mnuAddFolder(const TMenuContextMenu& AMenu) { return AMenu.mnuAddFolder; }
    static QAction* mnuAddFile(const TMenuContextMenu& AMenu) { return AMenu.mnuAddFile; }
    static QAction* mnuAddApp(const TMenuContextMenu& AMenu) { return AMenu.mnuAddApp; }
    static QAction* mnuAddDirectory(const TMenuContextMenu& AMenu) { return AMenu.mnuAddDirectory; }
    static QAction* mnuAddBookmark(const TMenuContextMenu& AMenu) { return AMenu.mnuAddBookmark; }
};

}  // namespace quorl
