// quorl-test: labels=ui main=qt
// The start menu's favicon fetch end to end: the window collects its bookmarks without an icon, the
// job fetches from a local server, and the window stores the icons, saves the tree and refreshes the
// browser window's bookmark bar.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <thread>

#include "browser/qz_browserhost.h"
#include "common/local_http_server.h"
#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "shell/frm_main.h"
#include "shell/qz_jobs.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

using namespace std::chrono_literals;

struct TFakeBrowser : IBrowserWindow {
    void InitVault(TVault*) override {}
    void SetMenuConfig(TMenuConfig*) override {}
    void Navigate(const std::string&) override {}
    void ShowAndResume() override {}
    void HideWithPause() override {}
    bool IsBrowserVisible() const override { return false; }
    void RefreshBookmarkBar() override { ++Refreshes; }
    void CloseBrowser() override {}
    int Refreshes = 0;
};

TEST(MainFormJobs, MissingFaviconsAreFetchedStoredSavedAndShownInTheBar) {
    setenv("XDG_CONFIG_HOME", test::MakeTempFolder("cfg").c_str(), 1);
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    test::TLocalHttpServer server;
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(qRgba(255, 0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // An absolute icon address is used as it is, so it can name the test server's port.
    server.Route("site.localhost", "/",
                 {200, {}, "<link rel=\"icon\" href=\"" + server.Url("/red.png", "icons.localhost") + "\">"});
    server.Route("icons.localhost", "/red.png", {200, {}, png.toStdString()});

    TQuorlDB db;
    TFakeBrowser browser;
    {
        TMainForm form(BorrowedServices(&db));
        form.SetBrowserWindow(&browser);
        TMenuNode* bookmark =
            form.MenuConfig()->CreateNewNode(form.MenuConfig()->BookmarkRoot(), mitBookmark);
        bookmark->SetPath(server.Url("/", "site.localhost"));
        const std::string id = bookmark->ID();
        form.SaveMenuConfig();

        form.FetchMissingFavicons();
        for (int i = 0; i < 500 && form.MenuConfig()->FindNodeByID(id)->IconData().empty(); ++i) {
            std::this_thread::sleep_for(10ms);
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(form.MenuConfig()->FindNodeByID(id)->IconData().empty());
        EXPECT_EQ(browser.Refreshes, 1);

        TMenuConfig stored(&db);
        stored.LoadFromDB();
        EXPECT_EQ(stored.FindNodeByID(id)->IconData(), form.MenuConfig()->FindNodeByID(id)->IconData());

        // Nothing left to fetch: no new request.
        const auto asked = server.CountFor("site.localhost", "/");
        form.FetchMissingFavicons();
        EXPECT_EQ(AppJobs().RunningCount(), 0);
        EXPECT_EQ(server.CountFor("site.localhost", "/"), asked);
    }
    AppJobs().StopAll();
}

}  // namespace
}  // namespace quorl
