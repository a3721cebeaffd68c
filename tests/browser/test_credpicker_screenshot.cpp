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

#include "browser/frm_credpicker.h"
#include "common/local_http_server.h"

namespace quorl {
namespace {

const bool kEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const char* kLoginPage = R"(<!DOCTYPE html><html><head><title>Mijn Bank - Inloggen</title><style>
body { font-family: sans-serif; background: #eef2f7; margin: 0; }
header { background: #1d4f91; color: white; padding: 18px 32px; font-size: 22px; font-weight: bold; }
form { background: white; width: 340px; margin: 60px auto; padding: 28px 32px; border-radius: 8px;
       box-shadow: 0 2px 10px rgba(0,0,0,.12); }
label { display: block; margin: 14px 0 4px; color: #333; }
input { width: 100%; box-sizing: border-box; padding: 8px; border: 1px solid #bbb; border-radius: 4px; }
button { margin-top: 20px; width: 100%; padding: 10px; background: #1d4f91; color: white; border: 0;
         border-radius: 4px; font-size: 15px; }
</style></head><body><header>Mijn Bank</header><form>
<h2 style="margin-top:0">Inloggen</h2>
<label for=user>Gebruikersnaam</label><input id=user name=username>
<label for=pw>Wachtwoord</label><input id=pw type=password>
<button type=submit>Inloggen</button></form></body></html>)";

TEST(CredPickerScreenshot, OverALoginPage) {
    const char* folder = std::getenv("QUORL_PICKER_SCREENSHOT");
    if (!folder || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "screenshots need xcb";
    test::TLocalHttpServer server;
    test::THttpResponse page;
    page.Body = kLoginPage;
    server.Route("bank.localhost", "/login", page);

    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("Mijn Bank - Inloggen — Quorl"));
    view.setGeometry(120, 60, 900, 620);
    view.show();
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    view.load(QUrl(QString::fromStdString(server.Url("/login", "bank.localhost"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
    QTest::qWait(800);

    bool shot = false;
    QTimer::singleShot(1200, [&] {
        auto* picker = qobject_cast<TCredPickerForm*>(QApplication::activeModalWidget());
        if (picker) {
            picker->ListBox()->setCurrentRow(1);
            QTest::qWait(500);
            const QRect r = view.frameGeometry().adjusted(-10, -10, 10, 10);
            const std::string cmd = "import -window root -crop " + std::to_string(r.width()) + "x" +
                                    std::to_string(r.height()) + "+" + std::to_string(std::max(0, r.x())) +
                                    "+" + std::to_string(std::max(0, r.y())) + " +repage '" + folder +
                                    "/credential-picker.png'";
            shot = std::system(cmd.c_str()) == 0;
            picker->reject();
        }
    });
    int deleteIndex = 0;
    EXPECT_EQ(PickCredential({"anna.de.vries@example.nl", "anna", "gezamenlijk"}, deleteIndex), -1);
    EXPECT_TRUE(shot);
}

}  // namespace
}  // namespace quorl
