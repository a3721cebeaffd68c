/*
 * Turns the typed text, keys, mouse position and bookmarks of a browser window into plain results
 * for the caller to act on: pixel positions, an address, an offered completion, a key action or
 * show and hide flags. The functions keep no state between calls, so what must last, such as the
 * completion direction, the full-screen flag or a running hide delay, is passed in. While text is
 * typed, CompletionForwardAfterKey and CompletionWanted decide whether CompleteAddress is worth
 * asking; AddressFromTypedText then gives what to open. Bookmark domains are gathered in the same
 * form as the completion's query.
 */
#include "browser/qz_toolbar.h"

#include <algorithm>
#include <cctype>

#include "data/qz_menuconfig.h"
#include "data/qz_utils.h"
#include "platform/text.h"

namespace quorl {

using platform::LowerAsciiCopy;
using platform::StartsWithTextAscii;

// Everything scales from the font size, with lower limits for button, gap and edit height. At size
// 12 the buttons are 36 wide with a gap of 4, the panel is 44 high, the buttons start at 4, 44,
// 84, 124, 164 and 204, and the edit field starts at 248, 32 high and 6 from the top.
TToolbarGeometry ToolbarGeometry(int AFontSize, int AClientWidth) {
    TToolbarGeometry g;
    g.ButtonSize = std::max(3 * AFontSize, 24);
    g.Gap = std::max(g.ButtonSize / 8, 2);
    g.EditHeight = std::max(g.ButtonSize - 4, 20);
    g.Height = g.ButtonSize + 2 * g.Gap;
    g.ButtonTop = g.Gap;
    int left = 4;
    for (int& buttonLeft : g.ButtonLeft) {
        buttonLeft = left;
        left += g.ButtonSize + g.Gap;
    }
    g.EditLeft = g.ButtonLeft[tbHelp] + g.ButtonSize + 2 * g.Gap;
    g.EditTop = (g.Height - g.EditHeight) / 2;
    // What the buttons leave over, less a double gap on the right: a panel 1000 wide at font size
    // 12 gives 744.
    g.EditWidth = AClientWidth - g.EditLeft - 2 * g.Gap;
    return g;
}

// A delta of 0 counts as a turn down. A size outside the limits is pulled back into them: 30
// turned up gives 24.
int WheelToolbarFontSize(int AFontSize, int AWheelDelta) {
    return std::clamp(AFontSize + (AWheelDelta > 0 ? 1 : -1), kMinToolbarFontSize, kMaxToolbarFontSize);
}

namespace {

// Drops blanks and control bytes at both ends. The casts matter: where char is signed, UTF-8 bytes
// above 0x7F would be negative and be trimmed as well. The result points into the caller's buffer.
std::string_view TrimView(std::string_view AText) {
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= ' ') AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= ' ') AText.remove_suffix(1);
    return AText;
}

// The address bar's test for a domain: "www." in front, or a dot and no blank.
bool LooksLikeDomain(std::string_view AText) {
    return StartsWithTextAscii(AText, "www.") ||
           (AText.find('.') != std::string_view::npos && AText.find(' ') == std::string_view::npos);
}

// A scheme and its colon in front ("https:", "file:", "javascript:"); a name with a dot before the colon
// is a host with a port ("example.com:8080").
bool HasScheme(std::string_view AText) {
    const std::size_t colon = AText.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(AText.front()))) return false;
    // A dot is refused here although URL syntax allows it in a scheme; that is what tells
    // "example.com:8080" apart. "localhost:8080" still counts as having a scheme.
    for (char c : AText.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
    return true;
}

}  // namespace

std::string EncodeQueryComponent(std::string_view AText) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Three bytes per input byte is the worst case, so the loop does not reallocate.
    out.reserve(AText.size() * 3);
    for (char c : AText) {
        // Works byte by byte, so a blank becomes "%20" and a UTF-8 "é" becomes "%C3%A9". Unsigned,
        // because a negative value would give a negative index after the shift.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '_' || b == '.' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string AddressFromTypedText(std::string_view AText) {
    const std::string_view text = TrimView(AText);
    if (text.empty()) return {};
    if (StartsWithTextAscii(text, "http://") || StartsWithTextAscii(text, "https://"))
        return std::string(text);
    if (LooksLikeDomain(text)) return "https://" + std::string(text);
    return std::string(kSearchEndpoint) + EncodeQueryComponent(text);
}

