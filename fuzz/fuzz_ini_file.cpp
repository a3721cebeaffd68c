// The ini file: any file reads without fault, and a write followed by a read gives back the value
// written while every other key keeps its value.
#include <fstream>
#include <utility>

#include "fuzz_common.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace {

// Returns a view into the caller's text, so that text must outlive the result. A carriage return
// is not a blank here and stays.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Section and key names that appear in the text, found without the reader's code.
std::vector<std::pair<std::string, std::string>> Names(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> names;
    std::string section;
    for (const std::string& raw : quorl::fuzz::Split(text, '\n', 64)) {
        const std::string_view line = TrimBlanks(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // For "[main]" the bracket is at 5, so substr(1, 4) gives "main". Without a closing
            // bracket, npos - 1 is still huge and substr stops at the end of the line.
            section = std::string(TrimBlanks(line.substr(1, line.find(']') - 1)));
        } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
            names.emplace_back(section, std::string(TrimBlanks(line.substr(0, eq))));
        }
    }
    return names;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Writes the first part to a file, records what each name found by Names reads as, then writes one
// value and compares again. With fewer than four parts only the reading is tested.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = quorl::fuzz::Split(quorl::fuzz::AsText(data, size), '\0', 4);
    const std::string& text = parts[0];
    const std::string path = quorl::fuzz::ScratchFolder() + "/fuzz.ini";
    {
        // The inner block closes the stream, so the whole text is in the file before the reader
        // opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const quorl::platform::TIniFile ini(path);
    // Passed as the default so that an absent key reads differently from one with an empty value.
    const std::string missing = "\x01missing";
    const auto names = Names(text);
    std::vector<std::string> before;
    for (const auto& [s, k] : names) {
        before.push_back(ini.ReadString(s, k, missing));
        (void)ini.ReadInteger(s, k, 0);
    }
    if (parts.size() < 4) return 0;
    const std::string &section = parts[1], &key = parts[2], &value = parts[3];
    try {
        ini.WriteString(section, key, value);
    } catch (const quorl::EArgumentException&) {
        // A refused write must leave the file byte for byte as it was.
        FUZZ_CHECK(ReadAll(path) == text);
        return 0;
    }
    FUZZ_CHECK(ini.ReadString(section, key, missing) == value);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [s, k] = names[i];
        // Names lists trimmed names, so the written ones are trimmed as well: without that,
        // writing " key " would not match the listed "key", and its old value would still be
        // demanded.
        if (quorl::platform::SameTextAscii(s, TrimBlanks(section)) &&
            quorl::platform::SameTextAscii(k, TrimBlanks(key)))
            continue;
        FUZZ_CHECK(ini.ReadString(s, k, missing) == before[i]);
    }
    return 0;
}
