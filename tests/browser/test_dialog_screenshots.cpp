// quorl-test: labels=ui,browser main=qt
// Screenshots for the README, made only when QUORL_DIALOG_SCREENSHOTS names a folder and the test runs
// on a real X display (xcb under Xvfb with a window manager): a page's confirm box over the browser
// window, a page's prompt with a long word, the "Nieuwe map" box and Qt's file dialog with its Dutch
// columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTest>
#include <cstdlib>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "common/screen_shot.h"
#include "common/test_env.h"
#include "platform/qt/input_dialogs.h"
#include "platform/qt/application.h"
#include "platform/qt/dutch_ui.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

class DialogScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("QUORL_DIALOG_SCREENSHOTS");
        if (!dir || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "screenshots need xcb";
        FFolder = dir;
        platform::UseDutchUserInterface();
        platform::UsePlainDialogButtons();
    }
    void TearDown() override {
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }

    // Shoots the screen area around ARect into the folder as AName.
    void Shoot(const QRect& ARect, const std::string& AName) {
        QTest::qWait(600);
        const QRect r = ARect.adjusted(-10, -10, 10, 10);
        const std::string cmd = test::ScreenCropCommand(r, FFolder + "/" + AName);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // Each dialog is shown, shot and cancelled.
    void ShootDialogs(const std::string& AName, const std::function<QRect(QDialog&)>& AArea) {
        RunModalDialog = [this, AName, AArea](QDialog& d) {
            d.show();
            QTest::qWait(300);
            Shoot(AArea(d), AName);
            d.reject();
            return d.result();
        };
    }

    // A page's box over the browser window, asked by AScript.
    void ShootPageBox(const std::string& AName, const std::string& AScript);

    std::string FFolder;
};

TEST_F(DialogScreenshots, PageConfirmOverTheBrowserWindow) {
    ShootPageBox("page-confirm.png", "confirm('Overboeking van € 250,00 uitvoeren?')");
}

// A prompt whose text holds a word longer than a line, wrapped within the box; the preset is selected
// in the focused field.
TEST_F(DialogScreenshots, PagePromptWithALongWord) {
    ShootPageBox("page-prompt.png",
                 "prompt('Plak hier de betaallink uit uw factuur:\\n' + "
                 "'https://bank.localhost/betalen?ref=' + 'NL91ABNA0417164300'.repeat(9), 'Jan')");
}

void DialogScreenshots::ShootPageBox(const std::string& AName, const std::string& AScript) {
    test::TLocalHttpServer server;
    server.Route("bank.localhost", "/", [] {
        test::THttpResponse r;
        r.Body =
            "<!DOCTYPE html><html><title>Mijn Bank</title><body "
            "style='font-family:sans-serif;background:#eef3f8'>"
            "<h1 style='color:#1e3a5f'>Mijn Bank</h1><p>Overboeking van &euro; 250,00 naar NL91 ABNA 0417 "
            "1643 00.</p></body></html>";
        return r;
    }());
    test::TBlockerSetup setup = test::MakeBlocker();
    TVault vault;
    TFullBrowserForm window(TProgramServices{setup.Database, setup.Blocker, nullptr});
    window.InitVault(&vault);
    window.setGeometry(140, 90, 1000, 620);
    window.Navigate(server.Url("/", "bank.localhost"));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(window)));
    QTest::qWait(1500);  // painted before the box stops the page
    bool shot = false;
    ShootDialogs(AName, [&](QDialog&) {
        shot = true;
        return window.frameGeometry();
    });
    test::RunScript(TFullBrowserFormTestAccess::Page(window),
                    QString::fromStdString("setTimeout(() => " + AScript + ", 0); 1"));
    ASSERT_TRUE(test::WaitUntil([&] { return shot; }, 20000));
}

TEST_F(DialogScreenshots, NewFolderBox) {
    ShootDialogs("new-folder.png", [](QDialog& d) { return d.frameGeometry(); });
    InputText(nullptr, "Nieuwe map", "Naam:", "Belastingaangifte en toeslagen 2026");
}

TEST_F(DialogScreenshots, FileDialogWithDutchColumns) {
    // A short folder name for the picture, removed again afterwards.
    const QString folder = QStringLiteral("/tmp/shot/home/Documenten");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder + "/Archief"));
    struct TRemove {
        ~TRemove() { QDir(QStringLiteral("/tmp/shot")).removeRecursively(); }
    } remove;
    const std::pair<const char*, int> files[] = {{"Chrome wachtwoorden.csv", 64813},
                                                 {"oude export.csv", 22},
                                                 {"wachtwoorden-export Firefox 2025.csv", 160755}};
    for (const auto& [name, size] : files) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    QFileDialog dialog(nullptr, "CSV wachtwoordbestand selecteren", folder,
                       "CSV bestanden (*.csv);;Alle bestanden (*.*)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    ShootDialogs("file-dialog.png", [](QDialog& d) {
        QTest::qWait(500);  // the file model fills in the background
        return d.frameGeometry();
    });
    RunModalDialog(dialog);
}

}  // namespace
}  // namespace quorl
