#include "browser/frm_bookmarkbar.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/qt/qt_text.h"

namespace quorl {

namespace {

const char* const kNodeID = "nodeID";
const char* const kNodeName = "nodeName";
const char* const kIsFolder = "isFolder";
const char* const kTag = "tag";

constexpr int kRoleID = Qt::UserRole;
constexpr int kRoleFolder = Qt::UserRole + 1;
constexpr int kRoleIcon = Qt::UserRole + 2;

std::string IDOf(const QObject* AObject) {
    return AObject->property(kNodeID).toString().toStdString();
}

std::string IDOf(const QTreeWidgetItem* AItem) {
    return AItem ? AItem->data(0, kRoleID).toString().toStdString() : std::string();
}

QColor MenuColor() {
    return QApplication::palette().color(QPalette::Window);
}

QColor MenuTextColor() {
    return QApplication::palette().color(QPalette::WindowText);
}

// Outside a full desktop Qt knows only the bare "hicolor" theme; the desktop's default theme fills in.
QIcon GlobeIcon() {
    const QString fallback = QIcon::fallbackThemeName();
    if ((fallback.isEmpty() || fallback == QStringLiteral("hicolor")) &&
        QFileInfo::exists(QStringLiteral("/usr/share/icons/Adwaita/index.theme")))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    QIcon icon = QIcon::fromTheme(QStringLiteral("applications-internet"));
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("web-browser"));
    return icon;
}

int Level(const QTreeWidgetItem* AItem) {
    int level = 0;
    for (const QTreeWidgetItem* p = AItem->parent(); p != nullptr; p = p->parent()) ++level;
    return level;
}

bool HasNextSibling(const QTreeWidgetItem* AItem) {
    if (const QTreeWidgetItem* parent = AItem->parent())
        return parent->indexOfChild(const_cast<QTreeWidgetItem*>(AItem)) < parent->childCount() - 1;
    const QTreeWidget* tree = AItem->treeWidget();
    return tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(AItem)) < tree->topLevelItemCount() - 1;
}

bool IsShown(const QTreeWidgetItem* AItem) {
    for (const QTreeWidgetItem* p = AItem->parent(); p != nullptr; p = p->parent())
        if (!p->isExpanded()) return false;
    return true;
}

// Rows of one fixed height.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int Height = 26;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, Height}; }
};

// The thin bar with a triangle that scrolls the tree by one row.
class TScrollIndicator : public QWidget {
public:
    TScrollIndicator(QWidget* AParent, int ATag) : QWidget(AParent), FTag(ATag) {
        setProperty(kTag, ATag);
        setCursor(Qt::PointingHandCursor);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const int cx = width() / 2, cy = height() / 2;
        const QPoint up[] = {{cx, cy - 3}, {cx - 5, cy + 2}, {cx + 5, cy + 2}};
        const QPoint down[] = {{cx, cy + 3}, {cx - 5, cy - 2}, {cx + 5, cy - 2}};
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(FTag < 0 ? up : down, 3);
    }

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
        setIndentation(0);
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setItemsExpandable(false);
        setExpandsOnDoubleClick(false);
        setEditTriggers(NoEditTriggers);
        setSelectionMode(SingleSelection);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(ScrollPerItem);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        Delegate = new TRowDelegate(this);
        setItemDelegate(Delegate);
    }

    // Lays the rows out now, so the scroll range is current.
    void Relayout() {
        executeDelayedItemsLayout();
        updateGeometries();
    }

    TRowDelegate* Delegate;
    QPersistentModelIndex Hot;

