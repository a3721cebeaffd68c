// The about box: program icon, the about text and an OK button, built in code and sized to its text
// at the start menu's font size.
#pragma once

#include "platform/qt/input_dialogs.h"  // RunModalDialog

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace quorl {

// Lines separated by CR LF: name, version, description, feature list.
extern const QString kAboutText;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // `fontSize` is the start menu's font size in points.
    TAboutForm(QWidget* owner, int fontSize);

private:
    friend struct TAboutFormTestAccess;  // the tests reach the controls through it

    QLabel* imgIcon = nullptr;
    QLabel* lblText = nullptr;
    QPushButton* btnOK = nullptr;
};

// Shows the about box modally; returns when it is closed.
void ShowAboutBox(QWidget* owner, int fontSize);

}  // namespace quorl
