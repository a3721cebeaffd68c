/*
 * Turns page events into a held credential, fill scripts and vault saves. A page load or a changed
 * address drops the old credential, selects a new one and starts the timer, whose ticks fill it
 * in. In the other direction, a login report passes the input gate and is then saved, refused or
 * parked until AnswerChange. Selection may run a nested event loop, so the selection counter and a
 * guarded pointer decide whether its result still applies.
 */
#include "browser/qz_browserlogins.h"

#include <QPointer>
#include <QTimer>
#include <utility>

#include "browser/frm_credpicker.h"
#include "browser/qz_pagescripts.h"
#include "data/qz_utils.h"
#include "vault/qz_securemem.h"
#include "vault/qz_vault.h"

namespace quorl {

// Each new input arms the gate again, even after a use. An empty domain overwrites the previous
// input too and so leaves the gate shut.
void TUserInputGate::Record(const std::string& ADomain, TClock::time_point ANow) {
    FDomain = ADomain;
    FAt = ANow;
    FUsed = false;
}

bool TUserInputGate::Open(const std::string& ADomain, TClock::time_point ANow) const {
    // Both ends of the window are checked: input at 10.000 s admits a report at 15.000 s but not
    // at 15.001 s, nor one dated before the input.
    return !FUsed && !FDomain.empty() && ADomain == FDomain && ANow >= FAt && ANow - FAt <= kUserInputWindow;
}

void TUserInputGate::Clear() {
    FDomain.clear();
    FUsed = true;
}

TBrowserLogins::TBrowserLogins(const TBrowserState& AState, TLoginWindowAccess AAccess, QObject* AParent)
    : QObject(AParent),
      FState(AState),
      FAccess(std::move(AAccess)),
      FInjectTimer(new QTimer(this)),
      Pick(PickCredential) {
    FInjectTimer->setInterval(600);
    connect(FInjectTimer, &QTimer::timeout, this, [this] { InjectTimerTick(); });
}

TBrowserLogins::~TBrowserLogins() {
    FHeld.Clear();
    // Reset directly rather than through DropChange, so no signal leaves a half-destroyed object.
    FChange.reset();
}

void TBrowserLogins::Drop() {
    // Only equality with the number a selection started with matters, so this one step makes the
    // result of a picker still open worthless.
    ++FSelection;
    FHeld.Clear();
}

void TBrowserLogins::Navigating() {
    FInput.Clear();
    FSpaceDomain.clear();
    DropChange();
    FInjectTimer->stop();
    FInjectAttempts = 0;
    Drop();
    // With no remembered address, the next PageAddressChanged selects again even for the address
    // just left.
    FSelectedURL.clear();
}

void TBrowserLogins::PageLoaded() {
    Drop();
    const std::string url = FAccess.PageURL ? FAccess.PageURL() : std::string();
    MainFrameAddress(url);
    // False means this object is gone, so no member may be touched after it, not even the timer.
    if (SelectFor(url)) StartInjection();
}

void TBrowserLogins::PageAddressChanged() {
    const std::string url = FAccess.PageURL ? FAccess.PageURL() : std::string();
    MainFrameAddress(url);
    // The same address again keeps the held login and lets the running period go on.
    if (url == FSelectedURL) return;
    Drop();
    if (SelectFor(url)) StartInjection();
}

bool TBrowserLogins::SelectFor(const std::string& APageURL) {
    // Stored before the picker opens: a PageAddressChanged for this address that arrives in its
    // event loop then returns early and starts no second selection.
    FSelectedURL = APageURL;
    TVault* vault = FState.Vault;
    // Without a vault the answer is still true, because the page scripts need the filling period
    // even with no login to fill.
    if (!vault) return true;
    // The picker runs an event loop in which this window may even be closed and freed: nothing of
    // this object is touched after it unless it still exists.
    QPointer<TBrowserLogins> alive(this);
    // The context carries only a raw pointer to the flag, so this local share keeps the flag valid
    // if the object dies during the selection.
    std::shared_ptr<bool> pickerActive = FPickerActive;
    TSelectionContext context;
    context.Vault = [alive, this]() -> TVault* { return alive ? FState.Vault : nullptr; };
    context.Pick = Pick;
    const unsigned selection = FSelection;
    context.StillWanted = [alive, this, selection] { return alive && FSelection == selection; };
    context.PickerActive = pickerActive.get();
    THeldCredential taken;
    // The order matters: alive is tested before FSelection is read. A login chosen for a selection
    // since dropped never reaches FHeld.
    if (SelectCredential(context, LoginSiteOf(APageURL), taken) && alive && FSelection == selection)
        FHeld = std::move(taken);
    taken.Clear();
    return !alive.isNull();
}

void TBrowserLogins::StartInjection() {
    FInjectAttempts = 0;
    // Starting a running timer restarts its interval, so ticks come 600, 1200, 1800, 2400 and 3000
    // ms after the latest start.
    FInjectTimer->start();
}

void TBrowserLogins::InjectTimerTick() {
    if (!FInjectTimer->isActive()) return;
    // Counted before anything can throw, so a page that fails on every tick still reaches the end
    // of the period.
    ++FInjectAttempts;
    try {
        if (FAccess.RunScript && FAccess.PageURL) {
            // Read anew on each tick, so MayFill judges the page shown now and not the one the
            // login was selected for.
            const std::string url = FAccess.PageURL();
            if (MayFill(FHeld, url)) {
                std::string fill = BuildFillScript(FHeld);
                // Wipes the script text on leaving the block, also when RunScript throws.
                TWipeGuard wipe(fill);
                FAccess.RunScript(fill, false);
            }
            TTickState state;
            state.PageURL = url;
            state.SponsoredFilterOn = FAccess.SponsoredFilterOn && FAccess.SponsoredFilterOn();
            state.NewPasswordHint = FState.NewPasswordHint;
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
    // The fifth tick still fills, then ends the period and wipes the secrets, since no later tick
    // needs them.
    if (FInjectAttempts > 4) {
        FInjectTimer->stop();
        FHeld.WipeSecrets();
    }
}

void TBrowserLogins::LoginReported(const std::string& ASourceURL, const std::string& AReportedURL,
                                   const std::string& ATitle, const std::string& AUsername,
                                   const std::string& APassword, const std::string& AUserField,
                                   TPasswordOrigin AOrigin, const std::string& ACurrent) {
    TVault* vault = FState.Vault;
    const TLoginSite site = LoginSiteOf(ASourceURL);
    // The reported address is only compared; the site to save under comes from the engine's
    // address. A refusal here does not spend the input.
    if (!vault || site.Domain.empty() || ExtractDomain(AReportedURL) != site.Domain ||
        !FInput.Open(site.Domain, Now())) {
        emit loginReportRefused(false);
        return;
    }
    const TSaveResult result =
        SaveCredentialFromPage(vault, ATitle, site, AUsername, APassword, AUserField, AOrigin, ACurrent);
    // Only a save or a question spends the input. After soNothing or soRefused a further report
    // within the window can still succeed.
    switch (result.Outcome) {
        case TSaveOutcome::soAdded:
        case TSaveOutcome::soUpdated:
            FInput.Use();
            vault->SaveAsync();
            break;
        case TSaveOutcome::soAskReplace:
            FInput.Use();
            AskChange(*vault, result.Index, site, ATitle, AUsername, APassword, AUserField, ACurrent);
            break;
        case TSaveOutcome::soNothing:
        case TSaveOutcome::soRefused:
            emit loginReportRefused(true);
            break;
    }
}

// AIndex serves only to read the stored name now; it is not kept, because entries may move before
// the user answers.
void TBrowserLogins::AskChange(const TVault& AVault, int32_t AIndex, const TLoginSite& ASite,
                               const std::string& ATitle, const std::string& AUsername,
                               const std::string& APassword, const std::string& AUserField,
                               const std::string& ACurrent) {
    auto change = std::make_unique<TPendingChange>();
    change->Vault = &AVault;
    change->Site = ASite;
    change->Name = ATitle;
    change->Username = AUsername;
    change->UserField = AUserField;
    change->Password.Init(APassword.size());
    change->Password.CopyFrom(APassword.data(), APassword.size());
    if (!ACurrent.empty()) {
        change->Current.Init(ACurrent.size());
        change->Current.CopyFrom(ACurrent.data(), ACurrent.size());
    }
    // The question names the entry as stored, not as the page wrote it.
    QString storedName;
    {
        TEntryCopy copy(AVault, AIndex);
        storedName = QString::fromStdString(copy.Entry.Username);
    }
    // Stored before the signal, so a slot that answers at once finds the change waiting.
    FChange = std::move(change);  // a newer change replaces the one waiting
    emit changeQuestionAsked(storedName, QString::fromStdString(ASite.Domain));
}

void TBrowserLogins::AnswerChange(bool AReplace) {
    // Taken out before the signal below, so a second answer arriving from a slot finds nothing and
    // returns.
    std::unique_ptr<TPendingChange> change = std::move(FChange);
    if (!change) return;
    emit changeQuestionDropped();
    TVault* vault = FState.Vault;
    // The remembered vault pointer is only compared, never dereferenced, so it need not still
    // point to a living vault.
    if (!AReplace || !vault || vault != change->Vault) return;
    const auto text = [](const TSecureBytes& ABytes) {
        return TSecretString(std::string_view(reinterpret_cast<const char*>(ABytes.Data()), ABytes.Size()));
    };
    const TSecretString password = text(change->Password), current = text(change->Current);
    const TSaveResult result = ReplaceStoredPassword(vault, change->Name, change->Site, change->Username,
                                                     password.Str(), change->UserField, current.Str());
    if (result.Outcome == TSaveOutcome::soUpdated) vault->SaveAsync();
}

void TBrowserLogins::MainFrameAddress(const std::string& AURL) {
    // Another site (even another host of the same owner), or a page without one (about:blank, data:),
    // could lay its own button where the question's was.
    if (FChange && LoginSiteOf(AURL).Domain != FChange->Site.Domain) DropChange();
}

void TBrowserLogins::VaultChanged(const TVault* AVault) {
    // A null AVault differs from every remembered vault, so locking drops the change as well.
    if (FChange && FChange->Vault != AVault) DropChange();
}

void TBrowserLogins::DropChange() {
    if (!FChange) return;
    FChange.reset();
    emit changeQuestionDropped();
}

// The handlers capture this object, so they must not be called after it is destroyed.
void TBrowserLogins::WireMessages(TWebMessageHandlers& AHandlers) {
    const auto loginReported = [this](const TWebMessage& m, bool ASaveCommand) {
        const TSecretString username = m.SecretText("username"), password = m.SecretText("password"),
                            current = m.SecretText("current");
        // The typed flag wins over the message kind: "formdata" with it gives poTyped, without it
        // poSaveCommand, and "formsubmit" without it poPage.
        const TPasswordOrigin origin = m.Flag("typed") ? TPasswordOrigin::poTyped
                                       : ASaveCommand  ? TPasswordOrigin::poSaveCommand
                                                       : TPasswordOrigin::poPage;
        LoginReported(m.Source, m.Text("url"), m.Text("title"), username.Str(), password.Str(),
                      m.Text("userfield"), origin, current.Str());
    };
    AHandlers.OnFormSubmit = [loginReported](const TWebMessage& m) { loginReported(m, false); };
    AHandlers.OnFormData = [loginReported](const TWebMessage& m) { loginReported(m, true); };
    AHandlers.OnLearnField = [this](const TWebMessage& m) {
        UserFieldLearned(m.Source, m.Text("userfield"));
    };
    AHandlers.OnActivate = [this](const TWebMessage& m) { ControlActivated(m.Source); };
}

void TBrowserLogins::UserInput() {
    FInput.Record(LoginSiteOf(FAccess.PageURL ? FAccess.PageURL() : std::string()).Domain, Now());
}

void TBrowserLogins::SpacePressed() {
    FSpaceDomain = LoginSiteOf(FAccess.PageURL ? FAccess.PageURL() : std::string()).Domain;
    FSpaceAt = Now();
}

void TBrowserLogins::ControlActivated(const std::string& ASourceURL) {
    // Taken out before the checks, so even a message from another site uses up the Space.
    const std::string domain = std::exchange(FSpaceDomain, std::string());
    // The script posts on the key's way into the page, so its word follows the key within moments.
    if (!domain.empty() && LoginSiteOf(ASourceURL).Domain == domain && Now() - FSpaceAt <= kUserInputWindow)
        FInput.Record(domain, FSpaceAt);
}

void TBrowserLogins::UserFieldLearned(const std::string& ASourceURL, const std::string& AUserField) {
    // Only the fill script posts this, from the held login's own site.
    const TLoginSite site = LoginSiteOf(ASourceURL);
    if (FHeld.Domain.empty() || site.Domain != FHeld.Domain) return;
    // The held copy changes first, so later ticks build the fill script with the new field. An
    // empty name clears it there but never reaches the vault.
    FHeld.UserField = AUserField;
    if (FHeld.UserField.empty()) return;
    TVault* vault = FState.Vault;
    if (UpdateUserField(vault, site, FHeld.Username, FHeld.UserField)) vault->SaveAsync();
}

void TBrowserLogins::Close() {
    FInput.Clear();
    FSpaceDomain.clear();
    DropChange();
    FInjectTimer->stop();
    // Also makes a picker still open stale, so its choice is not held after closing.
    Drop();
}

}  // namespace quorl
