// The desktop-entry editor: any file parses, its text parses back to the same values, and a value set
// in one group reads back unchanged after saving and parsing again while every other value stays.
#include <optional>
#include <utility>

#include "fuzz_common.h"
#include "platform/desktop_entry.h"
#include "platform/exceptions.h"

namespace {

using quorl::platform::TDesktopFile;

// Collects group and key pairs with a plain scan of its own, so the checks have names to look up
// without relying on the parser. Duplicates stay in, and keys before the first header get an empty
// group.
std::vector<std::pair<std::string, std::string>> Names(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> names;
    std::string group;
    for (std::string line : quorl::fuzz::Split(text, '\n', 64)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            // Only blanks before the equals sign go: "Name =x" gives "Name", while " Name=x" keeps
            // its leading space.
            std::string key = line.substr(0, eq);
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
            names.emplace_back(group, key);
        }
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The parts are file text, group, key and value; the value takes the rest, so it can hold NUL
    // bytes itself.
    const std::vector<std::string> parts = quorl::fuzz::Split(quorl::fuzz::AsText(data, size), '\0', 4);
    const std::string& text = parts[0];
    const TDesktopFile file = TDesktopFile::Parse(text);
    const TDesktopFile again = TDesktopFile::Parse(file.Text());
    const auto names = Names(text);
    std::vector<std::optional<std::string>> before;
    for (const auto& [g, k] : names) {
        // The optional is kept as it is, so a name the parser does not find must stay unfound in
        // the later parses too.
        before.push_back(file.Get(g, k));
        FUZZ_CHECK(again.Get(g, k) == before.back());
        (void)quorl::platform::SplitExecValue(before.back().value_or(""));
    }
    if (parts.size() < 4) return 0;
    const std::string &group = parts[1], &key = parts[2], &value = parts[3];
    TDesktopFile changed = file;
    try {
        changed.Set(group, key, value);
    } catch (const quorl::EArgumentException&) {
        // A refused edit ends the run normally; another exception type would escape and stop the
        // fuzzer.
        return 0;
    }
    const TDesktopFile saved = TDesktopFile::Parse(changed.Text());
    FUZZ_CHECK(changed.Get(group, key) == value);
    FUZZ_CHECK(saved.Get(group, key) == value);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [g, k] = names[i];
        // The edited pair can appear in names, even more than once, and its old value no longer
        // applies.
        if (g == group && k == key) continue;
        FUZZ_CHECK(saved.Get(g, k) == before[i]);
    }
    return 0;
}
