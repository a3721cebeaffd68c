// What the start menu holds that its pieces share: the vault and whether it is open, whether a vault was
// handed over, the address waiting for the next hand-over and the browser window the shell lent it.
// The window owns one; the lock cycle is handed it and works on it, so neither keeps a copy of its own.
#pragma once

#include <memory>
#include <string>

namespace quorl {

class IBrowserWindow;
class TVault;

struct TMainState {
    // A locked placeholder from the window's creation, then each unlocked vault; null once closed.
    std::unique_ptr<TVault> FVault;
    bool FUnlocked = false;     // from a hand-over until the next lock
    bool FInitialized = false;  // likewise; also gates the restore commands and hiding on deactivation
    std::string FPendingURL;    // at most one address, opened at the next hand-over
    IBrowserWindow* FBrowser = nullptr;  // borrowed; null while there is no browser window
};

}  // namespace quorl
