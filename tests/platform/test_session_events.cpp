// quorl-test: labels=ui main=qt
// Session events against real D-Bus daemons of our own: one stands in for the system bus with a
// fake logind on it (session lookup, the sleep delay, Session.Lock, PrepareForSleep), the other is
// the session bus where a screen saver announces itself. SIGTERM arrives as the end of the session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QTest>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "common/qt_wait.h"
#include "common/test_env.h"
#include "platform/qt/session_events.h"

namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// The part of logind the program talks to. Lives on a thread of its own, so the program's blocking
// calls can be answered.
class TFakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    std::atomic<int> Inhibits{0};
    std::atomic<uint> AskedPid{0};
    // The other end of the last inhibitor handed out: it hangs up once the holder closes its end.
    std::atomic<int> LastInhibitor{-1};

public slots:
    QDBusObjectPath GetSessionByPID(uint pid) {
        AskedPid = pid;
        return QDBusObjectPath(kSessionPath);
    }
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&,
                                    const QString& mode) {
        if (what != "sleep" || mode != "delay") return {};
        int fds[2];
        if (pipe(fds) != 0) return {};
        QDBusUnixFileDescriptor handed(fds[1]);  // a duplicate goes to the caller
        close(fds[1]);
        LastInhibitor = fds[0];
        ++Inhibits;
        return handed;
    }
};

using quorl::test::WaitFor;

void Settle(int ms) {
    WaitFor([] { return false; }, ms);
}

bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN));
}

// Starts a private bus daemon and answers its address; empty when that is not possible.
std::string StartBus(pid_t& pid) {
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (out == nullptr) return {};
    char address[512] = {}, pidText[32] = {};
    const bool ok =
        fgets(address, sizeof address, out) != nullptr && fgets(pidText, sizeof pidText, out) != nullptr;
    pclose(out);
    if (!ok) return {};
    pid = static_cast<pid_t>(std::atol(pidText));
    std::string text(address);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class SessionEventsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        systemAddress = StartBus(systemPid);
        sessionAddress = StartBus(sessionPid);
        if (systemAddress.empty() || sessionAddress.empty()) return;
        // Before the program's first use of either bus.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", systemAddress.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress.c_str(), 1);
        thread = new QThread;
        thread->start();
        logind = new TFakeLogind;
        logind->moveToThread(thread);
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(systemAddress), "fake-logind");
        bus.registerObject("/org/freedesktop/login1", logind, QDBusConnection::ExportAllSlots);
        bus.registerService("org.freedesktop.login1");
    }
    static void TearDownTestSuite() {
        if (thread != nullptr) {
            thread->quit();
            thread->wait();
        }
        for (pid_t pid : {systemPid, sessionPid})
            if (pid > 0) kill(pid, SIGTERM);
    }
    void SetUp() override {
        if (systemAddress.empty()) GTEST_SKIP() << "dbus-daemon is needed";
    }

    static void Emit(const char* bus, const QString& path, const QString& interface, const QString& name,
                     QVariantList args = {}) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        // logind's signals come from the connection that owns its name.
        const bool system = bus == std::string("system");
        QDBusConnection::connectToBus(QString::fromStdString(system ? systemAddress : sessionAddress),
                                      system ? "fake-logind" : "screen-saver")
            .send(signal);
    }
    static void SystemSignal(const QString& path, const QString& interface, const QString& name,
                             QVariantList args = {}) {
        Emit("system", path, interface, name, args);
    }

    static inline std::string systemAddress, sessionAddress;
    static inline pid_t systemPid = -1, sessionPid = -1;
    static inline QThread* thread = nullptr;
    static inline TFakeLogind* logind = nullptr;
};

TEST_F(SessionEventsTest, LogindLockSleepAndTheScreenSaverEachGiveOneSignal) {
    quorl::platform::TSessionEvents events;
    QSignalSpy locked(&events, &quorl::platform::TSessionEvents::SessionLocked);
    QSignalSpy suspending(&events, &quorl::platform::TSessionEvents::Suspending);
    events.Register();
    EXPECT_EQ(events.SessionPath(), kSessionPath);
    EXPECT_EQ(logind->AskedPid.load(), static_cast<uint>(getpid()));
    EXPECT_EQ(logind->Inhibits.load(), 1);
    ASSERT_TRUE(events.HoldsSleepDelay());
    const int firstDelay = logind->LastInhibitor;
    EXPECT_FALSE(HungUp(firstDelay));

    SystemSignal(kSessionPath, "org.freedesktop.login1.Session", "Lock");
    EXPECT_TRUE(WaitFor([&] { return locked.count() == 1; }));
    // Another session's lock is not ours.
    SystemSignal("/org/freedesktop/login1/session/_99", "org.freedesktop.login1.Session", "Lock");

    SystemSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    EXPECT_TRUE(WaitFor([&] { return suspending.count() == 1; }));
    EXPECT_FALSE(HungUp(firstDelay));  // the suspend waits for us
    events.ReleaseSleepDelay();
    EXPECT_TRUE(HungUp(firstDelay));
    SystemSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
    EXPECT_TRUE(WaitFor([&] { return logind->Inhibits.load() == 2; }));  // ready for the next suspend
    EXPECT_TRUE(events.HoldsSleepDelay());
    EXPECT_EQ(suspending.count(), 1);

    Emit("session", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
    Emit("session", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    EXPECT_TRUE(WaitFor([&] { return locked.count() == 2; }));
    Settle(200);
    EXPECT_EQ(locked.count(), 2);

    // Unregistered, nothing arrives and the suspend is no longer held back.
    const int secondDelay = logind->LastInhibitor;
    events.Unregister();
    EXPECT_TRUE(HungUp(secondDelay));
    SystemSignal(kSessionPath, "org.freedesktop.login1.Session", "Lock");
    Emit("session", "/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    Settle(300);
    EXPECT_EQ(locked.count(), 2);
}

TEST_F(SessionEventsTest, SigtermEndsTheSessionWhileRegisteredOnly) {
    quorl::platform::TSessionEvents events;
    QSignalSpy ending(&events, &quorl::platform::TSessionEvents::SessionEnding);
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    events.Register();
    raise(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return ending.count() == 1; }));
    events.Unregister();
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace

#include "test_session_events.moc"
