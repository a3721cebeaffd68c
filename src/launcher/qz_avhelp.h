// The antivirus help page "av-hulp.html": which installed products it names, each vendor's page on
// scan exclusions, and the page itself. Everything here but the file write is a pure function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// One installed antivirus product; HelpURL is empty when the product is not recognised.
struct TAVInfo {
    std::string Name;
    std::string HelpURL;
};

// The name the page uses when no product is found.
inline constexpr std::string_view kUnknownAntivirus = "onbekend antivirusprogramma";

// The vendor's help page on scan exclusions for the first vendor keyword found in the lower-cased
// name, or empty text.
std::string GetAVHelpURL(const std::string& productName);

// The products `installedNames` names (in that order) with their help pages; never empty: with none,
// one unknown product without a help page.
std::vector<TAVInfo> AVInfosOf(const std::vector<std::string>& installedNames);

// The installed products found below `root` (see platform/antivirus_products.h), as AVInfosOf gives
// them. A failing query counts as no product found.
std::vector<TAVInfo> DetectAntivirus(const std::string& root = "/");

// The whole page file: UTF-8 with a byte-order mark, every line ended by CR LF.
std::string AVHelpPageText(const std::vector<TAVInfo>& products);

// Writes the page to `path`, replacing any file there. Throws EInOutError when it cannot.
void WriteAVHelpPage(const std::vector<TAVInfo>& products, const std::string& path);

}  // namespace quorl
