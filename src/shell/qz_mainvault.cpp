#include "shell/qz_mainvault.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include "platform/qt/input_dialogs.h"
#include "data/qz_utils.h"
#include "platform/text.h"
#include "shell/frm_entry.h"
#include "vault/qt/qz_securestring.h"
#include "vault/qz_securemem.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

bool HasDomain(const std::string& AURL, const std::string& ADomain) {
    return platform::SameTextAscii(ExtractDomain(AURL), ADomain);
}

// The first entry of the site with exactly this user name (and, when asked, no stored user field).
int32_t FindLogin(const TVault& AVault, const std::string& ADomain, const std::string& AUsername,
                  bool AWithoutUserField) {
    for (int32_t i = 0; i < AVault.EntryCount(); ++i) {
        TEntryCopy copy(AVault, i);
        if (copy.Entry.Username != AUsername || !HasDomain(copy.Entry.URL, ADomain)) continue;
        if (AWithoutUserField && !copy.Entry.UserField.empty()) continue;
        return i;
    }
    return -1;
}

struct TDialogValues {
    QString Name, URL, Username, Password;
    ~TDialogValues() { WipeQString(Password); }
};

// The entry dialog for a new login; false when cancelled or when its owner went during its loop.
bool AskNewCredential(QWidget* AParent, TDialogValues& AValues) {
    QPointer<TEntryForm> form = new TEntryForm(AParent);
    // The form overwrites its password edit as it goes.
    struct TDelete {
        QPointer<TEntryForm>& Form;
        ~TDelete() { delete Form.data(); }
    } dispose{form};
    form->setWindowTitle(QStringLiteral("Credential opslaan"));
    form->SetEditMode(false);
    form->SetEntryData(AValues.Name, AValues.URL, AValues.Username, AValues.Password);
    const int result = RunModalDialog(*form);
    if (!form || result != QDialog::Accepted) return false;
    AValues.Name = form->GetName();
    AValues.URL = form->GetURL();
    AValues.Username = form->GetUsername();
    // A copy of our own first: the edit may still share the buffer of the text it was given, and
    // wiping overwrites every string that shares a buffer (the form wipes its edit as it goes, too).
    const QString shared = form->GetPassword();
    QString own(shared.constData(), shared.size());
    WipeQString(AValues.Password);
    AValues.Password = std::move(own);
    return true;
}

}  // namespace

void LookupVaultCredentials(const TVault* AVault, const std::string& ADomain, TSecretString& AUsername,
                            TSecretString& APassword) {
    AUsername.Wipe();
    APassword.Wipe();
    if (!AVault || ADomain.empty()) return;
    for (int32_t i = 0; i < AVault->EntryCount(); ++i) {
        TEntryCopy copy(*AVault, i);
        if (!HasDomain(copy.Entry.URL, ADomain)) continue;
        std::string password = AVault->DecryptSessionPw(copy.Entry.Password);
        TWipeGuard wipe(password);
        AUsername = TSecretString(copy.Entry.Username);
        APassword = TSecretString(password);
        return;
    }
}

std::vector<TCredentialMatch> LookupAllVaultCredentials(const TVault* AVault, const std::string& ADomain) {
    // Asked by domain alone, not for a page: entries of either scheme fit, as for an https page.
    return FindCredentialMatches(AVault, TLoginSite{ADomain, true});
}

TNewCredentialOutcome SaveNewVaultCredential(const std::function<TVault*()>& AVault, QWidget* AParent,
                                             const std::string& AName, const std::string& AURL,
                                             const std::string& AUsername, const std::string& APassword,
                                             const std::string& AUserField) {
    TVault* vault = AVault();
    if (!vault || AUsername.empty() || APassword.empty()) return TNewCredentialOutcome::ncNothing;

    const int32_t index = FindLogin(*vault, ExtractDomain(AURL), AUsername, false);
    if (index >= 0) {
        TEntryCopy copy(*vault, index);
        std::string stored = vault->DecryptSessionPw(copy.Entry.Password);
        const bool samePassword = stored == APassword;
        WipeString(stored);
        if (samePassword && (AUserField.empty() || platform::SameTextAscii(AUserField, copy.Entry.UserField)))
            return TNewCredentialOutcome::ncUnchanged;
        vault->UpdateEntry(index, copy.Entry.Name, copy.Entry.URL, AUsername, APassword, copy.Entry.Group,
                           AUserField);
        vault->SaveAsync();
        return TNewCredentialOutcome::ncUpdated;
    }

    TDialogValues values{QString::fromStdString(AName), QString::fromStdString(AURL),
                         QString::fromStdString(AUsername), QString::fromStdString(APassword)};
    if (!AskNewCredential(AParent, values)) return TNewCredentialOutcome::ncCancelled;
    // The dialog ran an event loop: the vault may have been locked meanwhile.
    vault = AVault();
    if (!vault) return TNewCredentialOutcome::ncNothing;
    std::string password = SecretUtf8(values.Password);
    TWipeGuard wipe(password);
    vault->AddEntry(values.Name.toStdString(), values.URL.toStdString(), values.Username.toStdString(),
                    password, "", AUserField);
    vault->SaveAsync();
    return TNewCredentialOutcome::ncAdded;
}

bool DeleteVaultCredential(TVault* AVault, int32_t AIndex) {
    if (!AVault || AIndex < 0 || AIndex >= AVault->EntryCount()) return false;
    AVault->DeleteEntry(AIndex);
    AVault->SaveAsync();
    return true;
}

bool UpdateVaultCredentialField(TVault* AVault, const std::string& ADomain, const std::string& AUsername,
                                const std::string& AUserField) {
    // An empty field would leave the entry as it is.
    if (!AVault || AUserField.empty()) return false;
    const int32_t index = FindLogin(*AVault, ADomain, AUsername, true);
    if (index < 0) return false;
    TEntryCopy copy(*AVault, index);
    std::string password = AVault->DecryptSessionPw(copy.Entry.Password);
    TWipeGuard wipe(password);
    AVault->UpdateEntry(index, copy.Entry.Name, copy.Entry.URL, copy.Entry.Username, password,
                        copy.Entry.Group, AUserField);
    AVault->SaveAsync();
    return true;
}

}  // namespace quorl
