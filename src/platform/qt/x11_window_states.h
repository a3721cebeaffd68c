// Window-manager states Qt has no call for, set on X11 through the connection Qt already holds.
// Elsewhere (Wayland, offscreen) the calls do nothing.
#pragma once

class QWindow;

namespace quorl::platform {

// Keeps `window` off the taskbar and out of the pager and task switcher (`skip` true), or lets it
// appear there again. Before the window is mapped the state is written for the window manager to
// read at the mapping; afterwards the window manager is asked to change it.
void SetSkipTaskbar(QWindow* window, bool skip);

// After `window` was hidden: waits, at most `timeoutMs`, until the window manager has let go of it
// (its WM_STATE gone or Withdrawn), as a client must before it maps a withdrawn window again; until
// then the window manager may still act on the old mapping and wipe the states written for the next.
// Returns at once for a window no window manager holds.
void WaitUntilWithdrawn(QWindow* window, int timeoutMs);

// For a hidden window about to be shown as an ordinary one: the initial state in its WM_HINTS becomes
// Normal and _NET_WM_STATE_HIDDEN leaves its states. Qt leaves both as they were when the window
// manager, not Qt, ended the minimized state, and the window would be mapped iconic again.
void ClearIconicState(QWindow* window);

}  // namespace quorl::platform
