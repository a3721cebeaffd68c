// The tests' access to the start menu's drag runner.
#pragma once

#include <QObject>

#include "shell/frm_main.h"
#include "shell/qz_menudragdrop.h"

namespace quorl {

struct TMenuDragControllerTestAccess {
    static auto& ExecDrag(TMenuDragController& AController) { return AController.ExecDrag; }
    // The drag runner of the controller the window made for itself.
    static auto& ExecDrag(TMainForm& AForm) { return ExecDrag(*AForm.findChild<TMenuDragController*>()); }
};

}  // namespace quorl
