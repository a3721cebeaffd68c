// The tests' access to the launcher square's popup items and its popup runner.
#pragma once

#include "shell/frm_launcher.h"

namespace quorl {

struct TLauncherFormTestAccess {
    static QMenu* Popup(TLauncherForm& AForm) { return AForm.FPopup; }
    static QAction* actMinimize(TLauncherForm& AForm) { return AForm.actMinimize; }
    static QAction* actSettings(TLauncherForm& AForm) { return AForm.actSettings; }
    static QAction* actAbout(TLauncherForm& AForm) { return AForm.actAbout; }
    static auto& RunPopup(TLauncherForm& AForm) { return AForm.RunPopup; }
    static const QIcon& Icon(const TLauncherForm& AForm) { return AForm.FQuorlIcon; }
};

}  // namespace quorl
