// Clipboard clearing: a copied password leaves the clipboard again ten seconds later.
//
// The module borrows a one-second timer from the start-menu window. Every copy sets the countdown to
// ten ticks; the tenth tick empties the clipboard, whatever it holds by then. The copied text carries
// the "x-kde-passwordManagerHint" = "secret" format, so clipboard managers do not keep a history of it.
// Everything runs on the user-interface thread.
#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace quorl {

// The timer's handler; one object for the process, created by the first InitClipboardTimer.
class TClipboardHelper : public QObject {
public:
    using QObject::QObject;
    void DoTimerTick();
};

// Binds the module to a timer of the caller's window: interval 1000 ms, stopped, ticking into
// TClipboardHelper::DoTimerTick. A later call moves the binding to the new timer.
void InitClipboardTimer(QTimer* timer);

// Puts the text on the clipboard (with the secret hint) and starts the ten-second countdown.
// Without a bound timer the text is copied but never cleared automatically.
void SecureCopyToClipboard(const QString& text);

// Empties the clipboard at once and stops the countdown, whether or not one was running.
void ClearClipboard();

// Ticks left before the clipboard is emptied; 0 when nothing is pending.
int ClipboardCountdown();

}  // namespace quorl
