// The tests' access to the browser window's controls and seams.
#pragma once

#include "browser/frm_fullbrowser.h"

namespace quorl {

struct TFullBrowserFormTestAccess {
    static auto& OpenFile(TFullBrowserForm& AWindow) { return AWindow.OpenFile; }
};

}  // namespace quorl
