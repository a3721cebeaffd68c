// The URL pattern automaton against a plain search, and ExtractDomain against its stated rules.
#include <algorithm>

#include "data/qz_urlpatterns.h"
#include "data/qz_utils.h"
#include "fuzz_common.h"

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ReferenceDomain(std::string_view s) {
    if (const auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
    // This cut comes before the search for '@', so an '@' in a path or query is not taken for the
    // end of a user name.
    s = s.substr(0, std::min(s.size(), s.find_first_of("/\\?#")));
    if (const auto at = s.rfind('@'); at != std::string_view::npos) s.remove_prefix(at + 1);
    // The colons inside brackets are no port separator: "[::1]:80" gives "[::1]". Without a
    // closing bracket the first colon ends the domain.
    if (!s.empty() && s.front() == '[' && s.find(']') != std::string_view::npos)
        s = s.substr(0, s.find(']') + 1);
    else
        s = s.substr(0, std::min(s.size(), s.find(':')));
    return Lower(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = quorl::fuzz::AsText(data, size);
    FUZZ_CHECK(quorl::ExtractDomain(text) == ReferenceDomain(text));
    const std::string_view part = quorl::DomainPart(text);
    // A non-empty part must be a view into the input itself, not into a copy.
    FUZZ_CHECK(part.empty() ||
               (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size()));

    // Patterns first (lines up to a blank line), then the address.
    const auto sep = text.find("\n\n");
    if (sep == std::string_view::npos) return 0;
    std::vector<std::string> patterns;
    // An empty pattern would be found in every address by the plain search, so it is left out for
    // both sides.
    for (const std::string& p : quorl::fuzz::Split(text.substr(0, sep), '\n', 64))
        if (!p.empty()) patterns.push_back(Lower(p));
    const std::string_view url = text.substr(sep + 2);
    const quorl::TUrlPatternMatcher matcher(patterns);
    const std::string lowered = Lower(url);
    const bool expected = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
        return lowered.find(p) != std::string::npos;
    });
    FUZZ_CHECK(matcher.Matches(url) == expected);
    return 0;
}
