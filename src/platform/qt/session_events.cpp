/*
 * Turns D-Bus signals of logind and the screen saver, Qt's commitDataRequest and SIGTERM into the
 * three signals SessionLocked, Suspending and SessionEnding. Register makes the subscriptions and
 * remembers in its flags and the session path what it reached; Unregister goes by these to undo
 * them. PrepareForSleep only announces a suspend, so the listener has to call ReleaseSleepDelay
 * when its work is done. SIGTERM travels through a process-wide socket pair into the event loop,
 * and one object at a time owns that handler.
 */
#include "platform/qt/session_events.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorl::platform {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr int kCallTimeoutMs = 2000;

// The write end is used by the signal handler, which may only call async-signal-safe functions.
int GTermPipe[2] = {-1, -1};
// Filled by InstallTermHandler and put back by RemoveTermHandler, so the action in force before
// ours returns.
struct sigaction GOldTermAction {};

// Does no more than one write, whose byte value is of no importance: the notifier's handler reads
// and discards it. When the buffer is full the non-blocking write drops the byte, and those
// already queued still wake the loop.
void OnTerm(int) {
    const char byte = 1;
    if (GTermPipe[1] >= 0) {
        const ssize_t written = write(GTermPipe[1], &byte, 1);
        (void)written;
    }
}

// Never start a session bus just to listen to it (libdbus would autolaunch one under X11).
bool SessionBusAvailable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

// An empty result means no session was found, and then there is no Lock subscription. Both calls
// block, up to 2 seconds each, so the fallback can bring the wait to 4.
QString LogindSessionPath(QDBusConnection& bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("GetSessionByPID"));
    // The cast sets the D-Bus argument type: the method takes an unsigned 32-bit number, and a
    // plain pid_t would be sent as a signed one.
    call << static_cast<uint>(getpid());
    QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Started outside the session's process tree (by a service manager): its id names it.
        const char* id = std::getenv("XDG_SESSION_ID");
        if (id == nullptr || *id == '\0') return {};
        call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                              QStringLiteral("GetSession"));
        call << QString::fromLocal8Bit(id);
        reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    }
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

}  // namespace

TSessionEvents::TSessionEvents(QObject* parent) : QObject(parent) {}

TSessionEvents::~TSessionEvents() {
    Unregister();
}

void TSessionEvents::Register() {
    if (FRegistered) return;
    FRegistered = true;

    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        FSessionPath = LogindSessionPath(system);
        if (!FSessionPath.isEmpty())
            system.connect(kLogindService, FSessionPath, kLogindSession, QStringLiteral("Lock"), this,
                           SLOT(LogindLock()));
        // Without this subscription nothing would tell us of a coming suspend, so the delay is
        // taken only when it succeeded.
        FSystemBus = system.connect(kLogindService, kLogindPath, kLogindManager,
                                    QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
        if (FSystemBus) TakeSleepDelay();
    }

    if (SessionBusAvailable()) {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            // Desktops publish the screen saver under one of two paths.
            for (const QString& path :
                 {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
                FSessionBus |= session.connect(QString(), path, kScreenSaver, QStringLiteral("ActiveChanged"),
                                               this, SLOT(ScreenSaverActiveChanged(bool)));
        }
    }

    CatchSessionEnd();
}

void TSessionEvents::CatchSessionEnd() {
    // Under a plain QCoreApplication the cast gives null and only SIGTERM is caught. Register
    // calls this again after an earlier CatchSessionEnd; without the unique connection one request
    // would then emit SessionEnding twice.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &TSessionEvents::CommitDataRequest,
                Qt::UniqueConnection);
    InstallTermHandler();
}

