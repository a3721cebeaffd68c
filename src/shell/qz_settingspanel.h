// The settings dialog's measures and the helper that stacks a section's controls top-down in its
// panel: F is the dialog font's height in pixels, an edit is F + 10 high, a button F + 16 high and its
// caption's width plus 32 wide, and controls sit 24 pixels from the left.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorl {

struct TSettingsMetrics {
    TSettingsMetrics(const QFont& AFont, int AClientWidth);

    int TextWidth(const QString& AText) const { return FM.horizontalAdvance(AText); }
    int ButtonWidth(const QString& ACaption) const { return TextWidth(ACaption) + 32; }
    // The height of a text word-wrapped to AWidth.
    int WrappedHeight(const QString& AText, int AWidth) const;

    QFontMetrics FM;
    int F;   // the font's height in pixels
    int CW;  // full width of a control: client width - 48
    int EditHeight;
    int ButtonHeight;
    int LabelHeight;
};

inline constexpr int kSettingsIndent = 24;

// The WCAG contrast ratio of two colours, from 1 to 21.
double ContrastRatio(const QColor& A, const QColor& B);
// A muted text colour between AText and ABackground that still keeps a contrast of 4.5:1 (WCAG AA)
// against ABackground, so secondary lines stay readable in light and dark palettes.
QColor MutedTextColor(const QColor& AText, const QColor& ABackground);

// Places controls in a section panel from y = 4 down; each call places one control at the running
// position and advances it by the control's height and the gap given.
class TSectionBuilder {
public:
    TSectionBuilder(QWidget* APanel, const TSettingsMetrics& AMetrics, const QPalette& ADialogPalette);

    // A word-wrapped text, CW wide, as tall as the text needs.
    QLabel* Wrapped(const QString& AText, int AGap);
    // A caption above an edit; 4 pixels follow it.
    QLabel* Caption(const QString& AText);
    QLineEdit* Edit(int AWidth, int AGap);
    // Read-only, painted in the button-face colour.
    QLineEdit* ReadOnlyEdit(const QString& AText, int AWidth, int AGap);
    QPushButton* Button(const QString& ACaption, int ALeft, int AGap);
    // Any other control, placed at ALeft with the given size.
    QWidget* Place(QWidget* AControl, int ALeft, int AWidth, int AHeight, int AGap);

    int Y() const { return FY; }
    void SetY(int AY) { FY = AY; }
    void Skip(int APixels) { FY += APixels; }
    // Sizes the panel: the dialog's client width, the last control's bottom plus 8 high.
    void Finish(int AClientWidth);

    QWidget* Panel() const { return FPanel; }
    const TSettingsMetrics& Metrics() const { return FMetrics; }

private:
    QWidget* FPanel;
    const TSettingsMetrics& FMetrics;
    QPalette FDialogPalette;
    int FY = 4;
    int FLastBottom = 0;
};

}  // namespace quorl
