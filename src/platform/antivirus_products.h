// Which antivirus products are installed. Linux has no security centre to ask, so the products are
// recognised by the program files and service units their packages install.
#pragma once

#include <string>
#include <vector>

namespace quorl::platform {

// One product this query recognises: its display name and the files that show it is installed
// (absolute paths) and its systemd service units (file names).
struct TKnownAntivirusProduct {
    std::string DisplayName;
    std::vector<std::string> ProgramFiles;
    std::vector<std::string> ServiceUnits;
};

// The products recognised, in the order they are reported.
const std::vector<TKnownAntivirusProduct>& KnownAntivirusProducts();

// The folders systemd loads service units from (absolute paths).
const std::vector<std::string>& ServiceUnitFolders();

// The display names of the installed products, in the order of KnownAntivirusProducts(); empty when
// none is found. A product counts when one of its program files or service units exists below
// `root` (tests pass a folder of their own). Nothing that cannot be read is an error: it is skipped.
std::vector<std::string> InstalledAntivirusProducts(const std::string& root = "/");

}  // namespace quorl::platform
