// The program picker: lists the desktop's applications, lets the user filter and pick one, and gives
// its name and the path the start menu stores for it ("shell:AppsFolder\<desktop id>").
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorl {

// One application of the desktop.
struct TAppInfo {
    std::string Name;   // display name, localized
    std::string AppID;  // desktop id
    QIcon Icon;         // small icon; null when the entry names none that can be found
};

// Every visible application, sorted by name without regard to ASCII case; empty when none can be read.
std::vector<TAppInfo> EnumInstalledApps();

// Where the picker's list comes from.
using TAppsSource = std::function<std::vector<TAppInfo>()>;

// True when the text is at least three characters with ':' second and '\' third.
bool IsDrivePath(const std::string& AText);

// Shows a wait window while the list is gathered, then the picker. True when an entry was chosen: the
// name is its display name, the path "shell:AppsFolder\" and its id. False, both empty, when cancelled,
// when nothing was selected or when there is no application at all (then no dialog is shown).
bool PickInstalledApp(std::string& AName, std::string& APath, const TAppsSource& ASource = EnumInstalledApps);

class TAppPickerForm : public QDialog {
    Q_OBJECT
public:
    explicit TAppPickerForm(std::vector<TAppInfo> AApps, QWidget* AParent = nullptr);

    // Fills the list with the entries whose name contains the filter text, in any letter case.
    void FilterAppList();
    // The entry of the selected row; -1 when no row is selected.
    int SelectedIndex() const;
    const std::vector<TAppInfo>& Apps() const { return FApps; }

private slots:
    void edtFilterChange();

private:
    friend struct TAppPickerFormTestAccess;  // the tests reach the controls through it

    QLineEdit* edtFilter;
    QListWidget* ListView;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    std::vector<TAppInfo> FApps;
};

}  // namespace quorl
