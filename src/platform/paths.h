// Where the program's files live on a Linux desktop (in place of the Windows known folders).
#pragma once

#include <string>

namespace quorl::platform {

// $XDG_CONFIG_HOME/quorl (default ~/.config/quorl), created 0700 on first use. Settings file, database,
// default vault and "quorl_blocklists" lie directly in it. Returned without a trailing slash.
std::string RoamingFolder();

// A private per-user temporary folder: $XDG_RUNTIME_DIR/quorl, else ${TMPDIR:-/tmp}/quorl-<uid>.
// Created 0700; refused (EInOutError) when it is a symlink or not owned by the user.
std::string PrivateTempFolder();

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
