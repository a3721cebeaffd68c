// The credential picker: a small modal dialog, built in code, that lets the user choose which of
// several logins of a site to fill, or delete one of them.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace quorl {

class TCredPickerForm : public QDialog {
    Q_OBJECT
public:
    // Dialog results besides QDialog::Rejected.
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrDelete = 3;

    explicit TCredPickerForm(QWidget* AOwner = nullptr);

    // Lists the user names (as IsolatedOneLine shows them), the first row selected.
    void SetUsernames(const std::vector<std::string>& AUsernames);
    // The row chosen (the current row); -1 when none.
    int ChosenIndex() const;
    int DeletedIndex() const { return FDeletedIndex; }

private:
    friend struct TCredPickerFormTestAccess;  // the tests reach the controls through it

    void ChooseSelected();
    void DeleteSelected();

    QListWidget* FListBox = nullptr;
    QPushButton* FBtnOK = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnDelete = nullptr;
    int FDeletedIndex = -1;
};

// Shows the picker with the user names (first row selected) and returns the chosen row, or -1;
// ADeleteIndex is the row chosen for deletion, or -1.
int PickCredential(const std::vector<std::string>& AUsernames, int& ADeleteIndex);

}  // namespace quorl
