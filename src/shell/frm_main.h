// TMainForm: the start menu, a borderless window with the start-menu tree and four fixed rows below
// it ("-", "⚙ Instellingen", "About Quorl...", "Afsluiten"). It owns the menu configuration and the
// unlocked vault, sizes itself to its rows and the screen's work area, hides when it loses activation
// or on Esc, and starts what a clicked row stands for.
//
// The window wires; the logic lives beside it: qz_menulayout (rows, geometry, keys), frm_menutreeview
// (the drawn tree view), qz_menupaint (the icon cache), qz_menulaunch (starting items through
// TShellLauncher) and frm_about. Other parts of the program attach through the hooks at the end of the
// public section.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/qz_credentials.h"
#include "vault/qz_securemem.h"
#include "data/qz_menuconfig.h"
#include "shell/frm_menutreeview.h"
#include "shell/qz_mainstate.h"
#include "shell/qz_menulayout.h"
#include "shell/qz_menupaint.h"
#include "shell/qz_settingsactions.h"
#include "data/qz_services.h"

namespace quorl {

class IBrowserWindow;
class TLockCycle;
class TQuorlDB;
class TShellLauncher;
class TVault;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // Loads the menu configuration from the services' database and stays hidden. Holds an empty
    // placeholder vault until InitVault hands over an unlocked one.
    explicit TMainForm(TProgramServices AServices = {});
    ~TMainForm() override;

    // --- Showing --------------------------------------------------------------------------------
    // Rebuilds the rows, sizes the window and shows it with its top-left corner at a screen point,
    // kept inside the work area of the monitor nearest to that point.
    void ShowMenuAt(int ALeft, int ATop);
    void ShowMenuAtCursor();
    void HideMenu();
    bool IsMenuVisible() const { return FMenuVisible; }
    // Rebuilds all rows from the menu tree (open folders from their stored flags).
    void BuildTree();

    // --- Menu configuration and vault -----------------------------------------------------------
    TMenuConfig* MenuConfig() const { return FMenuConfig.get(); }
    // Writes the whole menu configuration (start menu, bookmarks, font size).
    void SaveMenuConfig();
    // The vault held (a locked placeholder before the first hand-over; nullptr after closing).
    TVault* Vault() const { return FState.FVault.get(); }
    bool IsUnlocked() const { return FState.FUnlocked; }
    // Takes an unlocked vault: frees the one held, seeds an empty menu from it, rebuilds the tree,
    // restarts the auto-lock timer, starts the background jobs and hands vault and menu tree to the
    // browser window. A pending address opens in the browser window.
    void InitVault(std::unique_ptr<TVault> AVault);
    // Hides the windows, saves when changed, locks and asks for the passphrase again (qz_lockcycle).
    void LockVault();
    TLockCycle& LockCycle() const { return *FLockCycle; }
    // Opens an address in the browser window now, or keeps it until the next hand-over when the vault
    // is locked or there is no browser window yet.
    void OpenURL(const std::string& URL);
    // Appends a document or directory (the path's last part without extension as its name) to the
    // menu and saves; dropped while the vault is locked.
    void AddLinkToMenu(const std::string& APath);

    // --- Credentials (qz_mainvault; each does nothing while the vault is locked) ------------------
    // The user name and password of the first entry of the domain (both empty when none), in holders
    // that wipe themselves.
    void LookupCredentials(const std::string& ADomain, TSecretString& AUsername,
                           TSecretString& APassword) const;
    // Every entry of the domain with its password in clear; the caller wipes them (WipeMatches).
    std::vector<TCredentialMatch> LookupAllCredentials(const std::string& ADomain) const;
    // Stores a login: updates the entry of the domain with that user name when the password or user
    // field differs, else asks through the entry dialog and adds it; saves in the background.
    void SaveNewCredential(const std::string& AName, const std::string& AURL, const std::string& AUsername,
                           const std::string& APassword, const std::string& AUserField);
    void DeleteCredential(int32_t AIndex);
    // Remembers the user-name input of the first entry of the domain and user name that has none.
    void UpdateCredentialField(const std::string& ADomain, const std::string& AUsername,
                               const std::string& AUserField);

    // --- Background jobs (after each unlock) ----------------------------------------------------
    // Refreshes the stale block lists, filter lists and top-sites list on a job of AppJobs; returns at
    // once. Also what the settings dialog's update button calls.
    void StartBlocklistUpdate();
    // Fetches icons for the bookmarks that have none on a job of AppJobs; the icons come back to this
    // window, which stores them by node id, saves the tree and refreshes the bookmark bar.
    void FetchMissingFavicons();

