// The tests' access to the browser window's controls and seams.
#pragma once

#include "browser/frm_fullbrowser.h"

namespace quorl {

struct TFullBrowserFormTestAccess {
    static QWebEngineView* View(const TFullBrowserForm& AWindow) { return AWindow.FView; }
    static TToolbarPanel* Toolbar(const TFullBrowserForm& AWindow) { return AWindow.pnlToolbar; }
    static QWidget* BookmarkPanel(const TFullBrowserForm& AWindow) { return AWindow.pnlBookmarks; }
    static TBookmarkBar* BookmarkBar(const TFullBrowserForm& AWindow) { return AWindow.FBookmarkBar; }
    static TExternLinkBadge* ExternLinkBadge(const TFullBrowserForm& AWindow) {
        return AWindow.FExternLinkBadge;
    }
    static TPageContextMenu* PageMenu(const TFullBrowserForm& AWindow) { return AWindow.FPageMenu; }
    static TReplacePasswordBar* ReplaceBar(const TFullBrowserForm& AWindow) { return AWindow.FReplaceBar; }
    static auto& OpenFile(TFullBrowserForm& AWindow) { return AWindow.OpenFile; }
};

}  // namespace quorl
