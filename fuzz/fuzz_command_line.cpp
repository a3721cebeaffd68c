// The command line of a start: arguments split at NUL bytes, as the system hands them over.
#include <algorithm>

#include "fuzz_common.h"
#include "platform/text.h"
#include "shell/qz_main.h"
#include "shell/qz_urlhandler.h"

// Feeds one argument list to the URL, add-link and uninstall parsers. A text they return must be a
// whole argument after the program name, and the start-up role must agree with the uninstall
// switch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = quorl::fuzz::Split(quorl::fuzz::AsText(data, size), '\0', 256);
    const std::string url = quorl::GetURLFromCommandLine(args);
    if (!url.empty()) {
        // Split returns at least one part, so begin() + 1 never passes end(); with a program name
        // alone the range is empty and a returned URL fails.
        FUZZ_CHECK(std::find(args.begin() + 1, args.end(), url) != args.end());
        FUZZ_CHECK(quorl::platform::StartsWithTextAscii(url, "http://") ||
                   quorl::platform::StartsWithTextAscii(url, "https://") ||
                   quorl::platform::StartsWithTextAscii(url, "file://"));
    }
    const std::string link = quorl::GetAddLinkParam(args);
    if (!link.empty()) FUZZ_CHECK(std::find(args.begin() + 1, args.end(), link) != args.end());
    const bool uninstall = quorl::HasUninstallSwitch(args);
    for (bool held : {false, true}) {
        const quorl::TStartupRole role = quorl::DecideStartupRole(args, held);
        FUZZ_CHECK((role == quorl::TStartupRole::srUninstall) == uninstall);
    }
    return 0;
}
