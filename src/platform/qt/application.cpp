/*
 * Two independent jobs meet here: reporting errors in modal boxes and setting up how the
 * application looks and starts. An exception that escapes an event handler is caught in notify,
 * turned into text and passed through ShowUnhandledError to the shared message box.
 * PreferX11Platform has to run before the application object is constructed, since Qt reads the
 * variable then, while UsePlainDialogButtons needs that object to exist.
 */
#include "platform/qt/application.h"

#include <QMessageBox>
#include <QProxyStyle>
#include <cstdlib>
#include <exception>

#include "platform/error_text.h"
#include "platform/qt/fixed_icons.h"

namespace quorl::platform {

void ShowUnhandledError(const QString& AText) {
    ShowErrorBox(nullptr, QApplication::applicationName(), AText);
}

void ShowMessageBox(QMessageBox::Icon AIcon, QWidget* AParent, const QString& ACaption,
                    const QString& AText) {
    QMessageBox box(AIcon, ACaption, AText, QMessageBox::Ok, AParent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowErrorBox(QWidget* AParent, const QString& ACaption, const QString& AText) {
    ShowMessageBox(QMessageBox::Critical, AParent, ACaption, AText);
}

namespace {

class TPlainButtonsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                  QStyleHintReturn* AData) const override {
        // Only this hint is overridden; the rest go to the wrapped style, so the desktop's look
        // stays.
        if (AHint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(AHint, AOption, AWidget, AData);
    }
};

}  // namespace

void UsePlainDialogButtons() {
    QStyle* current = QApplication::style();
    // A repeated call would otherwise wrap the wrapper in another proxy.
    if (dynamic_cast<TPlainButtonsStyle*>(current) != nullptr) return;
    // The proxy takes the current style over, so setting it does not delete that one.
    QApplication::setStyle(new TPlainButtonsStyle(current));
}

TQuorlApplication::TQuorlApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Every window of the program, its dialogs and Qt's boxes included, carries the program's icon.
    setWindowIcon(ProgramIcon());
}

bool TQuorlApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowUnhandledError(QString::fromStdString(DescribeError(e)));
    } catch (...) {
        ShowUnhandledError(QStringLiteral("Onbekende fout"));
    }
    // Reached only after an exception was shown: the event counts as not handled and the event
    // loop continues.
    return false;
}

void PreferX11Platform() {
    // A variable that is set but empty also counts as the user's choice. Qt tries the list in
    // order, so wayland is used when xcb cannot start.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);
}

}  // namespace quorl::platform
