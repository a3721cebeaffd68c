// The seam between the shell and the main browser window. The start menu, the launcher square and the
// background jobs reach the browser window only through IBrowserWindow; the browser window reaches the
// shell only through its own signals (bookmarkMenuChanged, fullScreenChanged), which the shell connects.
// So quorl_browser never includes shell headers.
#pragma once

#include <string>

namespace quorl {

class TVault;
class TMenuConfig;

class IBrowserWindow {
public:
    virtual ~IBrowserWindow() = default;

    // Borrows the vault (nullptr while locked); a new unlock hands the new vault here.
    virtual void InitVault(TVault* vault) = 0;
    // Borrows the menu tree for the bookmark bar.
    virtual void SetMenuConfig(TMenuConfig* config) = 0;
    // Shows the window and opens the address (as soon as the engine is ready).
    virtual void Navigate(const std::string& url) = 0;
    virtual void ShowAndResume() = 0;
    virtual void HideWithPause() = 0;
    virtual bool IsBrowserVisible() const = 0;
    // The bookmark tree changed elsewhere (start menu, imports, favicons).
    virtual void RefreshBookmarkBar() = 0;
    // Closes the window for good (program end).
    virtual void CloseBrowser() = 0;
};

}  // namespace quorl
