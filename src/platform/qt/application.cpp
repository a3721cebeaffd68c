#include "platform/qt/application.h"

#include <QMessageBox>
#include <cstdlib>
#include <exception>

namespace quorl::platform {

void ShowUnhandledError(const QString& AText) {
    ShowErrorBox(nullptr, QApplication::applicationName(), AText);
}

void ShowErrorBox(QWidget* AParent, const QString& ACaption, const QString& AText) {
    QMessageBox box(QMessageBox::Critical, ACaption, AText, QMessageBox::Ok, AParent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

TQuorlApplication::TQuorlApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuorlApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowUnhandledError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowUnhandledError(QStringLiteral("Unknown error"));
    }
    return false;
}

void PreferX11Platform() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);
}

}  // namespace quorl::platform
