// quorl-test: labels=unit main=qt
// The Qt tests' main: a Qt warning or critical message fails the running test, unless the test named
// it as expected or it is one of the platform plugin's own.
#include <QtGlobal>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "common/qt_warnings.h"

namespace quorl {
namespace {

TEST(QtWarnings, AnUnexpectedWarningOrCriticalMessageFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(qWarning("the widget has no parent"), "Qt warning: the widget has no parent");
    EXPECT_NONFATAL_FAILURE(qCritical("cannot open the file"), "Qt critical message: cannot open the file");
}

TEST(QtWarnings, AWarningFromAnotherThreadFailsTheTestToo) {
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { qWarning("from a worker"); }).join(),
                                           "from a worker");
}

TEST(QtWarnings, AnExpectedWarningPassesOnlyWhileItIsExpected) {
    {
        auto expected = test::ExpectQtWarning("no parent");
        qWarning("the widget has no parent");
        EXPECT_NONFATAL_FAILURE(qWarning("something else"), "something else");
    }
    EXPECT_NONFATAL_FAILURE(qWarning("the widget has no parent"), "no parent");
}

TEST(QtWarnings, ThePlatformPluginsOwnWarningsAndPlainMessagesPass) {
    qWarning("This plugin does not support raise()");
    qDebug("a debug line");
    qInfo("an info line");
}

}  // namespace
}  // namespace quorl
