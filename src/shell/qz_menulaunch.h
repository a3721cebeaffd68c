// Starting what a start-menu row stands for: programs, documents, folders in the file manager,
// directories in a terminal running `orvek`, desktop applications picked from the applications list
// ("shell:AppsFolder\<desktop id>"), and bookmarks in the browser window.
//
// Every effect outside the process goes through TShellLauncher; tests put a TRecordingLauncher in its
// place. Programs are always started with an argument list, never through a shell command line.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace quorl {

class TMenuNode;
class IBrowserWindow;

// The seam to the desktop.
class TShellLauncher {
public:
    virtual ~TShellLauncher() = default;
    // Starts a program detached from Quorl; `workingDir` empty keeps the current one.
    virtual void StartProgram(const QString& program, const QStringList& args, const QString& workingDir) = 0;
    // Opens a local file with the program the desktop registers for it.
    virtual void OpenDocument(const QString& path) = 0;
    // Opens a folder in the file manager.
    virtual void OpenFolder(const QString& path) = 0;
    // Opens a web address in the desktop's default browser.
    virtual void OpenInDefaultBrowser(const QString& url) = 0;
};

// The real desktop: QProcess::startDetached and QDesktopServices.
class TDesktopLauncher : public TShellLauncher {
public:
    void StartProgram(const QString& program, const QStringList& args, const QString& workingDir) override;
    void OpenDocument(const QString& path) override;
    void OpenFolder(const QString& path) override;
    void OpenInDefaultBrowser(const QString& url) override;
};

// Keeps every request, for tests.
class TRecordingLauncher : public TShellLauncher {
public:
    struct TCall {
        QString Kind;  // "program", "document", "folder", "browser"
        QString Target;
        QStringList Args;
        QString WorkingDir;
        bool operator==(const TCall&) const = default;
    };
    void StartProgram(const QString& program, const QStringList& args, const QString& workingDir) override;
    void OpenDocument(const QString& path) override;
    void OpenFolder(const QString& path) override;
    void OpenInDefaultBrowser(const QString& url) override;
    std::vector<TCall> Calls;
};

// The program and arguments of a desktop entry's Exec line (field codes dropped), found by its desktop
// id in $XDG_DATA_HOME/applications and then $XDG_DATA_DIRS (default /usr/local/share:/usr/share);
// "a-b.desktop" is also looked up as "a/b.desktop". Nothing when no entry or no Exec line is found.
struct TDesktopCommand {
    QString Program;
    QStringList Args;
    QString WorkingDir;
};
std::optional<TDesktopCommand> FindDesktopCommand(const QString& desktopId);
// The desktop file of an id (empty when none); also used for its icon.
QString FindDesktopFile(const QString& desktopId);

// The part of a path from "shell:" on (found without regard to case); empty when it holds none.
QString ShellLocationOf(const QString& path);
// The desktop id of "shell:AppsFolder\<id>" (case of the prefix ignored); empty for other locations.
QString AppsFolderIdOf(const QString& shellLocation);

// The command a directory opens in for the "orvek" mode: a terminal in the folder running `orvek`, and
// a shell after it ends, so the window stays open. The terminal is $TERMINAL when set, else
// x-terminal-emulator.
TDesktopCommand OrvekTerminalCommand(const QString& directory);

// Starts what the node stands for, as a click on its row does:
//   a path holding "shell:" starts the applications-list entry it names (whatever the node's kind);
//   a program with an existing file starts with its arguments (split like a command line, no shell);
//   a document with an existing file opens in its registered program;
//   a directory opens in the file manager, or with open mode exactly "orvek" in a terminal there;
//   a bookmark opens in the browser window, or while there is none in the default browser (http and
//   https addresses only).
// Anything else, a missing file included, does nothing. Results of the desktop are not checked.
void LaunchMenuItem(const TMenuNode& node, TShellLauncher& launcher, IBrowserWindow* browser);

}  // namespace quorl
