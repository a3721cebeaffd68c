// The desktop's applications, read from their desktop entries: the Linux counterpart of the Apps folder.
#pragma once

#include <string>
#include <vector>

namespace quorl::platform {

// The folders searched for applications, most important first: $XDG_DATA_HOME/applications, then
// "applications" in each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Relative entries
// are ignored, as the XDG base-directory rules ask.
std::vector<std::string> ApplicationFolders();

// One application as the desktop shows it.
struct TDesktopApp {
    std::string Name;  // the Name for the current locale, else the plain Name
    std::string ID;    // desktop id: the file's path below its applications folder, "/" replaced by "-"
    std::string Icon;  // the Icon value: a theme icon name or an absolute file; may be empty
};

// Every visible application: entries of Type "Application" with a name, without Hidden or NoDisplay set
// to true. A desktop id found in an earlier folder hides the same id in later ones (also when the earlier
// one is hidden). Unreadable files are skipped. Unsorted.
std::vector<TDesktopApp> ListDesktopApplications();

// The keys to try for a localized value, best first, for a locale such as "nl_BE.UTF-8@euro":
// "Name[nl_BE@euro]", "Name[nl_BE]", "Name[nl@euro]", "Name[nl]", "Name".
std::vector<std::string> LocalizedKeys(const std::string& AKey, const std::string& ALocale);

// The messages locale: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
std::string MessagesLocale();

}  // namespace quorl::platform
