// The boxes a page asks for with alert, confirm and prompt, and the engine's question before leaving a
// page, shown in Dutch: the title names the site of the frame that asks (never the page around it, so
// a frame cannot borrow the page's name), the page's text is plain text that wraps within the box (long
// words too) and scrolls within the work area. Also the file dialog of a page's file input. Each holds
// only the browser window it belongs to (window-modal), so the launcher square and the start menu keep
// working, and each runs through RunModalDialog.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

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

// Shows the box centred in the work area and waits for the answer; a prompt's field has the keyboard
// focus with its preset selected. The box holds only AWindow (the browser window the page belongs to;
// may be null), and closes as cancelled when AWindow is hidden or goes while it shows, or when
// CancelWindowModalDialogs names it.
TPageDialogAnswer RunPageDialog(QWidget* AWindow, const TPageDialogRequest& ARequest);

// The file dialog a page's file input asks for (the engine's modes: one file, several, a folder, a
// file to save; AOldFiles' first entry is the suggested name), held and closed like the boxes above.
// The chosen paths, empty when cancelled.
QStringList RunPageFileDialog(QWidget* AWindow, QWebEnginePage::FileSelectionMode AMode,
                              const QStringList& AOldFiles);

// The answer given without a box, while the window may not ask: alert closed, confirm false, prompt
// cancelled; the leave question leaves, since only the program itself then moves the page on.
TPageDialogAnswer UnaskedPageDialogAnswer(TPageDialogKind AKind);

}  // namespace quorl
