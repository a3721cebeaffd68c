// quorl-test: labels=ui main=qt
// One button style for every dialog: with the program's look set up, the buttons of Qt's own dialogs
// carry no icons, even under a desktop style that puts icons on them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>

#include "platform/qt/application.h"

namespace quorl::platform {
namespace {

// A style that puts icons on dialog buttons, as some desktops' styles do.
class TIconButtonStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                  QStyleHintReturn* AData) const override {
        if (AHint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(AHint, AOption, AWidget, AData);
    }
};

// How many of a dialog's standard buttons show an icon.
int ButtonsWithIcons(QWidget& ADialog) {
    int withIcon = 0;
    for (QPushButton* button : ADialog.findChildren<QPushButton*>())
        if (qobject_cast<QDialogButtonBox*>(button->parentWidget()) != nullptr && !button->icon().isNull())
            ++withIcon;
    return withIcon;
}

int IconsOnAMessageBox() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorl"), QStringLiteral("Verwijderen?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    QApplication::processEvents();
    return ButtonsWithIcons(box);
}

TEST(PlainDialogButtons, QtsOwnDialogsShowTheirButtonsWithoutIcons) {
    const QString before = QApplication::style()->name();
    QApplication::setStyle(new TIconButtonStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    ASSERT_GT(IconsOnAMessageBox(), 0) << "the icon style must show icons to begin with";

    UsePlainDialogButtons();
    EXPECT_EQ(IconsOnAMessageBox(), 0);
    UsePlainDialogButtons();  // set up twice, still one style
    EXPECT_EQ(IconsOnAMessageBox(), 0);
    QApplication::setStyle(before);
}

}  // namespace
}  // namespace quorl::platform
