/*
 * Reads, changes and writes desktop-entry files, and does the string, Exec and shell quoting their
 * contents need. Parse splits the text into header lines and groups, keeping each line's raw text
 * beside its key; lookups and edits go by key, and Text joins the raw lines again, so untouched
 * entries keep their spelling. Values are escaped on the way in by Set and ReplaceGroup and
 * unescaped on the way out by Get. Changes stay in memory until Save writes them.
 */
#include "platform/desktop_entry.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace quorl::platform {

namespace {

// HOME wins over the user database, which serves processes started without that variable. When
// both fail it throws, so no path is ever built on an empty home folder.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    throw EInOutError("Cannot determine the home folder");
}

// The home folder is looked up only when the variable does not give an absolute path, so an
// absolute value works even where HomeFolder would throw.
std::string XdgFolder(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    if (v != nullptr && v[0] == '/') return v;
    return JoinPath(HomeFolder(), fallback);
}

// The result is a view into the caller's text and must not outlive it. A '\r' is taken off the end
// only.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool IsBlank(const std::string& line) {
    return Trim(line).empty();
}

bool HasControl(std::string_view s) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and any name
    // with non-ASCII UTF-8 text would count as holding a control character.
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// Names that would not read back as the same group or key, or would change other lines: refused.
void CheckNames(std::string_view group, std::string_view key) {
    if (group.empty() || HasControl(group) || group.find_first_of("[]") != std::string_view::npos)
        throw EArgumentException("Invalid desktop entry group name");
    if (key.empty() || HasControl(key) || key.find('=') != std::string_view::npos || Trim(key) != key ||
        key.front() == '#' || key.front() == '[')
        throw EArgumentException("Invalid desktop entry key name");
}

}  // namespace

std::string DataHomeFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}
std::string ConfigHomeFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

// A newline must be escaped because a raw one would start a new line in the file. Of several
// blanks at an end only the outermost is escaped, which is enough to shield the rest from Trim:
// two blanks, "a" and a blank become "\s a\s".
std::string EscapeDesktopString(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Blanks around a value are not part of it when read: keep both ends as "\s".
                out += (i == 0 || i + 1 == value.size()) ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeDesktopString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        // The increment consumes the escaped character, so an escaped backslash followed by "n"
        // gives a backslash and an "n", not a newline.
        switch (raw[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:  // "\;" in lists and anything unknown stay as written
                out += '\\';
                out += raw[i];
        }
    }
    return out;
}

// The argument a$b 5% becomes "a\$b 5%%", quotes included. An empty argument becomes a bare pair
// of quotes, which SplitExecValue turns back into an empty argument.
std::string QuoteExecArgument(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::string> SplitExecValue(std::string_view exec) {
    std::vector<std::string> args;
    std::string cur;
    // inArg records that an argument has begun even while cur is empty; without it a quoted empty
    // argument would vanish. Quotes can open in the middle of an argument, so a"b c"d is the
    // single argument ab cd. If the closing quote is absent, the argument runs to the end of the
    // text.
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // This test comes before the one for '"', so an escaped quote does not close the
            // argument. Outside quotes a backslash is an ordinary character.
            if (c == '\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                cur += '%';
                ++i;
            } else {
                cur += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) args.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // argument is collected.
            cur.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = inArg = true;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            cur += '%';
            inArg = true;
            ++i;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(std::move(cur));
    return args;
}

// Inside single quotes the shell treats no character as special, not even a backslash. A quote in
// the word therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty word gives '', which the shell still counts as a word.
std::string ShellQuote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

bool IsValidUtf8(std::string_view text) {
    // Advances by whole sequences, so i always stands on the first byte of one. Empty text is
    // valid.
    for (std::size_t i = 0; i < text.size();) {
        const TUtf8Sequence seq = ReadUtf8Sequence(text, i);
        if (!seq.Valid) return false;
        i += seq.Length;
    }
    return true;
}

// --- TDesktopFile -------------------------------------------------------------------------------------

TDesktopFile TDesktopFile::Load(const std::string& path) {
    if (!FileExists(path)) return {};
    return Parse(ReadWholeFileText(path));
}

// No line is refused: one that is neither a group header nor a key is kept with an empty Key, so
// Text can write it back. The '\r' of a CRLF line end is dropped, and Text writes plain '\n'.
TDesktopFile TDesktopFile::Parse(std::string_view text) {
    TDesktopFile f;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A last line without '\n' moves pos past the size, which ends the loop; text that ends in
        // '\n' yields no extra empty line.
        pos = end + 1;

        const std::string_view t = Trim(line);
        // A group name that occurs twice gives two groups: Find returns the first, RemoveGroup
        // drops both.
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            f.FGroups.push_back({std::string(t.substr(1, t.size() - 2)), {}});
            continue;
        }
        TLine l{line, {}};
        if (!t.empty() && t.front() != '#') {
            // The first '=' splits the line, so "Exec=a=b" has the key "Exec" and the value "a=b".
            if (const auto eq = line.find('='); eq != std::string::npos)
                l.Key = std::string(Trim(line.substr(0, eq)));
        }
        (f.FGroups.empty() ? f.FHeader : f.FGroups.back().Lines).push_back(std::move(l));
    }
    return f;
}

