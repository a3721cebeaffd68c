/*
 * Draws a row of bookmark and folder labels, scrolls it sideways, and turns clicks, wheel turns
 * and menu choices into navigation, drop-downs or tree edits. Mouse events reach StripMouseEvent
 * both from the labels' own event() and from the bar's event filter. A tree edit goes through the
 * shared commands and then TreeChanged, whose announcement comes back through the change handler
 * to Rebuild, so labels may be replaced in the middle of a call. BuildToolbarLabels measures the
 * captions and LayoutBar then places the strip, in that order; both depend on FScrollOffset and
 * the toolbar's current size.
 */
#include "browser/frm_bookmarkbar.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "browser/frm_bookmarkdropdown.h"
#include "platform/qt/fixed_icons.h"
#include "platform/qt/qt_text.h"

namespace quorl {

namespace {

// Property on an arrow label that holds its scroll direction, -1 or 1; ArrowMouseEvent reads it
// back.
const char* const kTag = "tag";

}  // namespace

QColor MenuColor() {
    return QApplication::palette().color(QPalette::Window);
}

QColor MenuTextColor() {
    return QApplication::palette().color(QPalette::WindowText);
}

void UseMenuColors(QWidget* AWidget, QPalette::ColorRole ABackground, QPalette::ColorRole AText) {
    QPalette pal = AWidget->palette();
    pal.setColor(ABackground, MenuColor());
    pal.setColor(AText, MenuTextColor());
    AWidget->setPalette(pal);
}

QIcon GlobeIcon() {
    return platform::FixedIcon(QStringLiteral("applications-internet"), {QStringLiteral("web-browser")});
}

// ---------------------------------------------------------------------------------------------------
// The bar

TBookmarkBar::TBookmarkBar(QWidget* AParent) : QFrame(AParent), FCommands(DefaultBookmarkDialogs(this)) {
    setObjectName(QStringLiteral("BookmarkBar"));
    setFrameShape(QFrame::NoFrame);
    resize(400, 30);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlToolbar = new QWidget(this);
    pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
    pnlToolbar->setAutoFillBackground(true);
    UseMenuColors(pnlToolbar, QPalette::Window, QPalette::WindowText);
    QFont font = pnlToolbar->font();
    font.setPointSize(9);
    pnlToolbar->setFont(font);
    layout->addWidget(pnlToolbar);

    FToolbarPopup = new QMenu(this);
    FToolbarPopup->setObjectName(QStringLiteral("FToolbarPopup"));
    auto add = [this](const char* AName, const QString& ACaption, void (TBookmarkBar::*AHandler)()) {
        return AddMenuCommand(FToolbarPopup, AName, ACaption, this, AHandler);
    };
    mnuAddFolder = add("mnuAddFolder", QStringLiteral("Map toevoegen"), &TBookmarkBar::ToolbarAddFolderClick);
    mnuDelete = add("mnuDelete", QStringLiteral("Verwijderen"), &TBookmarkBar::ToolbarDeleteClick);
    mnuCut = add("mnuCut", QStringLiteral("Knippen"), &TBookmarkBar::ToolbarCutClick);
    mnuPaste = add("mnuPaste", QStringLiteral("Plakken"), &TBookmarkBar::ToolbarPasteClick);

    // The panel is in no layout: LayoutBar places it by hand, since it may be wider than
    // pnlToolbar, which clips it.
    FScrollPanel = new QWidget(pnlToolbar);
    FScrollPanel->setObjectName(QStringLiteral("FScrollPanel"));
    FScrollPanel->setGeometry(0, 0, 0, pnlToolbar->height());

    // Repeats the step every 80 ms while an arrow is held. The direction is read at each tick, so
    // it is that of the latest press.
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

    // The filters on the toolbar and the strip come last, because a resize seen there runs
    // LayoutBar, which needs the panel and both arrows.
    pnlToolbar->installEventFilter(this);
    FScrollPanel->installEventFilter(this);
}

TBookmarkBar::~TBookmarkBar() {
    // The handler captures this, so it must be off the tree before the bar goes; the tree
    // therefore has to outlive the bar or be replaced by nullptr first.
    if (FMenuConfig != nullptr) FMenuConfig->RemoveChangeHandler(FChangeHandler);
    // Destroyed by hand while the bar is still whole: left to the member order it would go after
    // FCommands, which is declared later and so destroyed earlier.
    FDropdown.reset();
}

void TBookmarkBar::SetMenuConfig(TMenuConfig* AConfig) {
    // The handler ID belongs to the old tree, so it is removed before the pointer changes. That
    // tree must still exist at this moment.
    if (FMenuConfig != nullptr) FMenuConfig->RemoveChangeHandler(FChangeHandler);
    FMenuConfig = AConfig;
    FCommands.SetConfig(AConfig);
    if (FMenuConfig != nullptr) FChangeHandler = FMenuConfig->AddChangeHandler([this] { ConfigChanged(); });
}

void TBookmarkBar::ConfigChanged() {
    Rebuild();
}

void TBookmarkBar::Rebuild() {
    // A cut or right-clicked entry deleted meanwhile (here, in a drop-down or in another window) is
    // forgotten, so a later paste can never reach it.
    FCommands.ForgetMissing();
    if (!FContextNodeID.empty() && (FMenuConfig == nullptr || !FMenuConfig->FindBookmarkByID(FContextNodeID)))
        FContextNodeID.clear();
    BuildToolbarLabels();
    LayoutBar();
    if (IsDropdownVisible()) {
        // The labels are new by now, so a missing one means the open folder has left the top level
        // of the tree; otherwise the drop-down stays open and is filled again.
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

// Sets the font, fits the height to it, then measures every caption again, as the old widths
// belong to the old font. This also scrolls the strip back to its start.
void TBookmarkBar::ApplyFontSize(int ASize) {
    pnlToolbar->setUpdatesEnabled(false);
    QFont font = pnlToolbar->font();
    font.setPointSize(ASize);
    pnlToolbar->setFont(font);
    if (QWidget* parent = parentWidget()) {
        const int height = FontPixelHeight(ASize, logicalDpiY()) + 20;
        // A window can simply be resized, but a parent inside another layout needs a fixed height,
        // or that layout would choose its own.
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
    // Old labels are detached, not deleted, because a click on one of them may have led here and
    // its event is still running.
    for (TBookmarkLabel* label : FToolbarLabels) label->Detach();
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
    // Folder captions are drawn bold, so they are measured bold too; in the normal weight they
    // would come out too narrow.
    QFont bold = pnlToolbar->font();
    bold.setBold(true);
    for (const TMenuNode* node : entries) {
        const bool folder = node->ItemType() == mitFolder;
        // The arrow is drawn open when this is the active folder and its drop-down is showing, so
        // a rebuild keeps the look that UpdateFolderArrows gave.
        const QString caption =
            folder ? FolderCaption(node->Name(), node->ID() == FActiveFolderID && IsDropdownVisible())
                   : TruncateCaption(Q(node->Name()));
        captions.push_back(caption);
        widths.push_back(QFontMetrics(folder ? bold : pnlToolbar->font()).horizontalAdvance(caption));
    }
    const TBarLabels layout = LayoutBarLabels(widths);
    // Entries, captions, widths and boxes share one index. The node pointers are used just within
    // this method; each label copies what it needs from its node.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* label = new TBookmarkLabel(this, *entries[i], captions[i], FScrollPanel);
        // Two pixels stay free above and below: a toolbar 30 high gives labels of 26.
        label->setGeometry(layout.Boxes[i].Left, 2, layout.Boxes[i].Width, height - 4);
        // Qt keeps a child hidden when it is added to a parent that is already visible, so each
        // label has to be shown explicitly.
        label->show();
        FToolbarLabels.push_back(label);
    }
    FContentWidth = layout.ContentWidth;
    FScrollPanel->resize(FContentWidth, height);
}

// Places the arrows and the strip for the current offset without measuring anything, so it is
// cheap enough to run on every drag move and scroll step.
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
            // The strip slides underneath the arrows, so they must lie on top of labels created
            // after them.
            arrow->raise();
        }
    } else {
        FBtnLeft->hide();
        FBtnRight->hide();
    }
    FScrollPanel->setGeometry(place.StripLeft, 0, FContentWidth, height);
    // Positions are relative to the strip, so x and width stay as they were built; the height
    // alone follows the toolbar.
    for (QLabel* label : FToolbarLabels) label->setGeometry(label->x(), 2, label->width(), height - 4);
}

