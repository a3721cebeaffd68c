/*
 * Turns a bookmark folder from the bar's TMenuConfig into tree items and shows them in a frameless
 * window. ShowFolder clears the tree and copies the nodes in, FitToRows sizes and places the
 * window, and UpdateScrollIndicators runs last because it needs that size. The items carry IDs,
 * not node pointers, so a click or a drop looks its node up again in the config. The tree hands
 * painting and mouse events to the form, whose press, move and release handlers share the drag
 * fields to tell a click from a drag. Changes end in CommandDone, which rebuilds the tree, so no
 * QTreeWidgetItem pointer may be kept across it.
 */
#include "browser/frm_bookmarkdropdown.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>

namespace quorl {

namespace {

// AddTreeNode stores these three values in column 0 of each item: the node's ID, whether it is a
// folder, and the icon text that DrawRow passes to GetIconBitmap.
constexpr int kRoleID = Qt::UserRole;
constexpr int kRoleFolder = Qt::UserRole + 1;
constexpr int kRoleIcon = Qt::UserRole + 2;

// A null item gives an empty ID. The mouse handlers rely on this: a press below the last row
// leaves FDragNodeID empty, and then no drag can start.
std::string IDOf(const QTreeWidgetItem* AItem) {
    return AItem ? AItem->data(0, kRoleID).toString().toStdString() : std::string();
}

// Counts the parents, so a top-level row is level 0 and a row inside an open sub-folder is level
// 1. The item must not be null.
int Level(const QTreeWidgetItem* AItem) {
    int level = 0;
    for (const QTreeWidgetItem* p = AItem->parent(); p != nullptr; p = p->parent()) ++level;
    return level;
}

bool HasNextSibling(const QTreeWidgetItem* AItem) {
    // The const_cast is there because indexOfChild takes a non-const pointer; the item is not
    // changed.
    if (const QTreeWidgetItem* parent = AItem->parent())
        return parent->indexOfChild(const_cast<QTreeWidgetItem*>(AItem)) < parent->childCount() - 1;
    // Top-level items have no parent item, so the tree itself has to give their position and
    // count.
    const QTreeWidget* tree = AItem->treeWidget();
    return tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(AItem)) < tree->topLevelItemCount() - 1;
}

// Looks at the ancestors and not at the item's own state: a closed folder is itself shown while
// its children are not. Top-level rows have no ancestors and so are shown.
bool IsShown(const QTreeWidgetItem* AItem) {
    for (const QTreeWidgetItem* p = AItem->parent(); p != nullptr; p = p->parent())
        if (!p->isExpanded()) return false;
    return true;
}

// The font of a folder row's arrow, and the arrow of an open or closed folder.
QFont SmallFont(QFont AFont) {
    // Two points smaller than the row font, 9 becoming 7. The floor of 1 keeps the size valid, as
    // setPointSize needs a value above zero.
    AFont.setPointSize(std::max(1, AFont.pointSize() - 2));
    return AFont;
}

QString ArrowOf(const QTreeWidgetItem* AItem) {
    return AItem->isExpanded() ? QStringLiteral("\u25BC") : QStringLiteral("\u25B6");
}

// Rows of one fixed height.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Set by SetTreeFontSize. The tree uses uniform row heights, so one value serves for the whole
    // list.
    int Height = 26;
    // The width of 1 is a token value: TDropdownTree::drawRow stretches each row to the viewport,
    // and FitToRows measures the captions itself.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, Height}; }
};

