// Load time of a page with 300 sub-resources (images, scripts, style sheets; a quarter on an ad host)
// in our browser window, with the request filter, our scripts and a blocker holding 1,000,000 domains
// on its general list besides the built-in one, against a bare QWebEngineView with the default profile
// loading the same page without the ad quarter. The reference is the same engine in the same process,
// fetching the same 225 resources from the same local server with no filter, no scripts and no
// channel: what ours adds over it is exactly the filter's decisions and our page set-up, so it is a
// fair peer. Loads alternate between the two; median of warm loads, one run.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_warningpage.h"
#include "common/local_http_server.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "blocklist_fill.h"
#include "common/engine_as_root.h"

using namespace quorl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kResources = 300;
constexpr int kWarm = 3;
constexpr int kRounds = 15;
constexpr int kListDomains = 1'000'000;

// Page with every sub-resource; AWithAds false leaves out the quarter on the ad host.
std::string BuildPage(const test::TLocalHttpServer& AServer, bool AWithAds, int ARound) {
    std::string head, body;
    for (int i = 0; i < kResources; ++i) {
        const bool ad = i % 4 == 3;
        if (ad && !AWithAds) continue;
        const std::string host = ad ? "ads.localhost" : (i % 2 ? "cdn.localhost" : "site.localhost");
        const std::string query = "?r=" + std::to_string(ARound);
        switch (i % 3) {
            case 0:
                body += "<img src='" + AServer.Url("/img/" + std::to_string(i) + ".png" + query, host) + "'>";
                break;
            case 1:
                body += "<script src='" + AServer.Url("/js/" + std::to_string(i) + ".js" + query, host) +
                        "'></script>";
                break;
            default:
                head += "<link rel='stylesheet' href='" +
                        AServer.Url("/css/" + std::to_string(i) + ".css" + query, host) + "'>";
        }
    }
    return "<!DOCTYPE html><html><head><title>bench</title>" + head + "</head><body>" + body +
           "</body></html>";
}

double LoadMs(QWebEnginePage* APage, const QUrl& AURL) {
    bool done = false;
    auto c = QObject::connect(APage, &QWebEnginePage::loadFinished, [&](bool) { done = true; });
    const auto t0 = Clock::now();
    APage->load(AURL);
    QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(c);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    char folderTemplate[] = "/tmp/quorl-bench-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        std::filesystem::create_directories(folder + "/" + name);
        setenv(name, (folder + "/" + name).c_str(), 1);
    }
    chmod((folder + "/XDG_RUNTIME_DIR").c_str(), 0700);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quorl::test::AllowEngineAsRoot();
    RegisterQuorlScheme();
    int exitCode = 0;
    {
        QApplication app(argc, argv);

        auto db = std::make_shared<TQuorlDB>(folder + "/quorl.db");
        std::make_shared<TAdBlocker>(db);  // seeds the built-in rows
        db->ExecSQL("INSERT INTO blocked_domains (domain, source) VALUES ('ads.localhost', 'builtin')");
        bench::FillGeneralList(*db, kListDomains);
        auto blocker = std::make_shared<TAdBlocker>(db);
        std::printf("blocker: %zu domains\n", blocker->BlockedDomainCount());

        test::TLocalHttpServer server;
        server.SetHandler([&](const test::THttpRequest& r) {
            test::THttpResponse out;
            out.Headers = {{"Cache-Control", "no-store"}};
            if (r.Path.rfind("/js/", 0) == 0) {
                out.Headers.push_back({"Content-Type", "text/javascript"});
                out.Body = "window.n = (window.n || 0) + 1;";
            } else if (r.Path.rfind("/css/", 0) == 0) {
                out.Headers.push_back({"Content-Type", "text/css"});
                out.Body = "body { margin: 0; }";
            } else {
                out.Headers.push_back({"Content-Type", "image/gif"});
                out.Body = std::string(
                    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00"
                    "\x00"
                    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                    43);
            }
            return out;
        });
        const int rounds = kWarm + kRounds;
        for (int i = 0; i < rounds; ++i) {
            test::THttpResponse ours, ref;
            ours.Body = BuildPage(server, true, i);
            ref.Body = BuildPage(server, false, i);
            ours.Headers = ref.Headers = {{"Cache-Control", "no-store"}};
            server.Route("site.localhost", "/ours/" + std::to_string(i), ours);
            server.Route("site.localhost", "/ref/" + std::to_string(i), ref);
        }

        std::vector<double> oursMs, refMs;
        {
            TFullBrowserForm window(TProgramServices{db, blocker, nullptr});
            QWebEngineView bare;
            bare.resize(1024, 700);
            window.show();
            bare.show();
            for (int i = 0; i < rounds; ++i) {
                const double o = LoadMs(
                    TFullBrowserFormTestAccess::Page(window),
                    QUrl(QString::fromStdString(server.Url("/ours/" + std::to_string(i), "site.localhost"))));
                const double r = LoadMs(
                    bare.page(),
                    QUrl(QString::fromStdString(server.Url("/ref/" + std::to_string(i), "site.localhost"))));
                if (i >= kWarm) {
                    oursMs.push_back(o);
                    refMs.push_back(r);
                }
            }
            const int adRequests = server.CountFor("ads.localhost", "");
            std::printf(
                "page_load_300: %d sub-resources (%d on the ad host), %d warm loads each; ad-host requests "
                "that reached the server: %d; requests the window counted as blocked: %d\n",
                kResources, kResources / 4, kRounds, adRequests,
                TFullBrowserFormTestAccess::BlockedCount(window));
            if (adRequests != 0) exitCode = 1;
        }
        const double o = Median(oursMs), r = Median(refMs);
        std::printf("BENCH page_load_300 ours=%.1f ref=%.1f ratio=%.2f unit=ms\n", o, r, o / r);
    }
    std::filesystem::remove_all(folder);
    return exitCode;
}
