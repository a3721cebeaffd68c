// quorl-test: labels=ui main=qt
// The imports' boxes and file dialog on screen: icon, caption and lines as the seam was given them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "common/test_env.h"
#include "shell/qz_importdialogs.h"

namespace quorl {
namespace {

// Runs `check` on the modal window once it shows, then closes it with `close`.
template <typename TWindow>
void WhenShown(std::function<void(TWindow&)> check) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (auto* w = qobject_cast<TWindow*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            check(*w);
        }
    });
    timer->start(10);
}

TEST(ImportDialogs, MessageBoxesShowIconCaptionAndLines) {
    const std::pair<TImportIcon, QMessageBox::Icon> icons[] = {
        {TImportIcon::Information, QMessageBox::Information},
        {TImportIcon::Warning, QMessageBox::Warning},
        {TImportIcon::Error, QMessageBox::Critical},
    };
    for (const auto& [icon, expected] : icons) {
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        QString shownTitle, shownText;
        Qt::TextFormat shownFormat = Qt::AutoText;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            shownIcon = box.icon();
            shownTitle = box.windowTitle();
            shownText = box.text();
            shownFormat = box.textFormat();
            box.accept();
        });
        TImportDialogs(nullptr).ShowMessage(icon, "Import", "Import voltooid:\r\n\r\n  1 nieuw");
        EXPECT_EQ(shownIcon, expected);
        EXPECT_EQ(shownTitle, "Import");
        EXPECT_EQ(shownText, "Import voltooid:\n\n  1 nieuw");
        EXPECT_EQ(shownFormat, Qt::PlainText);  // a file name in an error is never read as markup
    }
}

TEST(ImportDialogs, FileDialogGivesTheChosenFileOrNothing) {
    const std::string folder = test::MakeTempFolder("dlg");
    const std::string file = folder + "/bookmarks.html";
    test::WriteFile(file, "<DL>\n");
    QString title;
    QStringList filters;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        dialog.selectFile(QString::fromStdString(file));
        static_cast<QDialog&>(dialog).accept();
    });
    TImportDialogs dialogs;
    EXPECT_EQ(dialogs.ChooseFile("Firefox bladwijzers importeren",
                                 "HTML-bestanden (*.html *.htm);;Alle bestanden (*)"),
              file);
    EXPECT_EQ(title, "Firefox bladwijzers importeren");
    EXPECT_EQ(filters, QStringList({"HTML-bestanden (*.html *.htm)", "Alle bestanden (*)"}));

    WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.ChooseFile("t", "Alle bestanden (*)"), "");
}

}  // namespace
}  // namespace quorl
