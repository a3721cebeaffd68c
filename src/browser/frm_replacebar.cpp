#include "browser/frm_replacebar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include "platform/qt/qt_text.h"

namespace quorl {
namespace {

constexpr qsizetype kMaxShownName = 40;

QPushButton* AnswerButton(const QString& AText, QWidget* AParent) {
    auto* button = new QPushButton(AText, AParent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

QString ReplaceQuestionText(const QString& AUsername, const QString& ASite) {
    return QStringLiteral("Het opgeslagen wachtwoord van %1 voor %2 vervangen?")
        .arg(IsolatedOneLine(AUsername, kMaxShownName), IsolatedOneLine(ASite));
}

TReplacePasswordBar::TReplacePasswordBar(QWidget* AParent)
    : QFrame(AParent),
      FQuestion(new QLabel(this)),
      FReplace(AnswerButton(QStringLiteral("Vervangen"), this)),
      FKeep(AnswerButton(QStringLiteral("Niet vervangen"), this)),
      FClose(new QToolButton(this)),
      FWaitTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("pnlReplacePassword"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC4));
    yellow.setColor(QPalette::WindowText, Qt::black);
    setPalette(yellow);

    FQuestion->setTextFormat(Qt::PlainText);  // the user name and the site come from outside
    FQuestion->setWordWrap(false);            // one line: no part of the question is ever out of sight
    FClose->setText(QStringLiteral("\u00D7"));
    FClose->setToolTip(QStringLiteral("Sluiten"));
    FClose->setAutoRaise(true);
    FClose->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->addWidget(FQuestion, 1);
    layout->addWidget(FReplace);
    layout->addWidget(FKeep);
    layout->addWidget(FClose);

    // Every press on the bar passes the wait first, also one on a button that still looks inactive.
    for (QObject* part : std::initializer_list<QObject*>{this, FQuestion, FReplace, FKeep, FClose})
        part->installEventFilter(this);
    FWaitTimer->setSingleShot(true);
    connect(FWaitTimer, &QTimer::timeout, this, [this] { WaitTimerTick(); });

    connect(FReplace, &QPushButton::clicked, this, [this] { ButtonClicked(true); });
    connect(FKeep, &QPushButton::clicked, this, [this] { ButtonClicked(false); });
    connect(FClose, &QToolButton::clicked, this, [this] { ButtonClicked(false); });
    // Esc anywhere in the window while the question shows, the page included.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { Answer(false); });
    hide();
}

void TReplacePasswordBar::Ask(const QString& AUsername, const QString& ASite) {
    FQuestion->setText(ReplaceQuestionText(AUsername, ASite));
    StartWait();
    show();
}

bool TReplacePasswordBar::TakesClicks() const {
    return Now() >= FReadyAt;
}

void TReplacePasswordBar::StartWait() {
    FReadyAt = Now() + kReplaceAnswerDelay;
    ShowButtonsActive(false);
    FWaitTimer->start(kReplaceAnswerDelay);
}

void TReplacePasswordBar::ShowButtonsActive(bool AActive) {
    for (QWidget* button : std::initializer_list<QWidget*>{FReplace, FKeep, FClose})
        button->setEnabled(AActive);
}

void TReplacePasswordBar::WaitTimerTick() {
    if (isHidden()) return;
    const auto left = FReadyAt - Now();
    if (left <= TClock::duration::zero())
        ShowButtonsActive(true);
    else
        FWaitTimer->start(std::chrono::ceil<std::chrono::milliseconds>(left));
}

bool TReplacePasswordBar::PressTaken() {
    if (!TakesClicks()) {
        StartWait();
        return false;
    }
    // The clock may run ahead of the timer that shows the buttons active.
    ShowButtonsActive(true);
    return true;
}

bool TReplacePasswordBar::eventFilter(QObject* AWatched, QEvent* AEvent) {
    const QEvent::Type type = AEvent->type();
    // An ignored press never reaches its button, so its release clicks nothing either.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !PressTaken())
        return true;
    return QFrame::eventFilter(AWatched, AEvent);
}

void TReplacePasswordBar::ButtonClicked(bool AReplace) {
    // A question put in place of another while the button was held waits again.
    if (TakesClicks()) Answer(AReplace);
}

void TReplacePasswordBar::Answer(bool AReplace) {
    if (isHidden()) return;
    hide();
    emit answered(AReplace);
}

}  // namespace quorl
