#include "data/qz_settingsfile.h"

#include <algorithm>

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
