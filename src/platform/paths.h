// Where the program's files live on a Linux desktop (in place of the Windows known folders).
#pragma once

#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace quorl::platform {

// $XDG_CONFIG_HOME/quorl (default ~/.config/quorl), created 0700 on first use. Settings file, database,
// default vault and "quorl_blocklists" lie directly in it. Returned without a trailing slash.
std::string RoamingFolder();

// Why a folder was not taken as the private temporary folder.
struct TFolderRefusal {
    enum TReason { frSystemError, frOtherOwner, frLink, frNotAFolder, frSocketPathTooLong };
    std::string Path;
    TReason Reason = frSystemError;
    TFileAction Action = TFileAction::faNone;  // frSystemError: what failed, with Code
    int Code = 0;
};

// The private temporary folder cannot be used. Refused holds each folder tried, in order; ToRemove
// the one whose removal lets the next start go on (empty when removing none would help).
class EPrivateFolderError : public EInOutError {
public:
    EPrivateFolderError(std::vector<TFolderRefusal> ARefused, std::string AToRemove);
    std::vector<TFolderRefusal> Refused;
    std::string ToRemove;
};

// The private per-user temporary folder: $XDG_RUNTIME_DIR/quorl, else ${TMPDIR:-/tmp}/quorl-<uid>;
// when that one is refused (another user or a link got there first), $XDG_CACHE_HOME/quorl/run
// (default ~/.cache/quorl/run), which no other user can create. Each is created 0700 and refused
// when it is a link, not a folder, not owned by the user, or so deep that the hand-over socket's
// path in it would not fit (107 bytes). The choice depends only on the folders themselves, so
// every instance of the user finds the same one. Throws EPrivateFolderError when none is usable.
std::string PrivateTempFolder();

// Every folder that a start of this user may have taken as its private temporary folder, whatever its
// environment made it choose: $XDG_RUNTIME_DIR/quorl, ${TMPDIR:-/tmp}/quorl-<uid> and the cache
// fallback, in that order, as far as they exist now and are folders of the user (not links). A second
// start looks for a running instance in each. Nothing is created or changed.
std::vector<std::string> ExistingPrivateTempFolders();

// The running program file (/proc/self/exe) and its folder (no trailing slash).
std::string ProgramFile();
std::string ProgramFolder();
// ProgramFile(), or empty when it cannot be determined (for best-effort registrations).
std::string ProgramFileOrEmpty() noexcept;

// Joins a folder and a name with exactly one "/".
std::string JoinPath(const std::string& folder, const std::string& name);

// Creates a folder (and its parents) with the given mode when missing; throws EInOutError on failure.
void EnsureFolder(const std::string& path, unsigned mode = 0700);

}  // namespace quorl::platform
