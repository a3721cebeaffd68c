// The tests' access to the passphrase dialog's controls, its vaults and its error box.
#pragma once

#include "shell/frm_password.h"

namespace quorl {

// Opens the passphrase dialog to tests in two ways. The widgets come back as the form's own
// pointers, readable through a const form, while the vault factory and the error box come back as
// references into a mutable one.
struct TPasswordFormTestAccess {
    static QLabel* lblPassword(const TPasswordForm& AForm) { return AForm.lblPassword; }
    static QLineEdit* edtPassword(const TPasswordForm& AForm) { return AForm.edtPassword; }
    static QPushButton* btnTogglePassword(const TPasswordForm& AForm) { return AForm.btnTogglePassword; }
    static QLabel* lblPasswordConfirm(const TPasswordForm& AForm) { return AForm.lblPasswordConfirm; }
    static QLineEdit* edtPasswordConfirm(const TPasswordForm& AForm) { return AForm.edtPasswordConfirm; }
    static QLabel* lblVaultPath(const TPasswordForm& AForm) { return AForm.lblVaultPath; }
    static QLineEdit* edtVaultPath(const TPasswordForm& AForm) { return AForm.edtVaultPath; }
    static QLabel* lblAttempts(const TPasswordForm& AForm) { return AForm.lblAttempts; }
    static QPushButton* btnOK(const TPasswordForm& AForm) { return AForm.btnOK; }
    static QPushButton* btnCancel(const TPasswordForm& AForm) { return AForm.btnCancel; }
    // Being a reference, this lets a test put another factory in the form; it has to be in place
    // before the dialog step that calls it.
    static auto& VaultFactory(TPasswordForm& AForm) { return AForm.VaultFactory; }
    static auto& ShowError(TPasswordForm& AForm) { return AForm.ShowError; }
};

}  // namespace quorl
