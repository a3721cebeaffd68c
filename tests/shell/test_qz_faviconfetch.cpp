// quorl-test: labels=unit main=qt
// The favicon fetch against a local server: icons from the page's link element and from
// "/favicon.ico", refused answers, and results applied on the user-interface thread to a tree that
// changed while the job ran.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "common/local_http_server.h"
#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "platform/qt/ui_thread.h"
#include "shell/qz_faviconjob.h"

namespace quorl {
namespace {

using namespace std::chrono_literals;

// Makes a square of one colour in the given file format, so that the colour of the final icon
// tells which site's picture it came from.
std::string Picture(QRgb AColour, const char* AFormat, int ASize = 32) {
    QImage image(ASize, ASize, QImage::Format_ARGB32);
    image.fill(AColour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, AFormat);
    return bytes.toStdString();
}

// Decodes stored icon data and returns the colour at its centre. The Base64 decoder skips the line
// breaks in the text, and the mask drops the alpha byte, so opaque red 0xFFFF0000 compares as
// 0xFF0000.
QRgb IconColour(const std::string& AIconData) {
    const QImage icon = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(AIconData)), "PNG");
    EXPECT_EQ(icon.size(), QSize(16, 16));
    return icon.pixel(8, 8) & 0xFFFFFF;
}

// Gives each case a host name of its own on one local server. A path without a route answers 404,
// which is how "gone.localhost" comes to have no page but does have an icon.
class FaviconFetch : public testing::Test {
protected:
    void SetUp() override {
        // The settings folder is redirected before any test opens TQuorlDB without a path.
        setenv("XDG_CONFIG_HOME", test::MakeTempFolder("cfg").c_str(), 1);
        setenv("no_proxy", "localhost,127.0.0.1", 1);
        const std::string red = Picture(qRgba(255, 0, 0, 255), "PNG");
        server.Route("linked.localhost", "/",
                     {200,
                      {{"Content-Type", "text/html"}},
                      R"(<html><head><LINK REL="icon" HREF="/static/Logo.png"></head></html>)"});
        server.Route("linked.localhost", "/static/Logo.png", {200, {{"Content-Type", "image/png"}}, red});
        server.Route("plain.localhost", "/",
                     {200, {}, "<html><head><title>no icon link</title></head></html>"});
        server.Route("plain.localhost", "/favicon.ico", {200, {}, Picture(qRgba(0, 255, 0, 255), "ICO")});
        server.Route("gone.localhost", "/favicon.ico", {200, {}, Picture(qRgba(0, 0, 255, 255), "BMP")});
        server.Route("html.localhost", "/favicon.ico", {200, {}, "<html>not an icon</html>"});
        // Starts like a PNG but is 60004 bytes long; the first test expects it to be left out of
        // the results.
        server.Route("huge.localhost", "/favicon.ico", {200, {}, "\x89PNG" + std::string(60000, 'x')});
        // The first four bytes pass for a GIF, so this one gets through the fetch and fails only
        // when the picture is decoded.
        server.Route("fake.localhost", "/favicon.ico", {200, {}, "GIF89a but not a picture"});
    }

    // The icon addresses are https on the site's own name; the test server speaks http on its port.
    platform::THttpResponse Get(const platform::THttpRequest& ARequest) {
        platform::THttpRequest r = ARequest;
        if (r.URL.starts_with("https://")) {
            const std::string rest = r.URL.substr(8);
            const std::size_t slash = rest.find('/');
            r.URL = server.Url(rest.substr(slash), rest.substr(0, slash));
        }
        {
            // The getter runs on the job's thread, so the list is locked. The lock ends before the
            // request is made, so it is not held during network traffic. The address is noted as
            // asked for, before the rewrite to http.
            std::lock_guard lock(mutex);
            asked.push_back(ARequest.URL);
        }
        return platform::HttpGet(r);
    }
    // The function keeps a pointer to the fixture, so the fixture has to outlive every job that
    // was given it.
    THttpGetFunc Getter() {
        return [this](const platform::THttpRequest& r) { return Get(r); };
    }

    test::TLocalHttpServer server;
    std::mutex mutex;
    std::vector<std::string> asked;
};

