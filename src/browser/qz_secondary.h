// Logic of the browser window's secondary windows and page context menu, kept apart from the windows
// so it can be tested as tables: where a video opens, which context-menu items a right click shows,
// the menu's item sizes and where a secondary window appears.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// The video site's watch-page prefix; an embedded video opens there in its own window.
inline constexpr std::string_view kVideoWatchPrefix = "https://www.youtube.com/watch?v=";

// The address a video frame opens in its own window: an "/embed/<id>" address becomes the watch page
// of <id> (cut before "?" and "&"); any other address is kept. Empty stays empty.
std::string VideoWindowAddress(std::string_view AFrameURL);

// A secondary window opens this far right of and below the window that opened it.
inline constexpr int kSecondaryOffset = 20;

// Which items of the page context menu show for a right click (from the "contextmenu" message).
struct TContextMenuItems {
    bool Cut = false, Copy = false, Paste = false, Sep1 = false, GeneratePassword = false,
         SaveCredential = false, Sep2 = false, OpenVideo = false;
};
TContextMenuItems ContextMenuItemsFor(bool AIsInput, bool AIsPassword, std::string_view AVideoURL,
                                      bool AHasSelection);

// Owner-drawn menu items: a separator is 8 pixels high; any other item is its caption's width + 32
// wide and the font's height + 14 high. A caption is drawn 8 pixels from the left.
inline constexpr int kPopupSeparatorHeight = 8;
inline constexpr int kPopupTextLeft = 8;
int PopupItemWidth(int ACaptionWidth);
int PopupItemHeight(bool ASeparator, int AFontHeight);

// Length of a generated password, over all four character sets.
inline constexpr int kGeneratedPasswordLength = 20;

// Time between the pause script and hiding the window, so the page has paused its media.
inline constexpr int kPauseHideDelay = 200;  // ms

}  // namespace quorl
