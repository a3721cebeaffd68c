// The desktop session's events that lock the vault: the session is locked (logind's Session.Lock or
// the freedesktop screen saver turning on), the machine is about to sleep (logind's PrepareForSleep)
// and the session ends (the session manager's commitDataRequest, or SIGTERM). One signal per event.
//
// While registered, a delay inhibitor of logind holds a suspend back until ReleaseSleepDelay, so the
// vault can be saved and locked first; it is taken again after the resume. A service that is absent
// (no system or session bus, no logind, no screen saver) is skipped without a word.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QSessionManager;
class QSocketNotifier;

namespace quorl::platform {

class TSessionEvents : public QObject {
    Q_OBJECT
public:
    explicit TSessionEvents(QObject* parent = nullptr);
    ~TSessionEvents() override;

    // Connects to the services that are there, takes the sleep delay and catches SIGTERM.
    void Register();
    // Catches only the end of the session (SIGTERM, the session manager's request), for the time
    // before there is a vault to lock or a suspend to hold back; Register adds the rest.
    void CatchSessionEnd();
    // Disconnects everything, lets go of the sleep delay and gives SIGTERM its default action back.
    void Unregister();
    bool IsRegistered() const { return FRegistered; }

    // A suspend that waits for us may go on now.
    void ReleaseSleepDelay();
    bool HoldsSleepDelay() const { return FSleepDelay.isValid(); }
    // The logind session object we listen to (empty when there is none).
    const QString& SessionPath() const { return FSessionPath; }

signals:
    void SessionLocked();
    void Suspending();
    void SessionEnding();

private slots:
    void LogindLock();
    void PrepareForSleep(bool start);
    void ScreenSaverActiveChanged(bool active);
    void CommitDataRequest(QSessionManager& manager);

private:
    void TakeSleepDelay();
    void InstallTermHandler();
    void RemoveTermHandler();

    bool FRegistered = false;
    bool FSystemBus = false;
    bool FSessionBus = false;
    QString FSessionPath;
    QDBusUnixFileDescriptor FSleepDelay;
    QSocketNotifier* FTermNotifier = nullptr;
};

}  // namespace quorl::platform
