/*
 * Both functions put a call off through the event loop; the one that waits for a paint does so
 * with a self-deleting helper, a child of the context that filters the widget's events.
 */
#include "platform/qt/ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorl::platform {

void RunOnUIThread(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

namespace {

class TAfterNextPaint : public QObject {
public:
    TAfterNextPaint(QWidget* AWidget, QObject* AContext, std::function<void()> ACall)
        : QObject(AContext), FWidget(AWidget), FCall(std::move(ACall)) {
        AWidget->installEventFilter(this);
        AWidget->update();
        QTimer::singleShot(1000, this, [this] { Fire(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        // The filter sees the event before the widget does, so the zero timer lets the painting
        // finish first.
        if (AEvent->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { Fire(); });
        return false;
    }

private:
    void Fire() {
        if (!FCall) return;
        if (FWidget) FWidget->removeEventFilter(this);
        // Emptying FCall makes later timers do nothing. The local copy stays alive even when the
        // call destroys the context, and this object with it.
        std::function<void()> call = std::move(FCall);
        FCall = nullptr;
        deleteLater();
        call();
    }
    QPointer<QWidget> FWidget;
    std::function<void()> FCall;
};

}  // namespace

void RunAfterNextPaint(QWidget* AWidget, QObject* AContext, std::function<void()> ACall) {
    new TAfterNextPaint(AWidget, AContext, std::move(ACall));
}

}  // namespace quorl::platform
