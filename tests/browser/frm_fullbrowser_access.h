// The tests' access to the browser window's controls, seams and state.
#pragma once

#include <string>

#include "browser/frm_fullbrowser.h"

namespace quorl {

// Opens up the browser window to tests: its widgets, the page and profile behind them, and the
// objects that handle messages, logins and window chrome. Most functions only read a field or pass
// a call on, so a test sees the live objects and not copies. The login fixture starts here to
// reach the page, the logins and the replace bar.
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
    // Returned as a non-const reference, so a test can put its own function in place of the
    // window's.
    static auto& OpenFile(TFullBrowserForm& AWindow) { return AWindow.OpenFile; }

    // The page, the profile and what the caption shows.
    static TBrowserPage* Page(const TFullBrowserForm& AWindow) { return AWindow.FPage; }
    // Dereferences the window's pointer, as Logins and Chrome do, so it needs a window that has
    // already created the object; the reference must not be kept after the window is gone.
    static TBrowserProfile& Profile(const TFullBrowserForm& AWindow) { return *AWindow.FProfile; }
    static const std::string& CurrentURL(const TFullBrowserForm& AWindow) { return AWindow.FCurrentURL; }
    static int BlockedCount(const TFullBrowserForm& AWindow) { return AWindow.BlockedCount(); }
    static QString AddressText(const TFullBrowserForm& AWindow) { return AWindow.AddressText(); }
    // The window's pieces and the state they read.
    static TWebMessageDispatcher& Dispatcher(TFullBrowserForm& AWindow) { return AWindow.FDispatcher; }
    static TBrowserLogins& Logins(const TFullBrowserForm& AWindow) { return *AWindow.FLogins; }
    static TBrowserChrome& Chrome(const TFullBrowserForm& AWindow) { return *AWindow.FChrome; }
    static const TBrowserState& State(const TFullBrowserForm& AWindow) { return AWindow.FState; }
    // Shorthand for the Vault pointer inside State().
    static TVault* Vault(const TFullBrowserForm& AWindow) { return AWindow.FState.Vault; }
    static bool IsSecondary(const TFullBrowserForm& AWindow) { return AWindow.FSecondary; }
    static bool IsFullScreen(const TFullBrowserForm& AWindow) { return AWindow.IsFullScreen(); }
    static void ToggleFullScreen(TFullBrowserForm& AWindow) { AWindow.ToggleFullScreen(); }
    // The help page: where it is looked for, and the toolbar's help button.
    static void SetHelpFile(TFullBrowserForm& AWindow, const std::string& APath) {
        AWindow.SetHelpFile(APath);
    }
    static void btnHelpClick(TFullBrowserForm& AWindow) { AWindow.btnHelpClick(); }
    // Takes no window, since the count belongs to the class and not to one instance.
    static int BrowserWindowCount() { return TFullBrowserForm::BrowserWindowCount(); }
};

}  // namespace quorl
