// The question a browser window asks before a password the user typed replaces a stored one: a bar in
// the window's own layout under the toolbar, outside the page. It never takes the keyboard focus and
// has no default button, so no key meant for the page answers it; its close cross and Esc keep the
// stored password. Its buttons take no click in the bar's first second, nor within a second of a press
// on the bar that came too early: a double click or a burst of clicks meant for the page, landing on the
// bar that just appeared where the page was, never answers it. The window wires it to its logins
// (TBrowserLogins holds the waiting change).
#pragma once

#include <QFrame>
#include <QString>
#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace quorl {

// How long the bar's buttons take no click after the question shows, and after a press that came too
// early.
inline constexpr std::chrono::milliseconds kReplaceAnswerDelay{1000};

// "Het opgeslagen wachtwoord van <user name> voor <site> vervangen?", both shown as isolated one-line
// runs (IsolatedOneLine), the user name cut after 40 characters with "…".
QString ReplaceQuestionText(const QString& AUsername, const QString& ASite);

class TReplacePasswordBar : public QFrame {
    Q_OBJECT
public:
    using TClock = std::chrono::steady_clock;

    explicit TReplacePasswordBar(QWidget* AParent);
    // Shows the question, or puts it in place of the one shown; either way the wait starts again.
    void Ask(const QString& AUsername, const QString& ASite);
    // The wait is over: a press on a button now answers (until then the buttons look inactive).
    bool TakesClicks() const;

    QLabel* Question() const { return FQuestion; }
    QPushButton* ReplaceButton() const { return FReplace; }
    QPushButton* KeepButton() const { return FKeep; }
    QToolButton* CloseButton() const { return FClose; }

signals:
    // "Vervangen" (true), or "Niet vervangen", the close cross or Esc (false). The bar hides itself.
    void answered(bool AReplace);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend struct TReplacePasswordBarTestAccess;  // the tests run its clock

    void Answer(bool AReplace);
    void ButtonClicked(bool AReplace);
    // A press on the bar: taken when the wait is over, else ignored and the wait starts again.
    bool PressTaken();
    void StartWait();
    void ShowButtonsActive(bool AActive);
    void WaitTimerTick();

    QLabel* FQuestion;
    QPushButton* FReplace;
    QPushButton* FKeep;
    QToolButton* FClose;
    QTimer* FWaitTimer;  // makes the buttons look active when the wait is over
    // The clock of the wait; tests put in their own.
    std::function<TClock::time_point()> Now = TClock::now;
    TClock::time_point FReadyAt{};
};

}  // namespace quorl
