// The tests' access to the start-menu window's seams and to what it keeps to itself.
#pragma once

#include <string>

#include "shell/frm_main.h"

namespace quorl {

struct TMainFormTestAccess {
    static auto& ShowCloseError(TMainForm& AForm) { return AForm.ShowCloseError; }
    static bool IsInitialized(const TMainForm& AForm) { return AForm.FState.FInitialized; }
    static const std::string& PendingURL(const TMainForm& AForm) { return AForm.FState.FPendingURL; }
    static int FontSize(const TMainForm& AForm) { return AForm.FTree->FontSize(); }
    static const TMenuRows& Rows(const TMainForm& AForm) { return AForm.FRows; }
    // Rows reachable through open folders, fixed rows included.
    static int VisibleRowCount(const TMainForm& AForm) {
        return static_cast<int>(AForm.FTree->Visible().size());
    }
};

}  // namespace quorl
