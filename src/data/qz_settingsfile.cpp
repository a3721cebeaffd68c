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

TMovedVaultRecord ReadMovedVaultRecord() {
    TMovedVaultRecord r;
    platform::TIniFile ini = SettingsFile();
    // Almost every start finds no record: one read answers that.
    const std::string path = ini.ReadString("Vault", "MovedFrom", "");
    if (path.empty()) return r;
    const std::string size = ini.ReadString("Vault", "MovedFromSize", "");
    r.SHA256 = ini.ReadString("Vault", "MovedFromSHA256", "");
    char* end = nullptr;
    r.Size = std::strtoull(size.c_str(), &end, 10);
    if (size.empty() || end == nullptr || *end != '\0' || r.SHA256.size() != 64) return {};
    r.Path = path;
    return r;
}

void WriteMovedVaultRecord(const TMovedVaultRecord& ARecord) {
    platform::TIniFile ini = SettingsFile();
    ini.WriteString("Vault", "MovedFromSize", std::to_string(ARecord.Size));
    ini.WriteString("Vault", "MovedFromSHA256", ARecord.SHA256);
    ini.WriteString("Vault", "MovedFrom", ARecord.Path);
}

void ClearMovedVaultRecord() {
    platform::TIniFile ini = SettingsFile();
    if (ini.ReadString("Vault", "MovedFrom", "").empty()) return;
    // The path goes first: without it the record is void whatever else is left.
    ini.WriteString("Vault", "MovedFrom", "");
    ini.WriteString("Vault", "MovedFromSize", "");
    ini.WriteString("Vault", "MovedFromSHA256", "");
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
    if (!ini.FileExists()) return p;
    p.Left = ini.ReadInteger("Launcher", "Left", DefaultLauncherLeft);
    p.Top = ini.ReadInteger("Launcher", "Top", DefaultLauncherTop);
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
