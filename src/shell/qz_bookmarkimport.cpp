/*
 * Imports the bookmarks in the toolbar folder of a browser's HTML export as menu nodes.
 * ImportFirefoxBookmarks obtains a path, ReadBookmarksHTML walks the lines and creates folders and
 * bookmarks through TMenuConfig, and the configuration is then saved and the result shown. The
 * reader is not a full HTML parser: it takes at most one folder, bookmark or list mark from a line
 * and follows nesting by counting DL tags.
 */
#include "shell/qz_bookmarkimport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/qz_menuconfig.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace quorl {

namespace {

// Changes only a to z, so the length stays the same and UTF-8 bytes above 127 are left alone;
// GetHTMLAttribute and GetTagText rely on that when they use a position from the copy on the
// original line.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

constexpr std::size_t kMaxReferenceBody = 11;  // characters between "&" and ";"

// The body of a reference whose "&" is at text[amp]: the text up to the first ";" among the next 12
// characters (counted as UTF-16 code units, so a character beyond U+FFFF counts twice).
std::optional<std::string_view> ReferenceBody(std::string_view text, std::size_t amp) {
    std::size_t units = 0;
    for (std::size_t k = amp + 1; k < text.size(); ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b >= 0x80 && b <= 0xBF) continue;  // continuation byte: part of the character before
        units += b >= 0xF0 ? 2 : 1;
        // The limit is 12 because the ";" is counted too: a body of 11 units still passes, one of
        // 12 does not.
        if (units > kMaxReferenceBody + 1) return std::nullopt;
        if (text[k] == ';') return text.substr(amp + 1, k - amp - 1);
    }
    return std::nullopt;
}

// A character that is not a digit of the base rejects the whole number, as does an empty text.
// "41" in base 16 gives 4 * 16 + 1 = 65.
std::optional<uint32_t> ParseNumber(std::string_view digits, unsigned base) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;  // at most 10 digits: no overflow
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + d;
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The code unit of a numeric reference's body ("#65", "#x41"), when it is one from 1 to 65535.
std::optional<uint32_t> NumericReference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    // A bare "#x" is too short to count as hexadecimal and then fails as a decimal number.
    const bool hex = body.size() > 2 && (body[1] == 'x' || body[1] == 'X');
    const auto value = hex ? ParseNumber(body.substr(2), 16) : ParseNumber(body.substr(1), 10);
    // A single reference above 65535, such as "#128512", is refused, so DecodeHTMLEntities leaves
    // its text as it stands.
    if (!value || *value < 1 || *value > 0xFFFF) return std::nullopt;
    return value;
}

bool IsHighSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

// One pass from left to right; what was decoded is not read again, so "&amp;lt;" becomes "&lt;"
// and is not decoded further. The names are case-sensitive, and an unknown one is copied
// unchanged.
std::string DecodeHTMLEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        const auto body = ReferenceBody(text, i);
        if (!body) {
            out.push_back(text[i++]);
            continue;
        }
        // Skips the body plus "&" and ";": "&amp;" at 0 has a body of 3, so the next position is
        // 5.
        const std::size_t next = i + body->size() + 2;
        const auto copyUnchanged = [&] { out.append(text.substr(i, next - i)); };
        if (*body == "amp") {
            out.push_back('&');
        } else if (*body == "lt") {
            out.push_back('<');
        } else if (*body == "gt") {
            out.push_back('>');
        } else if (*body == "quot") {
            out.push_back('"');
        } else if (*body == "apos") {
            out.push_back('\'');
        } else if (const auto unit = NumericReference(*body)) {
            if (IsHighSurrogate(*unit) && next < text.size() && text[next] == '&') {
                // Two references that spell one character beyond U+FFFF as a surrogate pair.
                const auto lowBody = ReferenceBody(text, next);
                const auto low = lowBody ? NumericReference(*lowBody) : std::nullopt;
                if (low && IsLowSurrogate(*low)) {
                    // Example: "&#55357;&#56832;" is 0xD83D and 0xDE00, so 0x10000 + (0x3D << 10)
                    // + 0x200 = 0x1F600, one character.
                    platform::AppendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                    i = next + lowBody->size() + 2;
                    continue;
                }
            }
            platform::AppendUtf8(out, *unit);  // a lone surrogate gives U+FFFD
        } else {
            copyUnchanged();
        }
        i = next;
    }
    return out;
}

// The name must be directly followed by "=", so ICON does not match ICON_URI=. The value runs to
// the same kind of quote that opened it, or to the end of the line when that is missing; entities
// stay undecoded. A missing or unquoted attribute gives an empty string.
std::string GetHTMLAttribute(std::string_view line, std::string_view name) {
    const std::string key = UpperAscii(name) + "=";
    const std::size_t at = UpperAscii(line).find(key);
    if (at == std::string::npos) return {};
    const std::size_t quote = at + key.size();
    if (quote >= line.size() || (line[quote] != '"' && line[quote] != '\'')) return {};
    const std::size_t end = line.find(line[quote], quote + 1);
    return std::string(
        line.substr(quote + 1, end == std::string_view::npos ? std::string_view::npos : end - quote - 1));
}