void TSessionEvents::Unregister() {
    if (!FRegistered) return;
    FRegistered = false;
    // The session path can be known although the PrepareForSleep subscription failed, so either
    // one is reason to go to the system bus.
    if (FSystemBus || !FSessionPath.isEmpty()) {
        QDBusConnection system = QDBusConnection::systemBus();
        if (!FSessionPath.isEmpty())
            system.disconnect(kLogindService, FSessionPath, kLogindSession, QStringLiteral("Lock"), this,
                              SLOT(LogindLock()));
        system.disconnect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"),
                          this, SLOT(PrepareForSleep(bool)));
    }
    if (FSessionBus) {
        QDBusConnection session = QDBusConnection::sessionBus();
        // The flag says that at least one of the two paths connected, not which, so both are
        // tried.
        for (const QString& path :
             {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
            session.disconnect(QString(), path, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                               SLOT(ScreenSaverActiveChanged(bool)));
    }
    FSystemBus = FSessionBus = false;
    FSessionPath.clear();
    ReleaseSleepDelay();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        disconnect(app, &QGuiApplication::commitDataRequest, this, &TSessionEvents::CommitDataRequest);
    RemoveTermHandler();
}

void TSessionEvents::TakeSleepDelay() {
    // After a resume the descriptor may still be held, when nobody released it; it then serves for
    // the next suspend too.
    if (FSleepDelay.isValid()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode, in that order. Mode "delay" holds the suspend back
    // for a limited time that logind sets; "block" would forbid it.
    call << QStringLiteral("sleep") << QStringLiteral("Quorl")
         << QStringLiteral("Kluis opslaan en vergrendelen") << QStringLiteral("delay");
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        FSleepDelay = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
}

void TSessionEvents::ReleaseSleepDelay() {
    // Closing our copy of the descriptor ends the inhibitor.
    FSleepDelay = QDBusUnixFileDescriptor();
}

void TSessionEvents::LogindLock() {
    emit SessionLocked();
}

void TSessionEvents::PrepareForSleep(bool start) {
    // logind sends this signal twice: with true before the suspend and with false after the
    // resume. The flags keep a signal that arrives after Unregister from taking a new inhibitor.
    if (start) {
        emit Suspending();
    } else if (FRegistered && FSystemBus) {
        TakeSleepDelay();  // for the next suspend
    }
}

void TSessionEvents::ScreenSaverActiveChanged(bool active) {
    if (active) emit SessionLocked();
}

void TSessionEvents::CommitDataRequest(QSessionManager&) {
    emit SessionEnding();
}

void TSessionEvents::InstallTermHandler() {
    if (GTermPipe[0] >= 0) return;  // one process, one handler
    // Non-blocking at both ends: the write in the signal handler must not hang, and the read loop
    // below must end once the buffer is empty.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, GTermPipe) != 0) {
        GTermPipe[0] = GTermPipe[1] = -1;
        return;
    }
    FTermNotifier = new QSocketNotifier(GTermPipe[0], QSocketNotifier::Read, this);
    connect(FTermNotifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Empties the buffer, so signals that piled up before the loop's turn give one
        // SessionEnding: 20 bytes are read as 16 and 4, and the next read fails with EAGAIN.
        while (read(GTermPipe[0], buffer, sizeof buffer) > 0) {
        }
        emit SessionEnding();
    });
    // The action is installed last, when the pipe and its notifier are there to receive the first
    // signal.
    struct sigaction action {};
    action.sa_handler = OnTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &GOldTermAction);
}

void TSessionEvents::RemoveTermHandler() {
    // Also null in an object that found the pipe taken, which must leave the owner's handler
    // alone.
    if (FTermNotifier == nullptr) return;
    // The old action returns before the pipe closes, so OnTerm cannot write to a closed or reused
    // descriptor; the notifier goes before the descriptor it watches.
    sigaction(SIGTERM, &GOldTermAction, nullptr);
    delete FTermNotifier;
    FTermNotifier = nullptr;
    close(GTermPipe[0]);
    close(GTermPipe[1]);
    GTermPipe[0] = GTermPipe[1] = -1;
}

}  // namespace quorl::platform
