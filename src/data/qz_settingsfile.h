// The settings file "quorl.ini" in the roaming folder: where the vault and the database are, and where
// the launcher square stands. It has no owner object: every routine opens the file, reads or writes
// one thing, and closes it again, so the next reader sees a write at once.
#pragma once

#include <string>

namespace quorl {

inline constexpr const char* SettingsFileName = "quorl.ini";

inline constexpr int DefaultLauncherLeft = 10;
inline constexpr int DefaultLauncherTop = 10;
inline constexpr int DefaultLauncherSize = 72;
inline constexpr int MinLauncherSize = 48;
inline constexpr int MaxLauncherSize = 128;

// The roaming folder joined with "quorl.ini", computed at each call.
std::string SettingsFilePath();
bool SettingsFileExists();

// Section Vault, key Path: empty when the file or the key is missing.
std::string ReadVaultPath();
void WriteVaultPath(const std::string& APath);

// A move of the vault or the database file, recorded in its section (Vault or Database) before the
// copy starts and cleared when the move is over: MovedTo names the target, so that a start after a
// move cut short before its switch removes the partial copy beside it, or a complete copy that holds
// the old file's very bytes; MovedFrom, MovedFromSize and MovedFromSHA256 name the old file (no size
// and hash for a database copied by SQLite's backup). The old vault file may be removed at a later
// start only when the vault opened there is MovedTo, Path names it too, the old file still matches
// the recorded size and SHA-256, and everything in it is in the vault opened.
enum class TMovedFile { mfVault, mfDatabase };
struct TMoveRecord {
    std::string From;
    unsigned long long Size = 0;
    std::string SHA256;  // lower-case hex; empty when the old file's content is not recorded
    std::string To;
    bool Empty() const { return From.empty() && To.empty(); }
    // The old file is named with its size and hash.
    bool OldFileKnown() const { return !From.empty() && SHA256.size() == 64; }
};
// Empty when there is no record; a part that does not parse is left empty.
TMoveRecord ReadMoveRecord(TMovedFile AFile);
void WriteMoveRecord(TMovedFile AFile, const TMoveRecord& ARecord);
// Removes the record's keys; writes nothing when there is none.
void ClearMoveRecord(TMovedFile AFile);
// Removes only the old file's part (the target stays for the clean-up of a partial copy): after a new
// vault was created, no old file may ever be taken for a leftover of this move.
void ForgetMovedOldFile(TMovedFile AFile);

// Section Database, key Path: empty when the file or the key is missing (the default location then
// applies).
std::string ReadDatabasePath();
void WriteDatabasePath(const std::string& APath);

// Section Launcher: Left, Top and Size; a missing file, key or non-numeric value gives the default,
// and Size is limited to 48..128.
struct TLauncherPlacement {
    int Left = DefaultLauncherLeft;
    int Top = DefaultLauncherTop;
    int Size = DefaultLauncherSize;
};
TLauncherPlacement ReadLauncherPlacement();
// Writes all three keys (creating the file when missing).
void WriteLauncherPlacement(const TLauncherPlacement& APlacement);

}  // namespace quorl
