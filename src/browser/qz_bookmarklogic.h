// The bookmark bar's and drop-down's logic without a window: which entries the bar shows and how they
// are captioned, the bar's label geometry and scroll limits, the drop-down's size, place and scroll
// bars, and the tree changes of cut, paste, drop, delete and add. Everything refers to nodes by ID, so
// a tree that changed or was reloaded meanwhile can never leave a dangling reference: a node that is
// gone is simply not found, and the command does nothing.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/qz_menuconfig.h"

class QWidget;

namespace quorl {

// ---------------------------------------------------------------------------------------------------
// Entries and captions

// S itself up to 50 characters, else its first 50 characters and "...".
QString TruncateCaption(const QString& S);
// A folder label: "▸ " (closed) or "▾ " (its drop-down open) and the truncated name.
QString FolderCaption(const std::string& AName, bool AOpen);
// True when a bookmark lies in the folder at any depth.
bool FolderHasBookmarks(const TMenuNode* AFolder);
// The top-level entries the bar shows, in order: every bookmark and every folder that holds one.
std::vector<const TMenuNode*> BarEntries(const TMenuConfig& AConfig);
// Bookmarks open only web and file addresses: http, https and file, nothing else (no script, data or
// internal addresses, no address without a scheme).
bool IsOpenableBookmarkURL(const std::string& AURL);

// ---------------------------------------------------------------------------------------------------
// Bar geometry

constexpr int kBarFirstLeft = 10;     // x of the first label, and the gap after each label
constexpr int kBarLabelPadding = 12;  // label width = caption width + this
constexpr int kBarArrowWidth = 24;    // each scroll arrow
constexpr int kBarScrollStep = 80;    // pixels per arrow step
constexpr int kBarClickSlop = 4;      // a release within this many pixels sideways is a click
constexpr int kMinBarFontSize = 7;
constexpr int kMaxBarFontSize = 24;

struct TBarLabelBox {
    int Left;
    int Width;
    bool operator==(const TBarLabelBox&) const = default;
};
struct TBarLabels {
    std::vector<TBarLabelBox> Boxes;
    int ContentWidth;  // the strip's width, the gap after the last label included
};
// The labels on the strip for captions of these natural widths.
TBarLabels LayoutBarLabels(const std::vector<int>& ACaptionWidths);

struct TBarPlacement {
    bool ArrowsVisible;
    int StripLeft;       // the strip's x on the bar
    int RightArrowLeft;  // x of the right arrow (when visible)
    bool operator==(const TBarPlacement&) const = default;
};
// Where strip and arrows go on a bar ABarWidth wide, scrolled by AOffset. Nothing placed when the bar
// has no width (StripLeft 0, no arrows).
TBarPlacement PlaceBarStrip(int AContentWidth, int ABarWidth, int AOffset);
// The largest offset: the content's overhang plus the room of both arrows, never below 0.
int MaxScrollOffset(int AContentWidth, int ABarWidth);
// One arrow step from AOffset in ADirection (-1 left, +1 right).
int ScrollStep(int AOffset, int ADirection, int AContentWidth, int ABarWidth);
// The offset while dragging the strip: the start offset plus the distance moved left, within the limits.
int DragScrollOffset(int AStartOffset, int AStartX, int AMouseX, int AContentWidth, int ABarWidth);
// A release at AMouseX after a press at AStartX is a click (not a drag).
bool IsBarClick(int AStartX, int AMouseX);
// The pixel height of a font of APointSize points at ADpi dots per inch (rounded).
int FontPixelHeight(int APointSize, int ADpi);
// The new size for one Ctrl+wheel turn (up for a positive delta), or nothing when it would leave 7..24.
std::optional<int> BarWheelFontSize(int ACurrent, int AWheelDelta);

// ---------------------------------------------------------------------------------------------------
// Drop-down geometry

constexpr int kDropdownIndent = 28;     // per tree level
constexpr int kDropdownRowExtra = 14;   // row height = font pixel height + this
constexpr int kDropdownMinWidth = 180;  // client width at the least
constexpr int kDropdownMinHeight = 80;  // client height at the least
constexpr int kDropdownBorder = 2;      // frame on each side, outside the client area
constexpr int kIndicatorHeight = 14;    // the top and bottom scroll bars

// The width a row of this level and text width needs.
int DropdownRowExtent(int ALevel, int ATextWidth);
// Client size: at least 180 wide, or the widest row extent; visible rows x row height + 6, at most 60
// percent of the work area's height, at least 80.
QSize DropdownClientSize(int AWidestExtent, int AVisibleRows, int AFontPixelHeight, int AWorkAreaHeight);
// The window's top-left for a window of AWindowSize wanted at APoint: moved left and up to stay in the
// work area, and never left of it.
QPoint DropdownPosition(const QRect& AWorkArea, const QPoint& APoint, const QSize& AWindowSize);

struct TScrollIndicators {
    bool Top;
    bool Bottom;
    bool operator==(const TScrollIndicators&) const = default;
};
// Which scroll bars show, for a list of ATotalRows whose rows from AFirstVisible on fill AVisibleRows.
TScrollIndicators ScrollIndicatorsFor(int AFirstVisible, int AVisibleRows, int ATotalRows);

// A bookmark's icon data (Base64 PNG text; characters outside the Base64 alphabet skipped) drawn
// stretched onto a white 16 by 16 image of 24 bits per pixel; null when it does not decode as a PNG.
QImage DecodeBookmarkIcon(const std::string& AIconData);

// ---------------------------------------------------------------------------------------------------
// Tree changes (in memory; the caller announces and saves)

// Pastes the cut node on the bar: at the end of the bookmark root without a context node, as the first
// child of a folder context, else right after the context node. Nothing when the cut node is gone, is
// the context node or holds it. True when it moved.
bool PasteOnBar(TMenuConfig& AConfig, const std::string& ACutID, const std::string& AContextID);
// Pastes the cut node in a drop-down: as the first child of a folder target, else right after the
// target. Nothing without a target, when either is gone, or the target is the cut node or lies in it.
bool PasteInDropdown(TMenuConfig& AConfig, const std::string& ACutID, const std::string& ATargetID);
// Drops a dragged node in a drop-down: at the end of a folder target, else right after the target.
// Nothing when either is gone or the target is the dragged node or lies in it.
bool DropInDropdown(TMenuConfig& AConfig, const std::string& ADraggedID, const std::string& ATargetID);
// Removes a node and its subtree. False when it is not in the bookmark tree.
bool DeleteBookmarkNode(TMenuConfig& AConfig, const std::string& AID);
// Where a drop-down adds a new entry: the context node when it is a folder, the context node's parent
// when it is another node, the shown folder without a context node. nullptr when that is gone.
TMenuNode* DropdownAddParent(const TMenuConfig& AConfig, const std::string& AContextID,
                             const std::string& AFolderID);

// ---------------------------------------------------------------------------------------------------
// Editing through dialogs

// What editing asks of the user. Tests answer instead.
struct TBookmarkDialogs {
    // An input box: the text after OK, nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& ACaption, const std::string& APrompt,
                                             const std::string& APreset)>
        InputBox;
    // InputNameAndValue with its return rule.
    std::function<bool(const std::string& ACaption, const std::string& AValueLabel, const std::string& AName,
                       const std::string& AValue, std::string& AOutName, std::string& AOutValue)>
        NameAndValue;
    // A question with Yes and No; true for Yes.
    std::function<bool(const std::string& AText)> Confirm;
    // A notice with OK (a bookmark that opens nothing).
    std::function<void(const std::string& AText)> Notice;
};