protected:
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption,
                 const QModelIndex& AIndex) const override {
        QRect rect = AOption.rect;
        rect.setLeft(0);
        rect.setWidth(viewport()->width());
        FForm->DrawRow(APainter, rect, itemFromIndex(AIndex), AIndex == Hot);
    }
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void mousePressEvent(QMouseEvent* AEvent) override { FForm->TreeMousePress(AEvent); }
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override { FForm->TreeMousePress(AEvent); }
    void mouseMoveEvent(QMouseEvent* AEvent) override { FForm->TreeMouseMove(AEvent); }
    void mouseReleaseEvent(QMouseEvent* AEvent) override { FForm->TreeMouseRelease(AEvent); }
    void wheelEvent(QWheelEvent* AEvent) override {
        if (!FForm->TreeWheel(AEvent)) QTreeWidget::wheelEvent(AEvent);
    }
    bool viewportEvent(QEvent* AEvent) override {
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
// The bar

TBookmarkBar::TBookmarkBar(QWidget* AParent) : QFrame(AParent), FDialogs(DefaultBookmarkDialogs(this)) {
    setObjectName(QStringLiteral("BookmarkBar"));
    setFrameShape(QFrame::NoFrame);
    resize(400, 30);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlToolbar = new QWidget(this);
    pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
    pnlToolbar->setAutoFillBackground(true);
    QPalette pal = pnlToolbar->palette();
    pal.setColor(QPalette::Window, MenuColor());
    pal.setColor(QPalette::WindowText, MenuTextColor());
    pnlToolbar->setPalette(pal);
    QFont font = pnlToolbar->font();
    font.setPointSize(9);
    pnlToolbar->setFont(font);
    layout->addWidget(pnlToolbar);

    FToolbarPopup = new QMenu(this);
    FToolbarPopup->setObjectName(QStringLiteral("FToolbarPopup"));
    auto add = [this](const char* AName, const QString& ACaption, void (TBookmarkBar::*AHandler)()) {
        QAction* action = FToolbarPopup->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        connect(action, &QAction::triggered, this, AHandler);
        return action;
    };
    mnuAddFolder = add("mnuAddFolder", QStringLiteral("Map toevoegen"), &TBookmarkBar::ToolbarAddFolderClick);
    mnuDelete = add("mnuDelete", QStringLiteral("Verwijderen"), &TBookmarkBar::ToolbarDeleteClick);
    mnuCut = add("mnuCut", QStringLiteral("Knippen"), &TBookmarkBar::ToolbarCutClick);
    mnuPaste = add("mnuPaste", QStringLiteral("Plakken"), &TBookmarkBar::ToolbarPasteClick);

    FScrollPanel = new QWidget(pnlToolbar);
    FScrollPanel->setObjectName(QStringLiteral("FScrollPanel"));
    FScrollPanel->setGeometry(0, 0, 0, pnlToolbar->height());

    FScrollTimer.setInterval(80);
    connect(&FScrollTimer, &QTimer::timeout, this, [this] { ScrollStepBy(FScrollDirection); });

    auto arrow = [this](const char* AName, const QString& AText, int ATag) {
        auto* label = new QLabel(AText, pnlToolbar);
        label->setObjectName(QLatin1String(AName));
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        label->setCursor(Qt::PointingHandCursor);
        label->setProperty(kTag, ATag);
        label->resize(kBarArrowWidth, pnlToolbar->height());
        label->installEventFilter(this);
        label->hide();
        return label;
    };
    FBtnLeft = arrow("FBtnLeft", QStringLiteral("\u25C0"), -1);
    FBtnRight = arrow("FBtnRight", QStringLiteral("\u25B6"), 1);

    pnlToolbar->installEventFilter(this);
    FScrollPanel->installEventFilter(this);
}

TBookmarkBar::~TBookmarkBar() {
    if (FMenuConfig != nullptr) FMenuConfig->RemoveChangeHandler(FChangeHandler);
    FDropdown.reset();
}

void TBookmarkBar::SetMenuConfig(TMenuConfig* AConfig) {
    if (FMenuConfig != nullptr) FMenuConfig->RemoveChangeHandler(FChangeHandler);
    FMenuConfig = AConfig;
    if (FMenuConfig != nullptr) FChangeHandler = FMenuConfig->AddChangeHandler([this] { ConfigChanged(); });
}

void TBookmarkBar::ConfigChanged() {
    Rebuild();
}

void TBookmarkBar::Rebuild() {
    // A cut or right-clicked entry deleted meanwhile (here, in a drop-down or in another window) is
    // forgotten, so a later paste can never reach it.
    if (!FClipboardID.empty() && (FMenuConfig == nullptr || !FMenuConfig->FindBookmarkByID(FClipboardID)))
        FClipboardID.clear();
    if (!FContextNodeID.empty() && (FMenuConfig == nullptr || !FMenuConfig->FindBookmarkByID(FContextNodeID)))
        FContextNodeID.clear();
    BuildToolbarLabels();
    LayoutBar();
    if (IsDropdownVisible()) {
        if (LabelOf(FActiveFolderID) == nullptr)
            CloseDropdown();
        else
            FDropdown->RefreshFolder();
    }
}

int TBookmarkBar::FontSize() const {
    return pnlToolbar->font().pointSize();
}

void TBookmarkBar::SetFontSize(int ASize) {
    if (ASize < kMinBarFontSize || ASize > kMaxBarFontSize || ASize == FontSize()) return;
    ApplyFontSize(ASize);
}

void TBookmarkBar::ApplyFontSize(int ASize) {
    pnlToolbar->setUpdatesEnabled(false);
    QFont font = pnlToolbar->font();
    font.setPointSize(ASize);
    pnlToolbar->setFont(font);
    if (QWidget* parent = parentWidget()) {
        const int height = FontPixelHeight(ASize, logicalDpiY()) + 20;
        if (parent->isWindow())
            parent->resize(parent->width(), height);
        else
            parent->setFixedHeight(height);
        resize(width(), height);
    }
    BuildToolbarLabels();
    LayoutBar();
    pnlToolbar->setUpdatesEnabled(true);
    pnlToolbar->update();
}

void TBookmarkBar::BuildToolbarLabels() {
    for (QLabel* label : FToolbarLabels) {
        // Labels may be in the middle of their own mouse event: they go once it has ended.
        label->removeEventFilter(this);
        label->hide();
        label->deleteLater();
    }
    FToolbarLabels.clear();
    FScrollOffset = 0;
    if (FMenuConfig == nullptr) {
        FContentWidth = 0;
        FScrollPanel->resize(0, pnlToolbar->height());
        return;
    }
    const int height = pnlToolbar->height();
    const auto entries = BarEntries(*FMenuConfig);
    std::vector<QString> captions;
    std::vector<int> widths;
    QFont bold = pnlToolbar->font();
    bold.setBold(true);
    for (const TMenuNode* node : entries) {
        const bool folder = node->ItemType() == mitFolder;
        const QString caption =
            folder ? FolderCaption(node->Name(), node->ID() == FActiveFolderID && IsDropdownVisible())
                   : TruncateCaption(Q(node->Name()));
        captions.push_back(caption);
        widths.push_back(QFontMetrics(folder ? bold : pnlToolbar->font()).horizontalAdvance(caption));
    }
    const TBarLabels layout = LayoutBarLabels(widths);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TMenuNode* node = entries[i];
        const bool folder = node->ItemType() == mitFolder;
        auto* label = new QLabel(captions[i], FScrollPanel);
        label->setObjectName(QStringLiteral("lblBookmark"));
        label->setProperty(kNodeID, Q(node->ID()));
        label->setProperty(kNodeName, Q(node->Name()));
        label->setProperty(kIsFolder, folder);
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(folder ? QString() : Q(node->Path()));
        SetLabelHot(label, false);
        label->setGeometry(layout.Boxes[i].Left, 2, layout.Boxes[i].Width, height - 4);
        label->installEventFilter(this);
        label->show();
        FToolbarLabels.push_back(label);
    }
    FContentWidth = layout.ContentWidth;
    FScrollPanel->resize(FContentWidth, height);
}

