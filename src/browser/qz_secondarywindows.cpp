#include "browser/qz_secondarywindows.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <algorithm>

#include "browser/frm_fullbrowser.h"
#include "browser/qz_browserchrome.h"
#include "browser/qz_pagescripts.h"
#include "browser/qz_secondary.h"

namespace quorl {

namespace {

std::vector<QPointer<TFullBrowserForm>>& LiveSecondaryWindows() {
    static std::vector<QPointer<TFullBrowserForm>> windows;
    std::erase_if(windows, [](const QPointer<TFullBrowserForm>& w) { return w.isNull(); });
    return windows;
}

}  // namespace

int SecondaryWindowCount() {
    return static_cast<int>(LiveSecondaryWindows().size());
}

std::vector<TFullBrowserForm*> SecondaryWindows() {
    std::vector<TFullBrowserForm*> out;
    for (const QPointer<TFullBrowserForm>& window : LiveSecondaryWindows()) out.push_back(window.data());
    return out;
}

TBrowserSecondary::TBrowserSecondary(TParts AParts, const TBrowserState& AState)
    : QObject(AParts.Window), FParts(AParts), FState(AState) {
    FPauseHideTimer = new QTimer(this);
    FPauseHideTimer->setSingleShot(true);
    FPauseHideTimer->setInterval(kPauseHideDelay);
    connect(FPauseHideTimer, &QTimer::timeout, this, [this] { PauseHideTimerTick(); });

    connect(FParts.Page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { NewWindowRequested(request); });

    if (FParts.Secondary) {
        LiveSecondaryWindows().emplace_back(FParts.Window);
        // Nothing owns a secondary window: it goes with the application, before the main window and
        // the profile it shares.
        TFullBrowserForm* window = FParts.Window;
        connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { delete window; });
    }
}

TFullBrowserForm* TBrowserSecondary::OpenInNewWindow(const std::string& AURL) {
    TFullBrowserForm* window = MakeWindow();
    // The vault the main window holds now; later unlocks and locks reach it through InitVault.
    window->InitVault(FState.Vault);
    if (FState.MenuConfig != nullptr) window->SetMenuConfig(FState.MenuConfig);
    window->move(FParts.Window->x() + kSecondaryOffset, FParts.Window->y() + kSecondaryOffset);
    window->Navigate(AURL);
    window->show();
    return window;
}

void TBrowserSecondary::NewWindowRequested(QWebEngineNewWindowRequest& ARequest) {
    // Not opened in the request's own page: the engine opens nothing itself. Only the user opens
    // windows; a page's script alone never does.
    if (!ARequest.isUserInitiated()) return;
    const std::string url = ARequest.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
    if (!url.empty()) OpenInNewWindow(url);
}

void TBrowserSecondary::PauseMedia() {
    FParts.Chrome->RunPageScript(TPageScript::psPause);
    FPauseHideTimer->start();
}

void TBrowserSecondary::HideWithPause() {
    if (!FParts.Page) {
        FParts.Window->hide();
        return;
    }
    PauseMedia();
}

void TBrowserSecondary::ResumeMedia() {
    // A hide still waiting for its pause to take effect is called off: the window was shown again.
    FPauseHideTimer->stop();
    if (FParts.Page) FParts.Page->setAudioMuted(false);
    FParts.Chrome->RunPageScript(TPageScript::psResume);
}

void TBrowserSecondary::PauseHideTimerTick() {
    FPauseHideTimer->stop();
    if (FParts.Page) FParts.Page->setAudioMuted(true);
    // A minimised secondary window stays on the task bar; only its media rest.
    if (!FMinimisedWithPause) FParts.Window->hide();
}

void TBrowserSecondary::WindowStateChanged() {
    QWidget* window = FParts.Window;
    const bool minimised = window->windowState() & Qt::WindowMinimized;
    if (!FParts.Secondary) {
        // Minimising the main window hides it with its media paused.
        if (minimised) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            HideWithPause();
        }
        return;
    }
    // A secondary window minimises as usual, so it stays reachable from the task bar, with its media
    // paused and muted until it is restored.
    if (minimised && !FMinimisedWithPause) {
        FMinimisedWithPause = true;
        PauseMedia();
    } else if (!minimised && FMinimisedWithPause) {
        FMinimisedWithPause = false;
        FPauseHideTimer->stop();
        ResumeMedia();
    }
}

}  // namespace quorl
