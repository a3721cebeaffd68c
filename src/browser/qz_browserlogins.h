// The logins of one browser window: the held credential, the filling period (a 600 ms timer that runs
// five times and injects the page scripts, and the fill script while the page is on the login's site),
// the picker, what the window does with "formsubmit", "formdata", "learnfield" and "spaNav", and the
// typed password change that waits for the user's answer in the window's bar.
// The window gives it access to the engine through TLoginWindowAccess and calls it from its navigation
// events and its message handlers; everything it decides on is the engine's own page address.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/qz_browserstate.h"
#include "browser/qz_credentials.h"
#include "browser/qz_webmessages.h"
#include "vault/qz_securemem.h"

class QTimer;

namespace quorl {

class TVault;

// What only the engine or the blocker knows, and the scripts run in the page.
struct TLoginWindowAccess {
    std::function<std::string()> PageURL;  // the engine's current address of the page
    // Runs a script in the page without waiting (in our isolated world, or the page's own).
    std::function<void(const std::string& AScript, bool APageWorld)> RunScript;
    std::function<bool()> SponsoredFilterOn;
    std::function<std::vector<std::string>(const std::string& ADomain)> CosmeticSelectors;
};

// How long after the user's input on a page a login report of that page still counts. A login click or
// Enter sends its request at once, or after one round trip for a token on a slow line, well within
// this; a longer time would only give a script that runs after an unrelated click more room.
inline constexpr std::chrono::milliseconds kUserInputWindow{5000};

// The user's last input on a page: a click, a tap, Enter, a Space that activated a control in the page,
// or the page menu's save command. A login report counts only shortly after one on the same site, and
// one input allows one save (or one question).
class TUserInputGate {
public:
    using TClock = std::chrono::steady_clock;
    void Record(const std::string& ADomain, TClock::time_point ANow);
    // An unused input on this site, at most kUserInputWindow before ANow.
    bool Open(const std::string& ADomain, TClock::time_point ANow) const;
    // A save was made on the input.
    void Use() { FUsed = true; }
    void Clear();

private:
    std::string FDomain;
    TClock::time_point FAt{};
    bool FUsed = true;
};

class TBrowserLogins : public QObject {
    Q_OBJECT
public:
    // AState is the window's (its vault and the page's new-password hint); it outlives this object.
    TBrowserLogins(const TBrowserState& AState, TLoginWindowAccess AAccess, QObject* AParent);
    ~TBrowserLogins() override;

    // The window starts loading another address: the held login goes, the filling period ends.
    void Navigating();
    // A navigation completed: a new selection for the page and a new filling period.
    void PageLoaded();
    // "spaNav": the page changed its own address. Acted on only when the engine's address changed since
    // the last selection; the address a message names is never used.
    void PageAddressChanged();
    // The main frame starts loading, shows or has loaded AURL (the engine's own address): a waiting
    // change goes with its question unless AURL is a page of the change's site (the same domain).
    void MainFrameAddress(const std::string& AURL);
    // The user clicked, tapped, pressed Enter in the page, or chose the page menu's save command.
    void UserInput();
    // The user pressed Space in the page. It is the user's input only when our page script reports
    // ("activate") that it activated a control (a button, a submit or reset input, a checkbox, a
    // radio); a Space typed into a field or an editable element is none, whatever the page does next.
    void SpacePressed();
    // "activate": our page script saw the user's Space on a focused control. It makes the last Space
    // pressed in the page the user's input, once, when it came from that page's site.
    void ControlActivated(const std::string& ASourceURL);
    // "formsubmit" and "formdata", with the engine's address of the posting page. AReportedURL is the
    // address the page script read from its own document: a report whose site is not the posting
    // page's (a document the window has already left) is dropped, and so is one that no fresh user
    // input on the site comes before. AOrigin: whose the password is; ACurrent: the current field of a
    // form that sets a new password (see SaveCredentialFromPage). A typed change of a stored password
    // is not saved: it waits for the user's answer (changeQuestionAsked), and a newer one takes its place.
    void LoginReported(const std::string& ASourceURL, const std::string& AReportedURL,
                       const std::string& ATitle, const std::string& AUsername, const std::string& APassword,
                       const std::string& AUserField, TPasswordOrigin AOrigin,
                       const std::string& ACurrent = {});
    // The user's answer to the waiting change: replace the stored password (the entry is looked up
    // again by site and user name; when it is gone nothing is saved) or keep it. The change goes either way.
    // It waits only while the window stays on its site (MainFrameAddress).
    void AnswerChange(bool AReplace);
    bool ChangePending() const { return FChange != nullptr; }
    // The window's vault is now AVault (another one, or none while locked): a change reported for
    // another vault is dropped with its question.
    void VaultChanged(const TVault* AVault);
    // "learnfield".
    void UserFieldLearned(const std::string& ASourceURL, const std::string& AUserField);
    // Sets the handlers of "formsubmit", "formdata" and "learnfield". The secrets of a message are read
    // into holders that wipe themselves, whatever a later read or the save throws.
    void WireMessages(TWebMessageHandlers& AHandlers);
    // The window closes: everything held is wiped, a waiting change dropped.
    void Close();