void TBookmarkBar::UpdateFolderArrows() {
    for (TBookmarkLabel* label : FToolbarLabels)
        label->ShowFolderOpen(label->NodeID() == FActiveFolderID && !FActiveFolderID.empty());
}

// Finds top-level entries, as no others have a label. The pointer is good until the next
// BuildToolbarLabels, so callers keep the ID instead.
TBookmarkLabel* TBookmarkBar::LabelOf(const std::string& AID) const {
    if (AID.empty()) return nullptr;
    for (TBookmarkLabel* label : FToolbarLabels)
        if (label->NodeID() == AID) return label;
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
    // Without a label for the folder, the drop-down opens at the bar's left edge.
    const int x = label ? label->mapToGlobal(QPoint(0, 0)).x() : pnlToolbar->mapToGlobal(QPoint(0, 0)).x();
    return {x, pnlToolbar->mapToGlobal(QPoint(0, pnlToolbar->height())).y()};
}

void TBookmarkBar::CloseDropdown() {
    // Cleared before hiding, so whatever runs while the drop-down hides already finds no active
    // folder.
    FActiveFolderID.clear();
    if (FDropdown && FDropdown->isVisible()) FDropdown->hide();
    UpdateFolderArrows();
}

bool TBookmarkBar::IsDropdownVisible() const {
    return FDropdown && FDropdown->isVisible();
}

