// Main for Qt tests: isolated folders, the offscreen platform unless one is set, Chromium's sandbox
// off when running as root (it refuses to start otherwise), and a Qt warning fails the test it came in.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/qt_warnings.h"
#include "common/test_env.h"
#include "common/engine_as_root.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    quorl::test::SetUpIsolatedEnvironment();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quorl::test::AllowEngineAsRoot();
    quorl::test::FailTestsOnQtWarnings();
    int rc;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    if (const int outside = quorl::test::QtWarningsOutsideTests(); outside > 0) {
        std::fprintf(stderr, "%d unexpected Qt warning(s) outside the tests (above)\n", outside);
        rc = 1;
    }
    quorl::test::TearDownIsolatedEnvironment();
    return rc;
}
