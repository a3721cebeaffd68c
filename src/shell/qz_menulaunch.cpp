/*
 * Turns a start-menu node into at most one request to the launcher or the browser window.
 * LaunchMenuItem decides in a fixed order: bookmarks first, then applications-list locations, then
 * the node's kind with its file test. An applications-list id is resolved to a desktop file in the
 * data folders, and its Exec line is stripped of field codes and split into a program and
 * arguments. The desktop launcher hands requests on to Qt, while the recording one appends them to
 * Calls in order of arrival.
 */
#include "shell/qz_menulaunch.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "browser/qz_browserhost.h"
#include "browser/qz_toolbar.h"
#include "data/qz_menuconfig.h"
#include "platform/desktop_entry.h"

namespace quorl {

void TDesktopLauncher::StartProgram(const QString& program, const QStringList& args,
                                    const QString& workingDir) {
    QProcess::startDetached(program, args, workingDir);
}

void TDesktopLauncher::OpenDocument(const QString& path) {
    // fromLocalFile treats the whole string as a path, so a "#" or "?" in a file name stays part
    // of the name instead of starting a fragment or query.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TDesktopLauncher::OpenFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TDesktopLauncher::OpenInDefaultBrowser(const QString& url) {
    // The scheme is not looked at here; LaunchMenuItem lets only http and https through before it
    // calls this.
    QDesktopServices::openUrl(QUrl(url));
}

void TRecordingLauncher::StartProgram(const QString& program, const QStringList& args,
                                      const QString& workingDir) {
    Calls.push_back({QStringLiteral("program"), program, args, workingDir});
}

void TRecordingLauncher::OpenDocument(const QString& path) {
    // Arguments and working directory stay empty, so a test comparing whole TCall values must
    // leave them empty too.
    Calls.push_back({QStringLiteral("document"), path, {}, {}});
}

void TRecordingLauncher::OpenFolder(const QString& path) {
    Calls.push_back({QStringLiteral("folder"), path, {}, {}});
}

void TRecordingLauncher::OpenInDefaultBrowser(const QString& url) {
    Calls.push_back({QStringLiteral("browser"), url, {}, {}});
}

namespace {

QStringList DesktopDataFolders() {
    // The user's own folder comes first, so an entry there wins over a system entry with the same
    // id.
    QStringList folders{QString::fromStdString(platform::DataHomeFolder())};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    // "/usr/share::share" yields only /usr/share: the empty part is skipped and the relative one
    // ignored.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QFileInfo(dir).isAbsolute()) folders << dir;
    return folders;
}

bool IsSafeDesktopId(const QString& id) {
    // A desktop id names a file below an applications folder: no path walking.
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.startsWith(QLatin1Char('.')) &&
           id.endsWith(QStringLiteral(".desktop"));
}

// Field codes stand for files, addresses or the entry's own data; a start from the menu passes none,
// so each expands to nothing. Done before the split, where "%%" can still be told from a field code.
std::string WithoutFieldCodes(const std::string& exec) {
    std::string out;
    out.reserve(exec.size());
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // A percent sign at the very end has no code letter after it and is copied as it stands.
        // Otherwise the next character is consumed too: "app %U 50%%" becomes "app  50%%", with
        // the doubled sign kept for the split that follows.
        if (exec[i] != '%' || i + 1 == exec.size()) {
            out += exec[i];
        } else if (exec[++i] == '%') {
            out += "%%";
        }
    }
    return out;
}

}  // namespace

QString FindDesktopFile(const QString& desktopId) {
    QString id = desktopId;
    // An empty id becomes ".desktop" here, which the leading-dot test then refuses.
    if (!id.endsWith(QStringLiteral(".desktop"))) id += QStringLiteral(".desktop");
    if (!IsSafeDesktopId(id)) return {};
    // Both spellings are tried in one folder before the next folder is searched, so a nested entry
    // in the user's folder wins over a flat one in a system folder.
    for (const QString& folder : DesktopDataFolders()) {
        const QString apps = folder + QStringLiteral("/applications/");
        if (QFileInfo(apps + id).isFile()) return apps + id;
        // "a-b.desktop" may live in the subfolder a as b.desktop.
        const QString nested = QString(id).replace(QLatin1Char('-'), QLatin1Char('/'));
        // The names differ only when the id holds a dash; without one the same file would be
        // tested twice.
        if (nested != id && QFileInfo(apps + nested).isFile()) return apps + nested;
    }
    return {};
}

