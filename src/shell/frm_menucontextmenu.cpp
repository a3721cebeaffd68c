/*
 * Provides the right-click menu of the start-menu tree, drawn to match the tree's rows. A form
 * signal brings a row; AttachContextMenu turns it into a node id, copies the tree's current font
 * and opens the popup there. The chosen action passes that stored id, where it needs one, to the
 * menu editor. A proxy style measures and paints the entries, and leaves other elements to the
 * base style.
 */
#include "shell/frm_menucontextmenu.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

#include "shell/frm_main.h"

namespace quorl {

// ---------------------------------------------------------------------------------------------------
// Owner drawing

namespace {

// h of the start menu: the tree font's height in pixels; rows are h + 14 high.
int FontPixels(const QFont& AFont) {
    // QFontInfo gives the pixel size of the font in use. QFont::pixelSize() would return -1 for a
    // font set in points.
    return QFontInfo(AFont).pixelSize();
}

QString CaptionOf(const QStyleOptionMenuItem& AItem) {
    if (AItem.menuItemType == QStyleOptionMenuItem::Separator) return QStringLiteral("-");
    // Qt keeps a shortcut text behind a tab in the same string: "Open\tCtrl+O" yields "Open".
    // Measuring and drawing both use this caption, so they agree.
    return AItem.text.section(QLatin1Char('\t'), 0, 0);
}

}  // namespace

QSize TContextMenuStyle::sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                                          const QWidget* AWidget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(AOption);
    if (AType != CT_MenuItem || item == nullptr)
        return QProxyStyle::sizeFromContents(AType, AOption, ASize, AWidget);
    const QFont font = AWidget ? AWidget->font() : item->font;
    // The 32 extra pixels are 8 before the text, where drawControl starts it, and 24 after it. The
    // width is measured in the normal font, so those 24 also take up the growth when a highlighted
    // caption turns bold. A 16-pixel font gives a row of 16 + 14 = 30.
    return {QFontMetrics(font).horizontalAdvance(CaptionOf(*item)) + 32, FontPixels(font) + 14};
}

int TContextMenuStyle::pixelMetric(PixelMetric AMetric, const QStyleOption* AOption,
                                   const QWidget* AWidget) const {
    switch (AMetric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 0;
        case PM_MenuPanelWidth:
            return 1;
        default:
            return QProxyStyle::pixelMetric(AMetric, AOption, AWidget);
    }
}

void TContextMenuStyle::drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                                    const QWidget* AWidget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(AOption);
    if (AElement != CE_MenuItem || item == nullptr) {
        QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
        return;
    }
    const QRect r = item->rect;
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    // A separator is kept from looking highlighted, even when its state says selected.
    const bool hot = !separator && (item->state & State_Selected);
    QFont font = AWidget ? AWidget->font() : item->font;
    font.setBold(hot);
    APainter->save();
    APainter->fillRect(r, hot ? QColor(Qt::white) : item->palette.color(QPalette::Window));
    if (separator) {
        const int m = r.top() + r.height() / 2;
        APainter->setPen(QPen(item->palette.color(QPalette::Disabled, QPalette::WindowText), 1));
        APainter->drawLine(r.left() + 4, m, r.right() - 4, m);
    } else {
        APainter->setFont(font);
        APainter->setPen(item->palette.color(QPalette::WindowText));
        const QFontMetrics fm(font);
        const int top = r.top() + (r.height() - fm.height()) / 2;
        // drawText expects the baseline, hence the ascent added to the top. In a row of 30 with a
        // font height of 19, the text starts (30 - 19) / 2 = 5 pixels down.
        APainter->drawText(r.left() + 8, top + fm.ascent(), CaptionOf(*item));
    }
    APainter->restore();
}

// ---------------------------------------------------------------------------------------------------
// The popup

TMenuContextMenu::TMenuContextMenu(TMenuConfig& AConfig, QWidget* AParent)
    : QMenu(AParent), FEditor(AConfig, DefaultMenuEditDialogs(AParent)), FStyle(new TContextMenuStyle()) {
    setObjectName(QStringLiteral("popContext"));
    // setStyle does not take ownership, so the menu becomes the style's parent and deletes it.
    FStyle->setParent(this);
    setStyle(FStyle);
    // Qt would otherwise hide separators that end up first, last or next to each other among the
    // visible entries.
    setSeparatorsCollapsible(false);
    auto add = [this](const char* AName, const QString& ACaption, auto AHandler) {
        QAction* action = addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        connect(action, &QAction::triggered, this, AHandler);
        return action;
    };
    // The handlers read FContextNodeID when triggered, so the actions are created once and act on
    // whichever node PopupFor named last.
    mnuEdit = add("mnuEdit", QStringLiteral("Bewerken..."), [this] { FEditor.Edit(FContextNodeID); });
    mnuDelete = add("mnuDelete", QStringLiteral("Verwijderen"), [this] {
        // After a successful deletion the id names nothing, so it is dropped; if Delete reports
        // false, it stays.
        if (FEditor.Delete(FContextNodeID)) FContextNodeID.clear();
    });
    mnuSep1 = addSeparator();
    mnuSep1->setObjectName(QStringLiteral("mnuSep1"));
    mnuAddFolder =
        add("mnuAddFolder", QStringLiteral("Menumap toevoegen..."), [this] { FEditor.AddFolder(); });
    mnuAddFile = add("mnuAddFile", QStringLiteral("Document toevoegen..."), [this] { FEditor.AddFile(); });
    mnuAddApp = add("mnuAddApp", QStringLiteral("Programma toevoegen..."),
                    [this] { FEditor.AddApp(FContextNodeID); });
    mnuAddDirectory = add("mnuAddDirectory", QStringLiteral("Directory toevoegen..."),
                          [this] { FEditor.AddDirectory(FContextNodeID); });
    mnuAddBookmark =
        add("mnuAddBookmark", QStringLiteral("Nieuwe bladwijzer..."), [this] { FEditor.AddBookmark(); });
    mnuAddBookmark->setVisible(false);
}

void TMenuContextMenu::SetTreeFont(const QFont& AFont) {
    setFont(AFont);
}

void TMenuContextMenu::PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos) {
    // popup() returns at once, before anything is chosen, so the id must be stored first. An id is
    // kept instead of a node pointer, as the tree can change while the menu is open.
    FContextNodeID = ANodeID;
    popup(AGlobalPos);
}

TMenuContextMenu* AttachContextMenu(TMainForm& AForm) {
    // The form is the parent and so owns the menu. Its configuration must already exist, because
    // the editor takes a reference to it.
    auto* menu = new TMenuContextMenu(*AForm.MenuConfig(), &AForm);
    TMainForm* form = &AForm;
    QObject::connect(&AForm, &TMainForm::ContextMenuRequested, menu,
                     [form, menu](int ARow, QPoint AGlobalPos) {
                         const TMenuNode* node = form->NodeOfRow(ARow);
                         // Fixed rows and empty space (row -1) have no node, so no menu opens
                         // there.
                         if (node == nullptr) return;
                         form->TreeView()->SetHotRow(ARow);
                         // Taken at every opening, so a font size changed since the last one is
                         // followed.
                         menu->SetTreeFont(form->TreeView()->MenuFont());
                         menu->PopupFor(node->ID(), AGlobalPos);
                     });
    return menu;
}

}  // namespace quorl