// For a drop-down that has hidden by itself: puts the state and arrows right without hiding it
// again, unlike CloseDropdown.
void TBookmarkBar::DropdownHidden() {
    FActiveFolderID.clear();
    UpdateFolderArrows();
}

// Announces first and emits afterwards, so the tree's listeners are up to date before the receiver
// saves. Labels and node pointers fetched before this call must not be used after it.
void TBookmarkBar::TreeChanged() {
    if (FMenuConfig != nullptr) FMenuConfig->NotifyChanged();
    emit menuChanged();
}

void TBookmarkBar::NavigateTo(const std::string& AURL) {
    // A blank address is ignored without a notice, and an open drop-down stays open.
    if (AURL.find_first_not_of(" \t\r\n") == std::string::npos) return;
    CloseDropdown();
    const std::optional<std::string> address = BookmarkClickAddress(AURL);
    if (!address) {
        // Saying so beats a click that does nothing.
        if (Dialogs().Notice) Dialogs().Notice(BookmarkNotOpenableText(AURL));
        return;
    }
    emit navigateRequested(*address);
}

void TBookmarkBar::OpenBookmark(const std::string& AID) {
    if (FMenuConfig == nullptr) return;
    // Looked up afresh by ID, since the tree may have changed after the label was made; an entry
    // that is gone or is no bookmark does nothing.
    const TMenuNode* node = FMenuConfig->FindBookmarkByID(AID);
    if (node == nullptr || node->ItemType() != mitBookmark) return;
    NavigateTo(node->Path());
}

