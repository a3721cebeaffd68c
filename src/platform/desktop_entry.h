// Freedesktop desktop-entry files: the per-user registrations (in place of the registry keys under
// HKEY_CURRENT_USER), with the value encodings of the freedesktop Desktop Entry format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform {

// $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME (default ~/.config); a relative value is
// ignored, as the XDG base-directory rules ask. Read from the environment on every call.
std::string DataHomeFolder();
std::string ConfigHomeFolder();

// A string value as written in the file: "\\", "\n", "\t", "\r" escaped, a blank at either end as "\s".
std::string EscapeDesktopString(std::string_view value);
std::string UnescapeDesktopString(std::string_view raw);

// One argument of an Exec value, always in double quotes: '"', '`', '$' and '\' get a backslash, '%'
// becomes "%%". The result is the Exec text before string escaping (TDesktopFile::Set does that).
std::string QuoteExecArgument(std::string_view arg);
// Splits an (unescaped) Exec value into its arguments, undoing the quoting above; "%%" becomes "%",
// field codes such as "%u" stay as they are.
std::vector<std::string> SplitExecValue(std::string_view exec);

// A POSIX shell word in single quotes, for generated scripts.
std::string ShellQuote(std::string_view word);

// True when `text` is well-formed UTF-8 (desktop files must be).
bool IsValidUtf8(std::string_view text);

// A desktop-entry file kept line by line: changing one group leaves every other line as it was.
class TDesktopFile {
public:
    // The file's contents; an empty file when it does not exist. Throws EInOutError when unreadable.
    static TDesktopFile Load(const std::string& path);
    static TDesktopFile Parse(std::string_view text);

    bool HasGroup(std::string_view group) const;
    // The value of `key` in `group`, unescaped; nothing when the group or key is missing.
    std::optional<std::string> Get(std::string_view group, std::string_view key) const;
    // Sets `key` (escaping the value); a missing group is appended, a missing key appended to its group.
    // A group name that is empty or holds "[", "]" or a control character, and a key that is empty,
    // has blanks at either end, holds "=" or a control character or starts with "#" or "[", raise
    // EArgumentException and change nothing (ReplaceGroup likewise).
    void Set(std::string_view group, std::string_view key, std::string_view value);
    void RemoveKey(std::string_view group, std::string_view key);
    void RemoveGroup(std::string_view group);
    // Replaces `group` by the given keys in order; it keeps its place when it existed.
    void ReplaceGroup(std::string_view group, const std::vector<std::pair<std::string, std::string>>& values);

    std::string Text() const;
    // Writes atomically (temporary file, rename) with `mode`.
    void Save(const std::string& path, unsigned mode) const;

private:
    struct TLine {
        std::string Raw;  // the whole line as in the file
        std::string Key;  // empty for comments and blank lines
    };
    struct TGroup {
        std::string Name;
        std::vector<TLine> Lines;
    };
    TGroup* Find(std::string_view group);
    const TGroup* Find(std::string_view group) const;
    TGroup& FindOrAdd(std::string_view group);

    std::vector<TLine> FHeader;  // comments before the first group
    std::vector<TGroup> FGroups;
};

}  // namespace quorl::platform
