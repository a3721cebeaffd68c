// TFullBrowserForm's wiring of the logins, the page scripts and the page messages that go with them.
// The logic lives in TBrowserLogins, qz_credentials, qz_pagescripts and qz_pagemessages; this file only
// connects them to the window's engine, vault, blocker and widgets.
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>

#include "browser/frm_fullbrowser.h"
#include "browser/qz_browserchrome.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_linkbadge.h"
#include "browser/qz_pagemessages.h"
#include "data/qz_adblock.h"
#include "vault/qz_securemem.h"

namespace quorl {

void TFullBrowserForm::WireLogins() {
    FExternLinkBadge = new TExternLinkBadge(this);

    TLoginWindowAccess access;
    access.Vault = [this] { return FVault; };
    access.PageURL = [this] { return FPage->url().toString(QUrl::FullyEncoded).toStdString(); };
    access.RunScript = [this](const std::string& script, bool pageWorld) {
        QString text = QString::fromStdString(script);
        FPage->runJavaScript(text,
                             pageWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld);
        std::fill(text.begin(), text.end(), QChar(0));  // the fill script carries the password
    };
    access.SponsoredFilterOn = [this] {
        return FServices.Blocker && FServices.Blocker->SponsoredFilterEnabled();
    };
    access.CosmeticSelectors = [this](const std::string& domain) {
        return FServices.Blocker ? FServices.Blocker->GetCosmeticSelectors(domain)
                                 : std::vector<std::string>{};
    };
    access.NewPasswordHint = [this] { return FNewPasswordHint; };
    FLogins = new TBrowserLogins(std::move(access), this);
    connect(FChrome, &TBrowserChrome::pageInput, FLogins, &TBrowserLogins::UserInput);

    TWebMessageHandlers& h = FDispatcher.Handlers;
    const auto loginReported = [this](const TWebMessage& m) {
        std::string username = m.Text("username"), password = m.Text("password");
        FLogins->LoginReported(m.Source, m.Text("url"), m.Text("title"), username, password,
                               m.Text("userfield"), m.Flag("typed"));
        WipeString(username);
        WipeString(password);
    };
    h.OnFormSubmit = loginReported;
    h.OnFormData = loginReported;
    h.OnLearnField = [this](const TWebMessage& m) {
        FLogins->UserFieldLearned(m.Source, m.Text("userfield"));
    };
    h.OnSpaNav = [this](const TWebMessage&) {
        // The page's own address as the engine has it; the message's is not used.
        FCurrentURL = FPage->url().toString(QUrl::FullyEncoded).toStdString();
        ShowAddress(FPage->url());
        FNewPasswordHint = false;
        FLogins->PageAddressChanged();
    };
    h.OnExternLink = [this](const TWebMessage& m) { FExternLinkBadge->ShowFor(m.Text("domain"), FView); };
    h.OnAddBookmark = [this](const TWebMessage& m) {
        if (!AddBookmarkFromPage(FMenuConfig, m.Text("title"), m.Text("url"), m.Text("icon"))) return;
        RefreshBookmarkBar();
        if (FEvents.OnBookmarkMenuChanged) FEvents.OnBookmarkMenuChanged();  // the start menu shows them too
    };
    h.OnCloseHelp = [this](const TWebMessage&) {
        FPage->triggerAction(QWebEnginePage::Back);
        pnlToolbar->show();
        UpdateBookmarkPanel();
    };
}

}  // namespace quorl
