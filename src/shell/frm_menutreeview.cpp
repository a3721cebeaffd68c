/*
 * Shows the menu's rows and turns mouse, wheel and drag events into row indexes for its owner.
 * RowsChanged flattens the borrowed rows into two maps, FVisible (position to row) and FPosOfRow
 * (row to position); painting, hit testing and scrolling go through them and the one row height,
 * RowHeight(FH). Callers speak in row indexes, while pixels follow positions. SetFontSize takes FH
 * and the text measures that PaintRow relies on, so the constructor calls it before a row can be
 * drawn. Changes of rows, font or size each end in UpdateScrollRange.
 */
#include "shell/frm_menutreeview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "data/qz_menuconfig.h"

namespace quorl {

TMenuTreeView::TMenuTreeView(QWidget* parent) : QAbstractScrollArea(parent), FAppIcon(QuorlAppIcon()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events come only while a button is held, and the hot row would not
    // follow the mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);  // every row fills its own background
    setFocusPolicy(Qt::StrongFocus);
    SetFontSize(9);
}

// The rows must outlive their use here; null is allowed and leaves an empty view.
void TMenuTreeView::SetRows(const TMenuRows* rows) {
    FRows = rows;
    RowsChanged();
}

// Rebuilds both maps: of five rows with 2 and 3 hidden, FVisible becomes {0, 1, 4} and FPosOfRow
// {0, 1, -1, -1, 2}. Until this has run after a change, the maps still hold the old indexes.
void TMenuTreeView::RowsChanged() {
    FVisible = FRows ? VisibleRows(*FRows) : std::vector<int>();
    FPosOfRow.assign(FRows ? FRows->size() : 0, -1);
    for (int i = 0; i < static_cast<int>(FVisible.size()); ++i) FPosOfRow[FVisible[i]] = i;
    // A hot row that is gone or now hidden is dropped. The drop row needs only the range check, as
    // a hidden row is not painted anyway.
    if (FHot >= static_cast<int>(FPosOfRow.size()) || (FHot >= 0 && FPosOfRow[FHot] < 0)) FHot = -1;
    if (FDropRow >= static_cast<int>(FPosOfRow.size())) FDropRow = -1;
    UpdateScrollRange();
    viewport()->update();
}

void TMenuTreeView::SetFontSize(int points) {
    FFontSize = ClampFontSize(points);
    FH = FontPixelHeight(FFontSize);
    FFont = QApplication::font();
    // Sized in pixels, so that text, icons and row height all derive from the same FH.
    FFont.setPixelSize(FH);
    FFont.setBold(false);
    FBoldFont = FFont;
    FBoldFont.setBold(true);
    FGlyphFont = FFont;
    FGlyphFont.setPixelSize(FontPixelHeight(FFontSize - 2));
    setFont(FFont);
    // Measures every row needs, taken once per font.
    const QFontMetrics normal(FFont), bold(FBoldFont), glyph(FGlyphFont);
    FAscent = normal.ascent();
    FLineHeight = normal.height();
    FGlyphAscent = glyph.ascent();
    FGlyphLineHeight = glyph.height();
    FGlyphWidthOpen = glyph.horizontalAdvance(QStringLiteral("▼ "));
    FGlyphWidthClosed = glyph.horizontalAdvance(QStringLiteral("▶ "));
    // Rows without an icon or triangle start their text this far in; the hot row is bold and has
    // its own width.
    FIndent = normal.horizontalAdvance(QStringLiteral("W "));
    FIndentBold = bold.horizontalAdvance(QStringLiteral("W "));
    // These were scaled to the old FH.
    FIconPixmaps.clear();
    UpdateScrollRange();
    viewport()->update();
}

// Takes -1 and out-of-range rows too, so callers pass FHot or FDropRow unchecked.
int TMenuTreeView::VisiblePos(int row) const {
    return row >= 0 && row < static_cast<int>(FPosOfRow.size()) ? FPosOfRow[row] : -1;
}

void TMenuTreeView::SetHotRow(int row) {
    if (row == FHot) return;
    // Taken before FHot changes, as the old row must be repainted too. With no hot row the
    // rectangle is empty and repaints nothing.
    const QRect before = RowRect(FHot);
    FHot = VisiblePos(row) >= 0 ? row : -1;
    viewport()->update(before);
    viewport()->update(RowRect(FHot));
}

// Adding the scroll value turns the viewport's y into the content's: y 10 scrolled by 52 is 62,
// which is position 2 with rows 26 high. The x plays no part, so a row counts over its full width.
int TMenuTreeView::RowAt(QPoint viewportPos) const {
    const int pos = RowAtY(viewportPos.y() + verticalScrollBar()->value(), static_cast<int>(FVisible.size()),
                           RowHeight(FH));
    return pos < 0 ? -1 : FVisible[pos];
}

QRect TMenuTreeView::RowRect(int row) const {
    const int pos = VisiblePos(row);
    if (pos < 0) return {};
    const int H = RowHeight(FH);
    return {0, pos * H - verticalScrollBar()->value(), viewport()->width(), H};
}

// Scrolls no further than needed. With a viewport 100 high, a row from 78 to 103 moves the bar by
// 103 - 100 + 1 = 4, which puts its last pixel line at 99.
void TMenuTreeView::EnsureRowVisible(int row) {
    const QRect rect = RowRect(row);
    if (rect.isNull()) return;
    QScrollBar* bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() >= viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height() + 1);
}