// The opening is passed without its closing bracket, so the attributes up to that bracket are
// skipped. If either tag is missing, or the closing one comes first, the result is empty.
std::string GetTagText(std::string_view line, std::string_view opening, std::string_view closing) {
    const std::string upper = UpperAscii(line);
    const std::size_t open = upper.find(UpperAscii(opening));
    if (open == std::string::npos) return {};
    const std::size_t gt = line.find('>', open);
    if (gt == std::string_view::npos) return {};
    const std::size_t close = upper.find(UpperAscii(closing));
    if (close == std::string::npos || close <= gt) return {};
    return std::string(TrimImportText(line.substr(gt + 1, close - gt - 1)));
}

bool IsToolbarFolderLine(std::string_view line) {
    return UpperAscii(line).find("PERSONAL_TOOLBAR_FOLDER=\"TRUE\"") != std::string::npos;
}

// "data:image/png;base64,AAAA" gives "AAAA"; text without the marker comes back whole.
std::string StripBase64Prefix(std::string_view text) {
    static constexpr std::string_view kPrefix = "base64,";
    const std::size_t at = text.find(kPrefix);
    return std::string(at == std::string_view::npos ? text : text.substr(at + kPrefix.size()));
}

int ReadBookmarksHTML(std::string_view bytes, TMenuNode* parent, TMenuConfig& config) {
    const std::vector<std::string> lines = SplitImportLines(bytes);
    bool inToolbar = false;
    long toolbarDepth = 0;
    long listDepth = 0;
    TMenuNode* current = parent;
    std::vector<TMenuNode*> stack;
    int count = 0;
    // One set of the IDs in use for the whole file, so a large export is not quadratic.
    std::unordered_set<std::string> ids = config.NodeIDs();
    for (const std::string& line : lines) {
        const std::string_view t = TrimImportText(line);
        if (t.empty()) continue;
        const std::string u = UpperAscii(t);
        if (u.find("<H3") != std::string::npos) {
            const std::string text = GetTagText(t, "<H3", "</H3>");
            if (!inToolbar && IsToolbarFolderLine(t)) {
                // The toolbar folder itself makes no node: its contents go straight into `parent`.
                inToolbar = true;
                // Remembers the depth outside the folder's own list: at depth 1 its list raises
                // the count to 2, and the import stops when a closing DL brings it back to 1.
                toolbarDepth = listDepth;
            } else if (inToolbar) {
                TMenuNode* folder = config.CreateNewNode(current, mitFolder, ids);
                if (!text.empty()) folder->SetName(DecodeHTMLEntities(text));
                // The parent waits on the stack until the closing DL of this folder's list makes
                // it current again.
                stack.push_back(current);
                current = folder;
            }
        } else if (u.find("<A ") == std::string::npos) {
            if (u.find("<DL>") != std::string::npos) {
                ++listDepth;
            } else if (u.find("</DL>") != std::string::npos) {
                --listDepth;
                if (inToolbar && toolbarDepth >= listDepth) {
                    inToolbar = false;
                } else if (inToolbar && !stack.empty()) {
                    current = stack.back();
                    stack.pop_back();
                }
            }
        } else if (inToolbar) {
            std::string address = GetHTMLAttribute(t, "HREF");
            // A link without an address makes no node and is not counted.
            if (address.empty()) continue;
            std::string name = GetTagText(t, "<A", "</A>");
            if (name.empty()) name = address;
            TMenuNode* bookmark = config.CreateNewNode(current, mitBookmark, ids);
            bookmark->SetName(DecodeHTMLEntities(name));
            bookmark->SetPath(DecodeHTMLEntities(address));
            const std::string icon = GetHTMLAttribute(t, "ICON");
            if (!icon.empty()) bookmark->SetIconData(StripBase64Prefix(icon));
            ++count;
        }
    }
    return count;
}

int ImportBookmarksHTML(const std::string& path, TMenuNode* parent, TMenuConfig& config) {
    return ReadBookmarksHTML(platform::ReadWholeFileText(path), parent, config);
}

std::string BookmarkImportDoneText(int count) {
    return "Firefox import voltooid:\r\n\r\n  " + std::to_string(count) + " bladwijzers geimporteerd";
}

void ImportFirefoxBookmarks(const std::string& path, TMenuConfig& config,
                            const std::function<void()>& onChanged, IImportUI& ui) {
    std::string file = path;
    // An empty path means asking the user; cancelling ends the import without a message.
    if (file.empty()) {
        file = ui.ChooseFile(kImportHTMLTitle, kImportHTMLFilter);
        if (file.empty()) return;
    }
    try {
        const int count = ImportBookmarksHTML(file, config.BookmarkRoot(), config);
        // Saved before onChanged runs, and success is reported last. A standard exception from one
        // of these steps skips the rest and is shown as an error instead.
        config.SaveToDB();
        if (onChanged) onChanged();
        ui.ShowMessage(TImportIcon::Information, kImportCaption, BookmarkImportDoneText(count));
    } catch (const std::exception& e) {
        ui.ShowMessage(TImportIcon::Error, kImportCaption, LoadErrorText(platform::DescribeError(e)));
    }
}

}  // namespace quorl
