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

// The old vault of a move, recorded before the settings file names the new one (section Vault, keys
// MovedFrom, MovedFromSize, MovedFromSHA256) and cleared once the old file is gone. A start that finds
// the record after a move was cut short removes the old file only while it still matches.
struct TMovedVaultRecord {
    std::string Path;
    unsigned long long Size = 0;
    std::string SHA256;  // lower-case hex
};
// Empty Path when there is no record (or it is incomplete).
TMovedVaultRecord ReadMovedVaultRecord();
void WriteMovedVaultRecord(const TMovedVaultRecord& ARecord);
void ClearMovedVaultRecord();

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
