// What the program itself left behind when it was stopped at a bad moment, removed at the next start:
// browser storage folders of processes that no longer run, temporary files of our file writer beside
// the files we manage, and the old vault of a move that was cut short after its switch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorl {

// SHA-256 of the bytes as lower-case hex.
std::string SHA256Hex(const std::vector<uint8_t>& AData);

// Removes, in the folder of each managed file, the temporary files our writers name after it:
// "<file>.tmp" and "<file>.tmp" followed by 8 hex digits (with "-journal", "-wal" or "-shm" after
// that for a database copy). Only regular files of this user, never a link, never another folder.
// Returns the paths removed.
std::vector<std::string> RemoveWriterTempFiles(const std::vector<std::string>& AManagedFiles);

// After the vault at `AOpenedVault` has opened: when the settings file records the old vault of a
// move and that file is another file than the open vault, a regular file of this user and still
// matches the recorded size and SHA-256, it is removed. The record is cleared either way. Returns
// true when a file was removed.
bool RemoveMovedVaultLeftover(const std::string& AOpenedVault);

// All of the above for this start, after the vault at `AOpenedVault` has opened; never raises.
void RemoveStartLeftovers(const std::string& AOpenedVault, const std::string& ADatabasePath);

}  // namespace quorl
