#include "platform/qt/instance_listener.h"

#include <QSocketNotifier>

namespace quorl::platform {

TInstanceListener::TInstanceListener(const TNamedMutex& mutex, TInstanceServer::THandlers handlers,
                                     QObject* parent)
    : QObject(parent), FServer(std::make_unique<TInstanceServer>(mutex, std::move(handlers))) {
    FNotifier = new QSocketNotifier(FServer->Handle(), QSocketNotifier::Read, this);
    // A handler's exception leaves through the application's notify(), which shows it.
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { FServer->ProcessPending(); });
}

TInstanceListener::~TInstanceListener() {
    delete FNotifier;  // before the socket it watches is closed
    FNotifier = nullptr;
}

}  // namespace quorl::platform
