// The uninstall entry, start at log-on, removal of every registration and the uninstall run.
//
// Registrations are freedesktop files of the current user only: the uninstall entry is the action
// "uninstall" of the program's desktop entry (see qz_urlhandler.h), start at log-on is the autostart
// entry "quorl.desktop" in $XDG_CONFIG_HOME/autostart. No error leaves these routines: files that cannot
// be written or deleted are passed over.
#pragma once

#include <string>

namespace quorl {

inline constexpr const char* kUninstallCaption = "Quorl verwijderen";
inline constexpr const char* kUninstalledCaption = "Quorl verwijderd";

// The uninstall action in the program's desktop entry: it starts the program with "/uninstall". Written
// at every start; passed over when the desktop entry itself is missing.
void RegisterUninstallEntry(const std::string& exe);
void RegisterUninstallEntry();

// $XDG_CONFIG_HOME/autostart/quorl.desktop
std::string AutostartEntryPath();
// True when the autostart entry exists.
bool IsStartupEnabled();
// Deletes the autostart entry when it exists, else writes it (starting the program with no argument).
void ToggleStartup(const std::string& exe);
void ToggleStartup();

// Removes, in this order: the uninstall action, the autostart entry, the file-manager command, the
// program's desktop entry and its icon. Nothing else is touched.
void RemoveRegistrations();

// Deletes the browser data folders "QuorlBrowser_*" directly in the private temporary folder (or
// `tempFolder`), each with all its contents. Symbolic links are never followed or removed, and the
// folder of a browser whose process is still running is left alone.
void CleanupBrowserTempFolders(const std::string& tempFolder);
void CleanupBrowserTempFolders();

// The uninstall run's texts.
std::string UninstallQuestionText();
std::string UninstalledText(const std::string& programFolder);

// The two boxes of the uninstall run, so its logic runs without a display in tests.
class IUninstallPrompts {
public:
    virtual ~IUninstallPrompts() = default;
    // A box with a question icon and the buttons Yes and No; true for Yes.
    virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
    // An information box with one button.
    virtual void Inform(const std::string& caption, const std::string& text) = 0;
};

// Asks; on Yes removes the registrations and the browser folders and names the program folder (that of
// `exe`). Returns the exit code, always 0.
int PerformUninstall(IUninstallPrompts& prompts, const std::string& exe);

// The uninstall run with message boxes (creating the application object when there is none); ends the
// process with exit code 0 whatever the answer.
[[noreturn]] void RunUninstall();

}  // namespace quorl
