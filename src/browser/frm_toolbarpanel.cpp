/*
 * Turns the raw events of six buttons and an address bar into signals for the window, and keeps
 * the bar's text consistent between the user, the program and the inline completion. Typing runs
 * through edtURLChange to a one-shot timer, whose tick looks up a completion and writes it with
 * the offered tail selected. FUpdatingURL is set around the program's own writes, so they don't
 * count as typing, while FUserEdit and FOfferedText record whose text is in the bar. Wheel turns
 * and keys over the controls pass eventFilter first.
 */
#include "browser/frm_toolbarpanel.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include "platform/qt/fixed_icons.h"

namespace quorl {

TToolbarPanel::TToolbarPanel(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("pnlToolbar"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    struct TButtonDef {
        QPushButton** Button;
        const char* Name;
        const char* Icon;
        const char* Fallback;
        const char* Hint;
        void (TToolbarPanel::*Clicked)();
    };
    // Each row carries the address of the member to fill, so the loop sets btnBack and the others
    // through def.Button. ApplyLayout uses all of them without a null check.
    const TButtonDef buttons[tbButtonCount] = {
        {&btnBack, "btnBack", "go-previous", "\u2190", "Terug (Alt+Links)", &TToolbarPanel::backClicked},
        {&btnRefresh, "btnRefresh", "view-refresh", "\u27F3", "Ververs pagina (F5)",
         &TToolbarPanel::refreshClicked},
        {&btnForward, "btnForward", "go-next", "\u2192", "Vooruit (Alt+Rechts)",
         &TToolbarPanel::forwardClicked},
        {&btnSearch, "btnSearch", "edit-find", "\u2315", "Zoek", &TToolbarPanel::searchClicked},
        {&btnBookmark, "btnBookmark", "bookmark-new", "\u2606", "Pagina opslaan als bladwijzer (Ctrl+D)",
         &TToolbarPanel::bookmarkClicked},
        {&btnHelp, "btnHelp", "help-browser", "?", "Hulp", &TToolbarPanel::helpClicked},
    };
    for (const TButtonDef& def : buttons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(def.Name));
        button->setFlat(true);
        // A click leaves the focus where it was, so an edit in the address bar stays under way.
        button->setFocusPolicy(Qt::NoFocus);
        const QIcon icon = platform::FixedIcon(QString::fromLatin1(def.Icon));
        if (icon.isNull())
            button->setText(QString::fromUtf8(def.Fallback));
        else
            button->setIcon(icon);
        button->setToolTip(QString::fromUtf8(def.Hint));
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, def.Clicked);
        *def.Button = button;
    }
    edtURL = new QLineEdit(this);
    edtURL->setObjectName(QStringLiteral("edtURL"));
    edtURL->installEventFilter(this);
    // textChanged also fires for setText, textEdited only for the user's own input. That is why
    // FUserEdit hangs on the second signal.
    connect(edtURL, &QLineEdit::textChanged, this, [this] { edtURLChange(); });
    connect(edtURL, &QLineEdit::textEdited, this, [this] { FUserEdit = true; });

    FAutoCompleteTimer = new QTimer(this);
    FAutoCompleteTimer->setSingleShot(true);
    FAutoCompleteTimer->setInterval(kAutoCompleteDelay);
    connect(FAutoCompleteTimer, &QTimer::timeout, this, [this] { AutoCompleteTimerTick(); });

    // Last, because the layout touches every button and the address bar.
    ApplyLayout(FFontSize);
}

void TToolbarPanel::ApplyLayout(int AFontSize) {
    FFontSize = AFontSize;
    const TToolbarGeometry g = ToolbarGeometry(AFontSize, width());
    setFixedHeight(g.Height);
    QFont font = this->font();
    // QFont takes only point sizes above zero; otherwise the panel's own size stays.
    if (AFontSize > 0) font.setPointSize(AFontSize);
    QPushButton* const buttons[tbButtonCount] = {btnBack,   btnRefresh,  btnForward,
                                                 btnSearch, btnBookmark, btnHelp};
    for (int i = 0; i < tbButtonCount; ++i) {
        buttons[i]->setGeometry(g.ButtonLeft[i], g.ButtonTop, g.ButtonSize, g.ButtonSize);
        buttons[i]->setFont(font);
        buttons[i]->setIconSize(QSize(g.ButtonSize / 2, g.ButtonSize / 2));
    }
    // On a panel too narrow for the buttons the computed width can't go below zero here.
    edtURL->setGeometry(g.EditLeft, g.EditTop, std::max(g.EditWidth, 0), g.EditHeight);
    edtURL->setFont(font);
    update();
}

void TToolbarPanel::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    // The layout depends on the width, so each resize repeats it. The fixed height it sets may
    // cause another resize, but at the same width and font size that pass asks for the same height
    // and it ends there.
    ApplyLayout(FFontSize);
}

void TToolbarPanel::wheelEvent(QWheelEvent* AEvent) {
    if (!AEvent->modifiers().testFlag(Qt::ControlModifier)) {
        // An ignored event goes on to the parent widget.
        AEvent->ignore();
        return;
    }
    AEvent->accept();
    emit ctrlWheel(AEvent->angleDelta().y());
}

