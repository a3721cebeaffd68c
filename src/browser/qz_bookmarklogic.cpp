/*
 * Works out what a bookmark bar and its drop-down show and where, and changes the bookmark tree
 * for them. The geometry functions are plain arithmetic without state. A context-menu command
 * enters through TBookmarkCommands, which holds the cut entry's ID and the borrowed tree; pastes
 * go to the tree functions, while adding, editing and deleting go through a short-lived
 * TBookmarkEditor that asks the user first. Nodes are looked up by ID, and again after a dialog,
 * because the tree may change while one is open. A move detaches a node and hands its ownership to
 * the new parent.
 */
#include "browser/qz_bookmarklogic.h"

#include <QDialog>
#include <QPainter>
#include <QUrl>
#include <algorithm>

#include "browser/qz_toolbar.h"
#include "platform/qt/input_dialogs.h"
#include "platform/qt/base64_png.h"
#include "platform/qt/qt_text.h"

namespace quorl {

namespace {

// Walks up from ANode through its parents. A node counts as lying in its own subtree, so this one
// test refuses both a move onto itself and a move into a descendant, which would cut the moved
// branch off from the tree.
bool InSubtree(const TMenuNode* ANode, const TMenuNode* AOf) {
    for (const TMenuNode* n = ANode; n != nullptr; n = n->Parent())
        if (n == AOf) return true;
    return false;
}

// Inserts a detached node into AParent at AIndex, clamped to the children.
void InsertAt(TMenuNode* AParent, std::size_t AIndex, std::unique_ptr<TMenuNode> ANode) {
    AParent->InsertChild(std::min(AIndex, AParent->Count()), std::move(ANode));
}

// Moves ANode right after ATarget in ATarget's parent (the bookmark root when it has none).
void MoveAfter(TMenuConfig& AConfig, TMenuNode* ANode, TMenuNode* ATarget) {
    // The returned owner keeps the node alive until it is inserted again.
    auto detached = ANode->Parent()->RemoveChild(ANode);
    TMenuNode* parent = ATarget->Parent() ? ATarget->Parent() : AConfig.BookmarkRoot();
    // In A, B, C with A moved after B, B is at 0 once A is out, so A goes in at 1: B, A, C. An
    // index taken earlier would give 2 and B, C, A. A target not found among the children sends
    // the node to the end.
    const int index = parent->IndexOf(ATarget);  // after the detach
    InsertAt(parent, index < 0 ? parent->Count() : static_cast<std::size_t>(index) + 1, std::move(detached));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Entries and captions

QString TruncateCaption(const QString& S) {
    // A caption of 51 characters becomes 53 long: 50 and the three dots.
    return S.size() <= 50 ? S : S.left(50) + QStringLiteral("...");
}

QString FolderCaption(const std::string& AName, bool AOpen) {
    return (AOpen ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + TruncateCaption(Q(AName));
}

// Stops at the first bookmark found. A folder that is empty, or holds only empty folders, gives
// false.
bool FolderHasBookmarks(const TMenuNode* AFolder) {
    for (const auto& child : AFolder->Children()) {
        if (child->ItemType() == mitBookmark) return true;
        if (child->ItemType() == mitFolder && FolderHasBookmarks(child.get())) return true;
    }
    return false;
}

std::vector<const TMenuNode*> BarEntries(const TMenuConfig& AConfig) {
    // The pointers are borrowed from the tree and hold only until it changes.
    std::vector<const TMenuNode*> out;
    for (const auto& child : AConfig.BookmarkRoot()->Children())
        if (child->ItemType() == mitBookmark ||
            (child->ItemType() == mitFolder && FolderHasBookmarks(child.get())))
            out.push_back(child.get());
    return out;
}

bool IsOpenableBookmarkURL(const std::string& AURL) {
    const QUrl url(Q(AURL));
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::optional<std::string> BookmarkClickAddress(const std::string& APath) {
    // Completed before the check, since a bare domain has no scheme and would be refused.
    std::string address = AddressFromBareDomain(APath);
    if (!IsOpenableBookmarkURL(address)) return std::nullopt;
    return address;
}

std::string BookmarkNotOpenableText(const std::string& APath) {
    return "Deze bladwijzer heeft geen adres dat de browser kan openen:\n" + APath;
}

// ---------------------------------------------------------------------------------------------------
// Bar geometry

TBarLabels LayoutBarLabels(const std::vector<int>& ACaptionWidths) {
    // Captions 50 and 30 wide give boxes at 10 (width 62) and 82 (width 42), and a content width
    // of 134. Without captions the content is just the first gap, 10.
    TBarLabels out{{}, 0};
    int x = kBarFirstLeft;
    for (int width : ACaptionWidths) {
        const int w = width + kBarLabelPadding;
        out.Boxes.push_back({x, w});
        x += w + kBarFirstLeft;
    }
    out.ContentWidth = x;
    return out;
}

TBarPlacement PlaceBarStrip(int AContentWidth, int ABarWidth, int AOffset) {
    if (ABarWidth <= 0) return {false, 0, 0};
    // For content 500 on a bar of 300, the right arrow is at 276 and the strip starts at 24.
    // Scrolled to the limit of 248 it starts at -224 and so ends at 276, right against that arrow.
    // Content that fits exactly needs no arrows, and the offset is then ignored.
    if (AContentWidth > ABarWidth) return {true, kBarArrowWidth - AOffset, ABarWidth - kBarArrowWidth};
    return {false, 0, 0};
}

int MaxScrollOffset(int AContentWidth, int ABarWidth) {
    return std::max(0, AContentWidth - ABarWidth + 2 * kBarArrowWidth);
}

int ScrollStep(int AOffset, int ADirection, int AContentWidth, int ABarWidth) {
    // With content 500 and bar 300, a step left from 50 stops at 0 and a step right from 200 stops
    // at 248.
    if (ADirection < 0) return std::max(0, AOffset - kBarScrollStep);
    return std::min(AOffset + kBarScrollStep, MaxScrollOffset(AContentWidth, ABarWidth));
}

int DragScrollOffset(int AStartOffset, int AStartX, int AMouseX, int AContentWidth, int ABarWidth) {
    // A press at 200 dragged to 150 from offset 100 gives 150. The upper limit is never negative,
    // so the clamp's bounds stay in order.
    return std::clamp(AStartOffset + (AStartX - AMouseX), 0, MaxScrollOffset(AContentWidth, ABarWidth));
}

bool IsBarClick(int AStartX, int AMouseX) {
    return std::abs(AMouseX - AStartX) <= kBarClickSlop;
}

int FontPixelHeight(int APointSize, int ADpi) {
    // Adding 36, half of 72, rounds the integer division: 11 points at 96 dpi is 1092 / 72 = 15,
    // where the exact value is 14.67.
    return (APointSize * ADpi + 36) / 72;
}

std::optional<int> BarWheelFontSize(int ACurrent, int AWheelDelta) {
    // One point per turn, however large the delta is.
    const int size = ACurrent + (AWheelDelta > 0 ? 1 : -1);
    if (size < kMinBarFontSize || size > kMaxBarFontSize) return std::nullopt;
    return size;
}

// ---------------------------------------------------------------------------------------------------
// Drop-down geometry

int DropdownRowExtent(int ALevel, int ATextWidth) {
    // Level 2 with text 100 wide needs 56 + 100 + 52 = 208.
    return ALevel * kDropdownIndent + ATextWidth + 52;
}

QSize DropdownClientSize(int AWidestExtent, int AVisibleRows, int AFontPixelHeight, int AWorkAreaHeight) {
    const int width = std::max(kDropdownMinWidth, AWidestExtent);
    int height = AVisibleRows * (AFontPixelHeight + kDropdownRowExtra) + 6;
    // With a font 13 high a row takes 27, so 30 rows want 816, and a work area of 1000 cuts that
    // to 600. The minimum is applied after this cap and wins over it: a work area of 100 allows
    // 60, yet the result is 80.
    height = std::min(height, AWorkAreaHeight * 60 / 100);
    height = std::max(height, kDropdownMinHeight);
    return {width, height};
}

QPoint DropdownPosition(const QRect& AWorkArea, const QPoint& APoint, const QSize& AWindowSize) {
    int left = APoint.x();
    int top = APoint.y();
    // Computed from x and width because QRect::right() is one less than this sum.
    const int right = AWorkArea.x() + AWorkArea.width();
    const int bottom = AWorkArea.y() + AWorkArea.height();
    if (left + AWindowSize.width() > right) left = right - AWindowSize.width();
    if (top + AWindowSize.height() > bottom) top = bottom - AWindowSize.height();
    // Comes after the shift left, so a window wider than the work area starts at its left edge.
    if (left < AWorkArea.x()) left = AWorkArea.x();
    return {left, top};
}

TScrollIndicators ScrollIndicatorsFor(int AFirstVisible, int AVisibleRows, int ATotalRows) {
    // Of 15 rows with 10 visible, the bottom bar shows for first row 4 (14 < 15) and not for 5.
    // With no visible rows it stays off.
    return {AFirstVisible > 0, AVisibleRows > 0 && AFirstVisible + AVisibleRows < ATotalRows};
}

QImage DecodeBookmarkIcon(const std::string& AIconData) {
    const QImage image = platform::DecodeBase64Png(AIconData);
    if (image.isNull()) return {};
    QImage canvas(16, 16, QImage::Format_RGB888);
    // The format has no alpha and a new QImage is uninitialised, so the white fill is what shows
    // behind transparent parts of the icon.
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, 16, 16), image);
    // Painting ends before the image is handed out, so no painter is still active on it.
    p.end();
    return canvas;
}

// ---------------------------------------------------------------------------------------------------
// Tree changes

bool PasteOnBar(TMenuConfig& AConfig, const std::string& ACutID, const std::string& AContextID) {
    TMenuNode* cut = AConfig.FindBookmarkByID(ACutID);
    if (cut == nullptr) return false;
    TMenuNode* context = AConfig.FindBookmarkByID(AContextID);
    // An empty ID means free bar space. Without this test a vanished entry would be taken for
    // that, and the paste would land at the end of the bar.
    if (!AContextID.empty() && context == nullptr) return false;  // the clicked entry went meanwhile
    if (context != nullptr && InSubtree(context, cut)) return false;
    if (context == nullptr) {
        // Detached first, so that Count() below no longer includes the node when it was already on
        // the root.
        auto detached = cut->Parent()->RemoveChild(cut);
        AConfig.BookmarkRoot()->InsertChild(AConfig.BookmarkRoot()->Count(), std::move(detached));
    } else if (context->ItemType() == mitFolder) {
        auto detached = cut->Parent()->RemoveChild(cut);
        context->InsertChild(0, std::move(detached));
    } else {
        MoveAfter(AConfig, cut, context);
    }
    return true;
}

bool PasteInDropdown(TMenuConfig& AConfig, const std::string& ACutID, const std::string& ATargetID) {
    TMenuNode* cut = AConfig.FindBookmarkByID(ACutID);
    TMenuNode* target = AConfig.FindBookmarkByID(ATargetID);
    // Unlike on the bar, a target is required here; there is no free space to paste on.
    if (cut == nullptr || target == nullptr || InSubtree(target, cut)) return false;
    if (target->ItemType() == mitFolder) {
        auto detached = cut->Parent()->RemoveChild(cut);
        target->InsertChild(0, std::move(detached));
    } else {
        MoveAfter(AConfig, cut, target);
    }
    return true;
}

bool DropInDropdown(TMenuConfig& AConfig, const std::string& ADraggedID, const std::string& ATargetID) {
    TMenuNode* dragged = AConfig.FindBookmarkByID(ADraggedID);
    TMenuNode* target = AConfig.FindBookmarkByID(ATargetID);
    if (dragged == nullptr || target == nullptr || InSubtree(target, dragged)) return false;
    if (target->ItemType() == mitFolder) {
        auto detached = dragged->Parent()->RemoveChild(dragged);
        // A drop appends to the folder, where a paste puts the node first.
        target->InsertChild(target->Count(), std::move(detached));
    } else {
        MoveAfter(AConfig, dragged, target);
    }
    return true;
}

bool DeleteBookmarkNode(TMenuConfig& AConfig, const std::string& AID) {
    TMenuNode* node = AConfig.FindBookmarkByID(AID);
    if (node == nullptr) return false;
    node->Parent()->RemoveChild(node);  // the returned owner frees the subtree
    return true;
}

TMenuNode* DropdownAddParent(const TMenuConfig& AConfig, const std::string& AContextID,
                             const std::string& AFolderID) {
    TMenuNode* folder = AConfig.FindBookmarkByID(AFolderID);
    if (AContextID.empty()) return folder;
    TMenuNode* context = AConfig.FindBookmarkByID(AContextID);
    // A context entry that is gone gives no parent at all, rather than falling back to the shown
    // folder.
    if (context == nullptr) return nullptr;
    if (context->ItemType() == mitFolder) return context;
    return context->Parent() ? context->Parent() : folder;
}

// ---------------------------------------------------------------------------------------------------
// Editing through dialogs

TBookmarkDialogs DefaultBookmarkDialogs(QWidget* AParent) {
    TBookmarkDialogs d;
    // The lambdas keep the bare AParent pointer, so the widget must outlive these dialogs.
    // InputNameAndValue is used as it is and gets no parent.
    d.InputBox = [AParent](const std::string& ACaption, const std::string& APrompt,
                           const std::string& APreset) {
        return InputText(AParent, ACaption, APrompt, APreset);
    };
    d.NameAndValue = InputNameAndValue;
    d.Confirm = [AParent](const std::string& AText) { return ConfirmYesNo(AParent, AText); };
    d.Notice = [AParent](const std::string& AText) { ShowNotice(AParent, AText); };
    return d;
}

TMenuNode* TBookmarkEditor::ParentOrRoot(const std::string& AParentID) const {
    // Gives nullptr for an ID that is not found; callers must check for it.
    return AParentID.empty() ? FConfig.BookmarkRoot() : FConfig.FindBookmarkByID(AParentID);
}

bool TBookmarkEditor::AddFolder(const std::string& AParentID) {
    const auto name = FDialogs.InputBox("Nieuwe map", "Naam:", "");
    if (!name || name->empty()) return false;
    // Looked up only after the dialog, as the parent may have gone while it was open. The root is
    // accepted by identity, any other parent only when it is a folder.
    TMenuNode* parent = ParentOrRoot(AParentID);
    if (parent == nullptr || (parent != FConfig.BookmarkRoot() && parent->ItemType() != mitFolder))
        return false;
    FConfig.CreateNewNode(parent, mitFolder)->SetName(*name);
    return true;
}

bool TBookmarkEditor::AddBookmark(const std::string& AParentID) {
    const auto name = FDialogs.InputBox("Nieuwe bladwijzer", "Naam:", "");
    if (!name || name->empty()) return false;
    const auto url = FDialogs.InputBox("Nieuwe bladwijzer", "URL:", "https://");
    if (!url || url->empty()) return false;  // a cancelled address prompt adds nothing
    // Both prompts are done by now, so no dialog can come between this lookup and the insertion.
    TMenuNode* parent = ParentOrRoot(AParentID);
    if (parent == nullptr || (parent != FConfig.BookmarkRoot() && parent->ItemType() != mitFolder))
        return false;
    TMenuNode* node = FConfig.CreateNewNode(parent, mitBookmark);
    node->SetName(*name);
    node->SetPath(AddressFromBareDomain(*url));
    return true;
}

bool TBookmarkEditor::Edit(const std::string& AID) {
    TMenuNode* node = FConfig.FindBookmarkByID(AID);
    if (node == nullptr) return false;
    if (node->ItemType() == mitFolder) {
        // A copy, because node may no longer be valid once the dialog returns.
        const std::string current = node->Name();
        const auto name = FDialogs.InputBox("Map bewerken", "Naam:", current);
        node = FConfig.FindBookmarkByID(AID);
        // An unchanged name counts as no change, so the caller has nothing to announce or save.
        if (node == nullptr || !name || name->empty() || *name == current) return false;
        node->SetName(*name);
        return true;
    }
    if (node->ItemType() != mitBookmark) return false;
    std::string name, url;
    const bool ok =
        FDialogs.NameAndValue("Bladwijzer bewerken", "URL:", node->Name(), node->Path(), name, url);
    // The pointer from before the dialog is replaced; a bookmark removed meanwhile ends the edit.
    node = FConfig.FindBookmarkByID(AID);
    if (node == nullptr || !ok || name.empty()) return false;
    node->SetName(name);
    // An emptied address keeps the stored one, while the new name still applies.
    if (!url.empty()) node->SetPath(AddressFromBareDomain(url));
    return true;
}

bool TBookmarkEditor::Delete(const std::string& AID, bool AFromDropdown) {
    TMenuNode* node = FConfig.FindBookmarkByID(AID);
    if (node == nullptr) return false;
    const std::string quoted = "\"" + node->Name() + "\"";
    const std::string text = AFromDropdown ? "Item " + quoted + " verwijderen?" : quoted + " verwijderen?";
    if (!FDialogs.Confirm(text)) return false;
    // Finds the node again by ID, so an entry removed while the question was open gives false.
    return DeleteBookmarkNode(FConfig, AID);
}

// ---------------------------------------------------------------------------------------------------
// The shared context-menu commands

void TBookmarkCommands::ForgetMissing() {
    // Without a tree any remembered ID is dropped too.
    if (!FClipboardID.empty() && (FConfig == nullptr || !FConfig->FindBookmarkByID(FClipboardID)))
        FClipboardID.clear();
}

void TBookmarkCommands::Cut(const std::string& AID) {
    // An ID not in the tree leaves an earlier cut entry in place.
    if (FConfig != nullptr && !AID.empty() && FConfig->FindBookmarkByID(AID)) FClipboardID = AID;
}

bool TBookmarkCommands::Paste(TBookmarkMenu AMenu, const std::string& AContextID) {
    if (FConfig == nullptr || FClipboardID.empty()) return false;
    // The cut entry may have been deleted since, for instance through Delete, which doesn't touch
    // FClipboardID.
    ForgetMissing();
    if (FClipboardID.empty()) return false;
    const bool moved = AMenu == TBookmarkMenu::bmBar ? PasteOnBar(*FConfig, FClipboardID, AContextID)
                                                     : PasteInDropdown(*FConfig, FClipboardID, AContextID);
    // A refused paste, such as one into the cut folder itself, keeps the entry for another try.
    if (moved) FClipboardID.clear();
    return moved;
}

bool TBookmarkCommands::Delete(TBookmarkMenu AMenu, const std::string& AID) {
    // The editor lives for this one call and works on a copy of FDialogs, so replacing a dialog
    // through Dialogs() takes effect from the next command.
    return FConfig != nullptr && !AID.empty() &&
           TBookmarkEditor(*FConfig, FDialogs).Delete(AID, AMenu == TBookmarkMenu::bmDropdown);
}

bool TBookmarkCommands::AddFolder(const std::string& AParentID) {
    return FConfig != nullptr && TBookmarkEditor(*FConfig, FDialogs).AddFolder(AParentID);
}

bool TBookmarkCommands::AddBookmark(const std::string& AParentID) {
    return FConfig != nullptr && TBookmarkEditor(*FConfig, FDialogs).AddBookmark(AParentID);
}

bool TBookmarkCommands::Edit(const std::string& AID) {
    return FConfig != nullptr && !AID.empty() && TBookmarkEditor(*FConfig, FDialogs).Edit(AID);
}

}  // namespace quorl