int TMenuTreeView::PageRows() const {
    // At least 1, so that paging still moves in a view lower than one row.
    return std::max(1, viewport()->height() / RowHeight(FH));
}

void TMenuTreeView::SetDropIndicator(int row, TDropZone zone) {
    // The zone counts as well: moving within one row can change the mark from above to into.
    if (row == FDropRow && zone == FDropZone) return;
    viewport()->update(RowRect(FDropRow));
    FDropRow = row;
    FDropZone = zone;
    viewport()->update(RowRect(FDropRow));
}

void TMenuTreeView::SetDragHandler(IMenuDragHandler* handler) {
    FDragHandler = handler;
    setAcceptDrops(handler != nullptr);
    // The viewport covers the area and is the widget a drag is over, so it must accept drops too.
    viewport()->setAcceptDrops(handler != nullptr);
}

void TMenuTreeView::UpdateScrollRange() {
    const int H = RowHeight(FH);
    const int content = static_cast<int>(FVisible.size()) * H;
    // Ten rows of 26 in a viewport of 100 give a range of 0 to 160. When all rows fit, the range
    // is empty and the bar hides; Qt pulls a value beyond the new range back into it.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setSingleStep(H);
    verticalScrollBar()->setPageStep(std::max(H, viewport()->height()));
}

void TMenuTreeView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void TMenuTreeView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QColor menu = palette().color(QPalette::Window);
    painter.fillRect(event->rect(), menu);
    if (FRows != nullptr) {
        const int H = RowHeight(FH);
        const int offset = verticalScrollBar()->value();
        // Only positions touching the exposed area are drawn: y 30 to 60, unscrolled with rows 26
        // high, gives 1 to 2. An empty menu gives last = -1 and the loop does not run.
        const int first = std::max(0, (event->rect().top() + offset) / H);
        const int last =
            std::min(static_cast<int>(FVisible.size()) - 1, (event->rect().bottom() + offset) / H);
        for (int pos = first; pos <= last; ++pos) {
            const int row = FVisible[pos];
            PaintRow(painter, row, QRect(0, pos * H - offset, viewport()->width(), H));
        }
    }
    // Sent after each paint, those for a hover included, so a listener timing the opening must
    // take the first one only.
    emit Painted();
}

