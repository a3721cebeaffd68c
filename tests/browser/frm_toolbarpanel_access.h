// The tests' access to the toolbar panel's buttons and address bar.
#pragma once

#include "browser/frm_toolbarpanel.h"

namespace quorl {

// Gives tests the toolbar's buttons and address field as the live Qt widgets, so that a test can
// click, type and read their state as a user would; the panel still owns them.
struct TToolbarPanelTestAccess {
    static QPushButton* btnBack(const TToolbarPanel& APanel) { return APanel.btnBack; }
    static QPushButton* btnRefresh(const TToolbarPanel& APanel) { return APanel.btnRefresh; }
    static QPushButton* btnForward(const TToolbarPanel& APanel) { return APanel.btnForward; }
    static QPushButton* btnSearch(const TToolbarPanel& APanel) { return APanel.btnSearch; }
    static QPushButton* btnBookmark(const TToolbarPanel& APanel) { return APanel.btnBookmark; }
    static QPushButton* btnHelp(const TToolbarPanel& APanel) { return APanel.btnHelp; }
    static QLineEdit* edtURL(const TToolbarPanel& APanel) { return APanel.edtURL; }
};

}  // namespace quorl
