// The file-manager command "Aan Quorl toevoegen", which starts Quorl with "/addlink" and the chosen file
// or folder: a Nautilus script (registered first; it is what IsContextMenuRegistered reads back) and a
// KDE service menu. No error leaves these routines.
#pragma once

#include <string>

namespace quorl {

inline constexpr const char* kContextMenuCaption = "Aan Quorl toevoegen";

// $XDG_DATA_HOME/nautilus/scripts/Aan Quorl toevoegen
std::string NautilusScriptPath();
// $XDG_DATA_HOME/kio/servicemenus/quorl-add.desktop
std::string KdeServiceMenuPath();

// True when the Nautilus script exists; the KDE service menu is not consulted.
bool IsContextMenuRegistered();
// Writes the script and the service menu for the given program file (the overload without one uses
// the running program).
void RegisterContextMenu(const std::string& exe);
void RegisterContextMenu();
// Deletes both.
void UnregisterContextMenu();

}  // namespace quorl