void TBookmarkBar::LayoutBar() {
    const int width = pnlToolbar->width();
    const int height = pnlToolbar->height();
    if (width <= 0) return;
    const TBarPlacement place = PlaceBarStrip(FContentWidth, width, FScrollOffset);
    if (place.ArrowsVisible) {
        for (QLabel* arrow : {FBtnLeft, FBtnRight}) {
            arrow->setFont(pnlToolbar->font());
            arrow->setGeometry(arrow == FBtnLeft ? 0 : place.RightArrowLeft, 0, kBarArrowWidth, height);
            arrow->show();
            arrow->raise();
        }
    } else {
        FBtnLeft->hide();
        FBtnRight->hide();
    }
    FScrollPanel->setGeometry(place.StripLeft, 0, FContentWidth, height);
    for (QLabel* label : FToolbarLabels) label->setGeometry(label->x(), 2, label->width(), height - 4);
}

void TBookmarkBar::SetLabelHot(QLabel* ALabel, bool AHot) {
    QFont font = pnlToolbar->font();
    font.setBold(AHot || ALabel->property(kIsFolder).toBool());
    ALabel->setFont(font);
    QPalette pal = ALabel->palette();
    pal.setColor(QPalette::Window, AHot ? QColor(Qt::white) : MenuColor());
    pal.setColor(QPalette::WindowText, MenuTextColor());
    ALabel->setPalette(pal);
    ALabel->setAutoFillBackground(AHot);
}

void TBookmarkBar::UpdateFolderArrows() {
    for (QLabel* label : FToolbarLabels)
        if (label->property(kIsFolder).toBool())
            label->setText(FolderCaption(label->property(kNodeName).toString().toStdString(),
                                         IDOf(label) == FActiveFolderID && !FActiveFolderID.empty()));
}

QLabel* TBookmarkBar::LabelOf(const std::string& AID) const {
    if (AID.empty()) return nullptr;
    for (QLabel* label : FToolbarLabels)
        if (IDOf(label) == AID) return label;
    return nullptr;
}

bool TBookmarkBar::IsOverLabel(const QPoint& AGlobalPos) const {
    for (QLabel* label : FToolbarLabels)
        if (label->isVisible() && QRect(label->mapToGlobal(QPoint(0, 0)), label->size()).contains(AGlobalPos))
            return true;
    return false;
}

QPoint TBookmarkBar::DropdownPointFor(const std::string& AFolderID) const {
    const QLabel* label = LabelOf(AFolderID);
    const int x = label ? label->mapToGlobal(QPoint(0, 0)).x() : pnlToolbar->mapToGlobal(QPoint(0, 0)).x();
    return {x, pnlToolbar->mapToGlobal(QPoint(0, pnlToolbar->height())).y()};
}