void TBookmarkBar::ToggleFolder(const std::string& AID) {
    if (FMenuConfig == nullptr) return;
    // A second click on the open folder closes it. A click on another folder moves the same
    // drop-down there.
    if (AID == FActiveFolderID && IsDropdownVisible()) {
        CloseDropdown();
        return;
    }
    const TMenuNode* folder = FMenuConfig->FindBookmarkByID(AID);
    if (folder == nullptr || folder->ItemType() != mitFolder) return;
    FActiveFolderID = AID;
    UpdateFolderArrows();
    // Created at the first use and then kept, so the signals are connected once; connecting at
    // each opening would make one click navigate several times.
    if (!FDropdown) {
        FDropdown = std::make_unique<TBookmarkDropdownForm>(this);
        connect(FDropdown.get(), &TBookmarkDropdownForm::menuChanged, this, &TBookmarkBar::TreeChanged);
        connect(FDropdown.get(), &TBookmarkDropdownForm::navigateRequested, this, &TBookmarkBar::NavigateTo);
    }
    // Set at every opening, because a font change made while the drop-down was hidden has not
    // reached it.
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
    emit fontSizeChanged(*size);
    // The labels have been measured again and the bar's height may differ, so the open drop-down
    // is moved to its label's new place as well.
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
    // popup() returns before a choice is made, so the target is remembered here for the command
    // that runs later.
    FContextNodeID = ANodeID;
    mnuDelete->setVisible(!ANodeID.empty());
    mnuCut->setVisible(!ANodeID.empty());
    mnuPaste->setVisible(!ClipboardID().empty());
    mnuPaste->setEnabled(!ClipboardID().empty());
    FToolbarPopup->popup(AGlobalPos);
}

// A command that was cancelled or changed nothing must not announce anything, or the tree would be
// saved for no reason.
void TBookmarkBar::BarCommandDone(bool AChanged) {
    if (!AChanged) return;
    TreeChanged();
    BuildToolbarLabels();
    LayoutBar();
}

void TBookmarkBar::ToolbarAddFolderClick() {
    BarCommandDone(FCommands.AddFolder(""));
}

void TBookmarkBar::ToolbarDeleteClick() {
    if (!FCommands.Delete(TBookmarkMenu::bmBar, FContextNodeID)) return;
    // Closed before the change is announced, so that Rebuild does not refresh a drop-down whose
    // folder may just have been deleted.
    CloseDropdown();
    FContextNodeID.clear();
    BarCommandDone(true);
}

void TBookmarkBar::ToolbarCutClick() {
    FCommands.Cut(FContextNodeID);
}

void TBookmarkBar::ToolbarPasteClick() {
    if (!FCommands.Paste(TBookmarkMenu::bmBar, FContextNodeID)) return;
    CloseDropdown();
    BarCommandDone(true);
}

// Labels have no filter here; they call StripMouseEvent from their own event(). A resize is passed
// on with false, so that pnlToolbar still handles it and lays out its own contents.
bool TBookmarkBar::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == pnlToolbar && AEvent->type() == QEvent::Resize) {
        LayoutBar();
        return false;
    }
    if (AWatched == FBtnLeft || AWatched == FBtnRight)
        return ArrowMouseEvent(static_cast<QWidget*>(AWatched), AEvent);
    if (AWatched == pnlToolbar || AWatched == FScrollPanel) return StripMouseEvent(AEvent, nullptr);
    return QFrame::eventFilter(AWatched, AEvent);
}

bool TBookmarkBar::ArrowMouseEvent(QWidget* AArrow, QEvent* AEvent) {
    switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
        // Qt reports the second press of two quick ones as a double click; without this case every
        // other fast click on an arrow would be lost.
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(AEvent)->button() != Qt::LeftButton) return true;
            FScrollDirection = AArrow->property(kTag).toInt();
            // The first step comes at once, so a short click scrolls too; the timer adds more
            // steps while the button is held.
            ScrollStepBy(FScrollDirection);
            FScrollTimer.start();
            return true;
        case QEvent::MouseButtonRelease:
            FScrollTimer.stop();
            return true;
        case QEvent::Wheel:
            return StripMouseEvent(AEvent, nullptr);
        default:
            return false;
    }
}

