// The main routine of Quorl: decides whether this start is an uninstall run, a second instance that
// hands its command line over, or the one instance; creates the program-wide objects in order, has
// the vault unlocked, runs the windows and frees everything in the fixed order at the end.
//
// Each outside effect is a replaceable step in TStartupSteps, so the order and the decisions can be
// tested without a display; main() runs the real steps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vault/qz_vault.h"

namespace quorl {

namespace platform {
class TVaultLock;
}

enum class TStartupRole { srUninstall, srSecondInstance, srInstance };

// Step 1 and 3 of the start-up: "/uninstall" anywhere wins; otherwise a held mutex makes this start
// a second instance.
TStartupRole DecideStartupRole(const std::vector<std::string>& args, bool mutexAlreadyExisted);

struct TStartupSteps {
    // The uninstall run (message boxes included); returns the exit code.
    std::function<int()> RunUninstall;
    // Takes the named mutex; true when another process already holds it.
    std::function<bool()> AcquireMutex;
    std::function<void()> ReleaseMutex;
    // The second instance's hand-over (path wins over address; neither asks for a restore).
    std::function<void(const std::string& path, const std::string& url)> HandOver;
    // Browser registration when missing or stale, then the uninstall entry.
    std::function<void()> Register;
    // Random source, application object, database, blocker, top-sites list.
    std::function<void()> CreateProgramObjects;
    // Takes this process's lock on the configured vault before the passphrase dialog. False when
    // another process has that vault open: the start's request went to the running instance when one
    // answered, else the user was told; the start then ends.
    std::function<bool(const std::string& path, const std::string& url)> ClaimVault;
    // The passphrase dialog; true with the unlocked vault in the argument.
    std::function<bool(std::unique_ptr<TVault>& vault)> ShowUnlockDialog;
    // Creates the windows, hands them the vault, acts on the start-up path or address and runs the
    // message loop until the start menu closes. Returns the exit code: 1 when the final save at the
    // end of the session failed, else 0.
    std::function<int(std::unique_ptr<TVault> vault, const std::string& addLinkPath, const std::string& url)>
        RunWindows;
    // Frees the windows and the program-wide objects in the shutdown order.
    std::function<void()> FreeProgramObjects;
};

// Runs the start-up and returns the process's exit code. `args` includes argument 0.
int RunMain(const std::vector<std::string>& args, const TStartupSteps& steps);

// The real steps for this process (main() passes argc/argv for the application object).
TStartupSteps DefaultStartupSteps(int& argc, char** argv);

// Frees the application object (main() calls it last, after any late error was shown).
void FreeApplication();

// Shows an error that ended the start: on the terminal and in a message box, creating the application
// object for it when the error came before it (a start from the desktop has no terminal to read).
void ReportStartupError(const std::string& message, int& argc, char** argv);

// What a start found when it took its vault's lock before the passphrase dialog.
enum class TVaultClaim {
    vcOpenHere,       // this process may open the vault (or the dialog will say why it cannot)
    vcHandedOver,     // another process has it open; the request went to the running instance
    vcOpenElsewhere,  // another process has it open and no instance answered; the user was told
};

// Takes the lock of the vault at AVaultPath into AHeld. When another process has that vault open, the
// start's path, else its address, else a restore request goes to a running instance when one answers
// in any folder a start of this user may have used; without one, AShowError shows "Quorl heeft deze
// vault al geopend: <path>". A lock that cannot be taken for another reason is left to the passphrase
// dialog, which says why in its own box (vcOpenHere, nothing held).
TVaultClaim ClaimVault(const std::string& AVaultPath, const std::string& AAddLinkPath,
                       const std::string& AURL, std::unique_ptr<platform::TVaultLock>& AHeld,
                       const std::function<void(const std::string&)>& AShowError);

// First run: when the settings file names no vault, the default location in the roaming folder is
// written, so the passphrase dialog opens in create mode there.
void EnsureVaultLocation();

}  // namespace quorl
