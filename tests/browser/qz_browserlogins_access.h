// The tests' access to the browser window's login part: its picker and its clock.
#pragma once

#include "browser/qz_browserlogins.h"

namespace quorl {

struct TBrowserLoginsTestAccess {
    static auto& Pick(TBrowserLogins& ALogins) { return ALogins.Pick; }
    static auto& Now(TBrowserLogins& ALogins) { return ALogins.Now; }
};

}  // namespace quorl
