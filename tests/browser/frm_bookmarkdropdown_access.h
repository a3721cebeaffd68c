// The tests' access to the bookmark drop-down's controls.
#pragma once

#include "browser/frm_bookmarkdropdown.h"

namespace quorl {

// Gives tests the drop-down's tree, its drop indicators and its menu actions. The tree and the
// lookup by id go through the form's own methods, the rest reads its fields. The row helpers of
// the bar tests build on Tree and ItemOf to read rows and to find where to click.
struct TBookmarkDropdownFormTestAccess {
    static QTreeWidget* Tree(const TBookmarkDropdownForm& AForm) { return AForm.Tree(); }
    // The item belongs to the tree, so a pointer kept across a refill of the tree may dangle; look
    // it up again by id.
    static QTreeWidgetItem* ItemOf(const TBookmarkDropdownForm& AForm, const std::string& AID) {
        return AForm.ItemOf(AID);
    }
    static QWidget* TopIndicator(const TBookmarkDropdownForm& AForm) { return AForm.FIndicatorTop; }
    static QWidget* BottomIndicator(const TBookmarkDropdownForm& AForm) { return AForm.FIndicatorBottom; }
    static QMenu* Popup(const TBookmarkDropdownForm& AForm) { return AForm.FPopup; }
    static QAction* mnuEdit(const TBookmarkDropdownForm& AForm) { return AForm.mnuEdit; }
    static QAction* mnuDelete(const TBookmarkDropdownForm& AForm) { return AForm.mnuDelete; }
    static QAction* mnuCut(const TBookmarkDropdownForm& AForm) { return AForm.mnuCut; }
    static QAction* mnuPaste(const TBookmarkDropdownForm& AForm) { return AForm.mnuPaste; }
    static QAction* mnuOpen(const TBookmarkDropdownForm& AForm) { return AForm.mnuOpen; }
    static QAction* mnuAddFolder(const TBookmarkDropdownForm& AForm) { return AForm.mnuAddFolder; }
    static QAction* mnuAddBookmark(const TBookmarkDropdownForm& AForm) { return AForm.mnuAddBookmark; }
};

}  // namespace quorl
