/*
 * Puts a one-line notice in white on red over the bottom left corner of another widget, in a
 * frameless window of its own. ShowFor builds the text, sizes the window from it and shows it, so
 * one badge serves link after link. A call without a domain or widget takes it away.
 */
#include "browser/frm_linkbadge.h"

#include <QFontMetrics>
#include <QVBoxLayout>

namespace quorl {

QString ExternLinkText(const std::string& ADomain) {
    return QStringLiteral(" Bevat link naar ") + QString::fromStdString(ADomain) + QStringLiteral(" ");
}

QRect ExternLinkBadgeGeometry(const QRect& AClientOnScreen, const QFontMetrics& AWindowFont,
                              const QString& AText) {
    const int width = AWindowFont.horizontalAdvance(AText) + 16;
    const int height = AWindowFont.height() + 8;
    // QRect's bottom() is the last row inside, hence the + 1: with top 50 and height 600 it is
    // 649, so a badge 24 high starts at 626 and also ends on row 649.
    return {AClientOnScreen.left(), AClientOnScreen.bottom() + 1 - height, width, height};
}

TExternLinkBadge::TExternLinkBadge(QWidget* AOwner)
    : QWidget(AOwner,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("FExternLinkForm"));
    // With Qt::WindowDoesNotAcceptFocus, this keeps the keyboard where it was when the badge
    // appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette red = palette();
    red.setColor(QPalette::Window, Qt::red);
    setPalette(red);
    FLabel->setObjectName(QStringLiteral("FExternLinkLabel"));
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setTextFormat(Qt::PlainText);  // the domain comes from the page
    QFont bold = FLabel->font();
    bold.setPointSize(9);
    bold.setBold(true);
    FLabel->setFont(bold);
    QPalette white = FLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    FLabel->setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FLabel);
    hide();
}

void TExternLinkBadge::ShowFor(const std::string& ADomain, QWidget* AWindow) {
    if (ADomain.empty() || !AWindow) {
        hide();
        return;
    }
    const QString text = ExternLinkText(ADomain);
    FLabel->setText(text);
    // Screen coordinates, because the badge is a top-level window even though it has an owner.
    const QRect client(AWindow->mapToGlobal(QPoint(0, 0)), AWindow->size());
    setGeometry(ExternLinkBadgeGeometry(client, QFontMetrics(AWindow->font()), text));
    show();
}

}  // namespace quorl