// The thin bar with a triangle that scrolls the tree by one row.
class TScrollIndicator : public QWidget {
public:
    // ATag is the scroll direction, -1 for up and 1 for down. The bar starts hidden, and
    // UpdateScrollIndicators shows it when needed.
    TScrollIndicator(QWidget* AParent, int ATag) : QWidget(AParent), FTag(ATag) {
        setCursor(Qt::PointingHandCursor);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const int cx = width() / 2, cy = height() / 2;
        // Both triangles are 10 pixels wide and 5 high around the centre. In a bar 100 wide and 12
        // high the up arrow has its tip at (50, 3) and its base from (45, 8) to (55, 8).
        const QPoint up[] = {{cx, cy - 3}, {cx - 5, cy + 2}, {cx + 5, cy + 2}};
        const QPoint down[] = {{cx, cy + 3}, {cx - 5, cy - 2}, {cx + 5, cy - 2}};
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(FTag < 0 ? up : down, 3);
    }

public:
    int Tag() const { return FTag; }

private:
    int FTag;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The drop-down's tree: draws every row itself and hands the mouse to the form.

class TDropdownTree : public QTreeWidget {
public:
    TDropdownTree(TBookmarkDropdownForm* AForm) : QTreeWidget(AForm), FForm(AForm) {
        setObjectName(QStringLiteral("FTreeView"));
        setFrameShape(QFrame::NoFrame);
        setHeaderHidden(true);
        setColumnCount(1);
        // No indentation or decoration from Qt: DrawRow works out the indent, lines and arrows
        // from the item's level.
        setIndentation(0);
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        // The view must not open folders by itself. ClickItem does it, since it also has to store
        // the state in the node and fit the window again.
        setItemsExpandable(false);
        setExpandsOnDoubleClick(false);
        setEditTriggers(NoEditTriggers);
        setSelectionMode(SingleSelection);
        // The scroll bars are not drawn, but the vertical one still keeps its value and range,
        // which ScrollRow and UpdateScrollIndicators use.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scrolling per item makes the scroll bar count rows instead of pixels. ScrollRow's step
        // of 1 and the row arithmetic in UpdateScrollIndicators depend on it.
        setVerticalScrollMode(ScrollPerItem);
        // Without tracking, move events would arrive only while a button is held, and the row
        // under the mouse would not light up.
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        Delegate = new TRowDelegate(this);
        setItemDelegate(Delegate);
    }

    // Lays the rows out now, so the scroll range is current.
    void Relayout() {
        // Qt puts off the layout after items change. Both calls are protected in the Qt classes,
        // which is why the form reaches them through this method.
        executeDelayedItemsLayout();
        updateGeometries();
    }

    TRowDelegate* Delegate;
    // The row under the mouse. A persistent index turns invalid when its row is removed, where a
    // plain index would be left stale.
    QPersistentModelIndex Hot;

protected:
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption,
                 const QModelIndex& AIndex) const override {
        // The row is widened to the full viewport so that the background and the connecting lines
        // reach the left edge at any level.
        QRect rect = AOption.rect;
        rect.setLeft(0);
        rect.setWidth(viewport()->width());
        FForm->DrawRow(APainter, rect, itemFromIndex(AIndex), AIndex == Hot);
    }
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    // The mouse handlers do not call the base class, so Qt's own selecting and dragging stay out
    // of the way; TreeMousePress sets the current item instead.
    void mousePressEvent(QMouseEvent* AEvent) override { FForm->TreeMousePress(AEvent); }
    // Qt sends the second press of a quick pair as a double click. Handled as a press, it sets the
    // drag state afresh, so two fast clicks on a folder open and close it.
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override { FForm->TreeMousePress(AEvent); }
    void mouseMoveEvent(QMouseEvent* AEvent) override { FForm->TreeMouseMove(AEvent); }
    void mouseReleaseEvent(QMouseEvent* AEvent) override { FForm->TreeMouseRelease(AEvent); }
    void wheelEvent(QWheelEvent* AEvent) override {
        if (!FForm->TreeWheel(AEvent)) QTreeWidget::wheelEvent(AEvent);
    }
    bool viewportEvent(QEvent* AEvent) override {
        // No move event comes once the mouse has left, so the highlight is removed here.
        if (AEvent->type() == QEvent::Leave && Hot.isValid()) {
            Hot = QPersistentModelIndex();
            viewport()->update();
        }
        return QTreeWidget::viewportEvent(AEvent);
    }

private:
    TBookmarkDropdownForm* FForm;
};

// ---------------------------------------------------------------------------------------------------
// The form

