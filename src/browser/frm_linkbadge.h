// The external-link badge: a small red window at the bottom left of a browser window's client area
// that names the site a hovered link leads to ("externlink" messages).
#pragma once

#include <QLabel>
#include <QRect>
#include <string>

class QFontMetrics;

namespace quorl {

// " Bevat link naar <domain> " (a blank before and after).
QString ExternLinkText(const std::string& ADomain);
// Where the badge goes: as wide as the text plus 16, as high as the text plus 8, its left edge at the
// client area's left edge and its bottom at the client area's bottom (screen coordinates).
QRect ExternLinkBadgeGeometry(const QRect& AClientOnScreen, const QFontMetrics& AWindowFont,
                              const QString& AText);

class TExternLinkBadge : public QWidget {
    Q_OBJECT
public:
    explicit TExternLinkBadge(QWidget* AOwner);
    // Shows the badge for the domain under AWindow's client area, or hides it for an empty domain.
    void ShowFor(const std::string& ADomain, QWidget* AWindow);
    QLabel* Label() const { return FLabel; }

private:
    QLabel* FLabel;
};

}  // namespace quorl
