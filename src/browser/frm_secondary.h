// Secondary windows, full screen, hiding with paused media and the page's context menu of the browser
// window (TFullBrowserForm, whose methods for these live in frm_secondary.cpp). Secondary windows are
// browser windows of their own: new-window requests and video pop-outs open one, each with its page
// from the one profile function, each freeing itself when closed.
#pragma once

#include <functional>
#include <string>

namespace quorl {

// Opens a file with the desktop's program for it (the share mail). Tests replace it.
using TOpenFileFunc = std::function<void(const std::string& APath)>;
void SetBrowserOpenFile(TOpenFileFunc AOpen);
void OpenBrowserFile(const std::string& APath);

// How many secondary windows exist now.
int SecondaryWindowCount();

}  // namespace quorl
