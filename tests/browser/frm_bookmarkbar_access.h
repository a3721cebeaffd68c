// The tests' access to the bookmark bar's menu items.
#pragma once

#include "browser/frm_bookmarkbar.h"

namespace quorl {

struct TBookmarkBarTestAccess {
    static QAction* mnuAddFolder(const TBookmarkBar& ABar) { return ABar.mnuAddFolder; }
    static QAction* mnuDelete(const TBookmarkBar& ABar) { return ABar.mnuDelete; }
    static QAction* mnuCut(const TBookmarkBar& ABar) { return ABar.mnuCut; }
    static QAction* mnuPaste(const TBookmarkBar& ABar) { return ABar.mnuPaste; }
};

}  // namespace quorl