void TBookmarkBar::CloseDropdown() {
    FActiveFolderID.clear();
    if (FDropdown && FDropdown->isVisible()) FDropdown->hide();
    UpdateFolderArrows();
}

bool TBookmarkBar::IsDropdownVisible() const {
    return FDropdown && FDropdown->isVisible();
}

void TBookmarkBar::DropdownHidden() {
    FActiveFolderID.clear();
    UpdateFolderArrows();
}

void TBookmarkBar::TreeChanged() {
    if (FMenuConfig != nullptr) FMenuConfig->NotifyChanged();
    if (OnMenuChanged) OnMenuChanged();
}

void TBookmarkBar::NavigateTo(const std::string& AURL) {
    if (AURL.empty()) return;
    CloseDropdown();
    if (!IsOpenableBookmarkURL(AURL)) return;
    if (OnNavigate) OnNavigate(AURL);
}

void TBookmarkBar::OpenBookmark(const std::string& AID) {
    if (FMenuConfig == nullptr) return;
    const TMenuNode* node = FMenuConfig->FindBookmarkByID(AID);
    if (node == nullptr || node->ItemType() != mitBookmark) return;
    NavigateTo(node->Path());
}

void TBookmarkBar::ToggleFolder(const std::string& AID) {
    if (FMenuConfig == nullptr) return;
    if (AID == FActiveFolderID && IsDropdownVisible()) {
        CloseDropdown();
        return;
    }
    const TMenuNode* folder = FMenuConfig->FindBookmarkByID(AID);
    if (folder == nullptr || folder->ItemType() != mitFolder) return;
    FActiveFolderID = AID;
    UpdateFolderArrows();
    if (!FDropdown) {
        FDropdown = std::make_unique<TBookmarkDropdownForm>(this);
        FDropdown->OnMenuChanged = [this] { TreeChanged(); };
        FDropdown->OnNavigate = [this](const std::string& AURL) { NavigateTo(AURL); };
    }
    FDropdown->SetTreeFontSize(FontSize());
    const QPoint at = DropdownPointFor(AID);
    FDropdown->ShowFolder(AID, at.x(), at.y());
}

void TBookmarkBar::ScrollStepBy(int ADirection) {
    FScrollOffset = ScrollStep(FScrollOffset, ADirection, FContentWidth, pnlToolbar->width());
    LayoutBar();
}

void TBookmarkBar::CtrlWheel(int ADelta) {
    const auto size = BarWheelFontSize(FontSize(), ADelta);
    if (!size) return;
    ApplyFontSize(*size);
    if (OnBarResized) OnBarResized(*size);
    if (IsDropdownVisible() && !FActiveFolderID.empty()) {
        FDropdown->SetTreeFontSize(*size);
        const QPoint at = DropdownPointFor(FActiveFolderID);
        FDropdown->ShowFolder(FActiveFolderID, at.x(), at.y());
    }
}

void TBookmarkBar::wheelEvent(QWheelEvent* AEvent) {
    if (!(AEvent->modifiers() & Qt::ControlModifier)) {
        QFrame::wheelEvent(AEvent);
        return;
    }
    CtrlWheel(AEvent->angleDelta().y());
    AEvent->accept();
}

void TBookmarkBar::PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos) {
    FContextNodeID = ANodeID;
    mnuDelete->setVisible(!ANodeID.empty());
    mnuCut->setVisible(!ANodeID.empty());
    mnuPaste->setVisible(!FClipboardID.empty());
    mnuPaste->setEnabled(!FClipboardID.empty());
    FToolbarPopup->popup(AGlobalPos);
}

void TBookmarkBar::ToolbarAddFolderClick() {
    if (FMenuConfig == nullptr) return;
    if (!TBookmarkEditor(*FMenuConfig, FDialogs).AddFolder("")) return;
    TreeChanged();
    BuildToolbarLabels();
    LayoutBar();
}

void TBookmarkBar::ToolbarDeleteClick() {
    if (FMenuConfig == nullptr || FContextNodeID.empty()) return;
    if (!TBookmarkEditor(*FMenuConfig, FDialogs).Delete(FContextNodeID, false)) return;
    CloseDropdown();
    FContextNodeID.clear();
    TreeChanged();
    BuildToolbarLabels();
    LayoutBar();
}

void TBookmarkBar::ToolbarCutClick() {
    if (!FContextNodeID.empty()) FClipboardID = FContextNodeID;
}

void TBookmarkBar::ToolbarPasteClick() {
    if (FMenuConfig == nullptr || FClipboardID.empty()) return;
    if (FContextNodeID == FClipboardID) return;
    if (!FMenuConfig->FindBookmarkByID(FClipboardID)) {
        FClipboardID.clear();
        return;
    }
    if (!PasteOnBar(*FMenuConfig, FClipboardID, FContextNodeID)) return;
    FClipboardID.clear();
    CloseDropdown();
    TreeChanged();
    BuildToolbarLabels();
    LayoutBar();
}

