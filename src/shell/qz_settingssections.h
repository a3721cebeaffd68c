// The sections of the settings dialog. Each builds its controls in its panel, loads them from the
// current state (the vault, the database, the blocker) and applies what the user does there; what is
// carried out after the dialog closed, it records in the results the dialog hands it. A section is a
// child of its panel, so it goes with its controls when the dialog rebuilds itself.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "shell/frm_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorl {

class TSectionBuilder;

class TSettingsSection : public QObject {
public:
    // Creates the controls at the builder's running position, fills them and wires their handlers.
    virtual void Build(TSectionBuilder& AB) = 0;

protected:
    TSettingsSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel)
        : QObject(APanel), FForm(AForm), FResults(AResults) {}
    TSettingsForm& FForm;
    // The dialog's record: a section writes its own choices and reads whether a lock closed the dialog.
    TSettingsResults& FResults;
};

// "Bladwijzers importeren" and "Wachtwoorden importeren": a file is chosen and recorded; the import
// itself runs after the dialog has closed.
class TImportSection : public TSettingsSection {
    friend struct TSettingsFormTestAccess;

public:
    // The file dialog, and where in the results the choice goes.
    struct TChoice {
        TSettingsForm::TFileDialog& Dialog;
        bool TSettingsResults::*Chosen;
        std::string TSettingsResults::*Path;
    };
    TImportSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel, QString AText,
                   QString AButton, TChoice AChoice);
    void Build(TSectionBuilder& AB) override;

private:
    void BtnImportClick();

    QString FText;
    QString FButton;
    TChoice FChoice;
    QPushButton* FBtnImport = nullptr;
};

// "PassPhrase wijzigen".
class TPassphraseSection : public TSettingsSection {
    friend struct TSettingsFormTestAccess;

public:
    TPassphraseSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel)
        : TSettingsSection(AForm, AResults, APanel) {}
    void Build(TSectionBuilder& AB) override;
    // Empties the three edits, overwriting what they held.
    void WipeEdits();

private:
    void SetEditsWritable(bool AWritable);
    void BtnPassChangeClick();
    void BtnPassApplyClick();

    QLineEdit* FEdtOldPass = nullptr;
    QLineEdit* FEdtNewPass = nullptr;
    QLineEdit* FEdtConfirmPass = nullptr;
    QPushButton* FBtnPassChange = nullptr;
    QPushButton* FBtnPassApply = nullptr;
};

// "Vault verplaatsen" and "Database verplaatsen": the current location, a new one chosen with
// "Bladeren..." and the move.
class TMoveSection : public TSettingsSection {
    friend struct TSettingsFormTestAccess;

public:
    void Build(TSectionBuilder& AB) override;

protected:
    TMoveSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel,
                 TSettingsForm::TFileDialog& ADialog)
        : TSettingsSection(AForm, AResults, APanel), FDialog(ADialog) {}
    virtual std::string CurrentPath() const = 0;
    // Moves the file after the common checks; an error reaches the caller.
    virtual void MoveTo(const std::string& ATarget) = 0;
    // Whether the file lives at a new place now (also after a move that failed half-way).
    virtual bool Moved(const std::string& ABefore) const = 0;
    virtual QString MovedText() const = 0;

    bool FStopsAtLock = true;  // does nothing once a lock has closed the dialog

private:
    void BtnBrowseClick();
    void BtnMoveClick();

    TSettingsForm::TFileDialog& FDialog;
    QLineEdit* FEdtCurrent = nullptr;
    QLineEdit* FEdtNew = nullptr;
    QPushButton* FBtnBrowse = nullptr;
    QPushButton* FBtnMove = nullptr;
};

class TVaultMoveSection : public TMoveSection {
public:
    TVaultMoveSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel,
                      TSettingsForm::TFileDialog& ADialog)
        : TMoveSection(AForm, AResults, APanel, ADialog) {}

protected:
    std::string CurrentPath() const override;
    void MoveTo(const std::string& ATarget) override;
    bool Moved(const std::string& ABefore) const override;
    QString MovedText() const override;

private:
    // A vault path that was a link: the link (removed) and the file it led to (kept); else empty.
    std::string FRemovedLink, FLinkedFile;
};

class TDatabaseMoveSection : public TMoveSection {
public:
    // AOnMoved runs after a successful move, before the box.
    TDatabaseMoveSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel,
                         TSettingsForm::TFileDialog& ADialog, std::function<void()> AOnMoved);

protected:
    std::string CurrentPath() const override;
    void MoveTo(const std::string& ATarget) override;
    bool Moved(const std::string& ABefore) const override;
    QString MovedText() const override;

private:
    std::function<void()> FOnMoved;
    bool FMovedNow = false;
};

// "Bestandslocaties": the program file, the database and the settings file.
class TFileLocationsSection : public TSettingsSection {
    friend struct TSettingsFormTestAccess;

public:
    TFileLocationsSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel)
        : TSettingsSection(AForm, AResults, APanel) {}
    void Build(TSectionBuilder& AB) override;
    void ShowDatabasePath();

private:
    QLineEdit* FEdtExePath = nullptr;
    QLineEdit* FEdtDBPath = nullptr;
    QLineEdit* FEdtIniPath = nullptr;
};

// "Bescherming": the block lists with their status lines, the refresh request, the whitelist and the
// sponsored-results filter.
class TProtectionSection : public TSettingsSection {
    friend struct TSettingsFormTestAccess;

public:
    TProtectionSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel)
        : TSettingsSection(AForm, AResults, APanel) {}
    void Build(TSectionBuilder& AB) override;

private:
    void ChkBlocklistClick(int AIndex);
    void ChkSponsoredClick();
    void BtnUpdateListsClick();
    void BtnWhitelistRemoveClick();

    std::array<QCheckBox*, kSettingsBlocklistCount> FChkBlocklist{};
    std::array<QLabel*, kSettingsBlocklistCount> FLblBlocklistStatus{};
    QPushButton* FBtnUpdateLists = nullptr;
    QListWidget* FLstWhitelist = nullptr;
    QPushButton* FBtnWhitelistRemove = nullptr;
    QCheckBox* FChkSponsored = nullptr;
};

}  // namespace quorl
