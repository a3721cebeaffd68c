// One vault file is open in one process only. The process that opens a vault holds an exclusive
// flock(2) on a lock file beside the vault's final target (".<name>.quorl-lock"): never on the vault
// itself, which every save replaces by a new file, and never in the temporary folder, which two
// processes started with other environments do not share. Where the vault's folder takes no new
// file (read-only, no write rights, full), the folder itself is locked; a process that locks the
// file checks that no process holds the folder that way.
//
// Within one process the locks are shared: taking the lock of a vault this process holds already
// never fails, and the lock goes only with the last holder. The lock dies with the process; the lock
// file stays in place. It is removed only where no vault is open any more (the old place of a move, a
// move's target that never became the vault), under its own lock: a process that opened it just
// before finds after its flock that the name is another file now, and takes that one.
#pragma once

#include <memory>
#include <string>

#include "platform/exceptions.h"

namespace quorl::platform {

// Another process holds the vault's lock: it has that vault open. Path is the vault as the caller
// named it; a message box says "Quorl heeft deze vault al geopend: <path>" (DescribeError).
class EVaultInUse : public EInOutError {
public:
    explicit EVaultInUse(const std::string& AVaultPath);
};

// The file a path finally names: every link is followed, also a last one whose target does not exist
// yet (a vault still to be created there), and the folders are made canonical. Throws EInOutError when
// the folder does not exist or the links loop.
std::string ResolveFinalTarget(const std::string& APath);

// ".<name>.quorl-lock" beside the final target of the vault path.
std::string VaultLockFilePath(const std::string& AVaultPath);

class TVaultLock {
public:
    // Takes this process's lock on the vault at AVaultPath (which need not exist yet). Throws
    // EVaultInUse when another process holds it, EInOutError when neither a lock file nor the folder
    // can be locked.
    static std::unique_ptr<TVaultLock> Take(const std::string& AVaultPath);
    // Take, but nullptr when the vault's folder is not there (or not a folder): the caller's own read
    // or write of the vault then fails and says so about the vault; should it succeed after all, the
    // caller takes the lock before it keeps the result.
    static std::unique_ptr<TVaultLock> TakeUnlessNoFolder(const std::string& AVaultPath);
    ~TVaultLock();
    TVaultLock(const TVaultLock&) = delete;
    TVaultLock& operator=(const TVaultLock&) = delete;

    // The vault's final target.
    const std::string& Target() const { return FTarget; }
    // What is locked: the lock file, or the vault's folder where it takes no new file.
    const std::string& LockedPath() const;

    struct THeld;

private:
    TVaultLock(std::string ATarget, std::shared_ptr<THeld> AHeld);

    std::string FTarget;
    std::shared_ptr<THeld> FHeld;
};

// Removes the lock file of a vault that no process has open: the old place of a move, or the target
// of a move that never completed. Nothing happens while any process holds it (this one included), or
// when what bears the name is not an empty file of this user. True when it was removed.
bool RemoveUnusedVaultLock(const std::string& AVaultPath);

}  // namespace quorl::platform
