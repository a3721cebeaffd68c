#include "data/qz_utils.h"
#include "platform/text.h"

namespace quorl {

std::string ExtractDomain(std::string_view AURL) { return platform::LowerAsciiCopy(DomainPart(AURL)); }

std::string_view DomainPart(std::string_view AURL) noexcept {
    std::string_view s = AURL;
    if (auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
    // One pass for the end of the host part (find_first_of would scan the set per character; this runs
    // for every request of every page).
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/' || c == '\\' || c == '?' || c == '#') {
            s = s.substr(0, i);
            break;
        }
    }
    if (auto p = s.rfind('@'); p != std::string_view::npos) s.remove_prefix(p + 1);
    if (!s.empty() && s.front() == '[') {
        // An IPv6 literal carries colons of its own: the port comes after the closing bracket.
        if (auto p = s.find(']'); p != std::string_view::npos) s = s.substr(0, p + 1);
    } else if (auto p = s.find(':'); p != std::string_view::npos) {
        s = s.substr(0, p);
    }
    return s;
}

}  // namespace quorl
