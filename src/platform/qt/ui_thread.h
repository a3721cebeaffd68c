// Queues a call for the user-interface thread (the thread of the application object).
#pragma once

#include <functional>

namespace quorl::platform {

// Thread-safe; returns at once and never runs the call on the calling thread. Calls queued after the
// application object is gone are dropped.
void RunOnUIThread(std::function<void()> call);

}  // namespace quorl::platform
