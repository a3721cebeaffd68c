// The start menu's vault life: taking an unlocked vault (and seeding an empty menu from it), locking
// it again on the 24-hour timer, a session lock, a suspend or the end of the session, asking for the
// passphrase again, the close sequence, and the receiver of what a second start of the program hands
// over (a path for the menu, an address for the browser, a restore request).
//
// The start-menu window owns one TLockCycle and hands it the window's TMainState (vault, unlocked and
// initialised flags, pending address, browser window); the cycle works on that state and through the
// window's public operations, so the window only wires.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMessageBox;

namespace quorl {

namespace platform {
class TNamedMutex;
class TInstanceListener;
class TSessionEvents;
}  // namespace platform

class TLauncherForm;
class TMainForm;
class TMenuConfig;
struct TMainState;
class TVault;

// --- Seeding an empty menu --------------------------------------------------------------------------

struct TSeedEntry {
    std::string Name;
    std::string URL;
    std::string Group;
};
std::vector<TSeedEntry> SeedEntriesOfVault(const TVault& AVault);
// Folders for the groups (split at "/", empty parts kept, one spelling per group without regard to
// case, the first met), then one bookmark node per entry inside its group's folders. Not saved.
void SeedMenuTree(TMenuConfig& AConfig, const std::vector<TSeedEntry>& AEntries);
// SeedMenuTree with the vault's entries, then the menu is saved. Nodes the menu already holds stay after
// the seeded ones.
void SeedMenuFromVault(TMenuConfig& AConfig, const TVault& AVault);

// --- Hand-over ------------------------------------------------------------------------------------

// An address a second start may hand over: it begins with http://, https:// or file:// (any case).
bool IsHandOverAddress(const std::string& AURL);

// --- The cycle ------------------------------------------------------------------------------------

class TLockCycle : public QObject {
    Q_OBJECT
public:
    TLockCycle(TMainForm& AForm, TMainState& AState);
    ~TLockCycle() override;

    // The hand-over of an unlocked vault: hold it, build the tree, restart the auto-lock timer, start
    // the background jobs, lend vault and menu to the browser window and open a pending address. An
    // empty menu is seeded from the vault and saved once the launcher has painted (the next turn of
    // the event loop when it is not showing).
    void InitVault(std::unique_ptr<TVault> AVault);
    // Hides the windows, saves when changed, locks and asks for the passphrase again; a cancel closes
    // the start menu (the program ends). A failed save stops here: the vault stays open, the error
    // goes to the caller and the auto-lock timer runs again.
    void LockVault();
    bool IsLocking() const { return FLocking; }

    // Lock triggers (each does nothing while the vault is locked).
    void SessionLocked();
    void Suspending();
    // Saves when changed and locks an open vault, then asks the application to quit. A save that
    // fails is remembered: the program then ends with exit code 1.
    void SessionEnding();
    bool FinalSaveFailed() const { return FFinalSaveFailed; }
    // Session events to listen to (borrowed; unregistered by a successful close).
    void AttachSessionEvents(platform::TSessionEvents* AEvents);
    // The launcher square (borrowed; may go first): seeding waits for its picture, and a restore brings
    // it back from the taskbar.
    void SetLauncher(TLauncherForm* ALauncher);

    // Serves the hand-over channel of the process that holds `AMutex` (throws when it cannot).
    void ListenForHandOver(const platform::TNamedMutex& AMutex);
    bool IsListening() const { return FListener != nullptr; }
    // A copy-data frame: 1 for a known tag (after its action ran), else 0.
    int ReceiveCopyData(uint32_t ATag, const std::u16string& AText);
    // A system command: restore and maximize bring the launcher back from the taskbar or else show
    // the start menu at the mouse pointer, once a vault was handed over.
    void ReceiveSysCommand(uint32_t ACommand);

    // The close sequence: save when changed (an error refuses the close and propagates), unregister
    // the session events, empty the clipboard, close the browser window, lock and free the vault.
    void FormCloseQuery();

private:
    friend struct TLockCycleTestAccess;  // the tests reach the seams through it

    void SaveAndLock();
    void KeepAutoLockScheduled();
    // Seeds the empty menu the last hand-over found, unless the vault was locked since.
    void SeedPendingMenu();
    // Tells the user a background save failed. One box at a time: while it shows, a later failure
    // only puts its cause in that box.
    void ShowSaveError(const std::string& AMessage);

    TMainForm& FForm;
    TMainState& FState;
    bool FLocking = false;
    bool FFinalSaveFailed = false;
    bool FSeedPending = false;
    QPointer<platform::TSessionEvents> FSessionEvents;
    QPointer<TLauncherForm> FLauncher;
    platform::TInstanceListener* FListener = nullptr;
    QPointer<QMessageBox> FSaveErrorBox;
    // The passphrase dialog of a re-unlock (without owner, on top): the new vault, or nullptr on
    // cancel. Tests answer instead.
    std::function<std::unique_ptr<TVault>()> AskPassphrase;
    // Ends the message loop at the end of the session. Tests record instead.
    std::function<void()> RequestQuit;
};

}  // namespace quorl
