// The sections of the settings dialog. Each builds its controls in its panel, loads them from the
// current state (the vault, the database, the blocker) and applies what the user does there. A section
// is a child of its panel, so it goes with its controls when the dialog rebuilds itself.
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
    TSettingsSection(TSettingsForm& AForm, QWidget* APanel) : QObject(APanel), FForm(AForm) {}
    TSettingsForm& FForm;
};

// "Bladwijzers importeren" and "Wachtwoorden importeren": a file is chosen and recorded; the import
// itself runs after the dialog has closed.
class TImportSection : public TSettingsSection {
    friend struct TSettingsFormTestAccess;

public:
    struct TChoice {
        TSettingsForm::TFileDialog& Dialog;
        bool& Chosen;
        std::string& Path;
    };
    TImportSection(TSettingsForm& AForm, QWidget* APanel, QString AText, QString AButton, TChoice AChoice);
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
    TPassphraseSection(TSettingsForm& AForm, QWidget* APanel) : TSettingsSection(AForm, APanel) {}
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
    TMoveSection(TSettingsForm& AForm, QWidget* APanel, TSettingsForm::TFileDialog& ADialog)
        : TSettingsSection(AForm, APanel), FDialog(ADialog) {}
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
    TVaultMoveSection(TSettingsForm& AForm, QWidget* APanel, TSettingsForm::TFileDialog& ADialog,
                      bool& AMoved);

protected:
    std::string CurrentPath() const override;
    void MoveTo(const std::string& ATarget) override;
    bool Moved(const std::string& ABefore) const override;
    QString MovedText() const override;

private:
    bool& FVaultMoved;
    // A vault path that was a link: the link (removed) and the file it led to (kept); else empty.
    std::string FRemovedLink, FLinkedFile;
};

class TDatabaseMoveSection : public TMoveSection {
public:
    // AOnMoved runs after a successful move, before the box.
    TDatabaseMoveSection(TSettingsForm& AForm, QWidget* APanel, TSettingsForm::TFileDialog& ADialog,
                         bool& AMoved, std::function<void()> AOnMoved);

protected:
    std::string CurrentPath() const override;
    void MoveTo(const std::string& ATarget) override;
    bool Moved(const std::string& ABefore) const override;
    QString MovedText() const override;

private:
    bool& FDBMoved;
    std::function<void()> FOnMoved;
    bool FMovedNow = false;
};

// "Bestandslocaties": the program file, the database and the settings file.
class TFileLocationsSection : public TSettingsSection {
    friend struct TSettingsFormTestAccess;

public:
    TFileLocationsSection(TSettingsForm& AForm, QWidget* APanel) : TSettingsSection(AForm, APanel) {}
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
    TProtectionSection(TSettingsForm& AForm, QWidget* APanel) : TSettingsSection(AForm, APanel) {}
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
