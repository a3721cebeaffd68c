// The hand-over receiver hooked into the Qt event loop: the start-menu window owns one, and frames from
// a second start are served on the user-interface thread, also while a modal dialog runs.
#pragma once

#include <QObject>
#include <memory>

#include "platform/single_instance.h"

class QSocketNotifier;

namespace quorl::platform {

class TInstanceListener : public QObject {
public:
    // Throws like TInstanceServer's constructor.
    TInstanceListener(const TNamedMutex& mutex, TInstanceServer::THandlers handlers,
                      QObject* parent = nullptr);
    ~TInstanceListener() override;

    const TInstanceServer& Server() const { return *FServer; }

private:
    std::unique_ptr<TInstanceServer> FServer;
    QSocketNotifier* FNotifier = nullptr;
};

}  // namespace quorl::platform
