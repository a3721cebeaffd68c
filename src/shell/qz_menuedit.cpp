/*
 * Adds, edits and deletes start-menu items and saves each change at once. An operation first asks
 * its questions through the replaceable dialogs in FDialogs, touches the menu only after a usable
 * answer and returns whether it changed something. Existing items are passed by ID and not by
 * pointer, because the menu may change while a dialog is open. New apps and directories go right
 * behind the context item, through PlacementAfter and NewNodeAfter.
 */
#include "shell/qz_menuedit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "browser/qz_toolbar.h"
#include "platform/qt/input_dialogs.h"
#include "platform/qt/qt_text.h"
#include "shell/frm_apppicker.h"

namespace quorl {

// The functions capture AParent as a plain pointer, so they must not be called once that widget is
// gone.
TMenuEditDialogs DefaultMenuEditDialogs(QWidget* AParent) {
    TMenuEditDialogs d;
    d.InputBox = [AParent](const std::string& ACaption, const std::string& APrompt,
                           const std::string& APreset) {
        return InputText(AParent, ACaption, APrompt, APreset);
    };
    d.NameAndValue = InputNameAndValue;
    d.DirectoryEntry = [](const std::string& AInitialName, const std::string& AInitialPath,
                          const std::string& AInitialOpenMode, std::string& AName, std::string& APath,
                          std::string& AOpenMode) {
        return InputDirectoryEntry(AInitialName, AInitialPath, AInitialOpenMode, AName, APath, AOpenMode);
    };
    d.OpenFile = [AParent](const std::string& ATitle) -> std::optional<std::string> {
        QFileDialog dialog(AParent, Q(ATitle));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Alle bestanden (*)"));
        PlaceLikeOtherDialogs(dialog);
        if (RunModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
    d.PickApp = [](std::string& AName, std::string& APath) { return PickInstalledApp(AName, APath); };
    d.Confirm = [AParent](const std::string& AText) { return ConfirmYesNo(AParent, AText); };
    return d;
}

// Gives the end of the root when the context is empty, no longer found or one of the two roots.
// Otherwise the place is one past the context among its siblings: behind an item at index 2 that
// is 3.
TPlacement PlacementAfter(const TMenuConfig& AConfig, const std::string& AContextID) {
    TMenuNode* context = AContextID.empty() ? nullptr : AConfig.FindNodeByID(AContextID);
    if (context == nullptr || context == AConfig.Root() || context == AConfig.BookmarkRoot())
        return {AConfig.Root(), AConfig.Root()->Count()};
    TMenuNode* parent = context->Parent() ? context->Parent() : AConfig.Root();
    const int index = parent->IndexOf(context);
    return {parent, index < 0 ? parent->Count() : static_cast<std::size_t>(index) + 1};
}

std::string DocumentName(const std::string& APath) {
    const QFileInfo info(Q(APath));
    QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, and a leading dot is no extension: "report.final.pdf" becomes
    // "report.final", while ".profile" and "README" stay whole.
    if (dot > 0) name.truncate(dot);
    return name.toStdString();
}

TMenuEditor::TMenuEditor(TMenuConfig& AConfig, TMenuEditDialogs ADialogs)
    : FConfig(AConfig), FDialogs(std::move(ADialogs)) {}

void TMenuEditor::Save() {
    FConfig.SaveToDB();
}

TMenuNode* TMenuEditor::NewNodeAfter(const std::string& AContextID, TMenuItemType AType) {
    const TPlacement place = PlacementAfter(FConfig, AContextID);
    TMenuNode* node = FConfig.CreateNewNode(place.Parent, AType);
    // The place was computed before the node existed, and the node is taken to have been added
    // last. With four siblings and the context at 1, the place is 2 and the count now 5, so the
    // node moves from 4 to 2. For a place of 4 it is already right and stays.
    if (place.Index + 1 < place.Parent->Count())
        node = place.Parent->InsertChild(place.Index, place.Parent->RemoveChild(node));
    return node;
}

bool TMenuEditor::AddFolder() {
    // A box that returns no value counts as its preset, so a folder with the preset name is still
    // made; only an emptied name makes none.
    const std::string name = FDialogs.InputBox("Nieuwe map", "Naam:", "Nieuwe map").value_or("Nieuwe map");
    if (name.empty()) return false;
    FConfig.CreateNewNode(nullptr, mitFolder)->SetName(name);
    Save();
    return true;
}

bool TMenuEditor::AddFile() {
    const std::optional<std::string> path = FDialogs.OpenFile("Bestand selecteren");
    if (!path || path->empty()) return false;
    TMenuNode* node = FConfig.CreateNewNode(nullptr, mitFile);
    node->SetName(DocumentName(*path));
    node->SetPath(*path);
    Save();
    return true;
}

bool TMenuEditor::AddApp(const std::string& AContextID) {
    std::string name, path;
    if (!FDialogs.PickApp(name, path)) return false;
    // The context is looked up only after the picker has closed, so an item deleted meanwhile just
    // means the end of the root.
    TMenuNode* node = NewNodeAfter(AContextID, mitApp);
    node->SetName(name);
    node->SetPath(path);
    Save();
    return true;
}

bool TMenuEditor::AddDirectory(const std::string& AContextID) {
    std::string name, path, mode;
    if (!FDialogs.DirectoryEntry("", "", "explorer", name, path, mode)) return false;
    TMenuNode* node = NewNodeAfter(AContextID, mitDirectory);
    node->SetName(name);
    node->SetPath(path);
    node->SetOpenMode(mode);
    Save();
    return true;
}

bool TMenuEditor::Edit(const std::string& AContextID) {
    TMenuNode* node = AContextID.empty() ? nullptr : FConfig.FindNodeByID(AContextID);
    if (node == nullptr || node->Parent() == nullptr) return false;
    const std::string oldName = node->Name();
    std::string name, value, mode;
    switch (node->ItemType()) {
        case mitFolder: {
            name = FDialogs.InputBox("Map bewerken", "Naam:", oldName).value_or(oldName);
            if (name.empty() || name == oldName) return false;
            // The dialog may have run an event loop in which the node was deleted or the menu
            // rebuilt, so the old pointer is not used again. The other cases look the node up anew
            // for the same reason.
            if (!(node = FConfig.FindNodeByID(AContextID))) return false;
            node->SetName(name);
            break;
        }
        case mitApp:
        case mitFile:
        case mitBookmark: {
            const bool bookmark = node->ItemType() == mitBookmark;
            if (!FDialogs.NameAndValue(bookmark ? "Bladwijzer bewerken" : "Snelkoppeling bewerken",
                                       bookmark ? "URL:" : "Pad:", oldName, node->Path(), name, value))
                return false;
            if (!(node = FConfig.FindNodeByID(AContextID))) return false;
            node->SetName(name);
            // An empty value keeps the stored path. Only a bookmark's value is treated as a web
            // address; a path is stored as typed.
            if (!value.empty()) node->SetPath(bookmark ? AddressFromBareDomain(value) : value);
            break;
        }
        case mitDirectory: {
            if (!FDialogs.DirectoryEntry(oldName, node->Path(), node->OpenMode(), name, value, mode))
                return false;
            if (!(node = FConfig.FindNodeByID(AContextID))) return false;
            node->SetName(name);
            node->SetPath(value);
            node->SetOpenMode(mode);
            break;
        }
        default:
            return false;  // credentials and separators have nothing to edit
    }
    Save();
    return true;
}

bool TMenuEditor::Delete(const std::string& AContextID) {
    TMenuNode* node = AContextID.empty() ? nullptr : FConfig.FindNodeByID(AContextID);
    if (node == nullptr || node->Parent() == nullptr) return false;
    if (!FDialogs.Confirm("Item \"" + node->Name() + "\" verwijderen?")) return false;
    // Looked up again because the item may have gone while the question was open.
    if (!(node = FConfig.FindNodeByID(AContextID)) || node->Parent() == nullptr) return false;
    node->Parent()->RemoveChild(node);  // frees the node with its whole subtree
    Save();
    return true;
}

bool TMenuEditor::AddBookmark() {
    const std::string name = FDialogs.InputBox("Nieuwe bladwijzer", "Naam:", "").value_or("");
    if (name.empty()) return false;
    const std::string url = FDialogs.InputBox("Nieuwe bladwijzer", "URL:", "https://").value_or("https://");
    // The untouched preset counts as no address, and so does a box that returned no value. Both
    // answers are checked before the node is created, so giving up halfway leaves no empty
    // bookmark behind.
    if (url.empty() || url == "https://") return false;
    TMenuNode* node = FConfig.CreateNewNode(FConfig.BookmarkRoot(), mitBookmark);
    node->SetName(name);
    node->SetPath(AddressFromBareDomain(url));
    Save();
    return true;
}

}  // namespace quorl
