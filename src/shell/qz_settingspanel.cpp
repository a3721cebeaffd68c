/*
 * Turns a font and a client width into control sizes, stacks a section's controls by those sizes
 * and picks a muted text colour that stays readable. The builder's creating methods make a child
 * of the panel and hand it to Place, which sets its geometry at the running position and moves
 * that position down. The builder keeps a reference to the metrics, so they must outlive it.
 * Finish comes after the last control, because it takes the panel's height from what was placed
 * last.
 */
#include "shell/qz_settingspanel.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorl {

namespace {

double Channel(double AValue) {
    return AValue <= 0.04045 ? AValue / 12.92 : std::pow((AValue + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& AColor) {
    return 0.2126 * Channel(AColor.redF()) + 0.7152 * Channel(AColor.greenF()) +
           0.0722 * Channel(AColor.blueF());
}

}  // namespace

// The order of the colours makes no difference. The 0.05 terms keep the divisor above zero: white
// on black gives 1.05 / 0.05 = 21.
double ContrastRatio(const QColor& A, const QColor& B) {
    const double la = Luminance(A), lb = Luminance(B);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Step 10 mixes in half of the background and step 1 a twentieth. If no blend reaches 4.5, the
// plain text colour is returned, whatever its own contrast is.
QColor MutedTextColor(const QColor& AText, const QColor& ABackground) {
    // From halfway towards the background back to the text colour, the first blend that reads well.
    for (int step = 10; step > 0; --step) {
        const double t = step * 0.05;
        const QColor blend = QColor::fromRgbF(AText.redF() + (ABackground.redF() - AText.redF()) * t,
                                              AText.greenF() + (ABackground.greenF() - AText.greenF()) * t,
                                              AText.blueF() + (ABackground.blueF() - AText.blueF()) * t);
        if (ContrastRatio(blend, ABackground) >= 4.5) return blend;
    }
    return AText;
}

TSettingsMetrics::TSettingsMetrics(const QFont& AFont, int AClientWidth)
    : FM(AFont),
      F(QFontInfo(AFont).pixelSize()),
      CW(AClientWidth - 48),
      EditHeight(F + 10),
      ButtonHeight(F + 16),
      LabelHeight(FM.height()) {}

int TSettingsMetrics::WrappedHeight(const QString& AText, int AWidth) const {
    return FM.boundingRect(QRect(0, 0, AWidth, 100000), Qt::TextWordWrap, AText).height();
}

TSectionBuilder::TSectionBuilder(QWidget* APanel, const TSettingsMetrics& AMetrics,
                                 const QPalette& ADialogPalette)
    : FPanel(APanel), FMetrics(AMetrics), FDialogPalette(ADialogPalette) {}

// The gap counts for the next control but not for FLastBottom: at y = 4, a height of 26 and a gap
// of 8 give a bottom of 30 and a next position of 38.
QWidget* TSectionBuilder::Place(QWidget* AControl, int ALeft, int AWidth, int AHeight, int AGap) {
    AControl->setGeometry(ALeft, FY, AWidth, AHeight);
    FLastBottom = FY + AHeight;
    FY += AHeight + AGap;
    return AControl;
}

QLabel* TSectionBuilder::Wrapped(const QString& AText, int AGap) {
    auto* label = new QLabel(AText, FPanel);
    label->setWordWrap(true);
    Place(label, kSettingsIndent, FMetrics.CW, FMetrics.WrappedHeight(AText, FMetrics.CW), AGap);
    return label;
}

QLabel* TSectionBuilder::Caption(const QString& AText) {
    auto* label = new QLabel(AText, FPanel);
    Place(label, kSettingsIndent, FMetrics.CW, FMetrics.LabelHeight, 4);
    return label;
}

QLineEdit* TSectionBuilder::Edit(int AWidth, int AGap) {
    auto* edit = new QLineEdit(FPanel);
    Place(edit, kSettingsIndent, AWidth, FMetrics.EditHeight, AGap);
    return edit;
}

QLineEdit* TSectionBuilder::ReadOnlyEdit(const QString& AText, int AWidth, int AGap) {
    QLineEdit* edit = Edit(AWidth, AGap);
    edit->setText(AText);
    edit->setReadOnly(true);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, FDialogPalette.color(QPalette::Button));
    edit->setPalette(p);
    return edit;
}

QPushButton* TSectionBuilder::Button(const QString& ACaption, int ALeft, int AGap) {
    auto* button = new QPushButton(ACaption, FPanel);
    button->setAutoDefault(false);
    Place(button, ALeft, FMetrics.ButtonWidth(ACaption), FMetrics.ButtonHeight, AGap);
    return button;
}

void TSectionBuilder::Finish(int AClientWidth) {
    FPanel->resize(AClientWidth, FLastBottom + 8);
}

}  // namespace quorl
