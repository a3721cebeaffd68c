#include "shell/qz_settingsactions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include <filesystem>

#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "platform/error_text.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vault_lock.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_leftovers.h"
#include "shell/qz_setup.h"
#include "vault/qz_fileformat.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

std::string TrimmedLocation(const std::string& APath) {
    std::size_t b = 0, e = APath.size();
    while (b < e && static_cast<unsigned char>(APath[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(APath[e - 1]) <= 32) --e;
    return APath.substr(b, e - b);
}

TMoveTargetCheck CheckMoveTarget(const std::string& ACurrent, const std::string& ANewPath) {
    const std::string target = TrimmedLocation(ANewPath);
    if (target.empty()) return TMoveTargetCheck::mtEmpty;
    if (platform::SameTextAscii(target, ACurrent) || platform::SameFile(target, ACurrent))
        return TMoveTargetCheck::mtSameAsCurrent;
    return TMoveTargetCheck::mtOK;
}

std::vector<std::string> ProgramOwnFiles(const TQuorlDB* ADatabase) {
    std::vector<std::string> own = {SettingsFilePath()};
    std::string db = ADatabase != nullptr ? ADatabase->DBPath() : ReadDatabasePath();
    if (db.empty()) db = platform::JoinPath(platform::RoamingFolder(), "quorl.db");
    for (const char* side : {"", "-wal", "-shm", "-journal"}) own.push_back(db + side);
    if (std::string vault = ReadVaultPath(); !vault.empty()) own.push_back(vault);
    if (std::string exe = platform::ProgramFileOrEmpty(); !exe.empty()) own.push_back(exe);
    return own;
}

std::string MoveVaultFile(TVault& AVault, const std::string& ANewPath,
                          const std::vector<std::string>& AOwnFiles) {
    // A background save still running would write the old file after it was copied, or bring it back
    // after it was deleted.
    AVault.WaitForSave();
    const std::string oldPath = AVault.FilePath();
    if (oldPath.empty()) throw Exception("Vault is niet geopend");
    const std::string target = TrimmedLocation(ANewPath);
    if (target.empty()) throw EArgumentException("Geen doelbestand opgegeven.");
    const std::string newPath = std::filesystem::absolute(target).string();
    if (platform::SameFile(newPath, oldPath))
        throw EArgumentException("Het doel is hetzelfde bestand als de vault.");
    for (const std::string& own : AOwnFiles)
        if (platform::SameFile(newPath, own))
            throw EArgumentException("Het doel is een bestand van het programma zelf: " + own);

    // The target's lock first: a vault another process has open there is never replaced, and the vault
    // is never without a lock.
    std::unique_ptr<platform::TVaultLock> targetLock = platform::TVaultLock::TakeUnlessNoFolder(newPath);
    // A link at the old place goes with the move; the file it leads to stays where it is.
    const std::string linkedFile = platform::ResolveFinalPath(oldPath);
    std::vector<uint8_t> content = platform::ReadWholeFile(oldPath);
    // Recorded before anything is written at the target: a move cut short leaves a partial copy there,
    // which the next start removes; the old file may go at a start only once Path names the target.
    WriteMoveRecord(TMovedFile::mfVault, {oldPath, content.size(), SHA256Hex(content), newPath});
    bool copied = false;
    try {
        WriteVaultCopy(newPath, content);
        copied = true;
        if (!targetLock) targetLock = platform::TVaultLock::Take(newPath);  // its folder came meanwhile
        if (platform::ReadWholeFile(newPath) != content)
            throw EInOutError("De kopie van de vault wijkt af van het origineel: " + newPath);
        WriteVaultPath(newPath);
    } catch (...) {
        if (copied) RemoveQuietly(newPath);
        try {
            ClearMoveRecord(TMovedFile::mfVault);
        } catch (const std::exception&) {
            // Path still names the old file, so the record can never let it go.
        }
        throw;
    }
    AVault.SetFilePath(newPath);
    const std::string oldTarget = AVault.FileLock() != nullptr ? AVault.FileLock()->Target() : oldPath;
    AVault.HoldFileLock(std::move(targetLock));

    if (unlink(oldPath.c_str()) != 0 && errno != ENOENT)
        throw EInOutError("Kan het oude vault-bestand niet verwijderen: " + oldPath + ": " +
                          platform::ErrorCause(errno));
    platform::RemoveUnusedVaultLock(oldTarget);  // no vault there any more
    try {
        ClearMoveRecord(TMovedFile::mfVault);
    } catch (const std::exception&) {
        // The old file is gone: a record left behind matches nothing and is cleared at the next start.
    }
    return linkedFile != oldPath ? linkedFile : std::string();
}

std::string BlocklistStatusText(const TBlocklistInfo& AInfo) {
    if (!AInfo.LastUpdate) return "  Nog niet gedownload";
    const std::time_t t = std::chrono::system_clock::to_time_t(*AInfo.LastUpdate);
    std::tm local{};
    localtime_r(&t, &local);
    char when[32];
    std::strftime(when, sizeof when, "%d-%m-%Y %H:%M", &local);
    return "  " + std::to_string(AInfo.DomainCount) + " domeinen - Laatste update: " + when;
}

int WidenedSettingsWidth(int AClientHeight, int AWidth, int AWorkWidth, int AWorkHeight) {
    const int maxHeight = AWorkHeight * 80 / 100;
    const int maxWidth = AWorkWidth * 80 / 100;
    if (AClientHeight <= maxHeight || AWidth >= maxWidth) return 0;
    return std::min(AWidth + 200, maxWidth);
}

void ApplySettingsResults(const TSettingsResults& AResults, const TSettingsHooks& AHooks) {
    if (AResults.StartupChecked != AResults.StartupWasEnabled) ToggleStartup();
    if (AResults.ContextMenuChecked != AResults.ContextMenuWasRegistered) {
        if (AResults.ContextMenuChecked)
            RegisterContextMenu();
        else
            UnregisterContextMenu();
    }
    // A lock while the dialog was open ends the work there: a locked program takes no entries and no
    // menu changes. The chosen files stay where they are for another try.
    if (AResults.ClosedByLock) return;
    if (AResults.BookmarksImported && AHooks.ImportBookmarks) AHooks.ImportBookmarks(AResults.HTMLPath);
    if (AResults.CSVImported && AHooks.ImportPasswords) AHooks.ImportPasswords(AResults.CSVPath);
}

}  // namespace quorl
