// The tests' access to the page menu's items.
#pragma once

#include "browser/frm_pagemenu.h"

namespace quorl {

// Gives tests the page menu's actions, separators included, so that they can check which are
// offered for a page and trigger them without opening the menu on screen.
struct TPageContextMenuTestAccess {
    static QAction* mnuCut(const TPageContextMenu& AMenu) { return AMenu.mnuCut; }
    static QAction* mnuCopy(const TPageContextMenu& AMenu) { return AMenu.mnuCopy; }
    static QAction* mnuPaste(const TPageContextMenu& AMenu) { return AMenu.mnuPaste; }
    // Qt makes a separator an action too, so its visibility can be checked just like that of an
    // item.
    static QAction* mnuSep1(const TPageContextMenu& AMenu) { return AMenu.mnuSep1; }
    static QAction* mnuGeneratePassword(const TPageContextMenu& AMenu) { return AMenu.mnuGeneratePassword; }
    static QAction* mnuSaveCredential(const TPageContextMenu& AMenu) { return AMenu.mnuSaveCredential; }
    static QAction* mnuSep2(const TPageContextMenu& AMenu) { return AMenu.mnuSep2; }
    static QAction* mnuOpenVideo(const TPageContextMenu& AMenu) { return AMenu.mnuOpenVideo; }
    static QAction* mnuSepVideo(const TPageContextMenu& AMenu) { return AMenu.mnuSepVideo; }
};

}  // namespace quorl
