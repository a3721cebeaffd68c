#include "platform/qt/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quorl::platform {

void RunOnUIThread(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

}  // namespace quorl::platform
