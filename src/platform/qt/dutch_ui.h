// The program speaks Dutch: Qt's own dialogs, standard buttons and context menus, number and date
// formats, and the browser engine's own texts, which follow the default locale.
#pragma once

namespace quorl::platform {

// Makes Dutch the default locale, installs Qt's Dutch translations (where the system has them) with
// the few texts they lack, and lets Qt's file dialogs show Dutch sizes and dates in whole columns. The
// process's environment (LANG), which started programs inherit, is left alone.
// Call once the application object exists and before the browser engine starts; later calls do
// nothing.
void UseDutchUserInterface();

}  // namespace quorl::platform
