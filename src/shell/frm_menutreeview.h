// TMenuTreeView: the start menu's custom-painted scrolling widget that shows the rows of qz_menulayout
// like a flat menu (hot row white and bold, folders bold with a small grey triangle, grey connector
// lines, icons scaled to the font height, drop indicators), with the icon cache and helpers of
// qz_menupaint.
//
// The view only draws and reports: presses, releases, Ctrl+wheel, context-menu requests and drag
// events go to the window that owns it, which decides what they do.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <vector>

#include "shell/qz_menulayout.h"
#include "shell/qz_menupaint.h"

namespace quorl {

class TMenuTreeView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMenuTreeView(QWidget* parent = nullptr);

    // The rows to show (borrowed; call RowsChanged after changing them or their open state).
    void SetRows(const TMenuRows* rows);
    void RowsChanged();
    void SetIconCache(TMenuIconCache* icons) { FIcons = icons; }
    // The menu font at a point size; rows become h + 14 high.
    void SetFontSize(int points);
    int FontSize() const { return FFontSize; }
    int FontHeight() const { return FH; }
    const QFont& MenuFont() const { return FFont; }

    const std::vector<int>& Visible() const { return FVisible; }
    // The highlighted row (under the mouse or moved to by keys): a row index or -1.
    int HotRow() const { return FHot; }
    void SetHotRow(int row);
    // The row index at a point of the viewport, -1 for empty space.
    int RowAt(QPoint viewportPos) const;
    // The rectangle of a row in viewport coordinates (empty when the row is hidden).
    QRect RowRect(int row) const;
    void EnsureRowVisible(int row);
    // Rows fully shown by one page.
    int PageRows() const;

    void SetDropIndicator(int row, TDropZone zone);
    void SetDragHandler(IMenuDragHandler* handler);

    // Draws one row; the window's paint and the benchmarks use it.
    void PaintRow(QPainter& painter, int row, const QRect& rect);

signals:
    void RowPressed(int row, Qt::MouseButton button, QPoint globalPos);
    void RowReleased(int row, Qt::MouseButton button);
    // Wheel with Ctrl held: the font size changes instead of scrolling.
    void CtrlWheel(int delta);
    // After the first paint that follows RowsChanged (for timing the opening).
    void Painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void UpdateScrollRange();
    int VisiblePos(int row) const;
    QPixmap IconPixmap(const QIcon& icon);

    const TMenuRows* FRows = nullptr;
    std::vector<int> FVisible;
    std::vector<int> FPosOfRow;  // row index -> position in FVisible, -1 when hidden
    TMenuIconCache* FIcons = nullptr;
    IMenuDragHandler* FDragHandler = nullptr;
    QFont FFont;
    QFont FBoldFont;
    QFont FGlyphFont;
    int FFontSize = 9;
    int FH = 12;
    int FHot = -1;
    int FDropRow = -1;
    TDropZone FDropZone = dzNone;
    QIcon FAppIcon;
    QHash<qint64, QPixmap> FIconPixmaps;  // by QIcon::cacheKey, at the current font height
    int FAscent = 0, FLineHeight = 0, FGlyphAscent = 0, FGlyphLineHeight = 0;
    int FGlyphWidthOpen = 0, FGlyphWidthClosed = 0, FIndent = 0, FIndentBold = 0;
};

}  // namespace quorl
