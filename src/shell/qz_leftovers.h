// What the program itself left behind when it was stopped at a bad moment, removed at the next start:
// browser storage folders of processes that no longer run, temporary files of our file writers beside
// the files we manage, and the old vault of a move that was cut short after its switch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorl {

// SHA-256 of the bytes as lower-case hex.
std::string SHA256Hex(const std::vector<uint8_t>& AData);

// What a managed file holds, which tells what its temporary files must look like.
enum class TManagedKind { mkSettings, mkVault, mkDatabase };
struct TManagedFile {
    std::string Path;
    TManagedKind Kind;
};

// Removes, in the folder of each managed file, the temporary files our writers made for it. Only
// regular files of this user, never a link, never another folder, and only files our writer made:
//  - the writer's own names (platform::IsWriterTempName): in the settings folder by the name alone,
//    elsewhere (a vault in a shared folder) only when the content fits the kind too;
//  - the names earlier versions wrote, "<file>.tmp" and "<file>.tmp" with 8 hex digits, only when the
//    content fits, wherever they lie.
// The content fits a vault when its bytes agree with a vault header (a file shorter than the header
// included: a write cut short), a database when it is empty or starts with "SQLite format 3\0", the
// settings file when it is ini text. A database copy's "-journal", "-wal" and "-shm" go with it.
// Returns the paths removed.
std::vector<std::string> RemoveWriterTempFiles(const std::vector<TManagedFile>& AManagedFiles);

// After the start's vault is there: when the settings file records a vault move, the old file is
// removed only when AVault was opened (not created, ACreated false) at the record's target, Path names
// that target too, and the old file is another file than AVault, a regular file of this user and still
// matches the recorded size and SHA-256. At every other start both files stay. The record is cleared
// either way. Returns true when a file was removed.
bool RemoveMovedVaultLeftover(const std::string& AVault, bool ACreated);

// All of the above for this start, after the vault at `AVault` was opened or (ACreated) created, with
// the targets of recorded moves among the managed files, and the lock file a cut-short vault move left
// at its target unless a process holds it; then the records are cleared. The lock file of the vault
// in use stays. Never raises.
void RemoveStartLeftovers(const std::string& AVault, const std::string& ADatabasePath, bool ACreated = false);

}  // namespace quorl
