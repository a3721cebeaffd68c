#include "vault/qt/qz_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace quorl {

namespace {

constexpr int kClearAfterTicks = 10;

int GClipboardCountdown = 0;
QPointer<QTimer> GClipboardTimer;             // borrowed from the start-menu window
QPointer<TClipboardHelper> GClipboardHelper;  // freed with the application object

}  // namespace

void TClipboardHelper::DoTimerTick() {
    if (GClipboardCountdown > 0) --GClipboardCountdown;
    if (GClipboardCountdown > 0) return;
    ClearClipboard();
}

void InitClipboardTimer(QTimer* timer) {
    if (!GClipboardHelper) GClipboardHelper = new TClipboardHelper(QCoreApplication::instance());
    if (GClipboardTimer && GClipboardTimer != timer)
        QObject::disconnect(GClipboardTimer, nullptr, GClipboardHelper, nullptr);
    GClipboardTimer = timer;
    if (!timer) return;
    timer->setInterval(1000);
    timer->stop();
    QObject::connect(timer, &QTimer::timeout, GClipboardHelper, &TClipboardHelper::DoTimerTick,
                     Qt::UniqueConnection);
}

void SecureCopyToClipboard(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    // KDE's Klipper and other clipboard managers skip content marked this way.
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);  // takes ownership
    GClipboardCountdown = kClearAfterTicks;
    // A running timer keeps its phase, so a second copy is cleared 9 to 10 seconds after it.
    if (GClipboardTimer && !GClipboardTimer->isActive()) GClipboardTimer->start();
}

void ClearClipboard() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    GClipboardCountdown = 0;
    if (GClipboardTimer) GClipboardTimer->stop();
}

int ClipboardCountdown() {
    return GClipboardCountdown;
}

}  // namespace quorl