void TMenuTreeView::PaintRow(QPainter& painter, int row, const QRect& rect) {
    const TMenuRow& r = FRows->at(row);
    const QPalette& pal = palette();
    const QColor grey = pal.color(QPalette::Disabled, QPalette::WindowText);
    const int H = rect.height();
    const int top = rect.top();
    const int textTop = top + (H - FH) / 2;
    const int R = rect.width();
    const bool hot = row == FHot;
    // Text sits on a baseline that centres the font's line in the row.
    const int baseline = top + (H - FLineHeight) / 2 + FAscent;
    // Measures with the painter's current font, so the font must be set before the call. The text
    // may run up to kRowLeft from the right edge.
    const auto drawText = [&](int x, const QString& text) {
        painter.drawText(QPoint(x, baseline), FitRowText(painter.fontMetrics(), text, R - x - kRowLeft));
    };

    painter.fillRect(rect, hot && !r.IsFixed() ? QColor(Qt::white) : pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::WindowText));
    painter.setFont(hot && !r.IsFixed() ? FBoldFont : FFont);

    if (r.IsFixed()) {
        if (r.Text == kRowSeparator) {
            const int m = (top + rect.bottom() + 1) / 2;
            painter.setPen(QPen(grey, 1));
            painter.drawLine(8, m, R - 8, m);
            return;
        }
        // Comes after the separator's return, so a separator under the mouse keeps the plain
        // background.
        if (hot) {
            painter.fillRect(rect, Qt::white);
            painter.setFont(FBoldFont);
        }
        int x = kRowLeft;
        // The icon hangs on the caption's first word; the text then moves right by the icon's
        // width and a gap of 4.
        if (r.Text.startsWith(QStringLiteral("About"))) {
            painter.drawPixmap(QRect(x, textTop, FH, FH), IconPixmap(FAppIcon));
            x += FH + 4;
        }
        drawText(x, r.Text);
        return;
    }

    // Saved and restored so that the grey pen does not carry over to the row's text.
    painter.save();
    painter.setPen(QPen(grey, 2, Qt::SolidLine, Qt::FlatCap));
    for (const QLine& line : TreeLineSegments(*FRows, row, rect)) painter.drawLine(line);
    painter.restore();

    const int x = r.Level * kLevelIndent + kRowLeft;
    const TMenuItemType type = r.Node->ItemType();
    const QString path = QString::fromStdString(r.Node->Path());
    // Stays null without an icon cache, without a path or for other types; the row then falls
    // through to the triangle or the plain indent.
    QIcon icon;
    if (FIcons != nullptr && !path.isEmpty()) {
        if (type == mitApp || type == mitFile)
            icon = FIcons->IconForPath(path);
        else if (type == mitDirectory)
            icon = FIcons->DirectoryIcon();
    }
    if (!icon.isNull()) {
        painter.drawPixmap(QRect(x, textTop, FH, FH), IconPixmap(icon));
        drawText(x + FH + 4, r.Text);
    } else if (type == mitFolder) {
        const QString glyph = r.Expanded ? QStringLiteral("▼") : QStringLiteral("▶");
        painter.save();
        painter.setFont(FGlyphFont);
        painter.setPen(grey);
        painter.drawText(QPoint(x, top + (H - FGlyphLineHeight) / 2 + FGlyphAscent), glyph);
        painter.restore();
        // Folder names are bold whether hot or not. The two triangles have their own widths, so
        // the name starts right after the one drawn.
        painter.setFont(FBoldFont);
        drawText(x + (r.Expanded ? FGlyphWidthOpen : FGlyphWidthClosed), r.Text);
    } else if (type != mitSeparator) {
        drawText(x + (hot ? FIndentBold : FIndent), r.Text);
    }

    // Drawn last, over the row's content. For a row at 0 to 25, dzInto outlines 1 to 24, dzAbove
    // draws its line at 1 and the remaining zone at 25.
    if (row == FDropRow && FDropZone != dzNone) {
        const QColor highlight = pal.color(QPalette::Highlight);
        const int bottom = top + H;
        if (FDropZone == dzInto) {
            painter.setPen(QPen(highlight, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(QPoint(2, top + 1), QPoint(R - 3, bottom - 2)));
        } else {
            painter.setPen(QPen(highlight, 2, Qt::SolidLine, Qt::FlatCap));
            const int y = FDropZone == dzAbove ? top + 1 : bottom - 1;
            painter.drawLine(4, y, R - 4, y);
        }
    }
}

QPixmap TMenuTreeView::IconPixmap(const QIcon& icon) {
    // Scaled once per icon and font size; drawing then only copies.
    auto found = FIconPixmaps.constFind(icon.cacheKey());
    if (found != FIconPixmaps.constEnd()) return found.value();
    // The key holds no size, which is why SetFontSize must empty the cache. The device pixel ratio
    // keeps icons sharp on scaled screens.
    const QPixmap pixmap = icon.pixmap(QSize(FH, FH), devicePixelRatioF());
    FIconPixmaps.insert(icon.cacheKey(), pixmap);
    return pixmap;
}

void TMenuTreeView::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    // Row -1 reports a press on empty space. The global position lets the owner open a popup
    // there.
    emit RowPressed(row, event->button(), event->globalPosition().toPoint());
}

void TMenuTreeView::mouseReleaseEvent(QMouseEvent* event) {
    emit RowReleased(RowAt(event->position().toPoint()), event->button());
}

void TMenuTreeView::mouseMoveEvent(QMouseEvent* event) {
    SetHotRow(RowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TMenuTreeView::leaveEvent(QEvent* event) {
    SetHotRow(-1);
    QAbstractScrollArea::leaveEvent(event);
}

void TMenuTreeView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Handled either way: never scrolls.
        if (event->angleDelta().y() != 0) emit CtrlWheel(event->angleDelta().y());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TMenuTreeView::keyPressEvent(QKeyEvent* event) {
    // The window handles every key, whichever control has the focus.
    event->ignore();
}

// The handler gets the event itself and the row under it, -1 for empty space; with no handler the
// drag is refused.
void TMenuTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (FDragHandler)
        FDragHandler->MenuDragEnter(event, RowAt(event->position().toPoint()));
    else
        event->ignore();
}

void TMenuTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (FDragHandler)
        FDragHandler->MenuDragMove(event, RowAt(event->position().toPoint()));
    else
        event->ignore();
}

void TMenuTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    if (FDragHandler) FDragHandler->MenuDragLeave(event);
}

void TMenuTreeView::dropEvent(QDropEvent* event) {
    if (FDragHandler)
        FDragHandler->MenuDrop(event, RowAt(event->position().toPoint()));
    else
        event->ignore();
}

}  // namespace quorl
