/*
 * Reads test pages from the fixtures folder and swaps their {{KEY}} placeholders for values in one
 * left-to-right pass. Page chains the two steps, and either one throws std::runtime_error rather
 * than hand back a partial page.
 */
#include "common/test_pages.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorl::test {

std::string PageText(const std::string& AName) {
    const std::string path = std::string(QUORL_FIXTURES) + "/pages/" + AName;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("no test page " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FillPlaceholders(const std::string& AText, const TPageVars& AVars) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = AText.find("{{", at);
        if (open == std::string::npos) break;
        const std::size_t close = AText.find("}}", open + 2);
        if (close == std::string::npos) throw std::runtime_error("unclosed placeholder in test page");
        const std::string key = AText.substr(open + 2, close - open - 2);
        const std::string* value = nullptr;
        // There is no break, so when a name is listed twice the last value wins.
        for (const auto& [name, v] : AVars)
            if (name == key) value = &v;
        if (!value) throw std::runtime_error("no value for placeholder {{" + key + "}}");
        out.append(AText, at, open - at);
        out += *value;
        // The search resumes after the placeholder in AText, so a value that itself contains
        // {{...}} is copied as it is.
        at = close + 2;
    }
    out.append(AText, at, std::string::npos);
    return out;
}

std::string Page(const std::string& AName, const TPageVars& AVars) {
    return FillPlaceholders(PageText(AName), AVars);
}

}  // namespace quorl::test
