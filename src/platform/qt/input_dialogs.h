// The program's generic dialogs, which the start menu and the browser both use: every modal dialog runs
// through RunModalDialog; a one-line text box, questions and notices; and the two small input dialogs
// built in code, a name with one labelled value (shortcuts, bookmarks) and a directory menu item (name,
// folder, how it opens). All run on the user-interface thread.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QLineEdit;
class QWidget;

namespace quorl {

// Runs a dialog modally and gives its result code. The program's modal dialogs go through it, so tests
// can fill a dialog in and press its buttons instead of waiting for a user. A dialog whose modality is
// Qt::WindowModal holds only the window it belongs to (its parent's); every other one the whole program.
extern std::function<int(QDialog& ADialog)> RunModalDialog;

// Answers the window-modal dialogs that wait as cancelled (rejected): those whose parent's window is
// AWindow, or every one when AWindow is null. True when one waited. A command that would hide or close
// such a dialog's window, or open a modal window of its own, calls it first, so dialogs never stack.
bool CancelWindowModalDialogs(const QWidget* AWindow = nullptr);

// The work area of the screen the user works on: that of AOwner's window while it shows, else that of
// the screen under the mouse pointer.
QRect UserWorkArea(const QWidget* AOwner);

// Makes ADialog open centred in UserWorkArea of its owner (not over the owner), with its buttons as
// plain as the program's other dialog buttons (no icons). Call it before running the dialog.
void PlaceLikeOtherDialogs(QDialog& ADialog);

// A one-line text box with OK and "Annuleren"; the text after OK, nullopt when cancelled. The box is at
// least kMinInputTextWidth wide and its edit shows kInputTextColumns "n" characters of its font.
inline constexpr int kMinInputTextWidth = 360;
inline constexpr int kInputTextColumns = 40;
std::optional<std::string> InputText(QWidget* AParent, const std::string& ACaption,
                                     const std::string& APrompt, const std::string& APreset);

// The width of an edit that shows kInputTextColumns "n" characters of its font (its frame included),
// at most three quarters of the primary screen's work area.
int InputTextEditWidth(const QLineEdit& AEdit);

// A "Quorl" question with Yes and No; true only for Yes.
bool ConfirmYesNo(QWidget* AParent, const std::string& AText);

// A "Quorl" notice with OK.
void ShowNotice(QWidget* AParent, const std::string& AText);

// A name and one value. True only when OK was pressed and the name is not empty; the value may be
// empty. The out values are the edits' texts after OK and empty otherwise.
bool InputNameAndValue(const std::string& ACaption, const std::string& AValueLabel,
                       const std::string& AInitialName, const std::string& AInitialValue, std::string& AName,
                       std::string& AValue);

// A folder picker: the chosen folder's full path, empty when cancelled.
using TPickFolder = std::function<QString(QWidget* AOwner, const QString& AStartFolder)>;
// The system's folder dialog.
QString PickFolderDialog(QWidget* AOwner, const QString& AStartFolder);

// A directory item. True only when OK was pressed and both name and path are not empty. The out values
// are set after OK and empty otherwise; the open mode is "orvek" or "explorer". The second choice is
// preselected only for an initial open mode of exactly "orvek". The browse button picks with
// APickFolder.
bool InputDirectoryEntry(const std::string& AInitialName, const std::string& AInitialPath,
                         const std::string& AInitialOpenMode, std::string& AName, std::string& APath,
                         std::string& AOpenMode, const TPickFolder& APickFolder = PickFolderDialog);

// The browse button of the directory dialog: picks a folder into the path edit and, when the name is
// still empty, names the item after the folder.
class TDirBrowseHelper : public QObject {
    Q_OBJECT
public:
    TDirBrowseHelper(QLineEdit* AName, QLineEdit* APath, TPickFolder APickFolder);

public slots:
    void BrowseClick();

private:
    QLineEdit* edtName;
    QLineEdit* edtPath;
    TPickFolder PickFolder;
};

}  // namespace quorl
