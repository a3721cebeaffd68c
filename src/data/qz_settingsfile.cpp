/*
 * Reads and writes the small INI file in the roaming folder that holds the paths of the vault and
 * the database, the record of a moved file and the launcher's placement. Each function opens the
 * file anew through SettingsFile, so no settings are cached here between calls. A move record
 * shares its section with the Path key of the same file, and its keys are written and deleted in
 * an order that leaves a half-written record harmless.
 */
#include "data/qz_settingsfile.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace quorl {

namespace {
platform::TIniFile SettingsFile() {
    return platform::TIniFile(SettingsFilePath());
}
}  // namespace

std::string SettingsFilePath() {
    return platform::JoinPath(platform::RoamingFolder(), SettingsFileName);
}

bool SettingsFileExists() {
    return SettingsFile().FileExists();
}

std::string ReadVaultPath() {
    return SettingsFile().ReadString("Vault", "Path", "");
}

void WriteVaultPath(const std::string& APath) {
    SettingsFile().WriteString("Vault", "Path", APath);
}

namespace {
const char* MoveSection(TMovedFile AFile) {
    return AFile == TMovedFile::mfVault ? "Vault" : "Database";
}
}  // namespace

TMoveRecord ReadMoveRecord(TMovedFile AFile) {
    TMoveRecord r;
    platform::TIniFile ini = SettingsFile();
    const char* section = MoveSection(AFile);
    r.To = ini.ReadString(section, "MovedTo", "");
    r.From = ini.ReadString(section, "MovedFrom", "");
    // Without an old file the size and hash have nothing to describe, so they are not read.
    if (r.From.empty()) return r;
    const std::string size = ini.ReadString(section, "MovedFromSize", "");
    const std::string hash = ini.ReadString(section, "MovedFromSHA256", "");
    char* end = nullptr;
    const unsigned long long n = std::strtoull(size.c_str(), &end, 10);
    const bool hexOnly = std::all_of(hash.begin(), hash.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    // Size and hash are taken together or not at all. A size of "1024" with 64 lowercase
    // hexadecimal digits passes; "1024x" stops the parse at the "x", and both fields keep their
    // defaults. The sign is tested because strtoull would turn "-1" into a huge number, and the
    // length because all_of is true for an empty hash.
    if (!size.empty() && end != nullptr && *end == '\0' && size.front() != '-' && hash.size() == 64 &&
        hexOnly) {
        r.Size = n;
        r.SHA256 = hash;
    }
    return r;
}

void WriteMoveRecord(TMovedFile AFile, const TMoveRecord& ARecord) {
    platform::TIniFile ini = SettingsFile();
    const char* section = MoveSection(AFile);
    // Every part that is written alone is harmless: the old file is named last, and without it nothing
    // is ever removed but a partial copy.
    ini.DeleteKeys(section, {"MovedFrom"});
    if (!ARecord.SHA256.empty()) {
        ini.WriteString(section, "MovedFromSize", std::to_string(ARecord.Size));
        ini.WriteString(section, "MovedFromSHA256", ARecord.SHA256);
    } else {
        // Removes what an earlier record left, so its size and hash cannot be read as those of the
        // new old file.
        ini.DeleteKeys(section, {"MovedFromSize", "MovedFromSHA256"});
    }
    ini.WriteString(section, "MovedTo", ARecord.To);
    if (!ARecord.From.empty()) ini.WriteString(section, "MovedFrom", ARecord.From);
}

void ClearMoveRecord(TMovedFile AFile) {
    SettingsFile().DeleteKeys(MoveSection(AFile),
                              {"MovedFrom", "MovedFromSize", "MovedFromSHA256", "MovedTo"});
}

// Keeps MovedTo, unlike ClearMoveRecord; a later read then gives the new place and an empty From.
void ForgetMovedOldFile(TMovedFile AFile) {
    SettingsFile().DeleteKeys(MoveSection(AFile), {"MovedFrom", "MovedFromSize", "MovedFromSHA256"});
}

std::string ReadDatabasePath() {
    return SettingsFile().ReadString("Database", "Path", "");
}

void WriteDatabasePath(const std::string& APath) {
    SettingsFile().WriteString("Database", "Path", APath);
}

TLauncherPlacement ReadLauncherPlacement() {
    TLauncherPlacement p;
    platform::TIniFile ini = SettingsFile();
    // With no file the defaults of TLauncherPlacement stand; with one, each missing key falls back
    // on its own.
    if (!ini.FileExists()) return p;
    p.Left = ini.ReadInteger("Launcher", "Left", DefaultLauncherLeft);
    p.Top = ini.ReadInteger("Launcher", "Top", DefaultLauncherTop);
    // A size outside the limits is pulled to the nearest one when read; the position is taken as
    // stored.
    p.Size = std::clamp(ini.ReadInteger("Launcher", "Size", DefaultLauncherSize), MinLauncherSize,
                        MaxLauncherSize);
    return p;
}

void WriteLauncherPlacement(const TLauncherPlacement& APlacement) {
    platform::TIniFile ini = SettingsFile();
    ini.WriteInteger("Launcher", "Left", APlacement.Left);
    ini.WriteInteger("Launcher", "Top", APlacement.Top);
    ini.WriteInteger("Launcher", "Size", APlacement.Size);
}

}  // namespace quorl