TBookmarkDropdownForm::TBookmarkDropdownForm(TBookmarkBar* AOwner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FOwnerBar(AOwner),
      FGlobeIcon(GlobeIcon()) {
    setObjectName(QStringLiteral("BookmarkDropdown"));
    setAutoFillBackground(true);
    UseMenuColors(this, QPalette::Window, QPalette::WindowText);

    // Holding the button for 150 ms sets FWasDragging. A release before that stops the timer and
    // counts as a click.
    FDragTimer.setInterval(150);
    FDragTimer.setSingleShot(true);
    connect(&FDragTimer, &QTimer::timeout, this, [this] { FWasDragging = true; });

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("FPopup"));
    auto add = [this](const char* AName, const QString& ACaption, void (TBookmarkDropdownForm::*AHandler)()) {
        return AddMenuCommand(FPopup, AName, ACaption, this, AHandler);
    };
    mnuEdit = add("mnuEdit", QStringLiteral("Bewerken"), &TBookmarkDropdownForm::DropdownEditClick);
    mnuDelete = add("mnuDelete", QStringLiteral("Verwijderen"), &TBookmarkDropdownForm::DropdownDeleteClick);
    mnuCut = add("mnuCut", QStringLiteral("Knippen"), &TBookmarkDropdownForm::DropdownCutClick);
    mnuPaste = add("mnuPaste", QStringLiteral("Plakken"), &TBookmarkDropdownForm::DropdownPasteClick);
    mnuOpen = add("mnuOpen", QStringLiteral("Openen"), &TBookmarkDropdownForm::DropdownOpenClick);
    FPopup->addSeparator();
    mnuAddFolder =
        add("mnuAddFolder", QStringLiteral("Map toevoegen"), &TBookmarkDropdownForm::DropdownAddFolderClick);
    mnuAddBookmark = add("mnuAddBookmark", QStringLiteral("Bladwijzer toevoegen"),
                         &TBookmarkDropdownForm::DropdownAddBookmarkClick);

    // Inset by the border width, so the frame drawn in paintEvent stays visible around the tree.
    FTreeView = new TDropdownTree(this);
    FTreeView->move(kDropdownBorder, kDropdownBorder);
    // The tree takes the keyboard focus, so the form has to catch Esc before the tree handles it.
    FTreeView->installEventFilter(this);
    UseMenuColors(FTreeView, QPalette::Base, QPalette::Text);
    // Needs the tree and its delegate to exist, as it sets both the font and the row height.
    SetTreeFontSize(9);

    FIndicatorTop = new TScrollIndicator(this, -1);
    FIndicatorTop->setObjectName(QStringLiteral("FIndicatorTop"));
    FIndicatorBottom = new TScrollIndicator(this, 1);
    FIndicatorBottom->setObjectName(QStringLiteral("FIndicatorBottom"));
    for (QWidget* bar : {FIndicatorTop, FIndicatorBottom}) bar->installEventFilter(this);
    // Repeats the scroll step every 80 ms while an indicator is held down; the event filter starts
    // and stops it.
    FIndicatorTimer.setInterval(80);
    connect(&FIndicatorTimer, &QTimer::timeout, this, [this] { ScrollRow(FIndicatorScrollDir); });
    // Restarted by each wheel event, so a quick series of them leads to one update, 50 ms after
    // the last.
    FUpdateTimer.setInterval(50);
    FUpdateTimer.setSingleShot(true);
    connect(&FUpdateTimer, &QTimer::timeout, this, &TBookmarkDropdownForm::UpdateScrollIndicators);
}

TBookmarkDropdownForm::~TBookmarkDropdownForm() = default;

QTreeWidget* TBookmarkDropdownForm::Tree() const {
    return FTreeView;
}

// Changes the font together with the row height, which must match it. The window keeps its size
// until FitToRows runs again, for example through RefreshFolder.
void TBookmarkDropdownForm::SetTreeFontSize(int APoints) {
    QFont font = FTreeView->font();
    font.setPointSize(APoints);
    FTreeView->setFont(font);
    FTreeView->Delegate->Height = FontPixelHeight(APoints, logicalDpiY()) + kDropdownRowExtra;
}

int TBookmarkDropdownForm::TreeFontSize() const {
    return FTreeView->font().pointSize();
}

// Walks the items in tree order, those in closed folders included, and returns null when no item
// has the ID.
QTreeWidgetItem* TBookmarkDropdownForm::ItemOf(const std::string& AID) const {
    for (QTreeWidgetItemIterator it(FTreeView); *it; ++it)
        if (IDOf(*it) == AID) return *it;
    return nullptr;
}

