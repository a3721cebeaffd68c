// The passphrase dialog: creates a new vault or unlocks the existing one named by the settings file.
// The slow key derivation runs on a worker thread while the dialog keeps repainting; three failed
// attempts close it with Cancel. On OK the unlocked vault is handed to the caller through TakeVault.
// The vault file's lock (one process per vault) comes before the file is read or made, and the vault
// keeps it; a vault another process has open is not opened ("Quorl heeft deze vault al geopend: ...")
// and costs no attempt. An unlock that cannot start counts as a failed attempt ("Kan vault niet
// openen: ..."). A location that cannot be written after the unlock does not: the vault stays open
// and the user is told once what could not be saved and why.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "vault/qz_vault.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quorl {

class TPasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordForm(QWidget* parent = nullptr);
    ~TPasswordForm() override;

    const std::string& VaultPath() const { return FVaultPath; }
    bool IsNewVault() const { return FIsNewVault; }
    TVault* Vault() const { return FVault.get(); }
    // Hands the unlocked vault over to the caller (nothing after a failure or Cancel).
    std::unique_ptr<TVault> TakeVault() { return std::move(FVault); }

public slots:
    void reject() override;
    // The session ends: the dialog closes as Cancel and writes nothing. A box it shows closes too;
    // an unlock under way finishes first and its vault is dropped.
    void EndForSession();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void btnTogglePasswordClick();
    void btnOKClick();
    void btnCancelClick();
    void UnlockTimerTick();

private:
    friend struct TPasswordFormTestAccess;  // the tests reach the controls through it

    void FormCreate();
    void UpdateMode();
    void LoadVaultPath();
    void SaveVaultPath();
    void DoUnlockInThread();
    void ShowAttemptsLeft();
    void WipeEdits();

    int32_t FAttemptCount = 0;
    int32_t FMaxAttempts = 3;
    std::string FVaultPath;
    bool FIsNewVault = false;
    std::string FSettingsFile;
    std::unique_ptr<TVault> FVault;
    QTimer* FUnlockTimer = nullptr;
    int32_t FDotCount = 0;
    std::atomic<bool> FUnlockDone{false};
    std::string FUnlockError;
    bool FUnlockIsDecryptError = false;
    bool FUnlocking = false;
    bool FSessionEnded = false;

    // Controls, named as on the design.
    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QPushButton* btnTogglePassword;
    QLabel* lblPasswordConfirm;
    QLineEdit* edtPasswordConfirm;
    QLabel* lblVaultPath;
    QLineEdit* edtVaultPath;
    QLabel* lblAttempts;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Makes each attempt's vault; the default is a vault with the program's Argon2 settings that
    // completes background saves on the user-interface thread. Tests install small settings.
    std::function<std::unique_ptr<TVault>()> VaultFactory;
    // Shows the dialog's error boxes. Tests record instead.
    std::function<void(QWidget* parent, const QString& text)> ShowError;
};

// The passphrase dialog's error box: the standard error dialog with one OK button.
void ShowPasswordError(QWidget* AParent, const QString& AText);

}  // namespace quorl
