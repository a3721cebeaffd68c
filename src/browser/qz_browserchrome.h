// Everything around a browser window's page: the toolbar panel and the bookmark panel that slide in
// at the window's top, the toolbar's size, the window's keys and the pages' "key" messages, full
// screen, and the bookmark domains that completion ranks first. The window owns one and wires it; the
// decisions are the plain functions of qz_toolbar.
#pragma once

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "browser/qz_browserstate.h"
#include "browser/qz_toolbar.h"

class QKeyEvent;
class QTimer;
class QWebEngineView;
class QWidget;

namespace quorl {

class TMenuConfig;
class TQuorlDB;
class TToolbarPanel;
class TTrancoList;
enum class TPageScript;

class TBrowserChrome : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window = nullptr;
        TToolbarPanel* Toolbar = nullptr;
        QWidget* BookmarkPanel = nullptr;
        QWebEngineView* View = nullptr;
        std::shared_ptr<TQuorlDB> Database;  // "toolbarFontSize"
        std::shared_ptr<TTrancoList> Tranco;
        // The question before a stored password changes: while it shows, the band neither hides nor
        // slides in, so the question never moves under the pointer.
        QWidget* Question = nullptr;
    };
    // AState is the window's (its bookmark tree); it outlives the chrome.
    TBrowserChrome(TParts AParts, const TBrowserState& AState);

    // A bookmark drop-down of the bookmark bar is open (keeps the toolbar in place; set by the window).
    std::function<bool()> DropdownVisible;

    // The toolbar's font size, as stored.
    int ToolbarFontSize() const { return FToolbarFontSize; }
    // Point size of the page's context menu: the toolbar's once laid out.
    int MenuFontSize() const { return FMenuFontSize; }
    // Reads "toolbarFontSize" (12 when missing or not a number) and lays the toolbar out.
    void LoadToolbarFontSize();
    // Lays the toolbar out for the current font size, passes the size on and stores it.
    void LayoutToolbar();
    void SetToolbarFontSize(int ASize);  // the bookmark bar's own Ctrl+wheel

    // The toolbar (and the bookmark panel when there are bookmarks) shows and the band logic runs.
    void ShowToolbar();
    // The window closes: full screen ends and every timer stops.
    void StopTimers();
    bool HideDelayRunning() const;
    void AutoShowTimerTick();
    void HideDelayTimerTick();

    // The bar's text opened as an address or a search.
    void NavigateFromAddressBar(const QString& AText);
    // The toolbar shows and the address bar takes the focus with its text selected.
    void FocusAddress();
    // Carries out a key's action; false for bkNone (the key goes on).
    bool DoKeyAction(TBrowserKeyAction AAction);
    // Runs one of the on-demand page scripts of the engine's page (nothing without a page).
    void RunPageScript(TPageScript AScript);

    // A key pressed in the page, caught before the page sees it: the keys our page script reports are
    // the window's, so a page that swallows every key still leaves the user Esc, F11 and the toolbar's
    // keys; every other key is the page's. Outside full screen Esc goes on to the page.
    bool PageKeyPressed(QKeyEvent* AEvent);
    // A key that reaches the window itself (the address bar, the toolbar): the window's whole table.
    // A key the page left unhandled comes back this way too: Ctrl+D then bookmarks the page, a Tab is
    // dropped (it never moves the focus out of the page), every other key stays the page's.
    bool WindowKeyPressed(QKeyEvent* AEvent);

    // Full screen: the whole monitor without frame, the toolbar and bookmark panels and the launcher
    // square hidden; leaving restores the bounds and shows the launcher again.
    bool FullScreen() const { return FFullScreen; }
    void ToggleFullScreen();

    // The window got its bookmark tree: the toolbar is laid out again when the bookmark panel has a
    // height, and completion learns the bookmark domains.
    void MenuConfigSet();
    bool HasBookmarks() const;
    // Completion ranks the domains of all bookmarks first.
    void PushBookmarkDomains();

signals:
    // The user clicked or tapped in the page, or pressed Enter there (a real input, never a page's
    // script).
    void pageInput();
    // The user pressed Space in the page. Only our page script knows whether it activated a control or
    // was typed into a field, and says so ("activate").
    void spacePressed();
    // The address bar or a key asks to open this address as the window does.
    void navigateRequested(const std::string& AURL);
    // The toolbar was laid out for this font size; the bookmark bar takes it too.
    void toolbarFontSizeChanged(int ASize);
    // Full screen began (true) or ended (false): the shell hides or shows the launcher square.
    void fullScreenChanged(bool AFullScreen);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void WatchPageWidget(QObject* AChild);
    TBandState BandState(bool AInBand) const;
    int BandHeight() const;
    bool MouseInBand() const;
    bool BandHeld() const;
    void ShowBookmarkPanel();
    void LauncherVisible(bool AVisible);

    TParts FParts;
    const TBrowserState& FState;
    int FToolbarFontSize = kDefaultToolbarFontSize;
    int FMenuFontSize = 10;
    bool FFullScreen = false;
    bool FWasMaximized = false;
    QRect FSavedBounds;
    QTimer* FAutoShowTimer = nullptr;
    QTimer* FHideDelayTimer = nullptr;
};

}  // namespace quorl
