// Secondary windows and the media pause and resume of a browser window. Secondary windows are browser
// windows of their own: new-window requests and video pop-outs open one, each with its page from the
// one profile function, each freeing itself when closed. A window hidden or minimised rests its media:
// paused, then muted; showing or restoring it plays again what was paused. The window owns one
// TBrowserSecondary and wires it; the tables (where a window opens, the delay) are in qz_secondary.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "browser/qz_browserstate.h"

class QTimer;
class QWebEngineNewWindowRequest;
class QWebEnginePage;

namespace quorl {

class TBrowserChrome;
class TFullBrowserForm;

// How many secondary windows exist now.
int SecondaryWindowCount();
// The secondary windows alive now (the main window hands its vault on to them).
std::vector<TFullBrowserForm*> SecondaryWindows();

class TBrowserSecondary : public QObject {
    Q_OBJECT
public:
    struct TParts {
        TFullBrowserForm* Window = nullptr;
        QWebEnginePage* Page = nullptr;
        TBrowserChrome* Chrome = nullptr;  // runs the pause and resume scripts
        bool Secondary = false;            // the window is a secondary one itself
    };
    // AState is the window's (the vault and bookmark tree a new window starts with); it outlives this.
    TBrowserSecondary(TParts AParts, const TBrowserState& AState);

    // A new secondary window with the services of this one (set by the window).
    std::function<TFullBrowserForm*()> MakeWindow;

    // Opens a secondary window on the address, 20 pixels right of and below this one.
    TFullBrowserForm* OpenInNewWindow(const std::string& AURL);
    // The page asks for a new window: only a request the user started opens one.
    void NewWindowRequested(QWebEngineNewWindowRequest& ARequest);

    // The pause script, then after a moment the page is muted and the window hidden.
    void HideWithPause();
    // The page is unmuted and the resume script plays what the pause script paused.
    void ResumeMedia();
    // The window's state changed: the main window hides with its media paused when minimised; a
    // secondary one stays minimised on the task bar with its media paused and muted until restored.
    void WindowStateChanged();

private:
    void PauseHideTimerTick();
    void PauseMedia();

    TParts FParts;
    const TBrowserState& FState;
    QTimer* FPauseHideTimer = nullptr;
    bool FMinimisedWithPause = false;
};

}  // namespace quorl
