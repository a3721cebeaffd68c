/*
 * Reads what a start was asked to do from its command line, passes that request to a running
 * instance, and keeps the desktop entry that makes the program a web browser. The argument
 * routines work on a list from the caller or, in their short forms, on one ProcessArguments reads
 * afresh at each call. HandOverToRunningInstance probes for a receiver first and then sends one
 * message. Registration writes the icon before the entry that names it, and IsRegisteredAsBrowser
 * later checks both. File errors end in an empty list, false or no change instead of an exception.
 */
#include "shell/qz_urlhandler.h"

#include <string_view>
#include <sys/stat.h>

#include "platform/desktop_entry.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qt/fixed_icons.h"
#include "platform/text.h"
#include "platform/single_instance.h"

namespace quorl {

using platform::SameTextAscii;

// --- command line -----------------------------------------------------------------------------------

std::vector<std::string> ProcessArguments() {
    std::vector<std::string> args;
    std::string all;
    try {
        all = platform::ReadWholeFileText("/proc/self/cmdline");
    } catch (const std::exception&) {
        // An unreadable command line counts as one without arguments: the searches below then find
        // nothing.
        return args;
    }
    // A zero byte ends each argument, so "quorl\0/addlink\0a b\0" gives three strings and the
    // space in the last one survives. The final zero byte adds no empty fourth, because pos then
    // equals the size, while an empty argument in the middle is kept as an empty string.
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    return args;
}

bool HasUninstallSwitch(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (SameTextAscii(args[i], "/uninstall")) return true;
    return false;
}

std::string GetURLFromCommandLine(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (platform::StartsWithTextAscii(a, "http://") || platform::StartsWithTextAscii(a, "https://") ||
            platform::StartsWithTextAscii(a, "file://"))
            return a;
    }
    return {};
}

std::string GetAddLinkParam(const std::vector<std::string>& args) {
    // Testing i + 1 instead of subtracting from size() keeps an empty list from wrapping around.
    // It also passes over "/addlink" as the last argument, which has nothing after it to return.
    for (std::size_t i = 1; i + 1 < args.size(); ++i)
        if (SameTextAscii(args[i], "/addlink")) return args[i + 1];
    return {};
}

bool HasUninstallSwitch() {
    return HasUninstallSwitch(ProcessArguments());
}
std::string GetURLFromCommandLine() {
    return GetURLFromCommandLine(ProcessArguments());
}
std::string GetAddLinkParam() {
    return GetAddLinkParam(ProcessArguments());
}

// --- hand-over --------------------------------------------------------------------------------------

bool FindRunningInstance() {
    return platform::ProbeHandoverReceiver();
}

void SendAddLinkToRunningInstance(const std::string& path) {
    platform::SendCopyData(platform::kTagAddLink, platform::Utf8ToUtf16Lossy(path));
}

bool SendURLToRunningInstance(const std::string& url) {
    return platform::SendCopyData(platform::kTagOpenURL, platform::Utf8ToUtf16Lossy(url));
}

bool PostRestoreToRunningInstance() {
    // The receiver brings its own windows to the front when it handles the command: on X11 and
    // Wayland another process cannot hand the focus over the way SetForegroundWindow does.
    return platform::PostSysCommand(platform::kSysCommandRestore);
}

void HandOverToRunningInstance(const std::string& startAddLinkPath, const std::string& startURL) {
    // Without a receiver nothing is sent and the request is dropped here. The results of the sends
    // below are not looked at either, so a caller cannot tell whether the request arrived.
    if (!FindRunningInstance()) return;
    if (!startAddLinkPath.empty())
        SendAddLinkToRunningInstance(startAddLinkPath);
    else if (!startURL.empty())
        SendURLToRunningInstance(startURL);
    else
        PostRestoreToRunningInstance();
}

// --- browser registration ---------------------------------------------------------------------------

std::string BrowserDesktopEntryPath() {
    return platform::JoinPath(platform::JoinPath(platform::DataHomeFolder(), "applications"),
                              "quorl.desktop");
}

