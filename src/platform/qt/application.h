// The application object: a QApplication whose event dispatch shows any exception that escapes a
// slot or event handler in a message box and carries on, as a window framework's default handler does.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <string>

namespace quorl::platform {

class TQuorlApplication : public QApplication {
    Q_OBJECT
public:
    TQuorlApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error message the way unhandled errors are shown: a critical box captioned with the
// program's name.
void ShowUnhandledError(const QString& AText);

// A modal message box with an OK button; its text is shown as it is, never read as markup (it may
// carry outside text such as a file name).
void ShowMessageBox(QMessageBox::Icon AIcon, QWidget* AParent, const QString& ACaption, const QString& AText);

// ShowMessageBox with the critical icon.
void ShowErrorBox(QWidget* AParent, const QString& ACaption, const QString& AText);

// One button style for every dialog, Qt's own included: dialog buttons carry no icons, whatever the
// desktop's style would do. Wraps the application's current style; call after the application object
// exists.
void UsePlainDialogButtons();

// Picks the X11 platform (XWayland under Wayland) unless the user chose one: window placement,
// stay-on-top and focus rules need it. Call before the application object exists.
void PreferX11Platform();

}  // namespace quorl::platform
