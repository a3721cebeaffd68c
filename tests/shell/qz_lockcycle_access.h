// The tests' access to the lock cycle's seams.
#pragma once

#include "shell/qz_lockcycle.h"

namespace quorl {

struct TLockCycleTestAccess {
    static auto& AskPassphrase(TLockCycle& ACycle) { return ACycle.AskPassphrase; }
    static auto& RequestQuit(TLockCycle& ACycle) { return ACycle.RequestQuit; }
};

}  // namespace quorl
