// The tests' access to the program picker's controls.
#pragma once

#include "shell/frm_apppicker.h"

namespace quorl {

struct TAppPickerFormTestAccess {
    static QLineEdit* edtFilter(const TAppPickerForm& AForm) { return AForm.edtFilter; }
    static QListWidget* ListView(const TAppPickerForm& AForm) { return AForm.ListView; }
    static QPushButton* btnOK(const TAppPickerForm& AForm) { return AForm.btnOK; }
    static QPushButton* btnCancel(const TAppPickerForm& AForm) { return AForm.btnCancel; }
};

}  // namespace quorl
