/*
 * Runs the panels, keys and full screen state around a browser page. A repeating timer samples the
 * mouse and the panels into a TBandState, plain functions decide on it, and the tick methods show
 * or hide the panels; a second, single-shot timer delays the hiding. Keys arrive through the event
 * filter on the page's widgets or through WindowKeyPressed, become a TBrowserKeyAction and end in
 * DoKeyAction. FFullScreen steers both paths, and signals carry addresses, font size and launcher
 * changes out to the window.
 */
#include "browser/qz_browserchrome.h"

#include <QChildEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>

#include "browser/frm_toolbarpanel.h"
#include "browser/qz_pagescripts.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_tranco.h"

namespace quorl {

namespace {

// Accepts a text only when the number runs to its end: "14" gives 14, while "14px" stops after two
// characters and gives the default. Text without a number or beyond the range of int makes stoi
// throw and gives the default too.
int ParseFontSize(const std::string& AText) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(AText, &used);
        return used == AText.size() ? value : kDefaultToolbarFontSize;
    } catch (...) {
        return kDefaultToolbarFontSize;
    }
}

}  // namespace

// The window becomes the parent and so deletes this object. Window, Toolbar and BookmarkPanel are
// used without a null check and must be set; View, Database, Tranco and Question may be missing.
TBrowserChrome::TBrowserChrome(TParts AParts, const TBrowserState& AState)
    : QObject(AParts.Window), FParts(std::move(AParts)), FState(AState) {
    FAutoShowTimer = new QTimer(this);
    FAutoShowTimer->setInterval(kAutoShowInterval);
    connect(FAutoShowTimer, &QTimer::timeout, this, [this] { AutoShowTimerTick(); });
    FHideDelayTimer = new QTimer(this);
    FHideDelayTimer->setSingleShot(true);
    FHideDelayTimer->setInterval(kHideDelay);
    connect(FHideDelayTimer, &QTimer::timeout, this, [this] { HideDelayTimerTick(); });

    TToolbarPanel* toolbar = FParts.Toolbar;
    if (FParts.Tranco) {
        // The toolbar keeps this callback, so it holds the list weakly and does not prolong its
        // life. Once the list is gone, a search finds nothing.
        std::weak_ptr<TTrancoList> tranco = FParts.Tranco;
        toolbar->SetDomainSearch([tranco](std::string_view query, int max) {
            const std::shared_ptr<TTrancoList> list = tranco.lock();
            return list ? list->Search(query, max) : std::vector<std::string>{};
        });
    }
    connect(toolbar, &TToolbarPanel::navigateRequested, this,
            [this](const QString& text) { NavigateFromAddressBar(text); });
    connect(toolbar, &TToolbarPanel::focusPageRequested, this, [this] {
        if (FParts.View) FParts.View->setFocus();
    });
    connect(toolbar, &TToolbarPanel::ctrlWheel, this,
            [this](int delta) { SetToolbarFontSize(WheelToolbarFontSize(FToolbarFontSize, delta)); });
    FAutoShowTimer->start();

    // The engine draws the page in a child widget of the view that gets the keys and the mouse; it is
    // replaced when the page's renderer is, so every child the view takes is watched.
    if (FParts.View) {
        FParts.View->installEventFilter(this);
        for (QObject* child : FParts.View->children()) WatchPageWidget(child);
    }
}

void TBrowserChrome::WatchPageWidget(QObject* AChild) {
    // During ChildAdded the child may still be under construction, so nothing beyond its being a
    // widget is relied on. Removing the filter first keeps a single one on a child that is met
    // twice.
    if (AChild && AChild->isWidgetType()) {
        AChild->removeEventFilter(this);
        AChild->installEventFilter(this);
    }
}

