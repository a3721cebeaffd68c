// The settings dialog's work that needs no window: the checks of a new file location, moving the vault
// file, the block lists' status lines, the dialog's widening rule, and what is carried out once the
// dialog has closed (start at log-on, the file-manager command, the two imports).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorl {

class TVault;
class TQuorlDB;
struct TBlocklistInfo;

// A typed location without the blanks and control characters at both ends.
std::string TrimmedLocation(const std::string& APath);

enum class TMoveTargetCheck { mtOK, mtEmpty, mtSameAsCurrent };

// The first checks of a move. ANewPath is trimmed here; a blank one is mtEmpty. The current file named
// again, in another ASCII letter case or through another name of the same file (a link, ".."), is
// mtSameAsCurrent.
TMoveTargetCheck CheckMoveTarget(const std::string& ACurrent, const std::string& ANewPath);

// Files a move must never overwrite: the settings file, the database with its side files, the running
// program and the vault named in the settings file. ADatabase may be null (its location then comes
// from the settings file or the default).
std::vector<std::string> ProgramOwnFiles(const TQuorlDB* ADatabase);

// Moves the vault file to ANewPath (made absolute):
//  1. waits for a running background save, so the file copied is the last one written;
//  2. refuses the vault file itself and AOwnFiles (by identity) with EArgumentException, and a target
//     another process has open (its vault lock, taken now) with platform::EVaultInUse;
//  3. records the move (old file, its size and hash, the target) in the settings file;
//  4. copies the file atomically, reads the copy back and compares it;
//  5. names the copy in the settings file (Vault/Path) and switches the vault to it, with the target's
//     lock;
//  6. only then deletes the old file (and the old place's lock file) and clears the record.
// A failure in 3 to 5 removes the copy and leaves the vault and Path at the old place. A failure in 6
// raises EInOutError with the vault already at its new place (FilePath tells) and the record kept.
// A vault path that is a symbolic link: the copy is of the file it leads to, and step 6 removes the
// link, never that file (which may be shared); the result then names that file, else it is empty.
std::string MoveVaultFile(TVault& AVault, const std::string& ANewPath,
                          const std::vector<std::string>& AOwnFiles);

// "  <n> domeinen - Laatste update: dd-mm-yyyy hh:nn" (local time), or "  Nog niet gedownload".
std::string BlocklistStatusText(const TBlocklistInfo& AInfo);

// The client width to rebuild the dialog with when AClientHeight is above 80 percent of the work area's
// height and AWidth still below 80 percent of its width: AWidth + 200, at most that 80 percent. 0 when
// no rebuild is due.
int WidenedSettingsWidth(int AClientHeight, int AWidth, int AWorkWidth, int AWorkHeight);

// What the settings dialog records, for the work done after it closed. The dialog holds one and hands
// it to its sections, which record their choices in it; the dialog returns it when it has closed.
struct TSettingsResults {
    bool StartupWasEnabled = false;
    bool StartupChecked = false;  // the box as it is now; a rebuild sets it back to the starting state
    bool ContextMenuWasRegistered = false;
    bool ContextMenuChecked = false;
    bool BookmarksImported = false;
    std::string HTMLPath;
    bool CSVImported = false;
    std::string CSVPath;
    // The vault or the database lives at a new place: each move wrote that place itself.
    bool VaultMoved = false;
    bool DBMoved = false;
    bool ClosedByLock = false;  // the vault was locked while the dialog was open
};

// The owner's routines the dialog starts; unset members are skipped.
struct TSettingsHooks {
    // "Lijsten nu bijwerken": the background refresh of block lists, filter lists and top sites.
    std::function<void()> UpdateListsNow;
    // The bookmark import from an HTML export (the owner rebuilds its tree afterwards).
    std::function<void(const std::string& APath)> ImportBookmarks;
    // The password import from a CSV file into the open vault.
    std::function<void(const std::string& APath)> ImportPasswords;
};

// After the dialog closed, in this order: start at log-on toggled when the box changed, the file-manager
// command registered or removed when its box changed, the bookmark import, the password import. The
// imports are skipped when the vault was locked while the dialog was open (the program takes no entries
// or menu changes while locked). Errors of a hook reach the caller.
void ApplySettingsResults(const TSettingsResults& AResults, const TSettingsHooks& AHooks);

}  // namespace quorl
