// What a browser window holds that its pieces read: the vault and the bookmark tree it borrows from the
// shell, and the page's hint that it asks for a new password. The window owns one and changes it; the
// chrome, the secondary windows and the logins keep a reference to it, so each reads what the window
// holds now and none keeps a copy of its own.
#pragma once

namespace quorl {

class TMenuConfig;
class TVault;

struct TBrowserState {
    TVault* Vault = nullptr;            // null while locked
    TMenuConfig* MenuConfig = nullptr;  // null until the shell lends it
    bool NewPasswordHint = false;       // "newpassword" since the last navigation
};

}  // namespace quorl
