// The start menu's item editing: adding folders, documents, programs and directories, editing and
// deleting any item, each change saved at once. TMenuEditor holds the logic over the menu tree and node
// IDs; the popup that calls it is TMenuContextMenu (frm_menucontextmenu). The dialogs are reached through
// TMenuEditDialogs, so tests answer them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "data/qz_menuconfig.h"

class QWidget;

namespace quorl {

// What the editing asks of the user.
struct TMenuEditDialogs {
    // An input box: the text after OK, nothing when cancelled (the editor then goes on with the
    // preset text, as the framework's input box answers).
    std::function<std::optional<std::string>(const std::string& ACaption, const std::string& APrompt,
                                             const std::string& APreset)>
        InputBox;
    // InputNameAndValue and InputDirectoryEntry with their return rules.
    std::function<bool(const std::string& ACaption, const std::string& AValueLabel, const std::string& AName,
                       const std::string& AValue, std::string& AOutName, std::string& AOutValue)>
        NameAndValue;
    std::function<bool(const std::string& AName, const std::string& APath, const std::string& AOpenMode,
                       std::string& AOutName, std::string& AOutPath, std::string& AOutOpenMode)>
        DirectoryEntry;
    // A file-open dialog for one existing file: its full path, nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& ATitle)> OpenFile;
    // The program picker: name and path of the chosen application, false when none.
    std::function<bool(std::string& AName, std::string& APath)> PickApp;
    // A question with Yes and No; true for Yes.
    std::function<bool(const std::string& AText)> Confirm;
};

// The real dialogs; each runs through RunModalDialog.
TMenuEditDialogs DefaultMenuEditDialogs(QWidget* AParent);

// Where a program or directory added from a row goes: directly after that row's node in its parent (the
// menu root for a top-level node); at the end of the menu root when there is no such node.
struct TPlacement {
    TMenuNode* Parent;
    std::size_t Index;
};
TPlacement PlacementAfter(const TMenuConfig& AConfig, const std::string& AContextID);

// A document's menu name: the file name without its last extension; the whole file name when that
// leaves nothing (".bashrc").
std::string DocumentName(const std::string& APath);

// The commands, by the ID of the node whose row was clicked ("" for none). Each answers whether it
// changed and saved the tree; a node removed while its dialog was open is left alone.
class TMenuEditor {
public:
    TMenuEditor(TMenuConfig& AConfig, TMenuEditDialogs ADialogs);

    bool AddFolder();                                  // "Menumap toevoegen..."
    bool AddFile();                                    // "Document toevoegen..."
    bool AddApp(const std::string& AContextID);        // "Programma toevoegen..."
    bool AddDirectory(const std::string& AContextID);  // "Directory toevoegen..."
    bool Edit(const std::string& AContextID);          // "Bewerken..."
    bool Delete(const std::string& AContextID);        // "Verwijderen"
    bool AddBookmark();                                // "Nieuwe bladwijzer..."

    // Each change is saved, and the tree announces it: the start menu and the browser's bookmark bar
    // rebuild from the announcement.
    TMenuEditDialogs& Dialogs() { return FDialogs; }

private:
    TMenuNode* NewNodeAfter(const std::string& AContextID, TMenuItemType AType);
    void Save();

    TMenuConfig& FConfig;
    TMenuEditDialogs FDialogs;
};

}  // namespace quorl
