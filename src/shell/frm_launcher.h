// TLauncherForm: the launcher square, a small white squircle that floats above all windows without
// ever taking the focus. Its bottom strip opens and closes the start menu below it, its right strip
// shows and hides the main browser window (showing one hides the other), and the rest moves it when
// dragged. Ctrl + wheel resizes it (48 to 128 pixels); a double click or its right-click menu puts it
// on the taskbar as an ordinary minimized window. Position and size live in the settings file.
//
// The geometry is in qz_launcherlayout; this window wires it.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;

namespace quorl {

class IBrowserWindow;
class TMainForm;

class TLauncherForm : public QWidget {
    Q_OBJECT
public:
    // Loads position and size from the settings file; shown by the caller.
    explicit TLauncherForm(QWidget* parent = nullptr);
    ~TLauncherForm() override;

    // The start menu and the main browser window (borrowed; either may be missing).
    void SetStartMenu(TMainForm* menu) { FMenu = menu; }
    void SetBrowserWindow(IBrowserWindow* browser) { FBrowser = browser; }

    int LauncherSize() const { return FLauncherSize; }
    bool IsDragging() const { return FDragging; }
    bool IsMinimizedToTaskbar() const;
    // Back from the taskbar to the floating square at the place it had before.
    void RestoreFromTaskbar();
    void MinimizeToTaskbar();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend struct TLauncherFormTestAccess;  // the tests reach controls and seams through it

    TMainForm* StartMenu() const;
    void MenuStripClick();
    void BrowserStripClick();
    void ShowPopup(QPoint globalPos);
    void ApplySquircleRegion();
    void ApplySize();
    void LoadPosition();
    void SavePosition();
    void EnsureOnScreen();
    void RestoreToolWindow();
    void Withdraw();

    bool FDragging = false;
    QPoint FDragStart;
    QIcon FQuorlIcon;
    QMenu* FPopup = nullptr;
    QAction* actMinimize = nullptr;
    QAction* actSettings = nullptr;
    QAction* actAbout = nullptr;
    // Runs the right-click menu at a screen point and answers the chosen item. Tests pick instead.
    std::function<QAction*(QMenu& menu, QPoint globalPos)> RunPopup;
    int FLauncherSize = 72;
    int FSavedLeft = 10;
    int FSavedTop = 10;
    bool FOnTaskbar = false;
    bool FRestoring = false;
    QPointer<TMainForm> FMenu;
    IBrowserWindow* FBrowser = nullptr;
};

}  // namespace quorl
