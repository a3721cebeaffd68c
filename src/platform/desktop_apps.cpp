/*
 * Lists the desktop's applications by walking the application folders in order of importance and
 * reading each .desktop file found below them. ListDesktopApplications takes its search order from
 * ApplicationFolders and its name keys from LocalizedKeys, fed with MessagesLocale, then reads the
 * files through TDesktopFile. The order of the folders carries meaning: the first file with a
 * given desktop id wins. Nothing is cached, so a new call reads the environment and the folders
 * again.
 */
#include "platform/desktop_apps.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/desktop_entry.h"

namespace quorl::platform {

namespace fs = std::filesystem;

std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> folders{DataHomeFolder() + "/applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    std::size_t start = 0;
    // start may equal the size: a trailing ':' then gives one last empty piece, which is dropped,
    // and end + 1 passes the size and ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            folders.push_back(dir + "/applications");
        }
        start = end + 1;
    }
    return folders;
}

std::string MessagesLocale() {
    // An empty variable counts as unset, so an empty LC_ALL still lets LANG decide.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

std::vector<std::string> LocalizedKeys(const std::string& AKey, const std::string& ALocale) {
    // lang_COUNTRY.ENCODING@MODIFIER; the encoding plays no part in the match.
    std::string lang = ALocale, country, modifier;
    // Parts are cut from the right: "nl_BE.UTF-8@euro" loses "@euro", then ".UTF-8", then "_BE",
    // leaving "nl". The modifier must go first, since erasing from the dot would take it along.
    if (auto at = lang.find('@'); at != std::string::npos) {
        modifier = lang.substr(at + 1);
        lang.erase(at);
    }
    if (auto dot = lang.find('.'); dot != std::string::npos) lang.erase(dot);
    if (auto us = lang.find('_'); us != std::string::npos) {
        country = lang.substr(us + 1);
        lang.erase(us);
    }
    std::vector<std::string> keys;
    auto add = [&](const std::string& locale) { keys.push_back(AKey + "[" + locale + "]"); };
    if (!lang.empty() && lang != "C" && lang != "POSIX") {
        if (!country.empty() && !modifier.empty()) add(lang + "_" + country + "@" + modifier);
        if (!country.empty()) add(lang + "_" + country);
        if (!modifier.empty()) add(lang + "@" + modifier);
        add(lang);
    }
    keys.push_back(AKey);
    return keys;
}

std::vector<TDesktopApp> ListDesktopApplications() {
    const std::string group = "Desktop Entry";
    const std::vector<std::string> nameKeys = LocalizedKeys("Name", MessagesLocale());
    std::set<std::string> seen;
    std::vector<TDesktopApp> apps;
    for (const std::string& folder : ApplicationFolders()) {
        std::error_code ec;
        // With the error_code overload a missing folder sets ec instead of throwing, and the loop
        // is not entered.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path& file = it->path();
            if (file.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            std::string id = file.lexically_relative(folder).generic_string();
            for (char& c : id)
                if (c == '/') c = '-';
            // The id is claimed before the file is read, so even a nameless or unreadable entry
            // suppresses the same id in later folders.
            if (!seen.insert(id).second) continue;
            try {
                const TDesktopFile entry = TDesktopFile::Load(file.string());
                if (entry.Get(group, "Type").value_or("") != "Application") continue;
                if (entry.Get(group, "Hidden").value_or("") == "true") continue;
                if (entry.Get(group, "NoDisplay").value_or("") == "true") continue;
                TDesktopApp app;
                // The keys run from most specific to plain; an empty translation falls through to
                // the next one.
                for (const std::string& key : nameKeys)
                    if (auto value = entry.Get(group, key); value && !value->empty()) {
                        app.Name = *value;
                        break;
                    }
                if (app.Name.empty()) continue;
                app.ID = id;
                app.Icon = entry.Get(group, "Icon").value_or("");
                apps.push_back(std::move(app));
            } catch (const std::exception&) {
                // an unreadable entry is left out, like one the desktop cannot show
            }
        }
    }
    return apps;
}

}  // namespace quorl::platform