bool TBookmarkBar::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == pnlToolbar && AEvent->type() == QEvent::Resize) {
        LayoutBar();
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(AWatched);
    const bool arrow = AWatched == FBtnLeft || AWatched == FBtnRight;
    auto* label = qobject_cast<QLabel*>(AWatched);
    if (label != nullptr && (arrow || !FToolbarLabels.contains(label))) label = nullptr;
    if (widget == nullptr ||
        (!arrow && label == nullptr && AWatched != pnlToolbar && AWatched != FScrollPanel))
        return QFrame::eventFilter(AWatched, AEvent);

    switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(AEvent);
            if (arrow) {
                if (mouse->button() != Qt::LeftButton) return true;
                FScrollDirection = widget->property(kTag).toInt();
                ScrollStepBy(FScrollDirection);
                FScrollTimer.start();
                return true;
            }
            if (mouse->button() == Qt::LeftButton) {
                FDragging = true;
                FDragStartX = qRound(mouse->globalPosition().x());
                FDragStartOffset = FScrollOffset;
                pnlToolbar->setCursor(Qt::SizeHorCursor);
            } else if (mouse->button() == Qt::RightButton) {
                PopupFor(label ? IDOf(label) : std::string(), mouse->globalPosition().toPoint());
            }
            return true;
        }
        case QEvent::MouseMove: {
            if (arrow || !FDragging) return false;
            auto* mouse = static_cast<QMouseEvent*>(AEvent);
            FScrollOffset =
                DragScrollOffset(FDragStartOffset, FDragStartX, qRound(mouse->globalPosition().x()),
                                 FContentWidth, pnlToolbar->width());
            LayoutBar();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(AEvent);
            if (arrow) {
                FScrollTimer.stop();
                return true;
            }
            if (mouse->button() != Qt::LeftButton) return true;
            const bool wasDragging = FDragging;
            FDragging = false;
            pnlToolbar->unsetCursor();
            if (label && wasDragging && IsBarClick(FDragStartX, qRound(mouse->globalPosition().x()))) {
                const std::string id = IDOf(label);
                if (label->property(kIsFolder).toBool())
                    ToggleFolder(id);
                else
                    OpenBookmark(id);
            }
            return true;
        }
        case QEvent::Wheel: {
            // Handled here as well, since a wheel event sent by the program does not reach the parent.
            auto* wheel = static_cast<QWheelEvent*>(AEvent);
            if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
            CtrlWheel(wheel->angleDelta().y());
            wheel->accept();
            return true;
        }
        case QEvent::Enter:
            if (label) SetLabelHot(label, true);
            return false;
        case QEvent::Leave:
            if (label) SetLabelHot(label, false);
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// The drop-down