// A left press starts a possible drag, and the release decides whether it was a click. True tells
// the caller to let the event go no further.
bool TBookmarkBar::StripMouseEvent(QEvent* AEvent, TBookmarkLabel* ALabel) {
    switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(AEvent);
            if (mouse->button() == Qt::LeftButton) {
                FDragging = true;
                // Screen coordinates, because the label under the mouse moves along with the strip
                // and its local position would shift during the drag.
                FDragStartX = qRound(mouse->globalPosition().x());
                FDragStartOffset = FScrollOffset;
                pnlToolbar->setCursor(Qt::SizeHorCursor);
            } else if (mouse->button() == Qt::RightButton) {
                PopupFor(ALabel ? ALabel->NodeID() : std::string(), mouse->globalPosition().toPoint());
            }
            return true;
        }
        case QEvent::MouseMove: {
            if (!FDragging) return false;
            auto* mouse = static_cast<QMouseEvent*>(AEvent);
            // Worked out from where the drag began, not from the previous move, so rounding and
            // limits do not add up and the strip stays under the mouse.
            FScrollOffset =
                DragScrollOffset(FDragStartOffset, FDragStartX, qRound(mouse->globalPosition().x()),
                                 FContentWidth, pnlToolbar->width());
            LayoutBar();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(AEvent);
            if (mouse->button() != Qt::LeftButton) return true;
            // The drag state is read and then cleared before anything opens, since opening may
            // show a dialog and must not leave the bar dragging.
            const bool wasDragging = FDragging;
            FDragging = false;
            pnlToolbar->unsetCursor();
            // Qt sends the release to the widget that took the press, so ALabel is the label first
            // pressed, even if the mouse has left it.
            if (ALabel && wasDragging && IsBarClick(FDragStartX, qRound(mouse->globalPosition().x()))) {
                // A copy, as opening an entry can rebuild the bar and detach this label.
                const std::string id = ALabel->NodeID();
                if (ALabel->IsFolder())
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
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// A label

TBookmarkLabel::TBookmarkLabel(TBookmarkBar* ABar, const TMenuNode& ANode, const QString& ACaption,
                               QWidget* AParent)
    : QLabel(ACaption, AParent),
      FBar(ABar),
      FNodeID(ANode.ID()),
      FNodeName(ANode.Name()),
      FFolder(ANode.ItemType() == mitFolder) {
    setObjectName(QStringLiteral("lblBookmark"));
    setTextFormat(Qt::PlainText);  // names and addresses are never markup
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    // A tooltip that looks like markup is read as markup: the address goes in escaped.
    if (!FFolder && !ANode.Path().empty()) setToolTip(Qt::convertFromPlainText(Q(ANode.Path())));
    // Gives the label its normal font and colours at once, before the mouse has ever entered it.
    SetHot(false);
}

void TBookmarkLabel::ShowFolderOpen(bool AOpen) {
    // Just the text changes; the label keeps the box measured in BuildToolbarLabels. Bookmarks
    // have no arrow and are left alone.
    if (FFolder) setText(FolderCaption(FNodeName, AOpen));
}

void TBookmarkLabel::SetHot(bool AHot) {
    // After Detach there is no bar to ask, so the label falls back on its own font.
    QFont font = FBar ? FBar->pnlToolbar->font() : this->font();
    font.setBold(AHot || FFolder);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AHot ? QColor(Qt::white) : MenuColor());
    pal.setColor(QPalette::WindowText, MenuTextColor());
    setPalette(pal);
    // Unless the mouse is over it the label paints no background, and the bar shows through.
    setAutoFillBackground(AHot);
}

void TBookmarkLabel::Detach() {
    // The label may be in the middle of its own mouse event: it goes once that has ended.
    FBar = nullptr;
    // Hidden at once, since its deletion waits for the event loop and it would otherwise overlap
    // the new labels.
    hide();
    deleteLater();
}

bool TBookmarkLabel::event(QEvent* AEvent) {
    if (FBar == nullptr) return QLabel::event(AEvent);
    switch (AEvent->type()) {
        case QEvent::Enter:
            SetHot(true);
            break;
        case QEvent::Leave:
            SetHot(false);
            break;
        default:
            // The bar sees the event first, and what it uses does not reach QLabel. If the bar
            // detached this label meanwhile, the object still exists, so going on to QLabel below
            // is valid.
            if (FBar->StripMouseEvent(AEvent, this)) return true;
    }
    return QLabel::event(AEvent);
}

}  // namespace quorl
