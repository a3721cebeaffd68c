// The tests' access to the replace question's clock.
#pragma once

#include "browser/frm_replacebar.h"

namespace quorl {

struct TReplacePasswordBarTestAccess {
    static auto& Now(TReplacePasswordBar& ABar) { return ABar.Now; }
    // From now on the bar's clock runs one wait further ahead: a press now comes after the wait (when
    // none came too early since).
    static void PassWait(TReplacePasswordBar& ABar) {
        ABar.Now = [before = ABar.Now] { return before() + kReplaceAnswerDelay; };
    }
    // What the bar's timer does when it fires: the buttons look active once the wait is over.
    static void WaitTimerTick(TReplacePasswordBar& ABar) { ABar.WaitTimerTick(); }
};

}  // namespace quorl
