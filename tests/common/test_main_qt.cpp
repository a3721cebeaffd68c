// Main for Qt tests: isolated folders, the offscreen platform unless one is set, and Chromium's
// sandbox off when running as root (it refuses to start otherwise).
#include <QApplication>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    quorl::test::SetUpIsolatedEnvironment();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (geteuid() == 0) {
        std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
        if (flags.find("--no-sandbox") == std::string::npos) flags += " --no-sandbox";
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
    QApplication app(argc, argv);
    int rc = RUN_ALL_TESTS();
    quorl::test::TearDownIsolatedEnvironment();
    return rc;
}
