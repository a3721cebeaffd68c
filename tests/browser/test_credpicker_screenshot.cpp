// quorl-test: labels=ui,browser main=qt
// The credential picker over a login page, for the README. Made only when QUORL_PICKER_SCREENSHOT names
// a folder and the test runs on a real X display (xcb under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>

#include "browser/credential_fixture.h"
#include "browser/frm_credpicker.h"
#include "browser/frm_credpicker_access.h"
#include "browser/frm_fullbrowser.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "common/screen_shot.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

TEST(CredPickerScreenshot, OverALoginPage) {
    const char* folder = std::getenv("QUORL_PICKER_SCREENSHOT");
    if (!folder || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "screenshots need xcb";
    test::TLocalHttpServer server;
    server.RoutePage("bank.localhost", "/login", "styled-bank-login.html");
    // Four logins for one host, one stored with a scheme; two share a user name but differ in
    // password.
    auto vault =
        test::MakeTestVault({{"Mijn Bank", "bank.localhost", "anna.de.vries@example.nl", "a", "", ""},
                             {"Mijn Bank", "bank.localhost", "anna", "b", "", ""},
                             {"Mijn Bank", "https://bank.localhost", "gezamenlijk", "c", "", ""},
                             {"Mijn Bank", "bank.localhost", "gezamenlijk", "d", "", ""}});
    test::TBlockerSetup setup = test::MakeBlocker();
    // Declared after the vault and the setup, so it is destroyed before them; it is given a raw
    // pointer to the vault.
    TFullBrowserForm window(TProgramServices{setup.Database, setup.Blocker, nullptr});
    window.InitVault(vault.get());
    window.setGeometry(60, 40, 1000, 680);

    bool shot = false;
    auto* timer = new QTimer;
    timer->setInterval(50);
    // Polls every 50 ms, because a modal dialog's own event loop still delivers timer events;
    // ticks before the picker shows return early.
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* picker = qobject_cast<TCredPickerForm*>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible()) return;
        // Stopped before the wait below, which runs the event loop and would otherwise enter this
        // handler again.
        timer->stop();
        timer->deleteLater();
        TCredPickerFormTestAccess::ListBox(*picker)->setCurrentRow(1);
        QTest::qWait(1200);
        // The frame includes the window manager's borders; 10 pixels on each side turn a 1000 by
        // 680 frame into 1020 by 700.
        const QRect r = window.frameGeometry().adjusted(-10, -10, 10, 10);
        const std::string cmd = test::ScreenCropCommand(r, std::string(folder) + "/credential-picker.png");
        // Stays false if the command fails, and with the timer stopped there is no second try, so
        // the final wait runs out and fails the test.
        shot = std::system(cmd.c_str()) == 0;
        // Closes the picker without a choice, which ends its modal loop.
        picker->reject();
    });
    timer->start();
    window.Navigate(server.Url("/login", "bank.localhost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shot; }, 30000));
}

}  // namespace
}  // namespace quorl
