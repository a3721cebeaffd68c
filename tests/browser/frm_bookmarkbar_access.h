// The tests' access to the bookmark bar's controls.
#pragma once

#include "browser/frm_bookmarkbar.h"

namespace quorl {

// Gives tests the bar's inner widgets, menu actions and open drop-down, so that they can click and
// inspect them directly. Members that are not public can be reached only if TBookmarkBar names
// this struct as a friend, so the two must change together.
struct TBookmarkBarTestAccess {
    static QWidget* Toolbar(const TBookmarkBar& ABar) { return ABar.pnlToolbar; }
    static QWidget* ScrollPanel(const TBookmarkBar& ABar) { return ABar.FScrollPanel; }
    static QLabel* LeftArrow(const TBookmarkBar& ABar) { return ABar.FBtnLeft; }
    static QLabel* RightArrow(const TBookmarkBar& ABar) { return ABar.FBtnRight; }
    static QMenu* Popup(const TBookmarkBar& ABar) { return ABar.FToolbarPopup; }
    // This is the bar's own list and not a copy, so it follows later changes to the bar.
    static const QList<TBookmarkLabel*>& Labels(const TBookmarkBar& ABar) { return ABar.FToolbarLabels; }
    static TBookmarkLabel* LabelOf(const TBookmarkBar& ABar, const std::string& AID) {
        return ABar.LabelOf(AID);
    }
    // Null while the bar holds no drop-down.
    static TBookmarkDropdownForm* Dropdown(const TBookmarkBar& ABar) { return ABar.FDropdown.get(); }
    static QAction* mnuAddFolder(const TBookmarkBar& ABar) { return ABar.mnuAddFolder; }
    static QAction* mnuDelete(const TBookmarkBar& ABar) { return ABar.mnuDelete; }
    static QAction* mnuCut(const TBookmarkBar& ABar) { return ABar.mnuCut; }
    static QAction* mnuPaste(const TBookmarkBar& ABar) { return ABar.mnuPaste; }
};

}  // namespace quorl
