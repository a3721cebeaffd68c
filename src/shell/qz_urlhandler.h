// What a start asks for on its command line, the hand-over of that request to a running instance, and
// the program's registration as a web browser (a desktop entry for http, https and HTML).
//
// Nothing here needs a QApplication or a display: a second start runs these and exits.
#pragma once

#include <string>
#include <vector>

namespace quorl {

// The named mutex that makes the first start the one instance.
inline constexpr const char* kVaultMutexName = "QuorlVaultMutex";

// --- command line -----------------------------------------------------------------------------------
// Each routine takes the whole argument list, argument 0 (the program file) included and never
// examined. The overloads without arguments read this process's original command line.

// True when any argument equals "/uninstall", ignoring ASCII case.
bool HasUninstallSwitch(const std::vector<std::string>& args);
bool HasUninstallSwitch();
// The first argument that begins with "http://", "https://" or "file://" (ASCII case ignored),
// unchanged; empty when there is none.
std::string GetURLFromCommandLine(const std::vector<std::string>& args);
std::string GetURLFromCommandLine();
// The argument after the first "/addlink" (ASCII case ignored) that is not the last argument; empty
// when there is none.
std::string GetAddLinkParam(const std::vector<std::string>& args);
std::string GetAddLinkParam();

// This process's arguments as it was started (/proc/self/cmdline), argument 0 first.
std::vector<std::string> ProcessArguments();

// --- hand-over to the running instance --------------------------------------------------------------
// The running instance is found by its start-menu window's receiver, which exists only once its vault
// is unlocked. None of these throws.

// True when the running instance's start-menu window can be reached.
bool FindRunningInstance();
// Sends the path (tag QADD) and waits until it has been handled. Does nothing without a receiver.
void SendAddLinkToRunningInstance(const std::string& path);
// Sends the address (tag QUOR) and waits until it has been handled; true when the receiver was found
// and the message sent.
bool SendURLToRunningInstance(const std::string& url);
// Asks the running instance to show itself (restore its launcher, else open the start menu at the
// mouse pointer) without waiting; true when the receiver was found and the command sent.
bool PostRestoreToRunningInstance();
// The second instance's part of start-up: with a receiver, passes on the path, else the address, else
// the restore command; exactly one of them. The caller then ends the process with exit code 0.
void HandOverToRunningInstance(const std::string& startAddLinkPath, const std::string& startURL);

// The groups of the program's desktop entry: the browser registration and the uninstall action.
inline constexpr const char* kDesktopEntryGroup = "Desktop Entry";
inline constexpr const char* kUninstallActionGroup = "Desktop Action uninstall";

// --- browser registration ---------------------------------------------------------------------------
// The desktop entry "quorl.desktop" in $XDG_DATA_HOME/applications, with the program's icon installed
// as $XDG_DATA_HOME/icons/hicolor/scalable/apps/quorl.svg and named by that path. The overloads without
// a program file use the running one. No error leaves these routines.

std::string BrowserDesktopEntryPath();
std::string ProgramIconPath();
// True when the entry's command starts the given program file and its icon is a file that exists.
bool IsRegisteredAsBrowser(const std::string& exe);
bool IsRegisteredAsBrowser();
// Installs the program's icon and writes the entry's main group: the command with "%u", the icon, the
// MIME types http, https and text/html. An uninstall action already in the file is kept.
void RegisterAsBrowser(const std::string& exe);
void RegisterAsBrowser();

}  // namespace quorl
