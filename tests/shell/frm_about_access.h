// The tests' access to the about box's controls.
#pragma once

#include "shell/frm_about.h"

namespace quorl {

struct TAboutFormTestAccess {
    static QLabel* imgIcon(const TAboutForm& AForm) { return AForm.imgIcon; }
    static QLabel* lblText(const TAboutForm& AForm) { return AForm.lblText; }
    static QPushButton* btnOK(const TAboutForm& AForm) { return AForm.btnOK; }
};

}  // namespace quorl
