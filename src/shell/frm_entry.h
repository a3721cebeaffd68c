// The entry dialog: one credential (name, address, user name, password) with a password generator. It
// only holds the four texts; the caller reads and stores them.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quorl {

class TEntryForm : public QDialog {
    Q_OBJECT
public:
    explicit TEntryForm(QWidget* AParent = nullptr);
    // Overwrites the password edit's text before the dialog goes (the caller has read it by then).
    ~TEntryForm() override;

    void SetEntryData(const QString& AName, const QString& AURL, const QString& AUsername,
                      const QString& APassword);
    QString GetName() const;
    QString GetURL() const;
    QString GetUsername() const;
    QString GetPassword() const;

    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool AValue) { FEditMode = AValue; }

private slots:
    void btnTogglePasswordClick();
    void btnGenerateClick();
    void btnSaveClick();
    void btnCancelClick();

private:
    friend struct TEntryFormTestAccess;  // the tests reach the controls through it

    void FormCreate();

    // Controls, named as on the design.
    QLabel* lblName;
    QLineEdit* edtName;
    QLabel* lblURL;
    QLineEdit* edtURL;
    QLabel* lblUsername;
    QLineEdit* edtUsername;
    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QPushButton* btnTogglePassword;
    QPushButton* btnGenerate;
    QLabel* lblLength;
    QSpinBox* spinLength;
    QCheckBox* chkUppercase;
    QCheckBox* chkLowercase;
    QCheckBox* chkDigits;
    QCheckBox* chkSymbols;
    QPushButton* btnSave;
    QPushButton* btnCancel;

    // Shows the dialog's error boxes. Tests record instead.
    std::function<void(QWidget* AParent, const QString& AText)> ShowError;
    bool FEditMode = false;
};

// The entry dialog's error box: the standard error box with one OK button.
void ShowEntryError(QWidget* AParent, const QString& AText);

}  // namespace quorl
