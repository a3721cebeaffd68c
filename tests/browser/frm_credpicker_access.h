// The tests' access to the credential picker's controls.
#pragma once

#include "browser/frm_credpicker.h"

namespace quorl {

struct TCredPickerFormTestAccess {
    static QListWidget* ListBox(const TCredPickerForm& AForm) { return AForm.FListBox; }
    static QPushButton* BtnOK(const TCredPickerForm& AForm) { return AForm.FBtnOK; }
    static QPushButton* BtnDelete(const TCredPickerForm& AForm) { return AForm.FBtnDelete; }
    static QPushButton* BtnCancel(const TCredPickerForm& AForm) { return AForm.FBtnCancel; }
};

}  // namespace quorl
