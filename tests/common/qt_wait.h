// Waiting in tests that need Qt's event loop to run meanwhile.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace quorl::test {

// Runs the event loop until `done` holds or the time is up. (Qt's QTRY macros report to Qt's own
// log, which a gtest binary never reads.)
template <typename F>
bool WaitFor(F done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

}  // namespace quorl::test