bool TBrowserChrome::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FParts.View) {
        if (AEvent->type() == QEvent::ChildAdded) WatchPageWidget(static_cast<QChildEvent*>(AEvent)->child());
        return QObject::eventFilter(AWatched, AEvent);
    }
    // From here on the event belongs to a page widget. The input signals go out before the key
    // table is asked and do not consume the event; only a key that PageKeyPressed handles is kept
    // from the page.
    switch (AEvent->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            // Enter sends a form from a field, Space from a focused button.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) emit pageInput();
            if (key->key() == Qt::Key_Space) emit spacePressed();
            if (PageKeyPressed(key)) return true;
            break;
        }
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) emit pageInput();
            break;
        case QEvent::TouchBegin:  // a tap
            emit pageInput();
            break;
        default:
            break;
    }
    return QObject::eventFilter(AWatched, AEvent);
}

bool TBrowserChrome::PageKeyPressed(QKeyEvent* AEvent) {
    const bool handled = DoKeyAction(PageKeyAction(AEvent->key(), AEvent->modifiers(), FFullScreen));
    if (handled) AEvent->accept();
    return handled;
}

bool TBrowserChrome::WindowKeyPressed(QKeyEvent* AEvent) {
    const QWidget* focus = FParts.Window->focusWidget();
    if (FParts.View && focus && (focus == FParts.View || FParts.View->isAncestorOf(focus))) {
        // A key the page left unhandled comes back to the window. A Tab ends here: the engine hands
        // the focus on by itself after the page's last field, and hands a Tab back only when the page
        // could not take it (just after a load), which must not carry the next keys into the address
        // bar. Of the rest, Ctrl+D bookmarks the page now that the page has left it.
        if (AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Backtab) {
            AEvent->accept();
            return true;
        }
        const bool handled =
            DoKeyAction(UnhandledPageKeyAction(AEvent->key(), AEvent->modifiers(), FFullScreen));
        if (handled) AEvent->accept();
        return handled;
    }
    // The focus is outside the page here. A key event does not carry the mouse buttons, so their
    // current state is read separately.
    const bool handled = DoKeyAction(
        WindowKeyAction(AEvent->key(), AEvent->modifiers(), QGuiApplication::mouseButtons(), FFullScreen));
    if (handled) AEvent->accept();
    return handled;
}

void TBrowserChrome::LoadToolbarFontSize() {
    // The default is set first, so a missing database or a failing read leaves a usable size. The
    // layout below then stores the result, which replaces an unusable text such as "abc" with the
    // default.
    FToolbarFontSize = kDefaultToolbarFontSize;
    if (FParts.Database) {
        try {
            FToolbarFontSize = ParseFontSize(FParts.Database->GetMeta("toolbarFontSize", "12"));
        } catch (const std::exception&) {
            // An unreadable option counts as its default.
        }
    }
    LayoutToolbar();
}

void TBrowserChrome::LayoutToolbar() {
    FParts.Toolbar->ApplyLayout(FToolbarFontSize);
    FMenuFontSize = FToolbarFontSize;
    // Sent on every layout, even when the size is unchanged, so a slot that calls
    // SetToolbarFontSize directly would recurse. The size is also stored each time, including
    // layouts from AutoShowTimerTick and MenuConfigSet.
    emit toolbarFontSizeChanged(FToolbarFontSize);
    if (FParts.Database)
        FParts.Database->TryAutomaticWrite(
            [&] { FParts.Database->SetMeta("toolbarFontSize", std::to_string(FToolbarFontSize)); });
}

void TBrowserChrome::SetToolbarFontSize(int ASize) {
    FToolbarFontSize = ASize;
    LayoutToolbar();
}

bool TBrowserChrome::HasBookmarks() const {
    const TMenuConfig* config = FState.MenuConfig;
    // The tree is looked up anew on each call, so one set later is noticed; no tree counts as no
    // bookmarks. The quorl:: prefix is needed because the member of the same name hides the free
    // function.
    return config && quorl::HasBookmarks(config->BookmarkRoot());
}

