// quorl-test: labels=browser main=qt
// A bookmark import as the browser window sees it: the imported bookmarks are offered by its address
// completion at once, ranked before the top sites, as its bookmark bar shows them at once.
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/frm_toolbarpanel_access.h"
#include "browser/qz_warningpage.h"
#include "common/qt_wait.h"
#include "common/test_env.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_tranco.h"
#include "shell/qz_bookmarkimport.h"

namespace quorl {
namespace {

// Before the application object exists, as the engine requires.
const bool kSchemeRegistered = [] {
    RegisterQuorlScheme();
    return true;
}();

struct TAnsweringUI : IImportUI {
    std::vector<std::string> Messages;
    void ShowMessage(TImportIcon, const std::string& caption, const std::string& text) override {
        Messages.push_back(caption + ": " + text.substr(0, text.find('\r')));
    }
    std::string ChooseFile(const std::string&, const std::string&) override { return {}; }
};

TEST(BookmarkImportInTheBrowser, ImportedBookmarksAreOfferedByCompletionAtOnce) {
    const std::string folder = test::MakeTempFolder("import");
    // A top site that begins like an imported bookmark's domain.
    test::WriteFile(folder + "/program/tranco_top1m.csv", "1,newsroom.example\r\n");
    TProgramServices services;
    services.Database = std::make_shared<TQuorlDB>(folder + "/quorl.db");
    services.Blocker = std::make_shared<TAdBlocker>(services.Database);
    services.Tranco =
        std::make_shared<TTrancoList>(services.Database, TTrancoFolders{folder, folder + "/program"});
    services.Tranco->LoadFromCache();
    TMenuConfig config(services.Database.get());
    config.LoadFromDB();
    {
        TFullBrowserForm window(services);
        window.SetMenuConfig(&config);
        window.show();
        QLineEdit* bar = TToolbarPanelTestAccess::edtURL(*TFullBrowserFormTestAccess::Toolbar(window));
        const auto offerFor = [&](const QString& typed) {
            bar->setFocus();
            bar->clear();
            QTest::keyClicks(bar, typed);
            test::WaitFor([&] { return bar->text() != typed; }, 3000);
            return bar->text().toStdString();
        };
        ASSERT_EQ(offerFor(QStringLiteral("new")), "newsroom.example");

        // The start menu's import, its refresh of the bar included.
        TAnsweringUI ui;
        ImportFirefoxBookmarks(
            std::string(QUORL_FIXTURES) + "/import/firefox.html", config,
            [&] { window.RefreshBookmarkBar(); }, ui);
        ASSERT_EQ(ui.Messages, std::vector<std::string>{"Import: Firefox import voltooid:"});
        EXPECT_EQ(offerFor(QStringLiteral("new")), "news.example");
        EXPECT_EQ(bar->selectedText().toStdString(), "s.example");
        EXPECT_EQ(offerFor(QStringLiteral("dee")), "deep.example");
    }
    services.Tranco.reset();
}

}  // namespace
}  // namespace quorl
