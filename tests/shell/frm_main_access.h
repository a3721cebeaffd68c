// The tests' access to the start-menu window's seams.
#pragma once

#include "shell/frm_main.h"

namespace quorl {

struct TMainFormTestAccess {
    static auto& ShowCloseError(TMainForm& AForm) { return AForm.ShowCloseError; }
};

}  // namespace quorl
