// The browser window: layout, lifecycle, navigation and captions. It wires the pieces beside it: the
// profile (filter, warning pages, channel), the message dispatcher, the caption texts.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "browser/frm_toolbarpanel.h"
#include "browser/qz_browserhost.h"
#include "browser/qz_browserstate.h"
#include "browser/qz_webmessages.h"
#include "data/qz_menuconfig.h"
#include "data/qz_services.h"

class QWebEngineLoadingInfo;
class QWebEngineView;

namespace quorl {

class TAdBlocker;
class TBrowserLogins;
class TBookmarkBar;
class TBrowserChrome;
class TBrowserSecondary;
class TBrowserPage;
class TPageContextMenu;
enum class TPageMenuAction;
class TExternLinkBadge;
class TReplacePasswordBar;
class TBrowserProfile;
class TQuorlDB;
class TTrancoList;

class TFullBrowserForm : public QWidget, public IBrowserWindow {
    Q_OBJECT
public:
    // The main window is created hidden and lives until program end; a secondary one frees itself
    // when closed. The main window passes its secondary windows' signals on as its own.
    explicit TFullBrowserForm(TProgramServices AServices, bool ASecondary = false,
                              QWidget* AParent = nullptr);
    ~TFullBrowserForm() override;

    // IBrowserWindow
    // The main window hands its vault on to its secondary windows, so none keeps a locked or replaced one.
    void InitVault(TVault* AVault) override;
    void SetMenuConfig(TMenuConfig* AConfig) override;
    void Navigate(const std::string& AURL) override;
    void ShowAndResume() override;
    void HideWithPause() override;
    bool IsBrowserVisible() const override { return isVisible(); }
    void RefreshBookmarkBar() override;
    void CloseBrowser() override;

    // Opens a secondary window on the address, 20 pixels right of and below this one.
    TFullBrowserForm* OpenInNewWindow(const std::string& AURL);

signals:
    // The browser changed the bookmark tree (saved already): the start menu rebuilds its tree.
    void bookmarkMenuChanged();
    // A browser window entered (true) or left (false) full screen: the shell hides or shows the
    // launcher square.
    void fullScreenChanged(bool AFullScreen);

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend struct TFullBrowserFormTestAccess;  // the tests reach controls, seams and state through it

    // How many browser windows exist in this process.
    static int BrowserWindowCount();
    // Requests of the page blocked or warned about since its load began.
    int BlockedCount() const;
    QString AddressText() const;
    bool IsFullScreen() const;
    void ToggleFullScreen();
    // The help page beside the program; tests point elsewhere.
    void SetHelpFile(const std::string& APath);
    void btnHelpClick();
    void BuildLayout();
    void WireDispatcher();
    void NavigationStarting(const QUrl& AURL);
    void NavigationCompleted(const QWebEngineLoadingInfo& AInfo);
    void UpdateCaption();
    void ShowAddress(const QUrl& AURL);
    QString DisplayAddress(const QUrl& AURL) const;
    void BuildChrome();
    void BuildLogins();
    void TrustDomain(const TWebMessage& AMessage);
    // The bookmark bar changed the tree: save it, and let the shell bring the start menu up to date.
    void BookmarkBarMenuChanged();
    // The bookmark panel shows exactly when the bookmark tree has an entry.
    void UpdateBookmarkPanel();
    bool FormKeyDown(QKeyEvent* AEvent);
    void ContextMenuMessage(const TWebMessage& AMessage);
    void PageMenuAction(TPageMenuAction AAction);
    void ShareByEmail();

    TProgramServices FServices;
    bool FSecondary;
    // Opens a file with the desktop's program for it (the share mail). Tests record it instead.
    std::function<void(const std::string& APath)> OpenFile;
    bool FClosingForGood = false;
    std::shared_ptr<TBrowserProfile> FProfile;
    TWebMessageDispatcher FDispatcher;

    TBrowserState FState;
    TMenuConfig::THandlerID FMenuChangeHandler = 0;
    std::string FCurrentURL, FPendingURL;
    std::string FHelpFile;
    std::string FContextVideoURL;
    bool FLastCtxIsPassword = false;

    TToolbarPanel* pnlToolbar = nullptr;
    QWidget* pnlBookmarks = nullptr;
    TBookmarkBar* FBookmarkBar = nullptr;
    QWebEngineView* FView = nullptr;
    TBrowserPage* FPage = nullptr;
    TBrowserLogins* FLogins = nullptr;
    TExternLinkBadge* FExternLinkBadge = nullptr;
    TReplacePasswordBar* FReplaceBar = nullptr;
    TBrowserChrome* FChrome = nullptr;
    TPageContextMenu* FPageMenu = nullptr;
    TBrowserSecondary* FSecondaryWindows = nullptr;
};

}  // namespace quorl
