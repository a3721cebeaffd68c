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

    QPushButton *btnBack = nullptr, *btnRefresh = nullptr, *btnForward = nullptr, *btnSearch = nullptr,
                *btnBookmark = nullptr, *btnHelp = nullptr;
    QLineEdit* edtURL = nullptr;
    int FFontSize = kDefaultToolbarFontSize;
    bool FUpdatingURL = false;
    bool FACForward = false;
    // The text last offered by the completion, with its offered tail selected; empty when none is.
    QString FOfferedText;
    int FOfferedStart = 0;
    QTimer* FAutoCompleteTimer = nullptr;
    TDomainSearch FSearch;
};

}  // namespace quorl