int TBrowserChrome::BandHeight() const {
    // Hidden panels keep their height, so the band has its full size before they slide in. With a
    // toolbar of 40 and a bookmark panel of 30 it is 70, or 40 without bookmarks.
    return FParts.Toolbar->height() + (HasBookmarks() ? FParts.BookmarkPanel->height() : 0);
}

bool TBrowserChrome::MouseInBand() const {
    // The cursor is polled because the page's child widget receives the mouse events, not the
    // window.
    const QPoint pos = FParts.Window->mapFromGlobal(QCursor::pos());
    return quorl::MouseInBand(pos.x(), pos.y(), FParts.Window->width(), BandHeight());
}

TBandState TBrowserChrome::BandState(bool AInBand) const {
    TBandState state;
    state.MouseInBand = AInBand;
    state.AddressFocused = FParts.Toolbar->AddressHasFocus();
    // DropdownVisible may be unset, and calling an empty std::function throws, so it is tested
    // first.
    state.DropdownVisible = DropdownVisible && DropdownVisible();
    state.ToolbarVisible = FParts.Toolbar->isVisible();
    state.HideDelayRunning = FHideDelayTimer->isActive();
    state.HasBookmarks = HasBookmarks();
    return state;
}

void TBrowserChrome::ShowBookmarkPanel() {
    FParts.BookmarkPanel->setVisible(HasBookmarks());
}

void TBrowserChrome::LauncherVisible(bool AVisible) {
    // The shell hides the launcher square for full screen and shows it again when it ends.
    emit fullScreenChanged(!AVisible);
}

void TBrowserChrome::ShowToolbar() {
    FParts.Toolbar->show();
    ShowBookmarkPanel();
    // Resumes the polling after StopTimers; a running timer is left alone, since start() would
    // begin its interval again.
    if (!FAutoShowTimer->isActive()) FAutoShowTimer->start();
}

void TBrowserChrome::StopTimers() {
    // A window that closes in full screen gives the launcher square back.
    if (FFullScreen) ToggleFullScreen();
    FAutoShowTimer->stop();
    FHideDelayTimer->stop();
    FParts.Toolbar->StopCompletion();
}

bool TBrowserChrome::HideDelayRunning() const {
    return FHideDelayTimer->isActive();
}

bool TBrowserChrome::BandHeld() const {
    // isHidden() tells whether the question itself was put away, whatever the state of the window
    // around it.
    return FParts.Question && !FParts.Question->isHidden();
}

void TBrowserChrome::AutoShowTimerTick() {
    // A hidden window has no band; above all it never hides the launcher square then.
    if (!FParts.Window->isVisible() || BandHeld()) return;
    const TBandActions actions = AutoShowTick(BandState(MouseInBand()));
    if (actions.StartHideDelay) FHideDelayTimer->start();
    if (actions.StopHideDelay) FHideDelayTimer->stop();
    if (actions.ShowToolbar) {
        // With bookmarks, the panels are laid out before they appear, so they slide in at the
        // current font size.
        if (HasBookmarks()) LayoutToolbar();
        FParts.Toolbar->show();
        // Only the launcher comes back along with the band. fullScreenChanged goes out as false
        // here while FFullScreen stays true, so FullScreen() is the one to ask for the real state.
        if (FFullScreen) LauncherVisible(true);
    }
    if (actions.ShowBookmarks) FParts.BookmarkPanel->show();
}

void TBrowserChrome::HideDelayTimerTick() {
    // Matters when this is called directly: a delay still running would show up as
    // HideDelayRunning in the state read below.
    FHideDelayTimer->stop();
    // The state is sampled again because the mouse or the focus may have returned during the
    // delay. Returning does not restart the delay; only AutoShowTimerTick does.
    if (!FParts.Window->isVisible() || BandHeld() || !HideDelayHides(BandState(MouseInBand()))) return;
    FParts.Toolbar->StopCompletion();
    FParts.Toolbar->hide();
    FParts.BookmarkPanel->hide();
    if (FFullScreen) LauncherVisible(false);
}

