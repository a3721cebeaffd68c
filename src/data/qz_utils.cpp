#include "data/qz_utils.h"
#include "platform/text.h"

namespace quorl {

std::string ExtractDomain(std::string_view AURL) {
    std::string_view s = AURL;
    if (auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
    if (auto p = s.find_first_of("/\\?#"); p != std::string_view::npos) s = s.substr(0, p);
    if (auto p = s.rfind('@'); p != std::string_view::npos) s.remove_prefix(p + 1);
    if (!s.empty() && s.front() == '[') {
        // An IPv6 literal carries colons of its own: the port comes after the closing bracket.
        if (auto p = s.find(']'); p != std::string_view::npos) s = s.substr(0, p + 1);
    } else if (auto p = s.find(':'); p != std::string_view::npos) {
        s = s.substr(0, p);
    }
    return platform::LowerAsciiCopy(s);
}

}  // namespace quorl
