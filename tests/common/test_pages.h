// Test pages: whole HTML documents and script pages live as files under tests/fixtures/pages/, one per
// page, named for what the page shows. What varies between runs is written as a placeholder:
//   {{PORT}}           the local test server's port
//   {{ORIGIN:<host>}}  "http://<host>:<port>" on the local test server, e.g. {{ORIGIN:bank.localhost}}
//   {{<NAME>}}         a value the test passes by name (upper-case letters, digits and '_')
// TLocalHttpServer::Page and RoutePage fill PORT and ORIGIN; the test's own values come as TPageVars.
// A placeholder left unfilled throws, so a misspelt name fails the test instead of reaching the page.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorl::test {

using TPageVars = std::vector<std::pair<std::string, std::string>>;

// The raw text of tests/fixtures/pages/<AName>; throws when it cannot be read.
std::string PageText(const std::string& AName);

// Replaces every {{KEY}} in AText by its value in AVars; throws on a placeholder without one.
std::string FillPlaceholders(const std::string& AText, const TPageVars& AVars);

// A page with the test's values filled in (for pages that name no server).
std::string Page(const std::string& AName, const TPageVars& AVars = {});

}  // namespace quorl::test