void TBrowserChrome::NavigateFromAddressBar(const QString& AText) {
    // Text that yields no address is dropped. Otherwise the window does the loading, through the
    // signal.
    const std::string address = AddressFromTypedText(AText.toStdString());
    if (!address.empty()) emit navigateRequested(address);
}

void TBrowserChrome::FocusAddress() {
    // Shown first, because a hidden widget cannot take the focus at once.
    FParts.Toolbar->show();
    FParts.Toolbar->FocusAddress();
}

void TBrowserChrome::RunPageScript(TPageScript AScript) {
    if (!FParts.View || !FParts.View->page()) return;
    // The application world shares the page's DOM but not its JavaScript variables, so the two
    // scripts cannot overwrite each other's names. No result is awaited.
    FParts.View->page()->runJavaScript(QString::fromStdString(PageScriptText(AScript)),
                                       QWebEngineScript::ApplicationWorld);
}

bool TBrowserChrome::DoKeyAction(TBrowserKeyAction AAction) {
    // Without a page the navigation keys do nothing but still count as handled, so they do not
    // travel on.
    QWebEnginePage* page = FParts.View ? FParts.View->page() : nullptr;
    switch (AAction) {
        case TBrowserKeyAction::bkNone:
            return false;
        case TBrowserKeyAction::bkBack:
            if (page) page->triggerAction(QWebEnginePage::Back);
            break;
        case TBrowserKeyAction::bkForward:
            if (page) page->triggerAction(QWebEnginePage::Forward);
            break;
        case TBrowserKeyAction::bkReload:
            if (page) page->triggerAction(QWebEnginePage::Reload);
            break;
        case TBrowserKeyAction::bkZoomIn:
            RunPageScript(TPageScript::psZoomIn);
            break;
        case TBrowserKeyAction::bkZoomOut:
            RunPageScript(TPageScript::psZoomOut);
            break;
        case TBrowserKeyAction::bkToggleFullScreen:
            ToggleFullScreen();
            break;
        case TBrowserKeyAction::bkFocusAddress:
            FocusAddress();
            break;
        case TBrowserKeyAction::bkAddBookmark:
            RunPageScript(TPageScript::psAddBookmark);
            break;
    }
    return true;
}

void TBrowserChrome::ToggleFullScreen() {
    QWidget* window = FParts.Window;
    if (!FFullScreen) {
        FWasMaximized = window->isMaximized();
        // A maximized window's geometry() is the maximized rectangle, so the bounds it would
        // return to are saved instead.
        FSavedBounds = FWasMaximized ? window->normalGeometry() : window->geometry();
        FParts.Toolbar->hide();
        FParts.BookmarkPanel->hide();
        FHideDelayTimer->stop();
        // Set before the signal, so a slot that asks FullScreen() gets the new state; leaving
        // keeps the same order.
        FFullScreen = true;
        LauncherVisible(false);
        window->showFullScreen();
    } else {
        FFullScreen = false;
        window->showNormal();
        // The bounds go back before maximizing, so a later restore by the user returns to them.
        // The panels are not shown here; ShowToolbar or the band's tick does that.
        window->setGeometry(FSavedBounds);
        if (FWasMaximized) window->showMaximized();
        LauncherVisible(true);
    }
}

void TBrowserChrome::MenuConfigSet() {
    // Needs FState.MenuConfig to be set already, since both steps read the bookmark tree from it.
    if (FParts.BookmarkPanel->height() > 0) LayoutToolbar();
    PushBookmarkDomains();
}

void TBrowserChrome::PushBookmarkDomains() {
    const TMenuConfig* config = FState.MenuConfig;
    // Without a tree the list is not touched and keeps the domains it was last given.
    if (!config || !FParts.Tranco) return;
    FParts.Tranco->SetBookmarkDomains(CollectBookmarkDomains(config->BookmarkRoot()));
}

}  // namespace quorl
