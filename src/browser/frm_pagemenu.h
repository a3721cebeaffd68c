// The browser window's own context menu for pages: which items a right click shows (from the page's
// "contextmenu" message) and how they look (the toolbar's font size, a white bold selected item). The
// window runs what a chosen item asks for.
#pragma once

#include <QMenu>

namespace quorl {

enum class TPageMenuAction { pmCut, pmCopy, pmPaste, pmGeneratePassword, pmSaveCredential, pmOpenVideo };

class TPageContextMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPageContextMenu(QWidget* AParent = nullptr);

    // Point size of the items' text.
    void SetFontSize(int APointSize);
    // Shows exactly the items that fit the right-clicked target.
    void Prepare(bool AIsInput, bool AIsPassword, const QString& AVideoURL, bool AHasSelection);
    // The items that would show, in order, by caption ("-" for a separator).
    QStringList VisibleCaptions() const;

signals:
    void actionChosen(quorl::TPageMenuAction AAction);

private:
    friend struct TPageContextMenuTestAccess;  // the tests reach the items through it

    QAction *mnuCut, *mnuCopy, *mnuPaste, *mnuSep1, *mnuGeneratePassword, *mnuSaveCredential, *mnuSep2,
        *mnuOpenVideo, *mnuSepVideo;
};

}  // namespace quorl
