/*
 * Adds and removes the program's entries in the Linux desktop and runs the uninstall. Registering
 * puts an uninstall action into the existing browser desktop entry, and starting at log-on is a
 * desktop file whose presence is the setting. An uninstall asks first, then removes the
 * registrations, then the leftover browser folders, and finally names the program folder that
 * remains. File errors along the way are mostly passed over, so one entry that cannot be removed
 * need not stop the rest. The prompts come in through an interface, which keeps the uninstall
 * steps apart from the message boxes.
 */
#include "shell/qz_setup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/desktop_entry.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_urlhandler.h"

namespace quorl {

namespace {

constexpr const char* kUninstallAction = "uninstall";
constexpr std::string_view kBrowserFolderPrefix = "QuorlBrowser_";
// Each level of the recursion keeps a directory descriptor open, so the limit bounds both
// descriptors and stack.
constexpr int kMaxTreeDepth = 256;

// Drops empty items and accepts a last item without a separator: "a;;b" gives "a" and "b". An
// empty list gives no items.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find(';', pos);
        if (end == std::string::npos) end = list.size();
        if (end > pos) items.push_back(list.substr(pos, end - pos));
        pos = end + 1;
    }
    return items;
}

// Ends every item with a semicolon, the last one too, as desktop entry lists are written: "a" and
// "b" become "a;b;".
std::string JoinList(const std::vector<std::string>& items) {
    std::string list;
    for (const auto& i : items) list += i + ";";
    return list;
}

// Deletes `name` in `parentFd` with everything below it, never following a symbolic link and never
// entering another file system. Failures are passed over.
void RemoveTreeAt(int parentFd, const char* name, dev_t device, int depth) {
    if (depth > kMaxTreeDepth) return;
    // Opened relative to the parent's descriptor and without following links, so a name that has
    // become a symbolic link fails to open and its target is left alone.
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Once fdopendir succeeds, the stream owns the descriptor and closedir closes it. It is closed
    // by hand only when that call fails.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string_view entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        struct stat st {};
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == device) RemoveTreeAt(fd, e->d_name, device, depth + 1);
        } else {
            unlinkat(fd, e->d_name, 0);
        }
    }
    closedir(dir);
    // Removes the folder only if it is empty by now. Anything skipped above, such as a mounted
    // file system, keeps this folder and the ones above it in place.
    unlinkat(parentFd, name, AT_REMOVEDIR);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// True when the folder name carries the process id of a running process ("QuorlBrowser_" + 8 hex digits,
// optionally followed by "_" and more).
bool BelongsToRunningProcess(std::string_view name) {
    // The caller must have checked the prefix, as substr throws on a name shorter than that. For
    // "QuorlBrowser_000004D2_x" the rest is "000004D2_x", which gives process id 1234.
    const std::string_view rest = name.substr(kBrowserFolderPrefix.size());
    if (rest.size() < 8 || (rest.size() > 8 && rest[8] != '_')) return false;
    uint32_t pid = 0;
    for (int i = 0; i < 8; ++i) {
        const int d = HexDigit(rest[i]);
        if (d < 0) return false;
        pid = (pid << 4) | static_cast<uint32_t>(d);
    }
    // Zero and negative ids have another meaning for kill: they address process groups. A value
    // above 0x7FFFFFFF would turn negative in the cast.
    if (pid == 0 || pid > 0x7FFFFFFF) return false;
    // Signal 0 delivers nothing and just tests whether the process exists. EPERM means that it
    // does but belongs to another user, so it counts as running.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Keeps the slash: "/opt/quorl/app" gives "/opt/quorl/". A path without a slash gives an empty
// string.
std::string FolderWithSeparator(const std::string& exe) {
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string AutostartFolder() {
    return platform::JoinPath(platform::ConfigHomeFolder(), "autostart");
}

class TMessageBoxPrompts : public IUninstallPrompts {
public:
    bool Confirm(const std::string& caption, const std::string& text) override {
        QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), Display(text),
                        QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setTextFormat(Qt::PlainText);  // names a folder
        // Closing the box in any way other than with Yes counts as a refusal.
        return box.exec() == QMessageBox::Yes;
    }
    void Inform(const std::string& caption, const std::string& text) override {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), Display(text),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

private:
    // Qt breaks lines at LF; a CR would show as a stray glyph.
    static QString Display(const std::string& text) {
        return QString::fromStdString(text).replace("\r\n", "\n");
    }
};

}  // namespace

// --- uninstall entry ----------------------------------------------------------------------------------

void RegisterUninstallEntry(const std::string& exe) {
    try {
        // Desktop files are UTF-8 text, so a program path with other bytes cannot be written into
        // one.
        if (exe.empty() || !platform::IsValidUtf8(exe)) return;
        const std::string path = BrowserDesktopEntryPath();
        auto file = platform::TDesktopFile::Load(path);
        if (!file.HasGroup(kDesktopEntryGroup)) return;  // the action lives in the program's entry
        file.ReplaceGroup(kUninstallActionGroup,
                          {
                              {"Name", kUninstallCaption},
                              {"Exec", platform::QuoteExecArgument(exe) + " /uninstall"},
                          });
        auto actions = SplitList(file.Get(kDesktopEntryGroup, "Actions").value_or(""));
        // Adds the action once, so registering again refreshes the group above without repeating
        // the name in the list. Actions that were there before are kept.
        if (std::find(actions.begin(), actions.end(), kUninstallAction) == actions.end()) {
            actions.emplace_back(kUninstallAction);
            file.Set(kDesktopEntryGroup, "Actions", JoinList(actions));
        }
        file.Save(path, 0600);
    } catch (const std::exception&) {
    }
}

