// Queues a call for the user-interface thread (the thread of the application object), or for the turn
// after a window has painted.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace quorl::platform {

// Thread-safe; returns at once and never runs the call on the calling thread. Calls queued after the
// application object is gone are dropped.
void RunOnUIThread(std::function<void()> call);

// Runs ACall once, on the event loop's turn after AWidget's next paint, or after a second when it does
// not paint (a window the desktop keeps hidden). Dropped when AContext is destroyed first.
void RunAfterNextPaint(QWidget* AWidget, QObject* AContext, std::function<void()> ACall);

}  // namespace quorl::platform