// What a click on a bookmark opens: its address with "https://" in front of a bare domain
// (AddressFromBareDomain), or nothing when that is no address a bookmark opens (IsOpenableBookmarkURL).
std::optional<std::string> BookmarkClickAddress(const std::string& APath);
// The notice for a bookmark whose address opens nothing.
std::string BookmarkNotOpenableText(const std::string& APath);

// The real dialogs, each run through RunModalDialog.
TBookmarkDialogs DefaultBookmarkDialogs(QWidget* AParent);

// The bar's and the drop-down's commands that ask the user first; each says whether the tree changed.
// A node removed while its dialog was open is left alone.
class TBookmarkEditor {
public:
    TBookmarkEditor(TMenuConfig& AConfig, TBookmarkDialogs ADialogs)
        : FConfig(AConfig), FDialogs(std::move(ADialogs)) {}

    // "Map toevoegen": a named folder appended to AParent (the bookmark root when empty).
    bool AddFolder(const std::string& AParentID);
    // "Bladwijzer toevoegen": name, then address (preset "https://"); either cancelled or empty adds
    // nothing. A bare domain is stored with "https://" in front, here and in Edit.
    bool AddBookmark(const std::string& AParentID);
    // "Bewerken": a folder's name, or a bookmark's name and address.
    bool Edit(const std::string& AID);
    // "Verwijderen" after a Yes to the question; the bar asks "\"name\" verwijderen?", the drop-down
    // "Item \"name\" verwijderen?".
    bool Delete(const std::string& AID, bool AFromDropdown);

    TBookmarkDialogs& Dialogs() { return FDialogs; }

private:
    TMenuNode* ParentOrRoot(const std::string& AParentID) const;

    TMenuConfig& FConfig;
    TBookmarkDialogs FDialogs;
};

// Which context menu a command comes from: the bar and the drop-down paste and ask differently.
enum class TBookmarkMenu { bmBar, bmDropdown };

// The context-menu commands of a bar and its drop-down over one borrowed tree, with the one cut entry
// both menus share (a cut in one can be pasted in the other). Each says whether the tree changed; the
// window then announces the change and redraws.
class TBookmarkCommands {
public:
    explicit TBookmarkCommands(TBookmarkDialogs ADialogs) : FDialogs(std::move(ADialogs)) {}

    void SetConfig(TMenuConfig* AConfig) { FConfig = AConfig; }
    TMenuConfig* Config() const { return FConfig; }
    TBookmarkDialogs& Dialogs() { return FDialogs; }
    const std::string& ClipboardID() const { return FClipboardID; }
    // Forgets a cut entry that is no longer in the tree, so a later paste can never reach it.
    void ForgetMissing();

    // "Knippen": remembers an entry of the tree; nothing moves yet.
    void Cut(const std::string& AID);
    // "Plakken" on AContextID: on the bar "" is empty bar space; see PasteOnBar and PasteInDropdown.
    bool Paste(TBookmarkMenu AMenu, const std::string& AContextID);
    // "Verwijderen" after the menu's own question.
    bool Delete(TBookmarkMenu AMenu, const std::string& AID);
    bool AddFolder(const std::string& AParentID);
    bool AddBookmark(const std::string& AParentID);
    bool Edit(const std::string& AID);

private:
    TMenuConfig* FConfig = nullptr;
    TBookmarkDialogs FDialogs;
    std::string FClipboardID;
};

}  // namespace quorl
