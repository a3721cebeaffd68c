// Quorl's entry point.
#include <exception>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "platform/memory.h"
#include "shell/qz_main.h"

int main(int argc, char** argv) {
    // Before any secret exists: a crash or a debugger must not copy the passphrase or passwords.
    quorl::platform::ShieldProcessFromDumps();
    int exitCode = 0;
    try {
        exitCode = quorl::RunMain(std::vector<std::string>(argv, argv + argc),
                                  quorl::DefaultStartupSteps(argc, argv));
    } catch (const std::exception& e) {
        // An error before the message loop ends the run.
        quorl::ReportStartupError(quorl::platform::DescribeError(e), argc, argv);
        exitCode = 1;
    } catch (...) {
        quorl::ReportStartupError("Onbekende fout", argc, argv);
        exitCode = 1;
    }
    quorl::FreeApplication();
    return exitCode;
}