void TBookmarkDropdownForm::AddTreeNode(QTreeWidgetItem* AParent, const TMenuNode* ANode) {
    const bool folder = ANode->ItemType() == mitFolder;
    // Nodes of other types get no row, and neither does anything below them.
    if (!folder && ANode->ItemType() != mitBookmark) return;
    auto* item = new QTreeWidgetItem();
    // Folder names are kept whole, while bookmark names are shortened by TruncateCaption before
    // they are measured or drawn.
    item->setText(0, folder ? QString::fromStdString(ANode->Name())
                            : TruncateCaption(QString::fromStdString(ANode->Name())));
    item->setData(0, kRoleID, QString::fromStdString(ANode->ID()));
    item->setData(0, kRoleFolder, folder);
    item->setData(0, kRoleIcon, QString::fromStdString(ANode->IconData()));
    // The item has to be in the tree before setExpanded below: the open state belongs to the view,
    // and an item without a view ignores the call.
    if (AParent)
        AParent->addChild(item);
    else
        FTreeView->addTopLevelItem(item);
    if (!folder) return;
    for (const auto& child : ANode->Children()) AddTreeNode(item, child.get());
    item->setExpanded(ANode->Expanded());
}

void TBookmarkDropdownForm::ShowFolder(const std::string& AFolderID, int AScreenLeft, int AScreenTop) {
    // RefreshFolder passes FFolderID itself as AFolderID, so FFolderID must not be cleared or
    // changed before the lookup below.
    FFolderID = AFolderID;
    FContextNodeID.clear();
    FDragNodeID.clear();
    FDragActive = false;
    TMenuConfig* config = FOwnerBar->MenuConfig();
    const TMenuNode* folder = config ? config->FindBookmarkByID(AFolderID) : nullptr;
    // Painting is held back while the tree is emptied and filled, so no half-built list appears.
    FTreeView->setUpdatesEnabled(false);
    FTreeView->Hot = QPersistentModelIndex();
    FTreeView->clear();
    // An ID that is unknown or not a folder adds no rows, and so ends in the hiding branch below,
    // like an empty folder.
    if (folder && folder->ItemType() == mitFolder)
        for (const auto& child : folder->Children()) AddTreeNode(nullptr, child.get());
    FTreeView->setUpdatesEnabled(true);
    if (FTreeView->topLevelItemCount() == 0) {
        HideDropdown();
        return;
    }

    // Sized and placed before show, so the window does not appear in one spot and then jump.
    FitToRows(QPoint(AScreenLeft, AScreenTop));
    show();
    raise();
    activateWindow();
    UpdateScrollIndicators();
}

// The width comes from all items, those in closed folders included, but the height only from the
// shown rows. Opening a sub-folder on the same screen therefore makes the window taller without
// changing its width.
void TBookmarkDropdownForm::FitToRows(const QPoint& AAt) {
    const int fontHeight = FontPixelHeight(TreeFontSize(), logicalDpiY());
    QFont bold = FTreeView->font();
    bold.setBold(true);
    const QFontMetrics plain(FTreeView->font()), boldMetrics(bold),
        smallMetrics(SmallFont(FTreeView->font()));
    int widest = 0, rows = 0;
    for (QTreeWidgetItemIterator it(FTreeView); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        // Folders are measured as drawn, with a small arrow and a bold name. The open arrow stands
        // in for both states, so the result does not depend on which folders are open.
        const int text = item->data(0, kRoleFolder).toBool()
                             ? smallMetrics.horizontalAdvance(QStringLiteral("\u25BC ")) +
                                   boldMetrics.horizontalAdvance(item->text(0))
                             : plain.horizontalAdvance(item->text(0));
        widest = std::max(widest, DropdownRowExtent(Level(item), text));
        if (IsShown(item)) ++rows;
    }
    // screenAt returns null for a point outside the screens. The primary screen is used then, and
    // a fixed area if there is none either.
    QScreen* screen = QGuiApplication::screenAt(AAt);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    FClientSize = DropdownClientSize(widest, rows, fontHeight, area.height());
    // Never wider than the work area: a longer row is elided where it is drawn.
    FClientSize.setWidth(std::min(FClientSize.width(), area.width() - 2 * kDropdownBorder));
    // DropdownClientSize gives the tree's area; the window adds the border on both sides.
    const QSize windowSize = FClientSize + QSize(2 * kDropdownBorder, 2 * kDropdownBorder);
    setFixedSize(windowSize);
    FTreeView->setGeometry(kDropdownBorder, kDropdownBorder, FClientSize.width(), FClientSize.height());
    move(DropdownPosition(area, AAt, windowSize));
}

