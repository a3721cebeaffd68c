// The question a browser window asks before a password the user typed replaces a stored one: a bar in
// the window's own layout under the toolbar, outside the page. It never takes the keyboard focus and
// has no default button, so no key meant for the page answers it; its close cross and Esc keep the
// stored password. The window wires it to its logins (TBrowserLogins holds the waiting change).
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;

namespace quorl {

// "Het opgeslagen wachtwoord van <user name> voor <site> vervangen?", the user name cut after 40
// characters with "…".
QString ReplaceQuestionText(const QString& AUsername, const QString& ASite);

class TReplacePasswordBar : public QFrame {
    Q_OBJECT
public:
    explicit TReplacePasswordBar(QWidget* AParent);
    // Shows the question, or puts it in place of the one shown.
    void Ask(const QString& AUsername, const QString& ASite);

    QLabel* Question() const { return FQuestion; }
    QPushButton* ReplaceButton() const { return FReplace; }
    QPushButton* KeepButton() const { return FKeep; }
    QToolButton* CloseButton() const { return FClose; }

signals:
    // "Vervangen" (true), or "Niet vervangen", the close cross or Esc (false). The bar hides itself.
    void answered(bool AReplace);

private:
    void Answer(bool AReplace);

    QLabel* FQuestion;
    QPushButton* FReplace;
    QPushButton* FKeep;
    QToolButton* FClose;
};

}  // namespace quorl
