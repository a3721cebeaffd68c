// The start menu's context menu and item editing: adding folders, documents, programs and directories,
// editing and deleting any item, each change saved at once. TMenuEditor holds the logic over the menu
// tree and node IDs; TMenuContextMenu is the owner-drawn popup that calls it. The dialogs are reached
// through TMenuEditDialogs, so tests answer them.
#pragma once

#include <QMenu>
#include <QProxyStyle>
#include <functional>
#include <optional>
#include <string>

#include "data/qz_menuconfig.h"

namespace quorl {

class TMainForm;

// What the editing asks of the user.
struct TMenuEditDialogs {
    // The framework's input box: the text typed after OK, the preset text when cancelled.
    std::function<std::string(const std::string& ACaption, const std::string& APrompt,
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

    TMenuEditDialogs& Dialogs() { return FDialogs; }
    // Called after the bookmark tree changed, so the browser's bookmark bar can refresh.
    std::function<void()> OnBookmarksChanged;

private:
    TMenuNode* NewNodeAfter(const std::string& AContextID, TMenuItemType AType);
    void Save();

    TMenuConfig& FConfig;
    TMenuEditDialogs FDialogs;
};

// Draws the popup's items itself: rows as high as the start menu's, the hot row white with bold text.
class TContextMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                           const QWidget* AWidget) const override;
    void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget) const override;
    int pixelMetric(PixelMetric AMetric, const QStyleOption* AOption, const QWidget* AWidget) const override;
};

// The popup of the start menu's rows.
class TMenuContextMenu : public QMenu {
    Q_OBJECT
public:
    TMenuContextMenu(TMenuConfig& AConfig, QWidget* AParent);

    // Remembers the clicked node and opens the popup at the screen point.
    void PopupFor(const std::string& ANodeID, const QPoint& AGlobalPos);
    // The tree's font; the items take its size.
    void SetTreeFont(const QFont& AFont);
    const std::string& ContextNodeID() const { return FContextNodeID; }
    void SetContextNodeID(const std::string& AID) { FContextNodeID = AID; }
    TMenuEditor& Editor() { return FEditor; }

private:
    friend struct TMenuContextMenuTestAccess;  // the tests reach the items through it

    QAction* mnuEdit;
    QAction* mnuDelete;
    QAction* mnuSep1;
    QAction* mnuAddFolder;
    QAction* mnuAddFile;
    QAction* mnuAddApp;
    QAction* mnuAddDirectory;
    QAction* mnuAddBookmark;
    TMenuEditor FEditor;
    std::string FContextNodeID;
    TContextMenuStyle* FStyle;
};

// Gives the start-menu window its context menu: a right press on a menu row selects the row and opens
// the popup there; a fixed row or empty space opens nothing. Owned by the window.
TMenuContextMenu* AttachContextMenu(TMainForm& AForm);

}  // namespace quorl