std::string AddressFromBareDomain(std::string_view AText) {
    const std::string_view text = TrimView(AText);
    if (!text.empty() && !HasScheme(text) && LooksLikeDomain(text)) return "https://" + std::string(text);
    return std::string(text);
}

bool CompletionForwardAfterKey(int AQtKey, bool ACurrent) {
    switch (AQtKey) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return false;
        // Keys whose Windows codes lie below 32: they neither type nor move the caret.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Pause:
        case Qt::Key_CapsLock:
        case Qt::Key_Escape:
        case Qt::Key_unknown:
            return ACurrent;
        default:
            return true;
    }
}

bool CompletionWanted(const QString& AText, bool AForward) {
    return AForward && AText.length() > 2 && !AText.contains(QLatin1String("://")) &&
           !AText.contains(QLatin1Char(' '));
}

std::optional<TCompletion> CompleteAddress(const QString& ATypedPart, const TDomainSearch& ASearch) {
    const QString typed = ATypedPart.trimmed();
    if (typed.length() <= 2 || !ASearch) return std::nullopt;
    std::string query = LowerAsciiCopy(typed.toStdString());
    if (query.starts_with("www.")) query.erase(0, 4);
    if (query.empty()) return std::nullopt;
    const std::vector<std::string> found = ASearch(query, 1);
    // The prefix test guards the cut below: for a domain that does not begin with the query,
    // dropping query.size() bytes would append unrelated text.
    if (found.empty() || found.front() == query || !found.front().starts_with(query)) return std::nullopt;
    const QString tail = QString::fromStdString(found.front().substr(query.size()));
    return TCompletion{typed + tail, static_cast<int>(typed.length()), static_cast<int>(tail.length())};
}

TBrowserKeyAction WindowKeyAction(int AQtKey, Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons,
                                  bool AFullScreen) {
    using enum TBrowserKeyAction;
    const bool alt = AModifiers.testFlag(Qt::AltModifier);
    const bool ctrl = AModifiers.testFlag(Qt::ControlModifier);
    // A held mouse button also rules out the plain keys; the keypad flag does not.
    const bool none = !alt && !ctrl && !AModifiers.testFlag(Qt::ShiftModifier) && AButtons == Qt::NoButton;
    const bool keypad = AModifiers.testFlag(Qt::KeypadModifier);
    // The Alt and Ctrl tests ask only that the modifier is held, so Ctrl+Shift+L focuses the
    // address too. PageKeyAction wants the exact combination.
    if (AQtKey == Qt::Key_Left && alt) return bkBack;
    if (AQtKey == Qt::Key_Right && alt) return bkForward;
    if (AQtKey == Qt::Key_F5 && none) return bkReload;
    // The main keyboard's key of "=" and "+", and its "-" key.
    if ((AQtKey == Qt::Key_Equal || AQtKey == Qt::Key_Plus) && ctrl && !keypad) return bkZoomIn;
    if ((AQtKey == Qt::Key_Minus || AQtKey == Qt::Key_Underscore) && ctrl && !keypad) return bkZoomOut;
    if (AQtKey == Qt::Key_F11 && none) return bkToggleFullScreen;
    if (AQtKey == Qt::Key_Escape && none) return AFullScreen ? bkToggleFullScreen : bkNone;
    if (AQtKey == Qt::Key_L && ctrl) return bkFocusAddress;
    if (AQtKey == Qt::Key_D && ctrl) return bkAddBookmark;
    return bkNone;
}

TBrowserKeyAction PageKeyAction(int AQtKey, Qt::KeyboardModifiers AModifiers, bool AFullScreen) {
    using enum TBrowserKeyAction;
    // The keypad is where a key lies, not a modifier the user holds.
    const Qt::KeyboardModifiers held = AModifiers & ~Qt::KeypadModifier;
    // Compared as whole sets, so an extra modifier makes these three false and the key goes to the
    // page, apart from the Shift allowed for zooming.
    const bool none = held == Qt::NoModifier;
    const bool altOnly = held == Qt::AltModifier;
    const bool ctrlOnly = held == Qt::ControlModifier;
    if (AQtKey == Qt::Key_Escape && none) return AFullScreen ? bkToggleFullScreen : bkNone;
    if (AQtKey == Qt::Key_F11 && none) return bkToggleFullScreen;
    if (AQtKey == Qt::Key_F5 && none) return bkReload;
    if (AQtKey == Qt::Key_Left && altOnly) return bkBack;
    if (AQtKey == Qt::Key_Right && altOnly) return bkForward;
    // Shift may be part of typing "+", "=" or "-" on the user's keyboard.
    const bool ctrlChar = (held & ~Qt::ShiftModifier) == Qt::ControlModifier;
    // Unlike the window's table, this accepts plus and minus from the keypad, since held no longer
    // carries the keypad flag.
    if ((AQtKey == Qt::Key_Plus || AQtKey == Qt::Key_Equal) && ctrlChar) return bkZoomIn;
    if (AQtKey == Qt::Key_Minus && ctrlChar) return bkZoomOut;
    if (AQtKey == Qt::Key_L && ctrlOnly) return bkFocusAddress;  // the lower-case letter: no Shift
    return bkNone;
}