void TBookmarkDropdownForm::RefreshFolder() {
    if (FFolderID.empty()) return;
    ShowFolder(FFolderID, x(), y());
}

void TBookmarkDropdownForm::HideDropdown() {
    // The timers stop first: a hidden window may not get the mouse release that would otherwise
    // end the repeated scrolling.
    FDragTimer.stop();
    FIndicatorTimer.stop();
    hide();
    FOwnerBar->DropdownHidden();
}

void TBookmarkDropdownForm::UpdateScrollIndicators() {
    // The scroll bar's range describes the old rows until the layout has run, so this has to come
    // before it is read.
    FTreeView->Relayout();
    const QScrollBar* bar = FTreeView->verticalScrollBar();
    // The last argument below is the total number of rows. With 30 rows and 10 of them visible,
    // the range is 0 to 20 and the page step 10, giving 20 + 10 = 30.
    const int first = bar->value() - bar->minimum();
    const int page = bar->pageStep();
    const TScrollIndicators need = ScrollIndicatorsFor(first, page, bar->maximum() - bar->minimum() + page);
    const int w = FClientSize.width(), h = FClientSize.height();
    // The indicators lie over the top and bottom of the tree without making it smaller, so showing
    // one does not alter the page size just read.
    FIndicatorTop->setGeometry(kDropdownBorder, kDropdownBorder, w, kIndicatorHeight);
    FIndicatorBottom->setGeometry(kDropdownBorder, kDropdownBorder + h - kIndicatorHeight, w,
                                  kIndicatorHeight);
    FIndicatorTop->setVisible(need.Top);
    FIndicatorBottom->setVisible(need.Bottom);
    if (need.Top) FIndicatorTop->raise();
    if (need.Bottom) FIndicatorBottom->raise();
}

void TBookmarkDropdownForm::ScrollRow(int ADirection) {
    QScrollBar* bar = FTreeView->verticalScrollBar();
    // setValue keeps the value within the range, so a step past either end leaves the tree where
    // it is.
    bar->setValue(bar->value() + (ADirection < 0 ? -1 : 1));
    UpdateScrollIndicators();
}

QPixmap TBookmarkDropdownForm::GetIconBitmap(const std::string& AIconData) {
    if (AIconData.empty()) return {};
    const QString key = QString::fromStdString(AIconData);
    // The iterator tells a text not seen before from one whose cached result is a null pixmap, so
    // bad icon data is decoded once and not at every repaint.
    auto cached = FIconCache.constFind(key);
    if (cached != FIconCache.constEnd()) return *cached;
    const QImage image = DecodeBookmarkIcon(AIconData);
    const QPixmap result = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    FIconCache.insert(key, result);
    return result;
}