std::string ProgramIconPath() {
    // Both the icon writer and the entry's Icon value take their path from here, so the two stay
    // in agreement.
    return platform::JoinPath(platform::DataHomeFolder(), "icons/hicolor/scalable/apps/quorl.svg");
}

namespace {

// True when the entry names its icon by a path to a file that is there.
bool NamesAnInstalledIcon(const platform::TDesktopFile& file) {
    const auto icon = file.Get(kDesktopEntryGroup, "Icon");
    struct stat st {};
    // The order matters: the value must exist and be non-empty before its first character is read.
    // An icon given by theme name fails the '/' test, while a symbolic link to a regular file
    // passes, since stat follows links.
    return icon && !icon->empty() && icon->front() == '/' && stat(icon->c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// Writes the program's icon where the entry names it; false when it could not be written.
bool InstallProgramIcon() {
    try {
        const QByteArray svg = platform::ProgramIconSvg();
        // An empty picture is refused here, before it could replace an icon that is already in
        // place.
        if (svg.isEmpty()) return false;
        platform::TAtomicWriteOptions options;
        options.Mode = 0644;
        options.CreateFolders = true;
        platform::AtomicWriteFile(ProgramIconPath(), svg.constData(), static_cast<std::size_t>(svg.size()),
                                  options);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool IsRegisteredAsBrowser(const std::string& exe) {
    try {
        if (exe.empty()) return false;
        const auto file = platform::TDesktopFile::Load(BrowserDesktopEntryPath());
        const auto exec = file.Get(kDesktopEntryGroup, "Exec");
        // An entry without a command counts as not registered, like one for another program.
        if (!exec) return false;
        // Linux paths are case-sensitive, so the stored program must be this very path.
        const auto args = platform::SplitExecValue(*exec);
        // Splitting undoes the quoting RegisterAsBrowser applied, so a path with spaces compares
        // correctly, and the trailing "%u" is ignored. If the icon could not be installed, this
        // stays false even though the entry was written.
        return !args.empty() && args.front() == exe && NamesAnInstalledIcon(file);
    } catch (const std::exception&) {
        return false;
    }
}

bool IsRegisteredAsBrowser() {
    return IsRegisteredAsBrowser(platform::ProgramFileOrEmpty());
}

void RegisterAsBrowser(const std::string& exe) {
    try {
        if (exe.empty() || !platform::IsValidUtf8(exe)) return;  // a desktop file cannot name it
        const std::string path = BrowserDesktopEntryPath();
        auto file = platform::TDesktopFile::Load(path);
        if (!file.HasGroup(kDesktopEntryGroup)) file = {};  // the main group must come first
        // These pairs are the whole new main group, in the order they are listed, which is why the
        // icon is slotted in before "Terminal".
        std::vector<std::pair<std::string, std::string>> values = {
            {"Type", "Application"},
            {"Name", "Quorl"},
            {"GenericName", "Quorl Password Manager Browser"},
            {"Exec", platform::QuoteExecArgument(exe) + " %u"},
        };
        // The path is checked first, so no icon is written that the entry could not name. When
        // either step fails the entry is still saved, without an Icon line.
        if (platform::IsValidUtf8(ProgramIconPath()) && InstallProgramIcon())
            values.emplace_back("Icon", ProgramIconPath());
        values.insert(values.end(),
                      {
                          {"Terminal", "false"},
                          {"MimeType", "x-scheme-handler/http;x-scheme-handler/https;text/html;"},
                          {"Categories", "Network;WebBrowser;"},
                      });
        // The main group must list the action for a desktop to offer it, so the line is added
        // again whenever the action's own group is present.
        if (file.HasGroup(kUninstallActionGroup)) values.emplace_back("Actions", "uninstall;");
        file.ReplaceGroup(kDesktopEntryGroup, values);
        // On a fresh account the folder may not exist yet, so it is made before the save.
        platform::EnsureFolder(platform::JoinPath(platform::DataHomeFolder(), "applications"), 0700);
        file.Save(path, 0600);
    } catch (const std::exception&) {
        // Registration is best effort: a start never fails on it.
    }
}

void RegisterAsBrowser() {
    RegisterAsBrowser(platform::ProgramFileOrEmpty());
}

}  // namespace quorl
