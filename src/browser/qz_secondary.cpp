/*
 * Works out a video's address, the context menu's items and their sizes from the arguments alone,
 * with no state kept between calls.
 */
#include "browser/qz_secondary.h"

namespace quorl {

std::string VideoWindowAddress(std::string_view AFrameURL) {
    constexpr std::string_view kEmbed = "/embed/";
    const std::size_t at = AFrameURL.find(kEmbed);
    if (at == std::string_view::npos) return std::string(AFrameURL);
    std::string_view id = AFrameURL.substr(at + kEmbed.size());
    // Without a "?" find gives npos and substr keeps everything. "/embed/abc?x=1&y=2" leaves "abc"
    // here already; the next cut serves addresses with only "&".
    id = id.substr(0, id.find('?'));
    id = id.substr(0, id.find('&'));
    return std::string(kVideoWatchPrefix) + std::string(id);
}

TContextMenuItems ContextMenuItemsFor(bool AIsInput, bool AIsPassword, std::string_view AVideoURL,
                                      bool AHasSelection) {
    TContextMenuItems items;
    const bool video = !AVideoURL.empty();
    items.Cut = AIsInput;
    items.Copy = AIsInput || AHasSelection;
    items.Paste = AIsInput;
    items.Sep1 = AIsInput;
    items.GeneratePassword = AIsInput && AIsPassword;
    items.SaveCredential = AIsInput;
    items.Sep2 = AIsInput && (AIsPassword || video);
    items.OpenVideo = video;
    return items;
}

int PopupItemWidth(int ACaptionWidth) {
    return ACaptionWidth + 32;
}

int PopupItemHeight(bool ASeparator, int AFontHeight) {
    // A font height may be negative, so its size counts: -12 gives 12 + 14 = 26.
    return ASeparator ? kPopupSeparatorHeight : (AFontHeight < 0 ? -AFontHeight : AFontHeight) + 14;
}

}  // namespace quorl
