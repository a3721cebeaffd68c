/*
 * Refuses a bookmark without a tree, root or address before anything is created; otherwise the
 * node gets its three fields first, so the save sees it complete.
 */
#include "browser/qz_pagemessages.h"

#include "data/qz_menuconfig.h"

namespace quorl {

bool AddBookmarkFromPage(TMenuConfig* AConfig, const std::string& ATitle, const std::string& AURL,
                         const std::string& AIcon) {
    if (!AConfig || !AConfig->BookmarkRoot() || AURL.empty()) return false;
    TMenuNode* node = AConfig->CreateNewNode(AConfig->BookmarkRoot(), mitBookmark);
    node->SetName(ATitle);
    node->SetPath(AURL);
    node->SetIconData(AIcon);
    AConfig->SaveToDB();
    return true;
}

}  // namespace quorl