TBookmarkDropdownForm::TBookmarkDropdownForm(TBookmarkBar* AOwner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FOwnerBar(AOwner),
      FGlobeIcon(GlobeIcon()) {
    setObjectName(QStringLiteral("BookmarkDropdown"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, MenuColor());
    pal.setColor(QPalette::WindowText, MenuTextColor());
    setPalette(pal);

    FDragTimer.setInterval(150);
    FDragTimer.setSingleShot(true);
    connect(&FDragTimer, &QTimer::timeout, this, [this] { FWasDragging = true; });

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("FPopup"));
    auto add = [this](const char* AName, const QString& ACaption, void (TBookmarkDropdownForm::*AHandler)()) {
        QAction* action = FPopup->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        connect(action, &QAction::triggered, this, AHandler);
        return action;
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

    FTreeView = new TDropdownTree(this);
    FTreeView->move(kDropdownBorder, kDropdownBorder);
    FTreeView->installEventFilter(this);
    QPalette treePal = FTreeView->palette();
    treePal.setColor(QPalette::Base, MenuColor());
    treePal.setColor(QPalette::Text, MenuTextColor());
    FTreeView->setPalette(treePal);
    SetTreeFontSize(9);

    FIndicatorTop = new TScrollIndicator(this, -1);
    FIndicatorTop->setObjectName(QStringLiteral("FIndicatorTop"));
    FIndicatorBottom = new TScrollIndicator(this, 1);
    FIndicatorBottom->setObjectName(QStringLiteral("FIndicatorBottom"));
    for (QWidget* bar : {FIndicatorTop, FIndicatorBottom}) bar->installEventFilter(this);
    FIndicatorTimer.setInterval(80);
    connect(&FIndicatorTimer, &QTimer::timeout, this, [this] { ScrollRow(FIndicatorScrollDir); });
    FUpdateTimer.setInterval(50);
    FUpdateTimer.setSingleShot(true);
    connect(&FUpdateTimer, &QTimer::timeout, this, &TBookmarkDropdownForm::UpdateScrollIndicators);
}

TBookmarkDropdownForm::~TBookmarkDropdownForm() = default;

QTreeWidget* TBookmarkDropdownForm::Tree() const {
    return FTreeView;
}

void TBookmarkDropdownForm::SetTreeFontSize(int APoints) {
    QFont font = FTreeView->font();
    font.setPointSize(APoints);
    FTreeView->setFont(font);
    FTreeView->Delegate->Height = FontPixelHeight(APoints, logicalDpiY()) + kDropdownRowExtra;
}

int TBookmarkDropdownForm::TreeFontSize() const {
    return FTreeView->font().pointSize();
}

QTreeWidgetItem* TBookmarkDropdownForm::ItemOf(const std::string& AID) const {
    for (QTreeWidgetItemIterator it(FTreeView); *it; ++it)
        if (IDOf(*it) == AID) return *it;
    return nullptr;
}

void TBookmarkDropdownForm::AddTreeNode(QTreeWidgetItem* AParent, const TMenuNode* ANode) {
    const bool folder = ANode->ItemType() == mitFolder;
    if (!folder && ANode->ItemType() != mitBookmark) return;
    auto* item = new QTreeWidgetItem();
    item->setText(0, folder ? Q(ANode->Name()) : TruncateCaption(Q(ANode->Name())));
    item->setData(0, kRoleID, Q(ANode->ID()));
    item->setData(0, kRoleFolder, folder);
    item->setData(0, kRoleIcon, Q(ANode->IconData()));
    if (AParent)
        AParent->addChild(item);
    else
        FTreeView->addTopLevelItem(item);
    if (!folder) return;
    for (const auto& child : ANode->Children()) AddTreeNode(item, child.get());
    item->setExpanded(ANode->Expanded());
}

void TBookmarkDropdownForm::ShowFolder(const std::string& AFolderID, int AScreenLeft, int AScreenTop) {
    FFolderID = AFolderID;
    FContextNodeID.clear();
    FDragNodeID.clear();
    FDragActive = false;
    TMenuConfig* config = FOwnerBar->MenuConfig();
    const TMenuNode* folder = config ? config->FindBookmarkByID(AFolderID) : nullptr;
    FTreeView->setUpdatesEnabled(false);
    FTreeView->Hot = QPersistentModelIndex();
    FTreeView->clear();
    if (folder && folder->ItemType() == mitFolder)
        for (const auto& child : folder->Children()) AddTreeNode(nullptr, child.get());
    FTreeView->setUpdatesEnabled(true);
    if (FTreeView->topLevelItemCount() == 0) {
        HideDropdown();
        return;
    }

    const int fontHeight = FontPixelHeight(TreeFontSize(), logicalDpiY());
    QFont bold = FTreeView->font();
    bold.setBold(true);
    QFont small = FTreeView->font();
    small.setPointSize(std::max(1, TreeFontSize() - 2));
    const QFontMetrics plain(FTreeView->font()), boldMetrics(bold), smallMetrics(small);
    int widest = 0, rows = 0;
    for (QTreeWidgetItemIterator it(FTreeView); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        const int text = item->data(0, kRoleFolder).toBool()
                             ? smallMetrics.horizontalAdvance(QStringLiteral("\u25BC ")) +
                                   boldMetrics.horizontalAdvance(item->text(0))
                             : plain.horizontalAdvance(item->text(0));
        widest = std::max(widest, DropdownRowExtent(Level(item), text));
        if (IsShown(item)) ++rows;
    }
    QScreen* screen = QGuiApplication::screenAt(QPoint(AScreenLeft, AScreenTop));
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    FClientSize = DropdownClientSize(widest, rows, fontHeight, area.height());
    const QSize windowSize = FClientSize + QSize(2 * kDropdownBorder, 2 * kDropdownBorder);
    setFixedSize(windowSize);
    FTreeView->setGeometry(kDropdownBorder, kDropdownBorder, FClientSize.width(), FClientSize.height());
    move(DropdownPosition(area, QPoint(AScreenLeft, AScreenTop), windowSize));
    show();
    raise();
    activateWindow();
    UpdateScrollIndicators();
}

void TBookmarkDropdownForm::RefreshFolder() {
    if (FFolderID.empty()) return;
    ShowFolder(FFolderID, x(), y());
}

void TBookmarkDropdownForm::HideDropdown() {
    FDragTimer.stop();
    FIndicatorTimer.stop();
    hide();
    FOwnerBar->DropdownHidden();
}

void TBookmarkDropdownForm::UpdateScrollIndicators() {
    FTreeView->Relayout();
    const QScrollBar* bar = FTreeView->verticalScrollBar();
    const int first = bar->value() - bar->minimum();
    const int page = bar->pageStep();
    const TScrollIndicators need = ScrollIndicatorsFor(first, page, bar->maximum() - bar->minimum() + page);
    const int w = FClientSize.width(), h = FClientSize.height();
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
    bar->setValue(bar->value() + (ADirection < 0 ? -1 : 1));
    UpdateScrollIndicators();
}

QPixmap TBookmarkDropdownForm::GetIconBitmap(const std::string& AIconData) {
    if (AIconData.empty()) return {};
    const QString key = Q(AIconData);
    auto cached = FIconCache.constFind(key);
    if (cached != FIconCache.constEnd()) return *cached;
    QByteArray clean;
    for (char c : AIconData)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/' || c == '=')
            clean.append(c);
    const QByteArray data = QByteArray::fromBase64(clean);
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    QPixmap result;
    QImage image;
    if (data.startsWith(signature) && image.loadFromData(data, "PNG")) {
        QImage canvas(16, 16, QImage::Format_RGB888);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 16, 16), image);
        p.end();
        result = QPixmap::fromImage(canvas);
    }
    FIconCache.insert(key, result);
    return result;
}