TEST_F(FaviconFetch, IconsFromTheLinkElementAndFromFaviconIco) {
    const std::vector<TFaviconWork> work = {
        {"linked", server.Url("/", "linked.localhost")},
        {"plain", server.Url("/", "plain.localhost")},
        {"no-page", server.Url("/", "gone.localhost")},  // 404 page: falls back to /favicon.ico
        {"html", server.Url("/", "html.localhost")},
        {"huge", server.Url("/", "huge.localhost")},
        {"refused", "http://127.0.0.1:1/"},  // no connection: dropped, no fallback
        {"no-domain", "not an address"},
        {"file", "file:///etc/hosts"},
    };
    TStopFlag stop{false};
    const std::vector<TFaviconResult> results = FetchFavicons(work, stop, Getter());
    std::vector<std::string> ids;
    for (const auto& r : results) ids.push_back(r.NodeID);
    // Three of the eight entries yield an icon, and they come back in the order of the work list.
    // The others are dropped silently, without an empty result.
    EXPECT_EQ(ids, (std::vector<std::string>{"linked", "plain", "no-page"}));
    EXPECT_EQ(results.at(0).IconBytes, Picture(qRgba(255, 0, 0, 255), "PNG"));
    // Once the page names an icon, "/favicon.ico" is not asked for as well.
    EXPECT_EQ(server.CountFor("linked.localhost", "/favicon.ico"), 0);
    EXPECT_EQ(server.CountFor("linked.localhost", "/static/Logo.png"), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "https://linked.localhost/static/Logo.png"), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "https://127.0.0.1/favicon.ico"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "https://localhost/favicon.ico"), 0);
}

TEST_F(FaviconFetch, ResultsReachTheTreeOnTheUserInterfaceThreadByNodeId) {
    TQuorlDB db;
    TMenuConfig config(&db);
    TMenuNode* root = config.BookmarkRoot();
    TMenuNode* folder = root->AddChild();
    folder->SetID("folder");
    const std::pair<const char*, const char*> bookmarks[] = {{"linked", "linked.localhost"},
                                                             {"plain", "plain.localhost"},
                                                             {"deleted", "gone.localhost"},
                                                             {"fake", "fake.localhost"}};
    for (const auto& [id, host] : bookmarks) {
        TMenuNode* n = root->AddChild();
        n->SetID(id);
        n->SetItemType(mitBookmark);
        n->SetPath(server.Url("/", host));
    }
    std::vector<TFaviconWork> work = CollectBookmarksWithoutIcon(*root);
    ASSERT_EQ(work.size(), 4u);

    TJobRegistry jobs;
    int applied = 0;
    // The job gets its own way to reach the user-interface thread. Only the last callback touches
    // the tree, so neither config nor applied needs a lock.
    StartFaviconFetch(
        jobs, work, [](std::function<void()> f) { platform::RunOnUIThread(std::move(f)); },
        [&](std::vector<TFaviconResult> results) {
            ++applied;
            EXPECT_TRUE(ApplyFavicons(config, results));
        },
        Getter());
    // Waits up to 5 seconds without handling events. Pumping them here would let the queued
    // callback run too early and spoil the check that it is still waiting.
    for (int i = 0; i < 1000 && jobs.RunningCount() > 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(jobs.RunningCount(), 0);
    EXPECT_EQ(applied, 0);  // queued for this thread, not run on the job's

    // Meanwhile the user moved one bookmark into a folder and deleted another.
    folder->InsertChild(0, root->RemoveChild(config.FindNodeByID("linked")));
    root->RemoveChild(config.FindNodeByID("deleted"));
    // Now the events are handled, for about a second at most, until the queued callback has run.
    for (int i = 0; i < 100 && applied == 0; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(IconColour(config.FindNodeByID("linked")->IconData()), 0xFF0000u);
    EXPECT_EQ(IconColour(config.FindNodeByID("plain")->IconData()), 0x00FF00u);
    // The bytes cannot be decoded, so the node stays without an icon, yet the other results of the
    // same batch are applied.
    EXPECT_EQ(config.FindNodeByID("fake")->IconData(), "");
    EXPECT_EQ(config.FindNodeByID("deleted"), nullptr);
    jobs.StopAll();
}

}  // namespace
}  // namespace quorl
