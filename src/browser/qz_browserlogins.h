// The logins of one browser window: the held credential, the filling period (a 600 ms timer that runs
// five times and injects the page scripts, and the fill script while the page is on the login's site),
// the picker, and what the window does with "formsubmit", "formdata", "learnfield" and "spaNav".
// The window gives it access to the engine through TLoginWindowAccess and calls it from its navigation
// events and its message handlers; everything it decides on is the engine's own page address.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/qz_credentials.h"

class QTimer;

namespace quorl {

class TVault;

struct TLoginWindowAccess {
    std::function<TVault*()> Vault;        // the window's vault, or null
    std::function<std::string()> PageURL;  // the engine's current address of the page
    // Runs a script in the page without waiting (in our isolated world, or the page's own).
    std::function<void(const std::string& AScript, bool APageWorld)> RunScript;
    std::function<bool()> SponsoredFilterOn;
    std::function<std::vector<std::string>(const std::string& ADomain)> CosmeticSelectors;
    std::function<bool()> NewPasswordHint;
};

class TBrowserLogins : public QObject {
    Q_OBJECT
public:
    TBrowserLogins(TLoginWindowAccess AAccess, QObject* AParent);
    ~TBrowserLogins() override;

    // The picker; tests put in their own.
    TPickCredentialFunc Pick;

    // The window starts loading another address: the held login goes, the filling period ends.
    void Navigating();
    // A navigation completed: a new selection for the page and a new filling period.
    void PageLoaded();
    // "spaNav": the page changed its own address. Acted on only when the engine's address changed since
    // the last selection; the address a message names is never used.
    void PageAddressChanged();
    // "formsubmit" and "formdata", with the engine's address of the posting page. AReportedURL is the
    // address the page script read from its own document: a report whose site is not the posting
    // page's (a document the window has already left) is dropped.
    void LoginReported(const std::string& ASourceURL, const std::string& AReportedURL,
                       const std::string& ATitle, const std::string& AUsername, const std::string& APassword,
                       const std::string& AUserField);
    // "learnfield".
    void UserFieldLearned(const std::string& ASourceURL, const std::string& AUserField);
    // The window closes: everything held is wiped.
    void Close();

    // The filling period.
    void StartInjection();
    void InjectTimerTick();

    const THeldCredential& Held() const { return FHeld; }
    bool PickerActive() const { return *FPickerActive; }
    int InjectAttempts() const { return FInjectAttempts; }
    QTimer* InjectTimer() const { return FInjectTimer; }

private:
    void Drop();
    // False when this object was freed while the picker was open.
    bool SelectFor(const std::string& APageURL);

    TLoginWindowAccess FAccess;
    THeldCredential FHeld;
    QTimer* FInjectTimer;
    int FInjectAttempts = 0;
    std::shared_ptr<bool> FPickerActive = std::make_shared<bool>(false);  // outlives a freed window
    unsigned FSelection = 0;  // grows with every drop: a picker that returns late knows it is stale
    std::string FSelectedURL;
};

}  // namespace quorl
