/*
 * Shows a modal about box whose size follows from its text. The constructor measures the text in
 * the dialog's font, places icon, label and button at pixel positions computed from that, then
 * fixes the window size and centres it in the work area.
 */
#include "shell/frm_about.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "shell/qz_menulayout.h"
#include "shell/qz_menupaint.h"

namespace quorl {

const QString kAboutText = QStringLiteral(
    "Quorl\r\n"
    "Versie 1.1 (17 december 2026)\r\n"
    "Wachtwoordkluis, startmenu en webbrowser in één programma.\r\n"
    "\r\n"
    "• Versleutelde kluis (AES-256 met Argon2)\r\n"
    "• Ingebouwde browser die inloggegevens voor je invult\r\n"
    "• Blokkeert tracker- en advertentiedomeinen\r\n"
    "• Blokkeert trackingscripts\r\n"
    "• Geen telemetrie");

TAboutForm::TAboutForm(QWidget* owner, int fontSize) : QDialog(owner) {
    setWindowTitle(QStringLiteral("About Quorl"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont dialogFont = QApplication::font();
    // The size is set in pixels because the geometry below is in pixels too; the metrics must come
    // from this same font, which the child widgets inherit.
    dialogFont.setPixelSize(FontPixelHeight(ClampFontSize(fontSize)));
    setFont(dialogFont);
    const QFontMetrics metrics(dialogFont);
    const QString text = QString(kAboutText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // Widest line unwrapped, then the height wrapped at the label's width.
    const int W = metrics.boundingRect(QRect(), Qt::AlignLeft, text).width();
    // 96 is the left margin, the icon and a gap (24 + 48 + 24); 8 is slack beside the widest line,
    // and 24 the right margin. W = 400 gives 528, and a label of 408.
    const int clientWidth = 96 + (W + 8) + 24;
    const int labelWidth = clientWidth - 120;
    const int T =
        metrics.boundingRect(QRect(0, 0, labelWidth, 0), Qt::AlignLeft | Qt::TextWordWrap, text).height();

    imgIcon = new QLabel(this);
    imgIcon->setGeometry(24, 24, 48, 48);
    imgIcon->setPixmap(QuorlAppIcon().pixmap(48, 48));
    imgIcon->setScaledContents(true);

    lblText = new QLabel(text, this);
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblText->setGeometry(96, 24, labelWidth, T);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    const int buttonWidth = metrics.horizontalAdvance(QStringLiteral("OK")) + 32;
    const int buttonHeight = dialogFont.pixelSize() + 16;
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // The taller of text and icon sets the height, so a short text cannot push the button over the
    // icon. With T = 150 and a 32-pixel button this is 250, and the button starts at 194, 20 below
    // the text.
    const int clientHeight = std::max(24 + T, 24 + 48) + 20 + buttonHeight + 24;
    btnOK->setGeometry(clientWidth - 24 - buttonWidth, clientHeight - 24 - buttonHeight, buttonWidth,
                       buttonHeight);
    // No layout manager moves the widgets, so their positions hold only for this size.
    setFixedSize(clientWidth, clientHeight);

    // On the screen the user works on; its owner, the start menu, is mostly hidden by now.
    move(UserWorkArea(owner).center() - QPoint(clientWidth / 2, clientHeight / 2));
}

void ShowAboutBox(QWidget* owner, int fontSize) {
    TAboutForm form(owner, fontSize);
    RunModalDialog(form);
}

}  // namespace quorl
