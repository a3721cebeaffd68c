/*
 * Builds the page's context menu once, with its full set of items, and afterwards only switches
 * their visibility. Prepare turns the facts about the clicked target into visible flags and has to
 * run before the menu pops up, or the previous target's items show. A chosen item does nothing
 * here itself: it goes out as an actionChosen signal for the owner to run.
 */
#include "browser/frm_pagemenu.h"

#include "browser/qz_secondary.h"

namespace quorl {

TPageContextMenu::TPageContextMenu(QWidget* AParent) : QMenu(AParent) {
    setObjectName(QStringLiteral("popBrowser"));
    auto item = [this](const char* AName, const char* ACaption, TPageMenuAction AAction) {
        QAction* action = addAction(QString::fromUtf8(ACaption));
        action->setObjectName(QString::fromLatin1(AName));
        // AAction is captured by value, as the connection outlives this call and its parameters.
        connect(action, &QAction::triggered, this, [this, AAction] { emit actionChosen(AAction); });
        return action;
    };
    auto separator = [this](const char* AName) {
        QAction* action = addSeparator();
        action->setObjectName(QString::fromLatin1(AName));
        return action;
    };
    // Captions are shown as they are: no "&" hot-key letters.
    mnuCut = item("mnuCut", "Knippen", TPageMenuAction::pmCut);
    mnuCopy = item("mnuCopy", "Kopiëren", TPageMenuAction::pmCopy);
    mnuPaste = item("mnuPaste", "Plakken", TPageMenuAction::pmPaste);
    mnuSep1 = separator("mnuSep1");
    mnuGeneratePassword =
        item("mnuGeneratePassword", "Wachtwoord genereren", TPageMenuAction::pmGeneratePassword);
    mnuSaveCredential = item("mnuSaveCredential", "Credential opslaan...", TPageMenuAction::pmSaveCredential);
    mnuSep2 = separator("mnuSep2");
    mnuOpenVideo = item("mnuOpenVideo", "Video openen in nieuw venster", TPageMenuAction::pmOpenVideo);
    mnuSepVideo = separator("mnuSepVideo");
    mnuSepVideo->setVisible(false);
    SetFontSize(10);
}

// Replaces the whole style sheet on each call, so the size and the paddings stay together. The
// first arg() fills %1 and the second %2: size 10 gives "font-size: 10pt". A separator's 8 pixels
// are 4 above, 1 for the line and 3 below.
void TPageContextMenu::SetFontSize(int APointSize) {
    // Items: text 8 pixels from the left and 24 to the right (32 in all), 7 above and below (14 in all);
    // separators 8 pixels high with the line 4 pixels in from either edge.
    setStyleSheet(
        QStringLiteral("QMenu { font-size: %1pt; background: palette(window); padding: 0; }"
                       "QMenu::item { padding: 7px 24px 7px %2px; color: palette(window-text); }"
                       "QMenu::item:selected { background: white; font-weight: bold; }"
                       "QMenu::separator { height: 1px; margin: 4px 4px 3px 4px; background: palette(mid); }")
            .arg(APointSize)
            .arg(kPopupTextLeft));
}

// The choice itself is made in ContextMenuItemsFor. Each item is set on every call, shown or
// hidden, so nothing is left over from an earlier click.
void TPageContextMenu::Prepare(bool AIsInput, bool AIsPassword, const QString& AVideoURL,
                               bool AHasSelection) {
    const TContextMenuItems items =
        ContextMenuItemsFor(AIsInput, AIsPassword, AVideoURL.toStdString(), AHasSelection);
    mnuCut->setVisible(items.Cut);
    mnuCopy->setVisible(items.Copy);
    mnuPaste->setVisible(items.Paste);
    mnuSep1->setVisible(items.Sep1);
    mnuGeneratePassword->setVisible(items.GeneratePassword);
    mnuSaveCredential->setVisible(items.SaveCredential);
    mnuSep2->setVisible(items.Sep2);
    mnuOpenVideo->setVisible(items.OpenVideo);
    mnuSepVideo->setVisible(false);
}

// Reads the actions' own visible flags, so it can be called after Prepare without opening the
// menu. With only mnuCopy, mnuPaste and mnuSep1 visible it gives "Kopiëren", "Plakken", "-".
QStringList TPageContextMenu::VisibleCaptions() const {
    QStringList captions;
    for (const QAction* action : actions())
        if (action->isVisible()) captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

}  // namespace quorl
