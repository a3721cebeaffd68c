// The program speaks Dutch: Qt's own dialogs, standard buttons and context menus, number and date
// formats, and the browser engine's own texts, which follow the default locale.
#pragma once

namespace quorl::platform {

// Makes Dutch the default locale, installs Qt's Dutch translations (where the system has them) and
// lets Qt's file dialogs show their Dutch columns whole.
// Call once the application object exists and before the browser engine starts; later calls do
// nothing.
void UseDutchUserInterface();

}  // namespace quorl::platform
