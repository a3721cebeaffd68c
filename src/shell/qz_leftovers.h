// What the program itself left behind when it was stopped at a bad moment, removed at the next start:
// browser storage folders of processes that no longer run, temporary files of our file writers beside
// the files we manage, the old vault of a move that was cut short after its switch and the complete
// copy of one cut short before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorl {

class TVault;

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

// After the start's vault is open: when the settings file records a vault move that switched (Path
// names its target), the old file is removed only when nothing of it would be lost: AVault was opened
// (not created, ACreated false) at the record's target, Path names that target too, the old file is
// another file than AVault, a regular file of this user, still matches the recorded size and SHA-256,
// decrypts under AVault's passphrase, and every entry of it (by ID, with its password) is in AVault.
// At every other start both files stay. The record is cleared either way. Returns true when a file
// was removed.
bool RemoveMovedVaultLeftover(const TVault* AVault, bool ACreated);

// All of the above for this start, after the vault AVault (may be null) was opened or (ACreated)
// created; the temporary files of a vault that is a link are looked for beside the file it leads to,
// and the targets of recorded moves are among the managed files. A move cut short before its switch
// (Path, or for the database the file opened at this start, still names the old file) leaves a
// complete copy at its target: that copy is removed when the old file matches the record (size and
// SHA-256), the target is a regular file of this user (not a link) and another file than the old
// one, and its bytes equal the old file's; a database copy's empty "-wal" and its "-shm" go with it.
// Nothing else at the target goes, but the lock file a cut-short vault move left there when no
// process holds it; the lock file of the vault in use stays. Then the records are cleared. Never raises.
void RemoveStartLeftovers(const TVault* AVault, const std::string& ADatabasePath, bool ACreated = false);

}  // namespace quorl