QString TToolbarPanel::AddressText() const {
    return edtURL->text();
}

bool TToolbarPanel::AddressHasFocus() const {
    return edtURL->hasFocus();
}

void TToolbarPanel::FilterAddressEvents(QObject* AFilter) {
    // Qt calls the filter installed last first, so AFilter comes before the panel's own filter and
    // can keep a key from it.
    edtURL->installEventFilter(AFilter);
}

bool TToolbarPanel::IsAddressBar(const QObject* AObject) const {
    return AObject == edtURL;
}

void TToolbarPanel::SetAddressText(const QString& AText) {
    FOfferedText.clear();
    FUserEdit = false;
    // setText emits textChanged at once; with the flag set, edtURLChange returns before it starts
    // the timer.
    FUpdatingURL = true;
    edtURL->setText(AText);
    FUpdatingURL = false;
}

bool TToolbarPanel::UserEditing() const {
    // The window's focusWidget stays the bar while another window is active, where hasFocus would
    // turn false. An edit thus survives a switch to another window and back.
    return FUserEdit && edtURL->window()->focusWidget() == edtURL;
}

void TToolbarPanel::ShowPageAddress(const QString& AText) {
    if (UserEditing()) return;
    // Read before the text is replaced, since setText drops the selection. An empty bar would
    // otherwise count as fully selected, as "" equals "".
    const bool allSelected = !edtURL->text().isEmpty() && edtURL->selectedText() == edtURL->text();
    SetAddressText(AText);
    if (allSelected) edtURL->selectAll();
}

void TToolbarPanel::FocusAddress() {
    edtURL->setFocus(Qt::ShortcutFocusReason);
    edtURL->selectAll();
}

void TToolbarPanel::StopCompletion() {
    FAutoCompleteTimer->stop();
}

bool TToolbarPanel::CompletionPending() const {
    return FAutoCompleteTimer->isActive();
}

bool TToolbarPanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Ctrl+wheel anywhere over the panel, its buttons and the address bar included.
    if (AEvent->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(AEvent);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // Handled here and swallowed, so the same turn doesn't also reach the panel through
            // its child.
            wheelEvent(wheel);
            return true;
        }
    }
    if (AWatched == edtURL && AEvent->type() == QEvent::KeyPress) {
        if (edtURLKeyDown(static_cast<QKeyEvent*>(AEvent)->key())) return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

bool TToolbarPanel::edtURLKeyDown(int AKey) {
    // Updated before the line edit handles the key, so the edtURLChange that follows already
    // judges by this key.
    FACForward = CompletionForwardAfterKey(AKey, FACForward);
    if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter) {
        EndUserEdit();  // the edit is done: the address it opens shows
        emit navigateRequested(edtURL->text());
        FAutoCompleteTimer->stop();
        emit focusPageRequested();
        return true;
    }
    if (AKey == Qt::Key_Escape) {
        // Only an offered completion is cut back; a selection of the user's own (Ctrl+L selects the
        // whole address) stays as it is.
        if (OfferedCompletionShown()) {
            FUpdatingURL = true;
            // With "exa" typed and "example.org" offered, FOfferedStart is 3 and "exa" remains.
            edtURL->setText(edtURL->text().left(FOfferedStart));
            FUpdatingURL = false;
            FOfferedText.clear();
        } else {
            EndUserEdit();
            emit focusPageRequested();
        }
        return true;
    }
    return false;
}

bool TToolbarPanel::OfferedCompletionShown() const {
    // Text and selection must both still be exactly as offered; moving the caret or selecting
    // something else makes the tail the user's own.
    return !FOfferedText.isEmpty() && edtURL->text() == FOfferedText && edtURL->hasSelectedText() &&
           edtURL->selectionStart() == FOfferedStart && edtURL->selectionEnd() == FOfferedText.length();
}

void TToolbarPanel::edtURLChange() {
    if (FUpdatingURL) return;
    FOfferedText.clear();
    // Each change restarts the delay, so the lookup waits for a pause in typing.
    FAutoCompleteTimer->stop();
    if (CompletionWanted(edtURL->text(), FACForward)) FAutoCompleteTimer->start();
}

void TToolbarPanel::AutoCompleteTimerTick() {
    FAutoCompleteTimer->stop();
    const QString text = edtURL->text();
    // A selected tail is not part of what was typed, so only the text before the selection is
    // looked up.
    const QString typed = edtURL->hasSelectedText() ? text.left(edtURL->selectionStart()) : text;
    const std::optional<TCompletion> completion = CompleteAddress(typed, FSearch);
    if (!completion) return;
    FUpdatingURL = true;
    // For "exa" completed to "example.org", start 3 and length 8 give setSelection(11, -8):
    // characters 3 to 11 selected, caret at 3.
    edtURL->setText(completion->Text);
    // Selected backwards, so the caret stays after the typed part.
    edtURL->setSelection(completion->SelectionStart + completion->SelectionLength,
                         -completion->SelectionLength);
    FUpdatingURL = false;
    FOfferedText = completion->Text;
    FOfferedStart = completion->SelectionStart;
}

}  // namespace quorl
