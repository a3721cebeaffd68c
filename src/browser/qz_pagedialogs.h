// The boxes a page asks for with alert, confirm and prompt, and the engine's question before leaving a
// page, shown in Dutch: the title names the site of the frame that asks (never the page around it, so
// a frame cannot borrow the page's name), the page's text is plain text that scrolls within the work
// area, and every box runs through RunModalDialog.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace quorl {

enum class TPageDialogKind { pdAlert, pdConfirm, pdPrompt, pdLeave };

struct TPageDialogRequest {
    TPageDialogKind Kind = TPageDialogKind::pdAlert;
    QUrl Origin;  // the security origin of the frame that asks
    QString Text;
    QString DefaultValue;  // a prompt's preset
};

struct TPageDialogAnswer {
    bool Accepted = false;  // OK (alert, confirm, prompt) or "Verlaten" (leave)
    QString Value;          // a prompt's text after OK
};

// "Melding van <host>", or "Melding van deze pagina" for an origin without a host (opaque, file).
QString PageDialogTitle(const QUrl& AOrigin);

// The engine's own text of its question before a page is left (English, or its translation).
bool IsLeaveQuestion(const QString& AText);
// The question we ask in its place, with the buttons "Verlaten" and "Blijven".
inline constexpr const char* kLeaveQuestion =
    "Deze pagina verlaten? Wijzigingen worden mogelijk niet opgeslagen.";

// Shows the box centred in the work area and waits for the answer. It closes as cancelled when
// AWindow (the browser window the page belongs to; may be null) is hidden or goes while it shows.
TPageDialogAnswer RunPageDialog(QWidget* AWindow, const TPageDialogRequest& ARequest);

// The answer given without a box, while the window may not ask: alert closed, confirm false, prompt
// cancelled; the leave question leaves, since only the program itself then moves the page on.
TPageDialogAnswer UnaskedPageDialogAnswer(TPageDialogKind AKind);

}  // namespace quorl