void RegisterUninstallEntry() {
    RegisterUninstallEntry(platform::ProgramFileOrEmpty());
}

// --- start at log-on ----------------------------------------------------------------------------------

std::string AutostartEntryPath() {
    return platform::JoinPath(AutostartFolder(), "quorl.desktop");
}

bool IsStartupEnabled() {
    try {
        return platform::FileExists(AutostartEntryPath());
    } catch (const std::exception&) {
        return false;
    }
}

void ToggleStartup(const std::string& exe) {
    try {
        const std::string path = AutostartEntryPath();
        // Switching off comes before the check of the program path, so it also works when that
        // path is unknown.
        if (platform::FileExists(path)) {
            unlink(path.c_str());
            return;
        }
        if (exe.empty() || !platform::IsValidUtf8(exe)) return;
        platform::TDesktopFile file;
        file.ReplaceGroup(kDesktopEntryGroup, {
                                                  {"Type", "Application"},
                                                  {"Name", "Quorl"},
                                                  {"Exec", platform::QuoteExecArgument(exe)},
                                                  {"Terminal", "false"},
                                                  {"X-GNOME-Autostart-enabled", "true"},
                                              });
        // The folder may not exist yet, so it is made before the file is saved into it.
        platform::EnsureFolder(AutostartFolder(), 0700);
        file.Save(path, 0600);
    } catch (const std::exception&) {
    }
}

void ToggleStartup() {
    ToggleStartup(platform::ProgramFileOrEmpty());
}

// --- removal ------------------------------------------------------------------------------------------

void RemoveRegistrations() {
    // 1. The uninstall entry.
    try {
        const std::string path = BrowserDesktopEntryPath();
        auto file = platform::TDesktopFile::Load(path);
        if (file.HasGroup(kUninstallActionGroup)) {
            file.RemoveGroup(kUninstallActionGroup);
            auto actions = SplitList(file.Get(kDesktopEntryGroup, "Actions").value_or(""));
            // Takes out just this action. When others remain, the key is written back with them;
            // when none do, the whole key goes and no empty list stays behind.
            std::erase(actions, kUninstallAction);
            if (actions.empty())
                file.RemoveKey(kDesktopEntryGroup, "Actions");
            else
                file.Set(kDesktopEntryGroup, "Actions", JoinList(actions));
            file.Save(path, 0600);
        }
    } catch (const std::exception&) {
    }
    // 2. Start at log-on.
    try {
        unlink(AutostartEntryPath().c_str());
    } catch (const std::exception&) {
    }
    // 3. The file-manager command.
    UnregisterContextMenu();
    // 4. The browser registration (its desktop entry also stands for the registered application) and
    // the icon installed with it.
    try {
        unlink(BrowserDesktopEntryPath().c_str());
        unlink(ProgramIconPath().c_str());
    } catch (const std::exception&) {
    }
}

void CleanupBrowserTempFolders(const std::string& tempFolder) {
    const int fd = open(tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    struct stat top {};
    fstat(fd, &top);
    // Names are collected first and removed after the scan, so the folder does not change while it
    // is being read.
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.substr(0, kBrowserFolderPrefix.size()) != kBrowserFolderPrefix) continue;
        struct stat st {};
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Takes only real folders that belong to the current user and lie on the same file system
        // as the temp folder. A link with a matching name is passed over, because the status was
        // read without following it.
        if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || st.st_dev != top.st_dev) continue;
        if (BelongsToRunningProcess(name)) continue;  // a browser still uses it
        names.emplace_back(name);
    }
    // Must come before closedir, which closes the descriptor that these removals are relative to.
    for (const auto& name : names) RemoveTreeAt(fd, name.c_str(), top.st_dev, 0);
    closedir(dir);
}

void CleanupBrowserTempFolders() {
    try {
        CleanupBrowserTempFolders(platform::PrivateTempFolder());
    } catch (const std::exception&) {
    }
}

// --- uninstall run ------------------------------------------------------------------------------------

std::string UninstallQuestionText() {
    return "Quorl Password Manager verwijderen?\r\n"
           "\r\n"
           "Dit verwijdert alle Linux-registraties (contextmenu, startup, browser).\r\n"
           "Je vault-bestand en instellingen blijven bewaard.";
}

std::string UninstalledText(const std::string& programFolder) {
    return "Quorl is verwijderd uit Linux.\r\n"
           "\r\n"
           "De programmabestanden staan nog in:\r\n" +
           programFolder +
           "\r\n"
           "\r\n"
           "Je kunt deze map handmatig verwijderen.";
}

// Returns 0 after a refusal as well, so the exit code does not tell whether anything was removed.
int PerformUninstall(IUninstallPrompts& prompts, const std::string& exe) {
    if (prompts.Confirm(kUninstallCaption, UninstallQuestionText())) {
        RemoveRegistrations();
        CleanupBrowserTempFolders();
        prompts.Inform(kUninstalledCaption, UninstalledText(FolderWithSeparator(exe)));
    }
    return 0;
}

void RunUninstall() {
    std::unique_ptr<QApplication> app;
    if (QApplication::instance() == nullptr) {
        // QApplication keeps references to argc and argv, which must stay valid as long as it
        // exists; static storage outlives it.
        static int argc = 1;
        static char name[] = "Quorl";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    TMessageBoxPrompts prompts;
    const int code = PerformUninstall(prompts, platform::ProgramFileOrEmpty());
    // std::exit does not destroy local objects, so the application is taken down by hand first. If
    // one existed before the call, the pointer is empty and this does nothing.
    app.reset();
    std::exit(code);
}

}  // namespace quorl
