// quorl-test: labels=ui main=qt
// The imports' boxes and file dialog on screen: icon, caption and lines as the seam was given them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "common/desktop_screen.h"
#include "common/test_env.h"
#include "platform/qt/input_dialogs.h"
#include "shell/qz_importdialogs.h"

namespace quorl {
namespace {

// Runs `answer` on each modal dialog in place of a user.
class ModalRuns {
public:
    // The initialiser list copies the current RunModalDialog into FSaved before the body
    // overwrites it, so the old function is there to put back.
    explicit ModalRuns(std::function<int(QDialog&)> answer) : FSaved(RunModalDialog) {
        RunModalDialog = std::move(answer);
    }
    // Runs on every way out of the scope, an early return included, so one test's answer never
    // reaches the next.
    ~ModalRuns() { RunModalDialog = FSaved; }

private:
    std::function<int(QDialog&)> FSaved;
};

TEST(ImportDialogs, MessageBoxesShowIconCaptionAndLines) {
    const std::pair<TImportIcon, QMessageBox::Icon> icons[] = {
        {TImportIcon::Information, QMessageBox::Information},
        {TImportIcon::Warning, QMessageBox::Warning},
        {TImportIcon::Error, QMessageBox::Critical},
    };
    for (const auto& [icon, expected] : icons) {
        // Counts the calls, because the expectations inside the lambda prove nothing if no dialog
        // was ever run.
        int runs = 0;
        ModalRuns modal([&](QDialog& dialog) {
            ++runs;
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            // ASSERT_NE would not compile here, as it returns without a value from a lambda that
            // returns int; hence the separate null check.
            EXPECT_NE(box, nullptr);
            if (box == nullptr) return 0;
            EXPECT_EQ(box->icon(), expected);
            EXPECT_EQ(box->windowTitle(), "Import");
            EXPECT_EQ(box->text(), "Import voltooid:\n\n  1 nieuw <b>");
            EXPECT_EQ(box->textFormat(), Qt::PlainText);  // a file name is never read as markup
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            // The cast gives both returns the type int, which the deduced return type of the
            // lambda requires.
            return static_cast<int>(QDialog::Accepted);
        });
        // The lines go in with CR LF and are expected back with LF alone, with the indent and the
        // literal <b> unchanged.
        TImportDialogs(nullptr).ShowMessage(icon, "Import", "Import voltooid:\r\n\r\n  1 nieuw <b>");
        EXPECT_EQ(runs, 1);
    }
}

// The import runs from the hidden start menu in the screen's corner; its box opens centred on the
// 1280 x 800 desktop like every other box, not over that corner.
TEST(ImportDialogs, MessageBoxIsCentredInTheWorkArea) {
    QWidget startMenu;
    // The centre of this rectangle is (140, 263) and that of the desktop (639, 399), 635 apart in
    // Manhattan length, so a box centred on its parent fails the limit of 2.
    startMenu.setGeometry(1, 89, 280, 350);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1280, 800));
    int runs = 0;
    ModalRuns modal([&](QDialog& dialog) {
        ++runs;
        dialog.show();
        // Handles the pending show and move events first, so that frameGeometry is read from a
        // placed window.
        QApplication::processEvents();
        EXPECT_LE((dialog.frameGeometry().center() - area.center()).manhattanLength(), 2)
            << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
        dialog.hide();
        return static_cast<int>(QDialog::Accepted);
    });
    TImportDialogs(&startMenu)
        .ShowMessage(TImportIcon::Information, "Import",
                     "Firefox import voltooid:\r\n\r\n  3 bladwijzers geimporteerd");
    EXPECT_EQ(runs, 1);
}

TEST(ImportDialogs, FileDialogGivesTheChosenFileOrNothing) {
    const std::string folder = test::MakeTempFolder("dlg");
    const std::string file = folder + "/bookmarks.html";
    test::WriteFile(file, "<DL>\n");
    TImportDialogs dialogs;
    {
        // The inner block ends this replacement before the cancelling one below is installed.
        ModalRuns modal([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            EXPECT_NE(files, nullptr);
            if (files == nullptr) return 0;
            EXPECT_EQ(files->windowTitle(), "Firefox bladwijzers importeren");
            EXPECT_EQ(files->nameFilters(),
                      QStringList({"HTML-bestanden (*.html *.htm)", "Alle bestanden (*)"}));
            EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFile);
            // Stands for the user's click; the file was written above because the mode accepts
            // only existing files.
            files->selectFile(QString::fromStdString(file));
            return static_cast<int>(QDialog::Accepted);
        });
        EXPECT_EQ(dialogs.ChooseFile("Firefox bladwijzers importeren",
                                     "HTML-bestanden (*.html *.htm);;Alle bestanden (*)"),
                  file);
    }
    // Reuses the same dialogs object, so a path remembered from the accepted run would show up
    // here.
    ModalRuns cancelled([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    EXPECT_EQ(dialogs.ChooseFile("t", "Alle bestanden (*)"), "");
}

}  // namespace
}  // namespace quorl
