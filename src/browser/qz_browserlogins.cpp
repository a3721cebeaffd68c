#include "browser/qz_browserlogins.h"

#include <QPointer>
#include <QTimer>

#include "browser/frm_credpicker.h"
#include "browser/qz_pagescripts.h"
#include "data/qz_utils.h"
#include "vault/qz_securemem.h"
#include "vault/qz_vault.h"

namespace quorl {

void TUserInputGate::Record(const std::string& ADomain, TClock::time_point ANow) {
    FDomain = ADomain;
    FAt = ANow;
    FUsed = false;
}

bool TUserInputGate::Open(const std::string& ADomain, TClock::time_point ANow) const {
    return !FUsed && !FDomain.empty() && ADomain == FDomain && ANow >= FAt && ANow - FAt <= kUserInputWindow;
}

void TUserInputGate::Clear() {
    FDomain.clear();
    FUsed = true;
}

TBrowserLogins::TBrowserLogins(TLoginWindowAccess AAccess, QObject* AParent)
    : QObject(AParent), FAccess(std::move(AAccess)), FInjectTimer(new QTimer(this)), Pick(PickCredential) {
    FInjectTimer->setInterval(600);
    connect(FInjectTimer, &QTimer::timeout, this, [this] { InjectTimerTick(); });
}

TBrowserLogins::~TBrowserLogins() {
    FHeld.Clear();
}

void TBrowserLogins::Drop() {
    ++FSelection;
    FHeld.Clear();
}

void TBrowserLogins::Navigating() {
    FInput.Clear();
    FInjectTimer->stop();
    FInjectAttempts = 0;
    Drop();
    FSelectedURL.clear();
}

void TBrowserLogins::PageLoaded() {
    Drop();
    const std::string url = FAccess.PageURL ? FAccess.PageURL() : std::string();
    if (SelectFor(url)) StartInjection();
}

void TBrowserLogins::PageAddressChanged() {
    const std::string url = FAccess.PageURL ? FAccess.PageURL() : std::string();
    if (url == FSelectedURL) return;
    Drop();
    if (SelectFor(url)) StartInjection();
}

bool TBrowserLogins::SelectFor(const std::string& APageURL) {
    FSelectedURL = APageURL;
    TVault* vault = FAccess.Vault ? FAccess.Vault() : nullptr;
    if (!vault) return true;
    // The picker runs an event loop in which this window may even be closed and freed: nothing of
    // this object is touched after it unless it still exists.
    QPointer<TBrowserLogins> alive(this);
    std::shared_ptr<bool> pickerActive = FPickerActive;
    TSelectionContext context;
    context.Vault = [alive, this]() -> TVault* { return alive && FAccess.Vault ? FAccess.Vault() : nullptr; };
    context.Pick = Pick;
    const unsigned selection = FSelection;
    context.StillWanted = [alive, this, selection] { return alive && FSelection == selection; };
    context.PickerActive = pickerActive.get();
    THeldCredential taken;
    if (SelectCredential(context, LoginSiteOf(APageURL), taken) && alive && FSelection == selection)
        FHeld = std::move(taken);
    taken.Clear();
    return !alive.isNull();
}

void TBrowserLogins::StartInjection() {
    FInjectAttempts = 0;
    FInjectTimer->start();
}

void TBrowserLogins::InjectTimerTick() {
    if (!FInjectTimer->isActive()) return;
    ++FInjectAttempts;
    try {
        if (FAccess.RunScript && FAccess.PageURL) {
            const std::string url = FAccess.PageURL();
            if (MayFill(FHeld, url)) {
                std::string fill = BuildFillScript(FHeld);
                TWipeGuard wipe(fill);
                FAccess.RunScript(fill, false);
            }
            TTickState state;
            state.PageURL = url;
            state.SponsoredFilterOn = FAccess.SponsoredFilterOn && FAccess.SponsoredFilterOn();
            state.NewPasswordHint = FAccess.NewPasswordHint && FAccess.NewPasswordHint();
            for (const TScriptRun& run : ScriptsForTick(state)) {
                if (run.Script == TPageScript::psSponsoredFilter) {
                    std::vector<std::string> selectors;
                    if (FAccess.CosmeticSelectors) selectors = FAccess.CosmeticSelectors(ExtractDomain(url));
                    FAccess.RunScript(SponsoredFilterScript(selectors), false);
                } else {
                    FAccess.RunScript(PageScriptText(run.Script), run.PageWorld);
                }
            }
        }
    } catch (...) {
        // A page that cannot take a script costs only this tick.
    }
    if (FInjectAttempts > 4) {
        FInjectTimer->stop();
        FHeld.WipeSecrets();
    }
}

void TBrowserLogins::LoginReported(const std::string& ASourceURL, const std::string& AReportedURL,
                                   const std::string& ATitle, const std::string& AUsername,
                                   const std::string& APassword, const std::string& AUserField,
                                   bool APasswordTyped) {
    TVault* vault = FAccess.Vault ? FAccess.Vault() : nullptr;
    const TLoginSite site = LoginSiteOf(ASourceURL);
    if (!vault || site.Domain.empty() || ExtractDomain(AReportedURL) != site.Domain) return;
    if (!FInput.Open(site.Domain, Now())) return;
    const TSaveResult result =
        SaveCredentialFromPage(vault, ATitle, site, AUsername, APassword, AUserField, APasswordTyped);
    if (result.Outcome != TSaveOutcome::soAdded && result.Outcome != TSaveOutcome::soUpdated) return;
    FInput.Use();
    vault->SaveAsync();
}

void TBrowserLogins::WireMessages(TWebMessageHandlers& AHandlers) {
    const auto loginReported = [this](const TWebMessage& m) {
        std::string username = m.Text("username"), password = m.Text("password");
        LoginReported(m.Source, m.Text("url"), m.Text("title"), username, password, m.Text("userfield"),
                      m.Flag("typed"));
        WipeString(username);
        WipeString(password);
    };
    AHandlers.OnFormSubmit = loginReported;
    AHandlers.OnFormData = loginReported;
    AHandlers.OnLearnField = [this](const TWebMessage& m) {
        UserFieldLearned(m.Source, m.Text("userfield"));
    };
}

void TBrowserLogins::UserInput() {
    FInput.Record(LoginSiteOf(FAccess.PageURL ? FAccess.PageURL() : std::string()).Domain, Now());
}

void TBrowserLogins::UserFieldLearned(const std::string& ASourceURL, const std::string& AUserField) {
    // Only the fill script posts this, from the held login's own site.
    const TLoginSite site = LoginSiteOf(ASourceURL);
    if (FHeld.Domain.empty() || site.Domain != FHeld.Domain) return;
    FHeld.UserField = AUserField;
    if (FHeld.UserField.empty()) return;
    TVault* vault = FAccess.Vault ? FAccess.Vault() : nullptr;
    if (UpdateUserField(vault, site, FHeld.Username, FHeld.UserField)) vault->SaveAsync();
}

void TBrowserLogins::Close() {
    FInput.Clear();
    FInjectTimer->stop();
    Drop();
}

}  // namespace quorl
