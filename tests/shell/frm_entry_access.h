// The tests' access to the entry dialog's controls and its error box.
#pragma once

#include "shell/frm_entry.h"

namespace quorl {

// Gives tests the entry dialog's widgets through static functions that keep no state and return
// the form's own pointers. What a test types or clicks through one therefore lands on the widget
// the dialog itself uses. The widgets can be changed even through a const form, because constness
// stops at the pointer member and does not reach what it points to.
struct TEntryFormTestAccess {
    static QLabel* lblName(const TEntryForm& AForm) { return AForm.lblName; }
    static QLineEdit* edtName(const TEntryForm& AForm) { return AForm.edtName; }
    static QLabel* lblURL(const TEntryForm& AForm) { return AForm.lblURL; }
    static QLineEdit* edtURL(const TEntryForm& AForm) { return AForm.edtURL; }
    static QLabel* lblUsername(const TEntryForm& AForm) { return AForm.lblUsername; }
    static QLineEdit* edtUsername(const TEntryForm& AForm) { return AForm.edtUsername; }
    static QLabel* lblPassword(const TEntryForm& AForm) { return AForm.lblPassword; }
    static QLineEdit* edtPassword(const TEntryForm& AForm) { return AForm.edtPassword; }
    static QPushButton* btnTogglePassword(const TEntryForm& AForm) { return AForm.btnTogglePassword; }
    static QPushButton* btnGenerate(const TEntryForm& AForm) { return AForm.btnGenerate; }
    static QLabel* lblLength(const TEntryForm& AForm) { return AForm.lblLength; }
    static QSpinBox* spinLength(const TEntryForm& AForm) { return AForm.spinLength; }
    static QCheckBox* chkUppercase(const TEntryForm& AForm) { return AForm.chkUppercase; }
    static QCheckBox* chkLowercase(const TEntryForm& AForm) { return AForm.chkLowercase; }
    static QCheckBox* chkDigits(const TEntryForm& AForm) { return AForm.chkDigits; }
    static QCheckBox* chkSymbols(const TEntryForm& AForm) { return AForm.chkSymbols; }
    static QPushButton* btnSave(const TEntryForm& AForm) { return AForm.btnSave; }
    static QPushButton* btnCancel(const TEntryForm& AForm) { return AForm.btnCancel; }
    // Returns a reference to the member, so a test can assign its own handler and the dialog will
    // hold it; a plain auto would return a copy and leave the form unchanged. Hence the non-const
    // form, which must outlive the reference.
    static auto& ShowError(TEntryForm& AForm) { return AForm.ShowError; }
};

}  // namespace quorl
