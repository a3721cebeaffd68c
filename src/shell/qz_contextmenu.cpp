/*
 * Writes two files into the user's data folder through which Nautilus and KDE start a given
 * program with /addlink, and deletes them again. Registering, checking and unregistering build the
 * paths through the same functions, so they agree on the files without shared state. Each file is
 * written and deleted in its own error scope, so a failure with one does not keep the other from
 * being handled.
 */
#include "shell/qz_contextmenu.h"

#include <unistd.h>

#include "platform/desktop_entry.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace quorl {

namespace {

std::string NautilusScriptsFolder() {
    return platform::JoinPath(platform::JoinPath(platform::DataHomeFolder(), "nautilus"), "scripts");
}

std::string KdeServiceMenusFolder() {
    return platform::JoinPath(platform::JoinPath(platform::DataHomeFolder(), "kio"), "servicemenus");
}

// Nautilus runs a script with the selection as its arguments, relative to the folder shown.
std::string NautilusScript(const std::string& exe) {
    // A relative argument gets the current folder in front: in /home/a, b.txt becomes
    // /home/a/b.txt, while /tmp/c stays as it is. The trailing & lets the loop go on without
    // waiting for the started program.
    return "#!/bin/sh\n"
           "# Aan Quorl toevoegen: adds each selected file or folder to the Quorl start menu.\n"
           "for p in \"$@\"; do\n"
           "    case $p in /*) ;; *) p=$PWD/$p ;; esac\n"
           "    " +
           platform::ShellQuote(exe) +
           " /addlink \"$p\" &\n"
           "done\n";
}

void WriteKdeServiceMenu(const std::string& exe) {
    if (!platform::IsValidUtf8(exe)) return;  // a desktop file cannot name it
    const std::string quoted = platform::QuoteExecArgument(exe);
    platform::TDesktopFile file;
    file.ReplaceGroup("Desktop Entry", {
                                           {"Type", "Application"},
                                           {"Name", kContextMenuCaption},
                                           {"Exec", quoted},
                                           {"NoDisplay", "true"},
                                           {"MimeType", "application/octet-stream;inode/directory;"},
                                           {"Actions", "QuorlAdd;"},
                                           {"X-KDE-ServiceTypes", "KonqPopupMenu/Plugin"},
                                       });
    // The group name must match the QuorlAdd entry in Actions above, or the command has no action
    // to run. %f stands for a single file, so a larger selection starts the program once per file.
    file.ReplaceGroup("Desktop Action QuorlAdd", {
                                                     {"Name", kContextMenuCaption},
                                                     {"Exec", quoted + " /addlink %f"},
                                                 });
    platform::EnsureFolder(KdeServiceMenusFolder(), 0700);
    file.Save(KdeServiceMenuPath(), 0700);  // KDE runs only service menus marked executable
}

}  // namespace

std::string NautilusScriptPath() {
    // Nautilus shows a script under its file name, so the caption doubles as the name. After a
    // change of caption, a script written earlier is no longer found or deleted.
    return platform::JoinPath(NautilusScriptsFolder(), kContextMenuCaption);
}
std::string KdeServiceMenuPath() {
    return platform::JoinPath(KdeServiceMenusFolder(), "quorl-add.desktop");
}

bool IsContextMenuRegistered() {
    try {
        return platform::FileExists(NautilusScriptPath());
    } catch (const std::exception&) {
        return false;
    }
}

void RegisterContextMenu(const std::string& exe) {
    if (exe.empty()) return;
    try {
        platform::EnsureFolder(NautilusScriptsFolder(), 0700);
        platform::AtomicWriteFile(NautilusScriptPath(), NautilusScript(exe), 0700);
    } catch (const std::exception&) {
        // skipped like a key that cannot be opened
    }
    try {
        WriteKdeServiceMenu(exe);
    } catch (const std::exception&) {
    }
}

void RegisterContextMenu() {
    try {
        RegisterContextMenu(platform::ProgramFile());
    } catch (const std::exception&) {
    }
}

void UnregisterContextMenu() {
    try {
        // A file that is already gone makes unlink return an error, which is ignored; the catch is
        // for building the path.
        unlink(NautilusScriptPath().c_str());
    } catch (const std::exception&) {
    }
    try {
        unlink(KdeServiceMenuPath().c_str());
    } catch (const std::exception&) {
    }
}

}  // namespace quorl
