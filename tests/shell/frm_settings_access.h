// The tests' access to the settings dialog's controls, its sections' controls and its seams.
#pragma once

#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

#include "shell/frm_settings.h"
#include "shell/qz_settingssections.h"

namespace quorl {

// The dialog's controls as tests reach them; taken afresh after each rebuild.
struct TSettingsFormTestAccess {
    struct TControls {
        QCheckBox* FChkStartup;
        QCheckBox* FChkContextMenu;
        QCheckBox* FChkVisited;
        QPushButton* FBtnClose;
        std::array<QLabel*, kSettingsSectionCount> FSectionHeaders;
        std::array<QWidget*, kSettingsSectionCount> FSectionPanels;
        QPushButton* FBtnImportHTML;
        QPushButton* FBtnImportCSV;
        QLineEdit* FEdtOldPass;
        QLineEdit* FEdtNewPass;
        QLineEdit* FEdtConfirmPass;
        QPushButton* FBtnPassChange;
        QPushButton* FBtnPassApply;
        QLineEdit* FEdtVaultCurrent;
        QLineEdit* FEdtVaultNew;
        QPushButton* FBtnVaultBrowse;
        QPushButton* FBtnVaultMove;
        QLineEdit* FEdtDBCurrent;
        QLineEdit* FEdtDBNew;
        QPushButton* FBtnDBBrowse;
        QPushButton* FBtnDBMove;
        QLineEdit* FEdtExePath;
        QLineEdit* FEdtDBPath;
        QLineEdit* FEdtIniPath;
        std::array<QCheckBox*, kSettingsBlocklistCount> FChkBlocklist;
        std::array<QLabel*, kSettingsBlocklistCount> FLblBlocklistStatus;
        QPushButton* FBtnUpdateLists;
        QListWidget* FLstWhitelist;
        QPushButton* FBtnWhitelistRemove;
        QCheckBox* FChkSponsored;
    };

    static TControls Of(const TSettingsForm& AForm) {
        const auto& html = Section<TImportSection>(AForm, 0);
        const auto& csv = Section<TImportSection>(AForm, 1);
        const auto& pass = Section<TPassphraseSection>(AForm, 2);
        const auto& vaultMove = Section<TMoveSection>(AForm, 3);
        const auto& dbMove = Section<TMoveSection>(AForm, 4);
        const auto& files = Section<TFileLocationsSection>(AForm, 5);
        const auto& protection = Section<TProtectionSection>(AForm, 6);
        return {AForm.FChkStartup,
                AForm.FChkContextMenu,
                AForm.FChkVisited,
                AForm.FBtnClose,
                AForm.FSectionHeaders,
                AForm.FSectionPanels,
                html.FBtnImport,
                csv.FBtnImport,
                pass.FEdtOldPass,
                pass.FEdtNewPass,
                pass.FEdtConfirmPass,
                pass.FBtnPassChange,
                pass.FBtnPassApply,
                vaultMove.FEdtCurrent,
                vaultMove.FEdtNew,
                vaultMove.FBtnBrowse,
                vaultMove.FBtnMove,
                dbMove.FEdtCurrent,
                dbMove.FEdtNew,
                dbMove.FBtnBrowse,
                dbMove.FBtnMove,
                files.FEdtExePath,
                files.FEdtDBPath,
                files.FEdtIniPath,
                protection.FChkBlocklist,
                protection.FLblBlocklistStatus,
                protection.FBtnUpdateLists,
                protection.FLstWhitelist,
                protection.FBtnWhitelistRemove,
                protection.FChkSponsored};
    }

    // A dialog that places itself in AWorkArea from its first layout on.
    static std::unique_ptr<TSettingsForm> Make(QWidget* AOwner, bool AStartupEnabled,
                                               bool AContextMenuEnabled, int AFontSize, TVault& AVault,
                                               TProgramServices AServices, std::function<QRect()> AWorkArea) {
        return std::unique_ptr<TSettingsForm>(new TSettingsForm(AOwner, AStartupEnabled, AContextMenuEnabled,
                                                                AFontSize, AVault, std::move(AServices),
                                                                std::move(AWorkArea)));
    }
    static auto& ShowMessage(TSettingsForm& AForm) { return AForm.ShowMessage; }
    static auto& RunFileDialog(TSettingsForm& AForm) { return AForm.RunFileDialog; }
    static auto& ShowException(TSettingsForm& AForm) { return AForm.ShowException; }
    static auto& WorkArea(TSettingsForm& AForm) { return AForm.WorkArea; }

private:
    template <class T>
    static const T& Section(const TSettingsForm& AForm, int AIndex) {
        const auto* section = dynamic_cast<const T*>(AForm.FSections.at(AIndex));
        if (section == nullptr) throw std::logic_error("settings section missing");
        return *section;
    }
};

}  // namespace quorl