void TBookmarkDropdownForm::DrawRow(QPainter* APainter, const QRect& ARect, QTreeWidgetItem* AItem,
                                    bool AHot) const {
    if (AItem == nullptr) return;
    // The painter is shared by the rows of one paint pass; save and restore keep this row's pen,
    // brush and font from reaching the next.
    APainter->save();
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    APainter->fillRect(ARect, AHot ? QColor(Qt::white) : MenuColor());

    const int level = Level(AItem);
    // Draws the tree lines; top-level rows have none. The horizontal line runs from the stem to 2
    // pixels before the arrow or icon, which starts at level * kDropdownIndent + 8.
    if (level >= 1) {
        APainter->setPen(QPen(grey, 2, Qt::SolidLine, Qt::FlatCap));
        const int mid = ARect.top() + ARect.height() / 2;
        const int stem = (level - 1) * kDropdownIndent + 22;
        APainter->drawLine(stem, mid, level * kDropdownIndent + 6, mid);
        // The last child's stem stops at the middle of the row, forming a corner. Other stems run
        // one pixel past the bottom and so meet the next row's stem.
        APainter->drawLine(stem, HasNextSibling(AItem) ? ARect.bottom() + 1 : mid, stem, ARect.top());
        // Continues the stems of ancestors that have a later sibling. For a row at level 3, the
        // parent's line is at kDropdownIndent + 22 and the grandparent's at 22; level 0 has no
        // stem, so the loop ends there.
        int ancestorLevel = level - 1;
        for (const QTreeWidgetItem* a = AItem->parent(); a != nullptr && ancestorLevel >= 1;
             a = a->parent(), --ancestorLevel) {
            if (!HasNextSibling(a)) continue;
            const int ax = (ancestorLevel - 1) * kDropdownIndent + 22;
            APainter->drawLine(ax, ARect.top(), ax, ARect.bottom() + 1);
        }
    }

    const int x = level * kDropdownIndent + 8;
    const int left = CaptionLeft(AItem);
    QFont font = FTreeView->font();
    if (AItem->data(0, kRoleFolder).toBool()) {
        APainter->setFont(SmallFont(font));
        APainter->setPen(grey);
        APainter->drawText(QRect(x, ARect.top(), left - x, ARect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                           ArrowOf(AItem));
        font.setBold(true);
    } else {
        // Centres the 16 pixel icon: a row 26 high leaves (26 - 16) / 2 = 5 pixels above it.
        const int top = ARect.top() + (ARect.height() - 16) / 2;
        // Painting is const, but GetIconBitmap may add to the icon cache, hence the cast.
        const QPixmap icon = const_cast<TBookmarkDropdownForm*>(this)->GetIconBitmap(
            AItem->data(0, kRoleIcon).toString().toStdString());
        if (!icon.isNull())
            APainter->drawPixmap(x, top, icon);
        else if (!FGlobeIcon.isNull())
            FGlobeIcon.paint(APainter, QRect(x, top, 16, 16));
        // A bookmark turns bold under the mouse. Folders are bold already and show the hover by
        // the white background alone.
        font.setBold(AHot);
    }
    APainter->setFont(font);
    APainter->setPen(MenuTextColor());
    // QRect::right() is left + width - 1, so the text is one pixel narrower than the space left.
    // ShownText by ID subtracts the same pixel to give the same result.
    const QRect text(left, ARect.top(), ARect.right() - left, ARect.height());
    APainter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, ShownText(AItem, font, text.width()));
    APainter->restore();
}

QString TBookmarkDropdownForm::ShownText(QTreeWidgetItem* AItem, const QFont& AFont, int AWidth) {
    // In a narrow window the caption may start beyond the right edge; the width is then taken as 0
    // instead of a negative number.
    return QFontMetrics(AFont).elidedText(AItem->text(0), Qt::ElideRight, std::max(0, AWidth));
}

QString TBookmarkDropdownForm::ShownText(const std::string& AID) const {
    QTreeWidgetItem* item = ItemOf(AID);
    if (item == nullptr) return {};
    QFont font = FTreeView->font();
    // Gives the text of a row without the mouse on it: folders are measured bold, bookmarks plain.
    font.setBold(item->data(0, kRoleFolder).toBool());
    return ShownText(item, font, FTreeView->viewport()->width() - 1 - CaptionLeft(item));
}

int TBookmarkDropdownForm::CaptionLeft(const QTreeWidgetItem* AItem) const {
    // Must be the same x as in DrawRow. For a bookmark, 16 pixels of icon and a gap of 4 make 20,
    // so a top-level caption starts at 28.
    const int x = Level(AItem) * kDropdownIndent + 8;
    if (!AItem->data(0, kRoleFolder).toBool()) return x + 20;  // after the icon
    return x +
           QFontMetrics(SmallFont(FTreeView->font())).horizontalAdvance(ArrowOf(AItem) + QLatin1Char(' '));
}

void TBookmarkDropdownForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), MenuColor());
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges just outside the rectangle, hence the -1.
    // The white frame lies one pixel further in.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TBookmarkDropdownForm::changeEvent(QEvent* AEvent) {
    QWidget::changeEvent(AEvent);
    // Reacts to losing the activation, not to gaining it. The visibility test keeps a window that
    // is already hidden from telling the bar again.
    if (AEvent->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible()) return;
    // The context menu and the commands' dialogs take the activation too, and the drop-down has to
    // stay open behind them.
    if (FInCommand || FPopup->isVisible()) return;
    // A click on a bar label decides itself (it may close this folder or open another).
    if (FOwnerBar->IsOverLabel(QCursor::pos())) return;
    HideDropdown();
}