    // The filling period.
    void StartInjection();
    void InjectTimerTick();

    const THeldCredential& Held() const { return FHeld; }
    bool PickerActive() const { return *FPickerActive; }
    int InjectAttempts() const { return FInjectAttempts; }
    QTimer* InjectTimer() const { return FInjectTimer; }

signals:
    // A typed change of a stored login waits for the user's answer: the stored entry's user name and the
    // site, both plain text. Asked again for a newer change.
    void changeQuestionAsked(const QString& AUsername, const QString& ASite);
    // No change waits any more.
    void changeQuestionDropped();
    // A login report was handled and changed nothing, neither a save nor a question. AAfterUserInput:
    // false when no fresh input of the user on the page's site came before it (or it was not the
    // page's), true when the save rules refused it.
    void loginReportRefused(bool AAfterUserInput);

private:
    friend struct TBrowserLoginsTestAccess;  // the tests reach the seams through it

    // A typed password for a stored login, waiting for the user's word; the password and the form's
    // current one (which finds the entry when the form has no user name) in page-locked memory.
    struct TPendingChange {
        const TVault* Vault = nullptr;  // the vault it was reported for
        TLoginSite Site;
        std::string Name, Username, UserField;
        TSecureBytes Password, Current;
        ~TPendingChange() { WipeString(Username); }
    };
    void AskChange(const TVault& AVault, int32_t AIndex, const TLoginSite& ASite, const std::string& ATitle,
                   const std::string& AUsername, const std::string& APassword, const std::string& AUserField,
                   const std::string& ACurrent);
    void DropChange();
    void Drop();
    // False when this object was freed while the picker was open.
    bool SelectFor(const std::string& APageURL);

    const TBrowserState& FState;
    TLoginWindowAccess FAccess;
    THeldCredential FHeld;
    QTimer* FInjectTimer;
    int FInjectAttempts = 0;
    std::shared_ptr<bool> FPickerActive = std::make_shared<bool>(false);  // outlives a freed window
    // The picker; tests put in their own.
    TPickCredentialFunc Pick;
    // The clock of the input gate; tests put in their own.
    std::function<TUserInputGate::TClock::time_point()> Now = TUserInputGate::TClock::now;
    unsigned FSelection = 0;  // grows with every drop: a picker that returns late knows it is stale
    std::string FSelectedURL;
    TUserInputGate FInput;
    // The last Space pressed in the page, until the page script says it activated a control.
    std::string FSpaceDomain;
    TUserInputGate::TClock::time_point FSpaceAt{};
    std::unique_ptr<TPendingChange> FChange;
};

}  // namespace quorl