std::optional<TDesktopCommand> FindDesktopCommand(const QString& desktopId) {
    const QString file = FindDesktopFile(desktopId);
    if (file.isEmpty()) return std::nullopt;
    // An exception from loading or splitting ends as "no command", so a broken entry makes the
    // click do nothing.
    try {
        const auto entry = platform::TDesktopFile::Load(file.toStdString());
        const auto exec = entry.Get("Desktop Entry", "Exec");
        if (!exec) return std::nullopt;
        TDesktopCommand command;
        for (const std::string& arg : platform::SplitExecValue(WithoutFieldCodes(*exec))) {
            // The first non-empty piece becomes the program and the later ones its arguments. An
            // Exec line made up of field codes alone leaves no program and gives no command.
            if (command.Program.isEmpty())
                command.Program = QString::fromStdString(arg);
            else
                command.Args << QString::fromStdString(arg);
        }
        if (command.Program.isEmpty()) return std::nullopt;
        if (const auto dir = entry.Get("Desktop Entry", "Path"))
            command.WorkingDir = QString::fromStdString(*dir);
        return command;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString ShellLocationOf(const QString& path) {
    const int at = path.indexOf(QStringLiteral("shell:"), 0, Qt::CaseInsensitive);
    // The case of the original text is kept, because the desktop id in it is later used as a file
    // name.
    return at < 0 ? QString() : path.mid(at);
}

QString AppsFolderIdOf(const QString& shellLocation) {
    static const QString prefix = QStringLiteral("shell:AppsFolder\\");
    if (!shellLocation.startsWith(prefix, Qt::CaseInsensitive)) return {};
    // The bare prefix gives an empty id, which callers treat like any other location without an
    // entry.
    return shellLocation.mid(prefix.size());
}

TDesktopCommand OrvekTerminalCommand(const QString& directory) {
    // The value of TERMINAL is used whole as the program name and is not split into arguments.
    QString terminal = qEnvironmentVariable("TERMINAL");
    if (terminal.isEmpty()) terminal = QStringLiteral("x-terminal-emulator");
    // A fixed script: the folder is the working directory, never part of the command text.
    return {terminal,
            {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("orvek; exec \"${SHELL:-sh}\"")},
            directory};
}

void LaunchMenuItem(const TMenuNode& node, TShellLauncher& launcher, IBrowserWindow* browser) {
    const QString path = QString::fromStdString(node.Path());
    if (node.ItemType() == mitBookmark) {
        // A bare domain opens as the address bar would open it; the browser takes only whole addresses.
        const std::string address = AddressFromBareDomain(node.Path());
        if (address.empty()) return;
        if (browser != nullptr) {
            browser->Navigate(address);
            return;
        }
        const QUrl url(QString::fromStdString(address));
        if (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"))
            launcher.OpenInDefaultBrowser(url.toString());
        return;
    }

    const QString location = ShellLocationOf(path);
    if (!location.isEmpty()) {
        const QString id = AppsFolderIdOf(location);
        // Every path holding "shell:" returns inside this block, so an unknown id or another shell
        // location never reaches the file tests below.
        if (id.isEmpty()) return;
        if (const auto command = FindDesktopCommand(id))
            launcher.StartProgram(command->Program, command->Args, command->WorkingDir);
        return;
    }

    const QFileInfo info(path);
    switch (node.ItemType()) {
        // splitCommand keeps quoted text together: -a "b c" gives the two arguments -a and b c.
        // The empty working directory leaves the current one in place.
        case mitApp:
            // An absolute path, so a name that begins with "-" is never read as an option.
            if (!path.isEmpty() && info.isFile())
                launcher.StartProgram(info.absoluteFilePath(),
                                      QProcess::splitCommand(QString::fromStdString(node.Arguments())), {});
            break;
        case mitFile:
            if (!path.isEmpty() && info.isFile()) launcher.OpenDocument(info.absoluteFilePath());
            break;
        case mitDirectory:
            // There is no isFile test in this case, so an empty path has to be turned away here.
            if (path.isEmpty()) break;
            if (node.OpenMode() == "orvek") {
                const TDesktopCommand command = OrvekTerminalCommand(info.absoluteFilePath());
                launcher.StartProgram(command.Program, command.Args, command.WorkingDir);
            } else {
                launcher.OpenFolder(info.absoluteFilePath());
            }
            break;
        default:
            break;
    }
}

}  // namespace quorl