void TBookmarkDropdownForm::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Escape) {
        HideDropdown();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

bool TBookmarkDropdownForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Returning true stops the key here, so the tree does not see it. keyPressEvent handles Esc
    // when the form itself has the focus.
    if (AWatched == FTreeView && AEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
        HideDropdown();
        return true;
    }
    if (AWatched == FIndicatorTop || AWatched == FIndicatorBottom) {
        if (AEvent->type() == QEvent::MouseButtonPress) {
            if (static_cast<QMouseEvent*>(AEvent)->button() != Qt::LeftButton) return true;
            // One row is scrolled at once, so a short click has an effect; the timer then repeats
            // the step in the same direction until the release.
            FIndicatorScrollDir = static_cast<TScrollIndicator*>(AWatched)->Tag();
            ScrollRow(FIndicatorScrollDir);
            FIndicatorTimer.start();
            return true;
        }
        if (AEvent->type() == QEvent::MouseButtonRelease) {
            FIndicatorTimer.stop();
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TBookmarkDropdownForm::TreeMousePress(QMouseEvent* AEvent) {
    QTreeWidgetItem* item = FTreeView->itemAt(AEvent->position().toPoint());
    if (AEvent->button() == Qt::LeftButton) {
        // Starts a new gesture. All the drag fields are set here, because move and release judge
        // the gesture by them.
        FDragNodeID = IDOf(item);
        FWasDragging = false;
        FDragActive = false;
        FPressPos = AEvent->position().toPoint();
        if (item) FTreeView->setCurrentItem(item);
        FDragTimer.start();
    } else if (AEvent->button() == Qt::RightButton && item != nullptr) {
        FTreeView->setCurrentItem(item);
        PopupFor(IDOf(item), AEvent->globalPosition().toPoint());
    }
}

void TBookmarkDropdownForm::TreeMouseMove(QMouseEvent* AEvent) {
    const QPoint pos = AEvent->position().toPoint();
    // A drag needs both the 150 ms hold and a move of at least 4 pixels, counted as horizontal
    // plus vertical: 3 across and 1 down is enough. A shaky quick click therefore stays a click.
    if (FWasDragging && !FDragNodeID.empty() && (AEvent->buttons() & Qt::LeftButton) && !FDragActive &&
        (pos - FPressPos).manhattanLength() >= 4) {
        FDragActive = true;
        FTreeView->viewport()->setCursor(Qt::DragMoveCursor);
    }
    QModelIndex hot = FTreeView->indexAt(pos);
    // The dragged row is not lit as a target, as dropping an entry on itself does nothing.
    if (FDragActive && IDOf(FTreeView->itemFromIndex(hot)) == FDragNodeID) hot = QModelIndex();
    // Repaints only when the row changes, not at each mouse move.
    if (QPersistentModelIndex(hot) != FTreeView->Hot) {
        FTreeView->Hot = hot;
        FTreeView->viewport()->update();
    }
}

void TBookmarkDropdownForm::TreeMouseRelease(QMouseEvent* AEvent) {
    if (AEvent->button() != Qt::LeftButton) return;
    FDragTimer.stop();
    QTreeWidgetItem* item = FTreeView->itemAt(AEvent->position().toPoint());
    if (FDragActive) {
        FDragActive = false;
        FTreeView->viewport()->unsetCursor();
        // Copied because the member is cleared before the drop, leaving no drag behind whatever
        // happens next. item is not used after CommandDone, whose refresh deletes the tree items.
        const std::string dragged = FDragNodeID;
        FDragNodeID.clear();
        TMenuConfig* config = FOwnerBar->MenuConfig();
        if (config && item && IDOf(item) != dragged)
            CommandDone(DropInDropdown(*config, dragged, IDOf(item)));
        return;
    }
    // A button held past 150 ms without a real move is neither a click nor a drop, so nothing
    // happens.
    if (FWasDragging || item == nullptr) return;
    ClickItem(item);
}

bool TBookmarkDropdownForm::TreeWheel(QWheelEvent* AEvent) {
    // With Ctrl held the wheel goes to the bar, and returning true keeps the tree from scrolling
    // as well.
    if (AEvent->modifiers() & Qt::ControlModifier) {
        FOwnerBar->CtrlWheel(AEvent->angleDelta().y());
        AEvent->accept();
        return true;
    }
    // The tree scrolls after this returns false, so the indicators are updated a moment later
    // through the timer.
    FUpdateTimer.start();
    return false;
}

void TBookmarkDropdownForm::ClickItem(QTreeWidgetItem* AItem) {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    // The node is looked up anew, so a row whose entry has gone from the config does nothing.
    TMenuNode* node = config ? config->FindBookmarkByID(IDOf(AItem)) : nullptr;
    if (node == nullptr) return;
    if (node->ItemType() == mitBookmark) {
        // The address is copied before HideDropdown, which calls into the bar. Hiding comes before
        // the signal, so the window is already closed when the receivers run.
        const std::string url = node->Path();
        HideDropdown();
        if (!url.empty()) emit navigateRequested(url);
        return;
    }
    AItem->setExpanded(!AItem->isExpanded());
    // Storing the state in the node lets the folder stay open when AddTreeNode builds the tree
    // again.
    node->SetExpanded(AItem->isExpanded());  // kept in memory, stored with the next save
    FitToRows(pos());                        // sized for the rows now shown
    FTreeView->viewport()->update();
    UpdateScrollIndicators();
}

void TBookmarkDropdownForm::PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos) {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    const TMenuNode* node = config ? config->FindBookmarkByID(ANodeID) : nullptr;
    if (node == nullptr) return;
    // The menu commands read this ID when they run, so it has to be set before the menu opens.
    FContextNodeID = ANodeID;
    mnuPaste->setEnabled(!FOwnerBar->ClipboardID().empty());
    mnuOpen->setVisible(node->ItemType() == mitBookmark);
    FPopup->popup(AGlobalPos);
}

void TBookmarkDropdownForm::CommandDone(bool AChanged) {
    if (!AChanged) return;
    // Receivers of the signal run before the rows are rebuilt. A command that changed nothing
    // causes neither.
    emit menuChanged();
    RefreshFolder();
}

void TBookmarkDropdownForm::DropdownEditClick() {
    // changeEvent checks FInCommand. The rollback restores it on each way out of the method, early
    // returns included.
    const QScopedValueRollback<bool> scope(FInCommand, true);  // the dialog keeps the drop-down open
    CommandDone(Commands().Edit(FContextNodeID));
}

void TBookmarkDropdownForm::DropdownDeleteClick() {
    const QScopedValueRollback<bool> scope(FInCommand, true);  // the dialog keeps the drop-down open
    if (!Commands().Delete(TBookmarkMenu::bmDropdown, FContextNodeID)) return;
    // The ID no longer names an entry after the deletion. If Delete returns false, the ID is kept
    // and nothing is refreshed.
    FContextNodeID.clear();
    CommandDone(true);
}

void TBookmarkDropdownForm::DropdownCutClick() {
    // Cut does not go through CommandDone, so there is no signal and the rows stay as they are.
    Commands().Cut(FContextNodeID);
}

void TBookmarkDropdownForm::DropdownPasteClick() {
    CommandDone(Commands().Paste(TBookmarkMenu::bmDropdown, FContextNodeID));
}

void TBookmarkDropdownForm::DropdownOpenClick() {
    // Folders are left out because ClickItem would open or close them in place instead of
    // following a link.
    if (QTreeWidgetItem* item = ItemOf(FContextNodeID); item && !item->data(0, kRoleFolder).toBool())
        ClickItem(item);
}

void TBookmarkDropdownForm::DropdownAddFolderClick() {
    AddEntry(&TBookmarkCommands::AddFolder);
}

void TBookmarkDropdownForm::DropdownAddBookmarkClick() {
    AddEntry(&TBookmarkCommands::AddBookmark);
}

// The two add commands differ only in the method passed as AAdd. DropdownAddParent picks the
// parent from the context node and the open folder; when it gives null, nothing is added.
void TBookmarkDropdownForm::AddEntry(bool (TBookmarkCommands::*AAdd)(const std::string&)) {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    const TMenuNode* parent = config ? DropdownAddParent(*config, FContextNodeID, FFolderID) : nullptr;
    if (parent == nullptr) return;
    const QScopedValueRollback<bool> scope(FInCommand, true);  // the dialog keeps the drop-down open
    CommandDone((Commands().*AAdd)(parent->ID()));
}

}  // namespace quorl