TBrowserKeyAction UnhandledPageKeyAction(int AQtKey, Qt::KeyboardModifiers AModifiers, bool AFullScreen) {
    const TBrowserKeyAction action = PageKeyAction(AQtKey, AModifiers, AFullScreen);
    if (action != TBrowserKeyAction::bkNone) return action;
    const bool ctrlOnly = (AModifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
    return AQtKey == Qt::Key_D && ctrlOnly ? TBrowserKeyAction::bkAddBookmark : TBrowserKeyAction::bkNone;
}

TBrowserKeyAction KeyMessageAction(std::string_view AKey, bool AFullScreen) {
    using enum TBrowserKeyAction;
    if (AKey == "escape") return AFullScreen ? bkToggleFullScreen : bkNone;
    if (AKey == "refresh") return bkReload;
    if (AKey == "back") return bkBack;
    if (AKey == "forward") return bkForward;
    if (AKey == "zoomin") return bkZoomIn;
    if (AKey == "zoomout") return bkZoomOut;
    if (AKey == "fullscreen") return bkToggleFullScreen;
    if (AKey == "focusurl") return bkFocusAddress;
    return bkNone;
}

// The right and bottom limits are exclusive: in a band 44 high, rows 0 to 43 count.
bool MouseInBand(int AX, int AY, int AClientWidth, int ABandHeight) {
    return AY >= 0 && AY < ABandHeight && AX >= 0 && AX < AClientWidth;
}

TBandActions AutoShowTick(const TBandState& AState) {
    TBandActions actions;
    if (!AState.MouseInBand) {
        // HideDelayRunning is tested so that the frequent ticks do not start the much longer delay
        // over and over, which would keep it from running out.
        actions.StartHideDelay = !AState.AddressFocused && !AState.DropdownVisible && AState.ToolbarVisible &&
                                 !AState.HideDelayRunning;
        return actions;
    }
    actions.StopHideDelay = true;
    // Set only on the change from hidden to shown, while ShowBookmarks is repeated on each tick
    // inside the band as long as there are bookmarks.
    actions.ShowToolbar = !AState.ToolbarVisible;
    actions.ShowBookmarks = AState.HasBookmarks;
    return actions;
}

bool HideDelayHides(const TBandState& AState) {
    // Asked again when the delay ends, because the address bar may have gained the focus or a
    // drop-down may have opened meanwhile, and AutoShowTick does not stop a running delay for
    // either.
    return !AState.MouseInBand && !AState.AddressFocused && !AState.DropdownVisible;
}

namespace {

// ANode must not be null; CollectBookmarkDomains checks the root before the descent.
void CollectBookmarkDomainsInto(const TMenuNode* ANode, std::vector<std::string>& ADomains) {
    if (ANode->ItemType() == mitBookmark) {
        std::string domain = LowerAsciiCopy(ExtractDomain(ANode->Path()));
        if (domain.starts_with("www.")) domain.erase(0, 4);
        if (!domain.empty()) ADomains.push_back(std::move(domain));
    }
    for (const auto& child : ANode->Children()) CollectBookmarkDomainsInto(child.get(), ADomains);
}

}  // namespace

std::vector<std::string> CollectBookmarkDomains(const TMenuNode* ARoot) {
    std::vector<std::string> domains;
    if (ARoot) CollectBookmarkDomainsInto(ARoot, domains);
    return domains;
}

// A child that is not a bookmark counts too, so this can be true while CollectBookmarkDomains
// returns nothing.
bool HasBookmarks(const TMenuNode* ARoot) {
    return ARoot && ARoot->Count() > 0;
}

}  // namespace quorl
