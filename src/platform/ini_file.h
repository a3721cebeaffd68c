// Windows-style ini files, read and written the way the private-profile functions do it.
//
// A "[Section]" line opens a section; a "Key=Value" line holds a value (split at the first "=",
// blanks around key and value ignored, no quotes). Section and key names compare without regard to
// ASCII case; the first matching section and the first matching key in it win. Lines starting with
// ";" or "#" are comments.
//
// Nothing is cached: every call opens the file, reads or rewrites it, and closes it again. A write
// changes one line in place (or adds one) and keeps every other line byte for byte, including its line
// ending; the file is replaced atomically and created 0600 when missing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform {

class TIniFile {
public:
    explicit TIniFile(std::string AFileName) : FFileName(std::move(AFileName)) {}

    const std::string& FileName() const { return FFileName; }
    bool FileExists() const;

    // The value of the key, or ADefault when the file, the section or the key is missing.
    std::string ReadString(std::string_view ASection, std::string_view AKey,
                           const std::string& ADefault) const;
    // A decimal integer (optional sign, blanks around it allowed); anything else, or a number outside
    // the int range, gives ADefault.
    int ReadInteger(std::string_view ASection, std::string_view AKey, int ADefault) const;
    bool ValueExists(std::string_view ASection, std::string_view AKey) const;

    // Sets the key's value, adding the key (and the section) when missing and creating the file when
    // there is none. Names or values that would break the line structure (line breaks, NUL, "]" in a
    // section, "=" in a key, blank or empty names) or values that would not read back as written
    // (blanks at either end) raise EArgumentException and change nothing.
    void WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue) const;
    void WriteInteger(std::string_view ASection, std::string_view AKey, int AValue) const;
    // Removes every line of these keys from the first section of that name, and the section itself
    // (with the blank line that separates it) when nothing but blank lines is left in it. Writes
    // nothing when none of the keys is there.
    void DeleteKeys(std::string_view ASection, const std::vector<std::string_view>& AKeys) const;

private:
    std::string FFileName;
};

}  // namespace quorl::platform
