// Quorl's entry point.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "shell/qz_main.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    try {
        exitCode = quorl::RunMain(std::vector<std::string>(argv, argv + argc),
                                  quorl::DefaultStartupSteps(argc, argv));
    } catch (const std::exception& e) {
        // An error before the message loop ends the run.
        std::cerr << "Quorl: " << e.what() << '\n';
        if (QApplication::instance() != nullptr)
            QMessageBox::critical(nullptr, QStringLiteral("Quorl"), QString::fromUtf8(e.what()));
        exitCode = 1;
    }
    quorl::FreeApplication();
    return exitCode;
}