    // --- Dialogs --------------------------------------------------------------------------------
    void ShowAbout();
    void ShowSettings();

    // --- Font -----------------------------------------------------------------------------------
    // Sets the menu font (clamped to 8..24) and refits the window when it shows.
    void ApplyFontSize(int points);
    void SaveFontSize();

    // --- Rows -----------------------------------------------------------------------------------
    TMenuTreeView* TreeView() const { return FTree; }
    // The node of a row; nullptr for fixed rows and -1.
    TMenuNode* NodeOfRow(int row) const;
    int FindRowOfNode(const TMenuNode* node) const { return quorl::FindRowOfNode(FRows, node); }
    // Acts on a row as a left click does.
    void ClickRow(int row);
    // Opens the rows of the node's ancestors (not their stored flags) and redraws.
    void ExpandPathTo(const TMenuNode* node);
    // Takes a node's changed name into its row (after an edit) and refits the width.
    void UpdateTreeItemText(int row);

    // --- Seams and hooks for the rest of the program --------------------------------------------
    // Where programs, documents and folders start (borrowed; the desktop when never set).
    void SetShellLauncher(TShellLauncher* launcher);
    // The main browser window (borrowed, may be nullptr): bookmarks and addresses open in it.
    void SetBrowserWindow(IBrowserWindow* browser);
    // Drag events of the tree go to this handler; StartDragRequested comes when a row is held for 500 ms.
    void SetDragHandler(IMenuDragHandler* handler) { FTree->SetDragHandler(handler); }
    // The routines the settings dialog starts that belong to other parts (ShowSettings runs the
    // dialog): "Lijsten nu bijwerken" starts StartBlocklistUpdate, the imports run ImportFirefoxBookmarks
    // into the bookmark tree and ImportPasswordsCSV into the held vault. Tests replace them.
    TSettingsHooks SettingsHooks;
    // The launcher square's outer rectangle while it exists: a refit after a font change or a
    // folder click moves the menu directly below it.
    std::function<std::optional<QRect>()> LauncherGeometry;
    void RestartAutoLockTimer();
    QTimer* AutoLockTimer() const { return FAutoLockTimer; }

signals:
    // A row was held with the left button for 500 ms.
    void StartDragRequested(int row);
    // The 24-hour timer fired while unlocked (locking belongs to the lock cycle).
    void AutoLockDue();
    // Right button pressed on a row (-1 for empty space), at a screen point.
    void ContextMenuRequested(int row, QPoint globalPos);
    // The window closed: the vault is saved, locked and freed; the program ends.
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void TreeRowPressed(int row, Qt::MouseButton button, QPoint globalPos);
    void TreeRowReleased(int row, Qt::MouseButton button);
    void DragTimerFired();
    void CtrlWheel(int delta);
    void ToggleFolder(int row, std::optional<bool> open = std::nullopt);
    void AutoSizeWidth();
    int MenuClientWidth(int clientHeight, const QRect& area);
    int TextWidth(const QString& text, bool bold);
    // Height from the visible rows, then the place inside the work area of the monitor nearest `at`.
    void FitToWorkArea(QPoint at);
    void MoveCurrent(int key);
    TVault* OpenVault() const { return FState.FUnlocked ? FState.FVault.get() : nullptr; }

    // The vault and what the lock cycle shares with the window.
    TMainState FState;
    std::unique_ptr<TMenuConfig> FMenuConfig;
    std::string FSettingsFile;
    bool FMenuVisible = false;
    bool FShowingMenu = false;
    int FDragRow = -1;
    TMenuConfig::THandlerID FChangeHandler = 0;

    TMenuRows FRows;
    TMenuIconCache FIcons;
    QHash<QString, int> FTextWidths[2];  // normal and bold, in the current menu font
    TMenuTreeView* FTree = nullptr;
    QTimer* tmrDrag = nullptr;
    QTimer* tmrClipboard = nullptr;
    QTimer* FAutoLockTimer = nullptr;
    std::unique_ptr<TShellLauncher> FOwnLauncher;
    TShellLauncher* FLauncher = nullptr;
    // Tells the user why the window cannot close (the save failed). Tests record it instead.
    std::function<void(const QString& AText)> ShowCloseError;
    // Last, so it goes first: it works on the fields above.
    TProgramServices FServices;
    std::unique_ptr<TLockCycle> FLockCycle;
    friend struct TMainFormTestAccess;  // the tests reach the seams and the state through it
};

}  // namespace quorl
