// Window-manager states Qt has no call for, set on X11 through the connection Qt already holds.
// Elsewhere (Wayland, offscreen) the calls do nothing.
#pragma once

class QWindow;

namespace quorl::platform {

// Keeps `window` off the taskbar and out of the pager and task switcher (`skip` true), or lets it
// appear there again. Before the window is mapped the state is written for the window manager to
// read at the mapping; afterwards the window manager is asked to change it.
void SetSkipTaskbar(QWindow* window, bool skip);

}  // namespace quorl::platform
