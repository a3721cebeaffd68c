// The browser window's toolbar logic, kept apart from the window so it can be tested as tables: the
// toolbar's geometry per font size, Ctrl+wheel sizing, typed text to an address or a search, inline
// completion of domains, the window's key table and the "key" messages of pages, the band in which
// the toolbar shows itself, and the bookmark domains handed to the completion.
#pragma once

#include <QString>
#include <Qt>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

class TMenuNode;

// ---- Geometry -------------------------------------------------------------------------------------

inline constexpr int kDefaultToolbarFontSize = 12;
inline constexpr int kMinToolbarFontSize = 8;  // limits of Ctrl+wheel sizing only
inline constexpr int kMaxToolbarFontSize = 24;

// The six buttons in their order from the left.
enum TToolbarButton { tbBack, tbRefresh, tbForward, tbSearch, tbBookmark, tbHelp, tbButtonCount };

struct TToolbarGeometry {
    int ButtonSize = 0;  // square buttons
    int Gap = 0;
    int Height = 0;  // the toolbar panel's height
    std::array<int, tbButtonCount> ButtonLeft{};
    int ButtonTop = 0;
    int EditLeft = 0, EditTop = 0, EditWidth = 0, EditHeight = 0;
};

// The toolbar laid out for font size AFontSize (taken as it is) in a panel AClientWidth wide.
TToolbarGeometry ToolbarGeometry(int AFontSize, int AClientWidth);

// The font size after one Ctrl+wheel turn: up for a turn away from the user (delta above 0), down
// otherwise, kept within 8 .. 24.
int WheelToolbarFontSize(int AFontSize, int AWheelDelta);

// ---- Address bar ----------------------------------------------------------------------------------

// A search engine's lightweight HTML interface: its start page, and its results page that takes the
// query as the last parameter.
inline constexpr std::string_view kSearchStartPage = "https://html.duckduckgo.com/html/";
inline constexpr std::string_view kSearchEndpoint = "https://html.duckduckgo.com/html/?q=";

// The text percent-encoded as a query component (unreserved characters kept, everything else %XX).
std::string EncodeQueryComponent(std::string_view AText);

// What the address bar opens for typed text: the address as typed for "http://" and "https://"
// (any case), "https://" in front of "www." names and of dotted text without blanks, else a search.
// Empty for text that is empty after trimming.
std::string AddressFromTypedText(std::string_view AText);

// The part of that rule that never searches, for stored addresses such as bookmarks: "https://" in
// front of a bare domain (text without a scheme that begins with "www." or holds a dot and no blank);
// any other text trimmed and otherwise as it is.
std::string AddressFromBareDomain(std::string_view AText);

// Whether the last key in the address bar may extend the text (completion after it): Backspace and
// Delete say no, keys that only move focus or change modifiers leave it, every other key says yes.
bool CompletionForwardAfterKey(int AQtKey, bool ACurrent);

// Whether a change of the address bar's text starts the completion timer.
bool CompletionWanted(const QString& AText, bool AForward);

// An offered completion: the bar's new text with the offered tail selected.
struct TCompletion {
    QString Text;
    int SelectionStart = 0;
    int SelectionLength = 0;
};

using TDomainSearch = std::function<std::vector<std::string>(std::string_view AQuery, int AMaxResults)>;

// The completion for the typed part of the bar (the text before the selection, trimmed): the best
// domain that begins with it ("www." in front is kept and skipped in the query). None for 2 characters
// or fewer, when nothing matches, or when the best domain is the query itself.
std::optional<TCompletion> CompleteAddress(const QString& ATypedPart, const TDomainSearch& ASearch);

// ---- Keys -----------------------------------------------------------------------------------------

enum class TBrowserKeyAction {
    bkNone,  // not ours: the key goes on
    bkBack,
    bkForward,
    bkReload,
    bkZoomIn,
    bkZoomOut,
    bkToggleFullScreen,
    bkFocusAddress,  // toolbar shown, address bar focused with its whole text selected
    bkAddBookmark,
};

// The window's key table for a key that reaches the window itself (not typed inside the page).
TBrowserKeyAction WindowKeyAction(int AQtKey, Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons,
                                  bool AFullScreen);

// The action for a key pressed while the page has the focus, before the page sees it: only the keys
// the page's key script reports, each without another modifier than its own (Shift where it types
// "+", "=" or "-"), and Esc only to leave full screen. Every other key, Ctrl+D and Ctrl+Shift+L
// included, goes to the page (Ctrl+D comes back when the page leaves it unhandled, below).
TBrowserKeyAction PageKeyAction(int AQtKey, Qt::KeyboardModifiers AModifiers, bool AFullScreen);

// The action for a key that comes back from the page unhandled (the engine hands it back: no
// preventDefault): those of PageKeyAction, and Ctrl+D alone, which bookmarks the page only now, so a
// page that uses it (a web mail, an editor) keeps it. Every other key stays the page's.
TBrowserKeyAction UnhandledPageKeyAction(int AQtKey, Qt::KeyboardModifiers AModifiers, bool AFullScreen);

// The action for a "key" message that a page posted for a key typed (or a double click) inside it.
TBrowserKeyAction KeyMessageAction(std::string_view AKey, bool AFullScreen);

// ---- Auto-show band -------------------------------------------------------------------------------

inline constexpr int kAutoShowInterval = 100;   // ms
inline constexpr int kHideDelay = 5000;         // ms
inline constexpr int kAutoCompleteDelay = 150;  // ms

// Is the mouse (client coordinates) in the band at the window's top?
bool MouseInBand(int AX, int AY, int AClientWidth, int ABandHeight);

struct TBandState {
    bool MouseInBand = false;
    bool AddressFocused = false;
    bool DropdownVisible = false;  // a bookmark drop-down is open
    bool ToolbarVisible = false;
    bool HideDelayRunning = false;
    bool HasBookmarks = false;
};

struct TBandActions {
    bool StartHideDelay = false;
    bool StopHideDelay = false;
    bool ShowToolbar = false;    // the toolbar was hidden and shows (with the launcher in full screen)
    bool ShowBookmarks = false;  // the bookmark panel shows
};

// One tick of the auto-show timer.
TBandActions AutoShowTick(const TBandState& AState);
// The hide delay ran out: hide the toolbar and bookmark panels (and the launcher in full screen)?
bool HideDelayHides(const TBandState& AState);

// ---- Bookmarks ------------------------------------------------------------------------------------

// The domains of every bookmark under ARoot (depth first, a node before its children), lower-cased
// without a leading "www."; empty ones are left out, duplicates stay.
std::vector<std::string> CollectBookmarkDomains(const TMenuNode* ARoot);

// The bookmark root has at least one child.
bool HasBookmarks(const TMenuNode* ARoot);

}  // namespace quorl
