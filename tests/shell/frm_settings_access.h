// The tests' access to the settings dialog's own controls, to each section's controls and to the
// dialog's seams.
#pragma once

#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

#include "shell/frm_settings.h"
#include "shell/qz_settingssections.h"

namespace quorl {

struct TSettingsFormTestAccess {
    // The dialog's own controls: the section headers and panels, the boxes below them and "Sluiten".
    // Taken afresh after each rebuild.
    struct TFrame {
        QCheckBox* FChkStartup;
        QCheckBox* FChkContextMenu;
        QCheckBox* FChkVisited;
        QPushButton* FBtnClose;
        std::array<QLabel*, kSettingsSectionCount> FSectionHeaders;
        std::array<QWidget*, kSettingsSectionCount> FSectionPanels;
    };
    struct TImport {
        QPushButton* FBtnImport;
    };
    struct TPassphrase {
        QLineEdit* FEdtOldPass;
        QLineEdit* FEdtNewPass;
        QLineEdit* FEdtConfirmPass;
        QPushButton* FBtnPassChange;
        QPushButton* FBtnPassApply;
    };
    struct TMove {
        QLineEdit* FEdtCurrent;
        QLineEdit* FEdtNew;
        QPushButton* FBtnBrowse;
        QPushButton* FBtnMove;
    };
    struct TFileLocations {
        QLineEdit* FEdtExePath;
        QLineEdit* FEdtDBPath;
        QLineEdit* FEdtIniPath;
    };
    struct TProtection {
        std::array<QCheckBox*, kSettingsBlocklistCount> FChkBlocklist;
        std::array<QLabel*, kSettingsBlocklistCount> FLblBlocklistStatus;
        QPushButton* FBtnUpdateLists;
        QListWidget* FLstWhitelist;
        QPushButton* FBtnWhitelistRemove;
        QCheckBox* FChkSponsored;
    };

    static TFrame Of(const TSettingsForm& AForm) {
        return {AForm.FChkStartup, AForm.FChkContextMenu, AForm.FChkVisited,
                AForm.FBtnClose,   AForm.FSectionHeaders, AForm.FSectionPanels};
    }
    static TImport Of(const TImportSection& A) { return {A.FBtnImport}; }
    static TPassphrase Of(const TPassphraseSection& A) {
        return {A.FEdtOldPass, A.FEdtNewPass, A.FEdtConfirmPass, A.FBtnPassChange, A.FBtnPassApply};
    }
    static TMove Of(const TMoveSection& A) { return {A.FEdtCurrent, A.FEdtNew, A.FBtnBrowse, A.FBtnMove}; }
    static TFileLocations Of(const TFileLocationsSection& A) {
        return {A.FEdtExePath, A.FEdtDBPath, A.FEdtIniPath};
    }
    static TProtection Of(const TProtectionSection& A) {
        return {A.FChkBlocklist, A.FLblBlocklistStatus, A.FBtnUpdateLists,
                A.FLstWhitelist, A.FBtnWhitelistRemove, A.FChkSponsored};
    }

    // The controls of the dialog's section at AIndex (0-6, as the headers run) in the current build.
    template <class T>
    static auto SectionOf(const TSettingsForm& AForm, int AIndex) {
        const auto* section = dynamic_cast<const T*>(AForm.FSections.at(AIndex));
        if (section == nullptr) throw std::logic_error("settings section missing");
        return Of(*section);
    }

    // A dialog that places itself in AWorkArea from its first layout on.
    static std::unique_ptr<TSettingsForm> Make(QWidget* AOwner, bool AStartupEnabled,
                                               bool AContextMenuEnabled, int AFontSize, TVault& AVault,
                                               TProgramServices AServices, std::function<QRect()> AWorkArea) {
        return std::unique_ptr<TSettingsForm>(new TSettingsForm(AOwner, AStartupEnabled, AContextMenuEnabled,
                                                                AFontSize, AVault, std::move(AServices),
                                                                std::move(AWorkArea)));
    }
    // The dialog with its state, boxes and file dialogs but none of its controls or sections, for a
    // test that builds one section on a panel of its own.
    static std::unique_ptr<TSettingsForm> MakeWithoutControls(int AFontSize, TVault& AVault,
                                                              TProgramServices AServices) {
        return std::unique_ptr<TSettingsForm>(new TSettingsForm(
            nullptr, false, false, AFontSize, AVault, std::move(AServices),
            [] { return QRect(0, 0, 1280, 800); }, false));
    }
    // The record the dialog hands its sections, for a section a test builds on a panel of its own.
    static TSettingsResults& Results(TSettingsForm& AForm) { return AForm.FResults; }
    static int ActiveSection(const TSettingsForm& AForm) { return AForm.FActiveSection; }
    static auto& ShowMessage(TSettingsForm& AForm) { return AForm.ShowMessage; }
    static auto& RunFileDialog(TSettingsForm& AForm) { return AForm.RunFileDialog; }
    static auto& ShowException(TSettingsForm& AForm) { return AForm.ShowException; }
    static auto& WorkArea(TSettingsForm& AForm) { return AForm.WorkArea; }
};

}  // namespace quorl