void TBookmarkDropdownForm::DrawRow(QPainter* APainter, const QRect& ARect, QTreeWidgetItem* AItem,
                                    bool AHot) const {
    if (AItem == nullptr) return;
    APainter->save();
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    APainter->fillRect(ARect, AHot ? QColor(Qt::white) : MenuColor());

    const int level = Level(AItem);
    if (level >= 1) {
        APainter->setPen(QPen(grey, 2, Qt::SolidLine, Qt::FlatCap));
        const int mid = ARect.top() + ARect.height() / 2;
        const int stem = (level - 1) * kDropdownIndent + 22;
        APainter->drawLine(stem, mid, level * kDropdownIndent + 6, mid);
        APainter->drawLine(stem, HasNextSibling(AItem) ? ARect.bottom() + 1 : mid, stem, ARect.top());
        int ancestorLevel = level - 1;
        for (const QTreeWidgetItem* a = AItem->parent(); a != nullptr && ancestorLevel >= 1;
             a = a->parent(), --ancestorLevel) {
            if (!HasNextSibling(a)) continue;
            const int ax = (ancestorLevel - 1) * kDropdownIndent + 22;
            APainter->drawLine(ax, ARect.top(), ax, ARect.bottom() + 1);
        }
    }

    const int x = level * kDropdownIndent + 8;
    QFont font = FTreeView->font();
    if (AItem->data(0, kRoleFolder).toBool()) {
        QFont small = font;
        small.setPointSize(std::max(1, font.pointSize() - 2));
        const QString arrow = AItem->isExpanded() ? QStringLiteral("\u25BC") : QStringLiteral("\u25B6");
        APainter->setFont(small);
        APainter->setPen(grey);
        const int arrowWidth = QFontMetrics(small).horizontalAdvance(arrow + QLatin1Char(' '));
        APainter->drawText(QRect(x, ARect.top(), arrowWidth, ARect.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, arrow);
        font.setBold(true);
        APainter->setFont(font);
        APainter->setPen(MenuTextColor());
        APainter->drawText(QRect(x + arrowWidth, ARect.top(), ARect.right() - x - arrowWidth, ARect.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, AItem->text(0));
    } else {
        const int top = ARect.top() + (ARect.height() - 16) / 2;
        const QPixmap icon = const_cast<TBookmarkDropdownForm*>(this)->GetIconBitmap(
            AItem->data(0, kRoleIcon).toString().toStdString());
        if (!icon.isNull())
            APainter->drawPixmap(x, top, icon);
        else if (!FGlobeIcon.isNull())
            FGlobeIcon.paint(APainter, QRect(x, top, 16, 16));
        font.setBold(AHot);
        APainter->setFont(font);
        APainter->setPen(MenuTextColor());
        APainter->drawText(QRect(x + 20, ARect.top(), ARect.right() - x - 20, ARect.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, AItem->text(0));
    }
    APainter->restore();
}

void TBookmarkDropdownForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), MenuColor());
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TBookmarkDropdownForm::changeEvent(QEvent* AEvent) {
    QWidget::changeEvent(AEvent);
    if (AEvent->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible()) return;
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
    if (AWatched == FTreeView && AEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
        HideDropdown();
        return true;
    }
    if (AWatched == FIndicatorTop || AWatched == FIndicatorBottom) {
        if (AEvent->type() == QEvent::MouseButtonPress) {
            if (static_cast<QMouseEvent*>(AEvent)->button() != Qt::LeftButton) return true;
            FIndicatorScrollDir = AWatched->property(kTag).toInt();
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
    if (FWasDragging && !FDragNodeID.empty() && (AEvent->buttons() & Qt::LeftButton) && !FDragActive &&
        (pos - FPressPos).manhattanLength() >= 4) {
        FDragActive = true;
        FTreeView->viewport()->setCursor(Qt::DragMoveCursor);
    }
    QModelIndex hot = FTreeView->indexAt(pos);
    if (FDragActive && IDOf(FTreeView->itemFromIndex(hot)) == FDragNodeID) hot = QModelIndex();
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
        const std::string dragged = FDragNodeID;
        FDragNodeID.clear();
        TMenuConfig* config = FOwnerBar->MenuConfig();
        if (config && item && IDOf(item) != dragged)
            CommandDone(DropInDropdown(*config, dragged, IDOf(item)));
        return;
    }
    if (FWasDragging || item == nullptr) return;
    ClickItem(item);
}

bool TBookmarkDropdownForm::TreeWheel(QWheelEvent* AEvent) {
    if (AEvent->modifiers() & Qt::ControlModifier) {
        FOwnerBar->CtrlWheel(AEvent->angleDelta().y());
        AEvent->accept();
        return true;
    }
    FUpdateTimer.start();
    return false;
}

void TBookmarkDropdownForm::ClickItem(QTreeWidgetItem* AItem) {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    TMenuNode* node = config ? config->FindBookmarkByID(IDOf(AItem)) : nullptr;
    if (node == nullptr) return;
    if (node->ItemType() == mitBookmark) {
        const std::string url = node->Path();
        HideDropdown();
        if (!url.empty() && OnNavigate) OnNavigate(url);
        return;
    }
    AItem->setExpanded(!AItem->isExpanded());
    node->SetExpanded(AItem->isExpanded());  // kept in memory, stored with the next save
    FTreeView->viewport()->update();
    UpdateScrollIndicators();
}

void TBookmarkDropdownForm::PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos) {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    const TMenuNode* node = config ? config->FindBookmarkByID(ANodeID) : nullptr;
    if (node == nullptr) return;
    FContextNodeID = ANodeID;
    mnuPaste->setEnabled(!FOwnerBar->ClipboardID().empty());
    mnuOpen->setVisible(node->ItemType() == mitBookmark);
    FPopup->popup(AGlobalPos);
}

void TBookmarkDropdownForm::CommandDone(bool AChanged) {
    if (!AChanged) return;
    if (OnMenuChanged) OnMenuChanged();
    RefreshFolder();
}

namespace {
// Keeps the drop-down open while a command's dialog has the focus.
struct TCommandScope {
    explicit TCommandScope(bool& AFlag) : Flag(AFlag), Old(AFlag) { Flag = true; }
    ~TCommandScope() { Flag = Old; }
    bool& Flag;
    bool Old;
};
}  // namespace

void TBookmarkDropdownForm::DropdownEditClick() {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    if (config == nullptr || FContextNodeID.empty()) return;
    TCommandScope scope(FInCommand);
    CommandDone(TBookmarkEditor(*config, FOwnerBar->Dialogs()).Edit(FContextNodeID));
}

void TBookmarkDropdownForm::DropdownDeleteClick() {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    if (config == nullptr || FContextNodeID.empty()) return;
    TCommandScope scope(FInCommand);
    if (!TBookmarkEditor(*config, FOwnerBar->Dialogs()).Delete(FContextNodeID, true)) return;
    FContextNodeID.clear();
    CommandDone(true);
}

void TBookmarkDropdownForm::DropdownCutClick() {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    if (config && config->FindBookmarkByID(FContextNodeID)) FOwnerBar->SetClipboardID(FContextNodeID);
}

void TBookmarkDropdownForm::DropdownPasteClick() {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    const std::string cut = FOwnerBar->ClipboardID();
    if (config == nullptr || cut.empty() || FContextNodeID.empty()) return;
    if (!config->FindBookmarkByID(cut)) {
        FOwnerBar->SetClipboardID("");
        return;
    }
    if (!PasteInDropdown(*config, cut, FContextNodeID)) return;
    FOwnerBar->SetClipboardID("");
    CommandDone(true);
}

void TBookmarkDropdownForm::DropdownOpenClick() {
    if (QTreeWidgetItem* item = ItemOf(FContextNodeID); item && !item->data(0, kRoleFolder).toBool())
        ClickItem(item);
}

void TBookmarkDropdownForm::DropdownAddFolderClick() {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    if (config == nullptr) return;
    const TMenuNode* parent = DropdownAddParent(*config, FContextNodeID, FFolderID);
    if (parent == nullptr) return;
    TCommandScope scope(FInCommand);
    CommandDone(TBookmarkEditor(*config, FOwnerBar->Dialogs()).AddFolder(parent->ID()));
}

void TBookmarkDropdownForm::DropdownAddBookmarkClick() {
    TMenuConfig* config = FOwnerBar->MenuConfig();
    if (config == nullptr) return;
    const TMenuNode* parent = DropdownAddParent(*config, FContextNodeID, FFolderID);
    if (parent == nullptr) return;
    TCommandScope scope(FInCommand);
    CommandDone(TBookmarkEditor(*config, FOwnerBar->Dialogs()).AddBookmark(parent->ID()));
}

}  // namespace quorl
