#include "browser/frm_replacebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace quorl {
namespace {

constexpr qsizetype kMaxShownName = 40;

// At most AMax characters (whole code points), then "…".
QString Elided(const QString& AText, qsizetype AMax) {
    const QList<uint> points = AText.toUcs4();
    if (points.size() <= AMax) return AText;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), AMax) + QChar(0x2026);
}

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
        .arg(Elided(AUsername, kMaxShownName), ASite);
}

TReplacePasswordBar::TReplacePasswordBar(QWidget* AParent)
    : QFrame(AParent),
      FQuestion(new QLabel(this)),
      FReplace(AnswerButton(QStringLiteral("Vervangen"), this)),
      FKeep(AnswerButton(QStringLiteral("Niet vervangen"), this)),
      FClose(new QToolButton(this)) {
    setObjectName(QStringLiteral("pnlReplacePassword"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC4));
    yellow.setColor(QPalette::WindowText, Qt::black);
    setPalette(yellow);

    FQuestion->setTextFormat(Qt::PlainText);  // the user name and the site come from outside
    FQuestion->setWordWrap(true);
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

    connect(FReplace, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(FKeep, &QPushButton::clicked, this, [this] { Answer(false); });
    connect(FClose, &QToolButton::clicked, this, [this] { Answer(false); });
    // Esc anywhere in the window while the question shows, the page included.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { Answer(false); });
    hide();
}

void TReplacePasswordBar::Ask(const QString& AUsername, const QString& ASite) {
    FQuestion->setText(ReplaceQuestionText(AUsername, ASite));
    show();
}

void TReplacePasswordBar::Answer(bool AReplace) {
    if (isHidden()) return;
    hide();
    emit answered(AReplace);
}

}  // namespace quorl
