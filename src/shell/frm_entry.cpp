/*
 * Builds a fixed-size dialog for editing one credential and fills its password field on request
 * from a generator. SetEntryData puts the four texts into the edits and the getters read them
 * straight back, so the edits themselves are the only store. Saving merely checks the name and
 * accepts the dialog; the caller must read the texts before the form is destroyed, because the
 * destructor wipes the password edit. Error messages go through the replaceable ShowError, which
 * starts out as ShowEntryError.
 */
#include "shell/frm_entry.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "platform/qt/application.h"
#include "vault/qt/qz_securestring.h"
#include "vault/qz_passgen.h"
#include "vault/qz_securemem.h"

namespace quorl {

void ShowEntryError(QWidget* AParent, const QString& AText) {
    platform::ShowErrorBox(AParent, QStringLiteral("Quorl"), AText);
}

namespace {

// Names and places a new control; without a width it takes its natural size.
template <typename T>
T* Place(T* control, const char* AName, int ALeft, int ATop, int AWidth, int AHeight) {
    control->setObjectName(QLatin1String(AName));
    // A negative width also leaves the height unused. The natural size depends on the text, which
    // the constructor call in MakeText has already set.
    if (AWidth < 0) {
        control->adjustSize();
        control->move(ALeft, ATop);
    } else {
        control->setGeometry(ALeft, ATop, AWidth, AHeight);
    }
    return control;
}

// For controls made from a parent alone; MakeText serves those whose constructor takes a text
// first. The parent owns the control in both cases.
template <typename T>
T* Make(QWidget* AParent, const char* AName, int ALeft, int ATop, int AWidth = -1, int AHeight = -1) {
    return Place(new T(AParent), AName, ALeft, ATop, AWidth, AHeight);
}

template <typename T>
T* MakeText(QWidget* AParent, const char* AName, const QString& AText, int ALeft, int ATop, int AWidth = -1,
            int AHeight = -1) {
    return Place(new T(AText, AParent), AName, ALeft, ATop, AWidth, AHeight);
}

}  // namespace

// Positions are fixed pixels within 450 by 380. The controls are made first, then connected, and
// FormCreate sets the starting state last because it needs the password edit.
TEntryForm::TEntryForm(QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ShowError(ShowEntryError) {
    setWindowTitle(QStringLiteral("Entry bewerken"));
    setFixedSize(450, 380);

    lblName = MakeText<QLabel>(this, "lblName", QStringLiteral("Naam:"), 16, 16);
    edtName = Make<QLineEdit>(this, "edtName", 16, 36, 418, 21);
    lblURL = MakeText<QLabel>(this, "lblURL", QStringLiteral("URL:"), 16, 70);
    edtURL = Make<QLineEdit>(this, "edtURL", 16, 90, 418, 21);
    lblUsername = MakeText<QLabel>(this, "lblUsername", QStringLiteral("Gebruiker:"), 16, 124);
    edtUsername = Make<QLineEdit>(this, "edtUsername", 16, 144, 418, 21);
    lblPassword = MakeText<QLabel>(this, "lblPassword", QStringLiteral("Wachtwoord:"), 16, 178);
    edtPassword = Make<QLineEdit>(this, "edtPassword", 16, 198, 340, 21);
    // Ends at 364 + 70 = 434, level with the right edge of the wide edits (16 + 418). Starting 2
    // pixels above the password edit centres its 25 pixels on the edit's 21.
    btnTogglePassword =
        MakeText<QPushButton>(this, "btnTogglePassword", QStringLiteral("Toon"), 364, 196, 70, 25);
    btnGenerate = MakeText<QPushButton>(this, "btnGenerate", QStringLiteral("Genereer"), 16, 236, 100, 25);
    lblLength = MakeText<QLabel>(this, "lblLength", QStringLiteral("Lengte:"), 130, 240);
    spinLength = Make<QSpinBox>(this, "spinLength", 186, 236, 70, 22);
    // The spin box holds its value within these bounds, so the generator is asked for 8 to 64
    // characters.
    spinLength->setRange(8, 64);
    spinLength->setValue(16);
    chkUppercase = MakeText<QCheckBox>(this, "chkUppercase", QStringLiteral("A-Z"), 16, 275);
    chkLowercase = MakeText<QCheckBox>(this, "chkLowercase", QStringLiteral("a-z"), 120, 275);
    chkDigits = MakeText<QCheckBox>(this, "chkDigits", QStringLiteral("0-9"), 224, 275);
    chkSymbols = MakeText<QCheckBox>(this, "chkSymbols", QStringLiteral("Symbolen"), 328, 275);
    for (QCheckBox* box : {chkUppercase, chkLowercase, chkDigits, chkSymbols}) box->setChecked(true);
    btnSave = MakeText<QPushButton>(this, "btnSave", QStringLiteral("Opslaan"), 270, 330, 80, 30);
    btnSave->setDefault(true);
    btnCancel = MakeText<QPushButton>(this, "btnCancel", QStringLiteral("Annuleren"), 360, 330, 80, 30);
    // Push buttons in a dialog are auto-default, and a focused one would take Enter from Save.
    for (QPushButton* button : {btnTogglePassword, btnGenerate, btnCancel}) button->setAutoDefault(false);

    connect(btnTogglePassword, &QPushButton::clicked, this, &TEntryForm::btnTogglePasswordClick);
    connect(btnGenerate, &QPushButton::clicked, this, &TEntryForm::btnGenerateClick);
    connect(btnSave, &QPushButton::clicked, this, &TEntryForm::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TEntryForm::btnCancelClick);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FormCreate();
}

// The child controls are deleted later, by the base class destructor, so the edit still exists
// here.
TEntryForm::~TEntryForm() {
    WipeLineEdit(edtPassword);
}

// Starts with the password masked and edit mode off; a caller that wants edit mode sets it after
// construction.
void TEntryForm::FormCreate() {
    FEditMode = false;
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
}

// Replaces the texts only: the echo mode and the edit mode stay as they were.
void TEntryForm::SetEntryData(const QString& AName, const QString& AURL, const QString& AUsername,
                              const QString& APassword) {
    edtName->setText(AName);
    edtURL->setText(AURL);
    edtUsername->setText(AUsername);
    edtPassword->setText(APassword);
}

QString TEntryForm::GetName() const {
    return edtName->text();
}
QString TEntryForm::GetURL() const {
    return edtURL->text();
}
QString TEntryForm::GetUsername() const {
    return edtUsername->text();
}
QString TEntryForm::GetPassword() const {
    return edtPassword->text();
}

// The echo mode itself is the state, so this also works after btnGenerateClick has made the
// password visible.
void TEntryForm::btnTogglePasswordClick() {
    edtPassword->setEchoMode(edtPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

// Each ticked box adds its bit to the set: with only A-Z and 0-9 ticked it is ccUpper | ccDigits.
void TEntryForm::btnGenerateClick() {
    TCharClasses sets = 0;
    if (chkUppercase->isChecked()) sets |= ccUpper;
    if (chkLowercase->isChecked()) sets |= ccLower;
    if (chkDigits->isChecked()) sets |= ccDigits;
    if (chkSymbols->isChecked()) sets |= ccSymbols;
    // With nothing ticked there is no character to draw from; returning here leaves the present
    // password untouched.
    if (sets == 0) {
        ShowError(this, QStringLiteral("Selecteer minstens een tekenset."));
        return;
    }
    std::string password = GeneratePassword(spinLength->value(), sets);
    // The old password is overwritten before the new text replaces it, and the generator's string
    // is wiped once it has been converted.
    WipeLineEdit(edtPassword);
    edtPassword->setText(QString::fromStdString(password));
    WipeString(password);
    // Shows the new password so that the user can see what was generated.
    edtPassword->setEchoMode(QLineEdit::Normal);
}

void TEntryForm::btnSaveClick() {
    // Trimming serves the check alone: a name of three spaces is refused, while " Mail" passes and
    // GetName returns it with its space.
    if (edtName->text().trimmed().isEmpty()) {
        ShowError(this, QStringLiteral("Naam is verplicht."));
        // The dialog stays open with the cursor in the field that needs filling.
        edtName->setFocus();
        return;
    }
    accept();
}

void TEntryForm::btnCancelClick() {
    reject();
}

}  // namespace quorl
