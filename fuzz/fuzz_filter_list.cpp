// Filter lists as downloaded, through to the per-site style sheet: whatever a list holds, each site's
// sheet is one rule whose selectors cannot close it, open a comment or swallow its declaration.
#include <memory>

#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "fuzz_common.h"

namespace {

// The selector text ends outside every string and escape, so what follows it is read as written.
bool EndsClosed(std::string_view s) {
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            if (++i == s.size()) return false;
        } else if (quote != 0) {
            if (s[i] == quote) quote = 0;
        } else if (s[i] == '"' || s[i] == '\'') {
            quote = s[i];
        }
    }
    return quote == 0;
}

void CheckSheet(const std::string& css) {
    if (css.empty()) return;
    const std::string_view tail = "{display:none!important}";
    FUZZ_CHECK(css.size() > tail.size() && css.ends_with(tail));
    const std::string_view selectors = std::string_view(css).substr(0, css.size() - tail.size());
    FUZZ_CHECK(selectors.find_first_of("{}") == std::string_view::npos);
    FUZZ_CHECK(selectors.find("/*") == std::string_view::npos);
    FUZZ_CHECK(EndsClosed(selectors));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::shared_ptr<quorl::TQuorlDB> db =
        std::make_shared<quorl::TQuorlDB>(quorl::fuzz::ScratchFolder() + "/fuzz.db");
    static quorl::TAdBlocker blocker(db);
    const std::string_view text = quorl::fuzz::AsText(data, size);

    quorl::TCosmeticRules rules;
    quorl::ParseCosmeticFilters(text, rules);
    for (const auto& list : rules.Targets)
        for (const std::string& s : list.Items()) {
            FUZZ_CHECK(!s.empty());
            FUZZ_CHECK(s.find_first_of("\r\n") == std::string::npos);
        }

    blocker.UpdateCosmeticListFromData(0, text);
    blocker.UpdateCosmeticListFromData(1, "");
    for (std::string_view site : {"www.google.nl", "www.amazon.de", "www.bol.com"})
        CheckSheet(blocker.GetCosmeticSelectorsCSS(site));
    return 0;
}
