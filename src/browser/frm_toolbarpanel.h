// The browser window's toolbar panel: six buttons and the address bar, laid out by hand from the font
// size, with the address bar's own keys and its inline completion. The window owns it, connects its
// buttons and signals, and decides everything that reaches beyond the panel.
#pragma once

#include <QString>
#include <QWidget>

#include "browser/qz_toolbar.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace quorl {

class TToolbarPanel : public QWidget {
    Q_OBJECT
public:
    explicit TToolbarPanel(QWidget* AParent = nullptr);

    // Places the buttons and the address bar for font size AFontSize and gives them that font size.
    void ApplyLayout(int AFontSize);
    int FontSize() const { return FFontSize; }

    // Where completions come from (the top-sites list); without one nothing is offered.
    void SetDomainSearch(TDomainSearch ASearch) { FSearch = std::move(ASearch); }
    // The program changes the bar's text: no completion starts.
    void SetAddressText(const QString& AText);
    // The page's address, as a load or the page changes it. While the user types in the bar their text
    // stays (a load that ends meanwhile would otherwise replace it, and Enter would open the page
    // again); a bar whose whole text is selected, as Ctrl+L leaves it, stays so.
    void ShowPageAddress(const QString& AText);
    // The window opens another address (a bookmark, the help page, the bar's own Enter): what the user
    // was typing gives way to it.
    void EndUserEdit() { FUserEdit = false; }
    QString AddressText() const;
    bool AddressHasFocus() const;
    // AFilter sees the address bar's events before the bar does.
    void FilterAddressEvents(QObject* AFilter);
    bool IsAddressBar(const QObject* AObject) const;
    // The bar gets the focus with its whole text selected.
    void FocusAddress();
    void StopCompletion();
    bool CompletionPending() const;
    // Runs the completion now, as its timer would.
    void AutoCompleteTimerTick();

signals:
    // The buttons, in their order on the panel.
    void backClicked();
    void refreshClicked();
    void forwardClicked();
    void searchClicked();
    void bookmarkClicked();
    void helpClicked();
    // Enter in the address bar, with the bar's text.
    void navigateRequested(const QString& AText);
    // Enter, or Esc without an offered completion: the page should take the focus.
    void focusPageRequested();
    // The wheel turned over the panel with Ctrl held down (the angle delta).
    void ctrlWheel(int ADelta);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    friend struct TToolbarPanelTestAccess;  // the tests reach the controls through it

    bool edtURLKeyDown(int AKey);
    void edtURLChange();
    bool OfferedCompletionShown() const;
    // The user's own edit of the bar's text is under way: typed since the program last set it, and
    // the bar is where the window's keys go.
    bool UserEditing() const;

    QPushButton *btnBack = nullptr, *btnRefresh = nullptr, *btnForward = nullptr, *btnSearch = nullptr,
                *btnBookmark = nullptr, *btnHelp = nullptr;
    QLineEdit* edtURL = nullptr;
    int FFontSize = kDefaultToolbarFontSize;
    bool FUpdatingURL = false;
    bool FACForward = false;
    bool FUserEdit = false;  // the user changed the text since the program last set it
    // The text last offered by the completion, with its offered tail selected; empty when none is.
    QString FOfferedText;
    int FOfferedStart = 0;
    QTimer* FAutoCompleteTimer = nullptr;
    TDomainSearch FSearch;
};

}  // namespace quorl
