// QuorlLauncher's start-up: starts Quorl from the launcher's own folder, or, when Quorl is missing
// (an antivirus product may have quarantined it), writes the antivirus help page beside itself and
// opens it. Every outside effect is a replaceable step, so tests record them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/qz_avhelp.h"

class QMessageBox;

namespace quorl {

// Where the launcher looks: its own folder, Quorl and the help page in it.
struct TLauncherPaths {
    std::string OwnFolder;
    std::string MainProgram;
    std::string HelpPage;
};
TLauncherPaths LauncherPaths(const std::string& ownFolder);

struct TLauncherSeams {
    // The launcher's own folder (the folder of its program file).
    std::function<std::string()> OwnFolder;
    // Starts a program without arguments in the given working folder; failures are not reported.
    std::function<void(const std::string& program, const std::string& workingFolder)> StartProgram;
    std::function<std::vector<TAVInfo>()> DetectAntivirus;
    // Opens a document with the desktop's handler; failures are not reported.
    std::function<void(const std::string& path)> OpenDocument;
    // The error box for an error that ends the launcher.
    std::function<void(const std::string& caption, const std::string& message)> ShowError;
};

// The real steps. The application object the boxes and the opener need is made only when first
// needed, so starting Quorl never initialises the display; it lives as long as the returned steps.
TLauncherSeams DefaultLauncherSeams(int& argc, char** argv);

// The error box for `message`, not yet shown: the run-time library's standard error box.
std::unique_ptr<QMessageBox> MakeErrorBox(const std::string& caption, const std::string& message);

// The launcher's whole run; returns its exit code: 0, or 1 after an error shown in the error box.
int RunLauncher(const TLauncherSeams& seams);

}  // namespace quorl
