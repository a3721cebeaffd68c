// quorl-test: labels=browser main=qt
// The browser engine's own texts follow the program's Dutch language: a form's validation message and
// the language a page sees.
#include <gtest/gtest.h>

#include <QWebEngineView>

#include "browser/qz_browserprofile.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"
#include "platform/qt/dutch_ui.h"

namespace quorl {

TEST(EngineLocale, ValidationMessagesAndTheLanguageAreDutch) {
    // As at start: before the engine's first use.
    platform::UseDutchUserInterface();
    test::TBlockerSetup setup = test::MakeBlocker();
    test::TLocalHttpServer server;
    std::string acceptLanguage;
    server.SetHandler([&](const test::THttpRequest& request) {
        for (const auto& [name, value] : request.Headers)
            if (QString::fromStdString(name).compare("Accept-Language", Qt::CaseInsensitive) == 0)
                acceptLanguage = value;
        test::THttpResponse page;
        page.Body = "<!DOCTYPE html><title>Formulier</title><form><input id=name required></form>";
        return page;
    });
    std::shared_ptr<TBrowserProfile> profile = TBrowserProfile::Acquire(setup.Blocker);
    QWebEngineView view;
    TBrowserPage* page = profile->NewPage(&view);
    view.setPage(page);
    ASSERT_TRUE(test::LoadAndWait(page, QUrl(QString::fromStdString(server.Url("/", "form.localhost")))));
    const QString message =
        test::RunScript(page, "document.getElementById('name').validationMessage").toString();
    EXPECT_EQ(message, "Vul dit veld in.");
    EXPECT_TRUE(test::RunScript(page, "navigator.language").toString().startsWith("nl"));
    EXPECT_EQ(acceptLanguage.rfind("nl", 0), 0u) << acceptLanguage;
    delete page;
}

}  // namespace quorl
