// What a browser window does with the page messages that are not about logins: the bookmark a page
// reports ("addbookmark"). The window wires it; the logic here is tested without a window.
#pragma once

#include <string>

namespace quorl {

class TMenuConfig;

// Adds a bookmark under the bookmark root (name, address, icon as given) and saves the tree. Nothing
// without a menu tree or an address. True when added.
bool AddBookmarkFromPage(TMenuConfig* AConfig, const std::string& ATitle, const std::string& AURL,
                         const std::string& AIcon);

}  // namespace quorl
