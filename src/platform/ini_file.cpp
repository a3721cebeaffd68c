/*
 * Reads and edits ini files as text, so that comments, order and line endings outside the edited
 * lines survive. Each operation loads the file afresh, splits it into line ranges, and finds the
 * section and key by parsing lines on demand; no parsed state is kept between calls. Edits build a
 * new text from pieces of the old one and hand it to AtomicWriteFile. Readers and writers use the
 * same ParseLine, so a name or value that it would read back differently must be refused before
 * writing.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/text.h"

namespace quorl::platform {

namespace {

// Carriage returns are not blanks here; SplitLines deals with those that end a line.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return SameTextAscii(a, b);
}

// One line of the file: [Begin, End) is its text, [End, Next) its line ending.
struct TLine {
    // For "a=1\r\nb=2" the lines are {0, 3, 5} and {5, 8, 8}; Next equal to End marks a last line
    // without an ending.
    std::size_t Begin;
    std::size_t End;
    std::size_t Next;
};

// Other covers blank lines, comments and text without '='. Such lines are skipped by readers and
// kept by writers.
enum class TLineKind { Other, Section, Key };

// The views point into the parsed text, so they are valid only while that text lives unchanged.
struct TParsed {
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;   // section or key name, trimmed
    std::string_view Value;  // key value, trimmed
};

// The ranges join without gaps, each Begin being the previous Next, so copying them in order gives
// the file back. An empty text has no lines.
std::vector<TLine> SplitLines(const std::string& text) {
    std::vector<TLine> lines;
    std::size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // a UTF-8 byte-order mark stays untouched
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t next = (nl == std::string::npos) ? text.size() : nl + 1;
        std::size_t end = (nl == std::string::npos) ? text.size() : nl;
        // The check against pos keeps the look-back inside this line. A lone carriage return at
        // the end of the file also counts as a line ending, although no line feed follows.
        if (end > pos && text[end - 1] == '\r') --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

// What ends the line before text is added after it: nothing when it ends in a line feed; a line
// feed after a carriage return at the very end of the file (read as a line end already, so it must
// stay one); the file's line ending otherwise.
std::string_view LineEndToAdd(const std::string& text, const TLine& l, std::string_view eol) {
    // A line feed at Next - 1 means the line is already closed, so an addition can follow
    // directly.
    if (l.Next > l.End && text[l.Next - 1] == '\n') return {};
    if (l.Next > l.End) return "\n";
    return eol;
}

TParsed ParseLine(std::string_view line) {
    TParsed p;
    std::string_view t = Trim(line);
    // A comment must start its line: in "k=v ; note" the value is "v ; note".
    if (t.empty() || t.front() == ';' || t.front() == '#') return p;
    if (t.front() == '[') {
        std::string_view inner = t.substr(1);
        // Without a closing bracket the rest of the line is the name. Text after the bracket is
        // ignored.
        if (auto close = inner.find(']'); close != std::string_view::npos) inner = inner.substr(0, close);
        p.Kind = TLineKind::Section;
        p.Name = Trim(inner);
        return p;
    }
    // The first '=' splits the line, so "url = a=b" gives the name "url" and the value "a=b".
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.Kind = TLineKind::Key;
    p.Name = Trim(t.substr(0, eq));
    p.Value = Trim(t.substr(eq + 1));
    return p;
}

// Where a key stands in the text: the first section of that name, and the first key of that name in it.
struct TLocation {
    bool SectionFound = false;
    // The place where a new key goes. Comments and blank lines after the last key do not move it,
    // so they stay below the added line.
    std::size_t LastLineOfSection = 0;  // index of the section header or its last key line
    std::optional<std::size_t> KeyLine;
};

// Keys before the first section header are passed over, because inside is still false. When a key
// occurs twice the first one wins, for reading and for writing alike.
TLocation Locate(const std::string& text, const std::vector<TLine>& lines, std::string_view section,
                 std::string_view key) {
    TLocation loc;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TParsed p = ParseLine(std::string_view(text).substr(lines[i].Begin, lines[i].End - lines[i].Begin));
        if (p.Kind == TLineKind::Section) {
            if (inside) break;  // only the first section of that name counts
            if (SameName(p.Name, section)) {
                inside = true;
                loc.SectionFound = true;
                loc.LastLineOfSection = i;
            }
        } else if (inside && p.Kind == TLineKind::Key) {
            loc.LastLineOfSection = i;
            if (SameName(p.Name, key)) {
                loc.KeyLine = i;
                break;
            }
        }
    }
    return loc;
}

// Only a missing file becomes nullopt. Other read errors pass through, so a writer cannot mistake
// an unreadable file for an empty one and replace it.
std::optional<std::string> LoadText(const std::string& fileName) {
    try {
        return ReadWholeFileText(fileName);
    } catch (const EFileNotFoundException&) {
        return std::nullopt;
    }
}

bool HasLineBreakOrNul(std::string_view s) {
    // The length is given because the set contains a NUL, which would otherwise end the literal
    // early.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

void CheckNames(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view s = Trim(section), k = Trim(key);
    // A ']' would end the header early when read back, and a line break would split it into two
    // lines.
    if (s.empty() || HasLineBreakOrNul(section) || section.find(']') != section.npos)
        throw EArgumentException("Invalid ini section name");
    // The empty test comes first because front() needs a character. The other tests refuse names
    // that ParseLine would cut at '=' or take for a header or a comment.
    if (k.empty() || HasLineBreakOrNul(key) || key.find('=') != key.npos || k.front() == '[' ||
        k.front() == ';' || k.front() == '#')
        throw EArgumentException("Invalid ini key name");
    if (HasLineBreakOrNul(value)) throw EArgumentException("Invalid ini value: line breaks are not allowed");
    // The reader drops blanks around a value, so such a value would not come back as written.
    if (Trim(value).size() != value.size())
        throw EArgumentException("Invalid ini value: blanks at its start or end are not kept");
}

}  // namespace

bool TIniFile::FileExists() const {
    return platform::FileExists(FFileName);
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AKey,
                                 const std::string& ADefault) const {
    std::optional<std::string> text = LoadText(FFileName);
    if (!text) return ADefault;
    std::vector<TLine> lines = SplitLines(*text);
    TLocation loc = Locate(*text, lines, Trim(ASection), Trim(AKey));
    // Only a missing key gives the default; a key written as "k=" returns an empty string.
    if (!loc.KeyLine) return ADefault;
    const TLine& l = lines.at(*loc.KeyLine);
    return std::string(ParseLine(std::string_view(*text).substr(l.Begin, l.End - l.Begin)).Value);
}

int TIniFile::ReadInteger(std::string_view ASection, std::string_view AKey, int ADefault) const {
    // The empty default makes a missing key and an empty value look alike, and both end in
    // ADefault.
    std::string s = ReadString(ASection, AKey, std::string());
    std::string_view t = Trim(s);
    // from_chars accepts a minus sign but no plus sign.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return ADefault;
    long long v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    // The whole text has to be a number, so "12abc" gives the default.
    if (ec != std::errc() || end != t.data() + t.size()) return ADefault;
    // Parsing into a wider type makes this check possible: "3000000000" is read correctly, then
    // found too large for int and replaced by the default.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return ADefault;
    return static_cast<int>(v);
}

bool TIniFile::ValueExists(std::string_view ASection, std::string_view AKey) const {
    std::optional<std::string> text = LoadText(FFileName);
    if (!text) return false;
    std::vector<TLine> lines = SplitLines(*text);
    return Locate(*text, lines, Trim(ASection), Trim(AKey)).KeyLine.has_value();
}

void TIniFile::WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue) const {
    CheckNames(ASection, AKey, AValue);
    const std::string_view section = Trim(ASection), key = Trim(AKey);
    std::string text = LoadText(FFileName).value_or(std::string());
    std::vector<TLine> lines = SplitLines(text);

    // New lines follow the file's own line endings.
    const auto nl = text.find('\n');
    // The first line feed decides for the whole file. Without one, as in a new file, "\n" is used.
    const std::string_view eol = (nl != std::string::npos && nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";

    TLocation loc = Locate(text, lines, section, key);
    std::string out;
    if (loc.KeyLine) {
        const TLine& l = lines.at(*loc.KeyLine);
        TParsed p = ParseLine(std::string_view(text).substr(l.Begin, l.End - l.Begin));
        out.append(text, 0, l.Begin);
        // Keeps the file's own spelling of the key but drops the blanks around it: " Name = old"
        // becomes "Name=new".
        out.append(p.Name).append("=").append(AValue);
        // Copying from End, not Next, keeps the line's own ending.
        out.append(text, l.End, std::string::npos);
    } else if (loc.SectionFound) {
        const TLine& l = lines.at(loc.LastLineOfSection);
        // Adding b=2 to "[s]\na=1" copies up to Next = 7, adds the missing "\n" and then "b=2\n".
        out.append(text, 0, l.Next);
        out.append(LineEndToAdd(text, l, eol));  // the last line of the file may have no line ending
        out.append(key).append("=").append(AValue).append(eol);
        out.append(text, l.Next, std::string::npos);
    } else {
        out = text;
        // There are no lines when the file is missing, empty or only a byte-order mark; the
        // section then starts without a blank line before it.
        if (!lines.empty()) {
            const TLine& last = lines.back();
            out.append(LineEndToAdd(text, last, eol));
            // One blank line separates the new section from the text before it, unless the file
            // already ends in a blank line.
            if (!Trim(std::string_view(text).substr(last.Begin, last.End - last.Begin)).empty())
                out.append(eol);
        }
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(AValue).append(eol);
    }
    // The rename puts a new file in place, so its mode becomes 0600 whatever the old one had.
    AtomicWriteFile(FFileName, out, 0600);
}

// Removes all matching lines of the section, not just the first, since a duplicate left behind
// would become the value that readers find. Later sections of the same name are not touched.
void TIniFile::DeleteKeys(std::string_view ASection, const std::vector<std::string_view>& AKeys) const {
    std::optional<std::string> text = LoadText(FFileName);
    if (!text) return;
    const std::vector<TLine> lines = SplitLines(*text);
    auto parse = [&](std::size_t i) {
        return ParseLine(std::string_view(*text).substr(lines[i].Begin, lines[i].End - lines[i].Begin));
    };
    const std::string_view section = Trim(ASection);
    std::size_t header = 0;
    while (header < lines.size() &&
           !(parse(header).Kind == TLineKind::Section && SameName(parse(header).Name, section)))
        ++header;
    if (header == lines.size()) return;
    std::size_t end = header + 1;
    while (end < lines.size() && parse(end).Kind != TLineKind::Section) ++end;

    std::vector<bool> keep(lines.size(), true);
    // A comment counts as something left, so it keeps its section; blank lines do not.
    bool removed = false, othersLeft = false;
    for (std::size_t i = header + 1; i < end; ++i) {
        const TParsed p = parse(i);
        const bool match = p.Kind == TLineKind::Key &&
                           std::any_of(AKeys.begin(), AKeys.end(),
                                       [&](std::string_view k) { return SameName(p.Name, Trim(k)); });
        if (match) {
            keep[i] = false;
            removed = true;
        } else if (!Trim(std::string_view(*text).substr(lines[i].Begin, lines[i].End - lines[i].Begin))
                        .empty()) {
            othersLeft = true;
        }
    }
    // Without a match the file is not rewritten, and a section that was already empty stays.
    if (!removed) return;
    if (!othersLeft) {
        // An emptied section goes, so that a section added for a while leaves the file as it was.
        for (std::size_t i = header; i < end; ++i) keep[i] = false;
        if (end == lines.size())
            for (std::size_t i = header;
                 i > 0 && Trim(std::string_view(*text).substr(lines[i - 1].Begin,
                                                              lines[i - 1].End - lines[i - 1].Begin))
                              .empty();
                 --i)
                keep[i - 1] = false;
    }
    // What stands before the first line is the byte-order mark, if there is one; the line ranges
    // do not cover it.
    std::string out = lines.empty() ? *text : text->substr(0, lines.front().Begin);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (keep[i]) out.append(*text, lines[i].Begin, lines[i].Next - lines[i].Begin);
    AtomicWriteFile(FFileName, out, 0600);
}

// The digits hold no blanks or line breaks, so the value check passes, and ReadInteger reads back
// the full int range.
void TIniFile::WriteInteger(std::string_view ASection, std::string_view AKey, int AValue) const {
    WriteString(ASection, AKey, std::to_string(AValue));
}

}  // namespace quorl::platform