// The pointer goes into FGroups and is no longer valid once a group is added or removed.
TDesktopFile::TGroup* TDesktopFile::Find(std::string_view group) {
    for (auto& g : FGroups)
        if (g.Name == group) return &g;
    return nullptr;
}

const TDesktopFile::TGroup* TDesktopFile::Find(std::string_view group) const {
    for (const auto& g : FGroups)
        if (g.Name == group) return &g;
    return nullptr;
}

TDesktopFile::TGroup& TDesktopFile::FindOrAdd(std::string_view group) {
    if (TGroup* g = Find(group)) return *g;
    // Keep one blank line between groups.
    if (!FGroups.empty() && (FGroups.back().Lines.empty() || !IsBlank(FGroups.back().Lines.back().Raw)))
        FGroups.back().Lines.push_back({"", ""});
    FGroups.push_back({std::string(group), {}});
    return FGroups.back();
}

bool TDesktopFile::HasGroup(std::string_view group) const {
    return Find(group) != nullptr;
}

std::optional<std::string> TDesktopFile::Get(std::string_view group, std::string_view key) const {
    const TGroup* g = Find(group);
    if (g == nullptr) return std::nullopt;
    // When a key occurs more than once the first line counts, the same one that Set overwrites.
    for (const auto& l : g->Lines) {
        if (l.Key.empty() || l.Key != key) continue;  // blank, comment and key-less lines hold no key
        // A line with a key always has an '=': Parse sets Key only after finding one, and Set and
        // ReplaceGroup write one.
        const auto eq = l.Raw.find('=');
        return UnescapeDesktopString(Trim(std::string_view(l.Raw).substr(eq + 1)));
    }
    return std::nullopt;
}

void TDesktopFile::Set(std::string_view group, std::string_view key, std::string_view value) {
    // Checked before FindOrAdd, which may already append a group; a refused name thus leaves the
    // file unchanged.
    CheckNames(group, key);
    TGroup& g = FindOrAdd(group);
    std::string raw = std::string(key) + "=" + EscapeDesktopString(value);
    for (auto& l : g.Lines) {
        if (l.Key == key) {
            l.Raw = std::move(raw);
            return;
        }
    }
    // New keys go before the blank lines that end the group.
    auto at = g.Lines.end();
    while (at != g.Lines.begin() && IsBlank((at - 1)->Raw)) --at;
    g.Lines.insert(at, {std::move(raw), std::string(key)});
}

void TDesktopFile::RemoveKey(std::string_view group, std::string_view key) {
    TGroup* g = Find(group);
    if (g == nullptr) return;
    // Removes every line with the key. If a duplicate stayed behind, Get would start to return its
    // value.
    std::erase_if(g->Lines, [&](const TLine& l) { return !l.Key.empty() && l.Key == key; });
}

void TDesktopFile::RemoveGroup(std::string_view group) {
    std::erase_if(FGroups, [&](const TGroup& g) { return g.Name == group; });
}

void TDesktopFile::ReplaceGroup(std::string_view group,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) CheckNames(group, key);
    // Without values the loop above checks nothing; a key known to be valid is passed so that the
    // group name is still checked.
    if (values.empty()) CheckNames(group, "Name");
    TGroup& g = FindOrAdd(group);
    std::vector<TLine> trailing;  // the blank line that separates it from the next group
    while (!g.Lines.empty() && IsBlank(g.Lines.back().Raw)) {
        trailing.push_back(g.Lines.back());
        g.Lines.pop_back();
    }
    // Comments inside the group go as well; just the blank lines set aside above come back.
    g.Lines.clear();
    for (const auto& [key, value] : values) g.Lines.push_back({key + "=" + EscapeDesktopString(value), key});
    g.Lines.insert(g.Lines.end(), trailing.begin(), trailing.end());
}

// Blank lines at the end are dropped, so "a=1" followed by two empty lines ends in a single
// newline.
std::string TDesktopFile::Text() const {
    std::string out;
    for (const auto& l : FHeader) out += l.Raw + "\n";
    for (const auto& g : FGroups) {
        out += "[" + g.Name + "]\n";
        for (const auto& l : g.Lines) out += l.Raw + "\n";
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

void TDesktopFile::Save(const std::string& path, unsigned mode) const {
    AtomicWriteFile(path, Text(), mode);
}

}  // namespace quorl::platform
