// What the settings dialog's tests share: a small vault and the program services in a fresh folder, the
// dialog's boxes and file dialogs recorded, one section built on a bare panel of a dialog that has no
// controls of its own, and the whole dialog for what a section does inside it.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/test_env.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "data/qz_tranco.h"
#include "shell/frm_settings.h"
#include "shell/frm_settings_access.h"
#include "shell/qz_settingssections.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_settingspanel.h"
#include "shell/qz_setup.h"
#include "vault/qz_vault.h"

namespace quorl::test {

struct TMessage {
    TSettingsForm::TMessageKind Kind;
    std::string Title;
    std::string Text;
    bool operator==(const TMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TMessage& m) {
    return os << static_cast<int>(m.Kind) << " [" << m.Title << "] " << m.Text;
}

inline std::unique_ptr<TVault> SmallVault() {
    auto v = std::make_unique<TVault>();
    v->SetMemoryKB(64);
    v->SetIterations(1);
    return v;
}

inline bool Opens(const std::string& path, const std::string& pass) {
    auto v = SmallVault();
    try {
        v->Open(pass, path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Starts a passphrase change with "Wijzigen", types the three passphrases and applies them.
inline void StartPassChange(const TSettingsFormTestAccess::TPassphrase& c, const QString& oldPass,
                            const QString& newPass, const QString& confirm) {
    c.FBtnPassChange->click();
    c.FEdtOldPass->setText(oldPass);
    c.FEdtNewPass->setText(newPass);
    c.FEdtConfirmPass->setText(confirm);
    c.FBtnPassApply->click();
}

// A vault "old pass" at `vaultPath`, recorded in a fresh settings file, and the database, blocker and
// top-sites list in `folder`; no start at log-on and no file-manager entry.
class TSettingsFixture : public ::testing::Test {
protected:
    using TKind = TSettingsForm::TMessageKind;

    void SetUp() override {
        std::filesystem::remove(SettingsFilePath());
        std::filesystem::remove(AutostartEntryPath());
        UnregisterContextMenu();
        folder = MakeTempFolder("settings");
        vaultPath = folder + "/quorl.vault";
        vault = SmallVault();
        vault->NewVault("old pass", vaultPath);
        WriteVaultPath(vaultPath);
        services.Database = std::make_shared<TQuorlDB>(folder + "/quorl.db");
        services.Blocker = std::make_shared<TAdBlocker>(services.Database);
        services.Tranco = std::make_shared<TTrancoList>(services.Database, TTrancoFolders{folder, folder});

        messages.clear();
        exceptions.clear();
        fileDialogs.clear();
        chosenFiles.clear();
    }

    void TearDown() override {
        services.Tranco.reset();
        services.Blocker.reset();
        services.Database.reset();
    }

    // The dialog's boxes and file dialogs are recorded (a file dialog answers with the next of
    // `chosenFiles`, or is cancelled), and it lays itself out in `workArea`.
    void Record(TSettingsForm& form) {
        TSettingsFormTestAccess::ShowMessage(form) = [this](QWidget* parent, TKind kind, const QString& title,
                                                            const QString& text) {
            EXPECT_TRUE(qobject_cast<TSettingsForm*>(parent) != nullptr);  // boxes belong to the dialog
            messages.push_back({kind, title.toStdString(), text.toStdString()});
            if (onMessage) onMessage();
        };
        TSettingsFormTestAccess::ShowException(form) = [this](QWidget*, const QString& text) {
            exceptions.push_back(text.toStdString());
        };
        TSettingsFormTestAccess::RunFileDialog(form) = [this](QWidget*, const TSettingsForm::TFileDialog& d) {
            fileDialogs.push_back(d);
            if (onFileDialog) onFileDialog();
            if (chosenFiles.empty()) return QString();
            QString f = QString::fromStdString(chosenFiles.front());
            chosenFiles.pop_front();
            return f;
        };
        TSettingsFormTestAccess::WorkArea(form) = [this] { return workArea; };
    }

    std::string folder, vaultPath;
    std::unique_ptr<TVault> vault;
    TProgramServices services;
    std::vector<TMessage> messages;
    std::vector<std::string> exceptions;
    std::vector<TSettingsForm::TFileDialog> fileDialogs;
    std::deque<std::string> chosenFiles;
    std::function<void()> onMessage;
    std::function<void()> onFileDialog;
    QRect workArea{0, 0, 1280, 800};
};

// One section on a bare panel: `form` is a shown settings dialog without controls of its own, whose
// boxes and file dialogs are recorded; the panel is its only child, laid out as the dialog lays out a
// section at its starting width.
class TSettingsSectionFixture : public TSettingsFixture {
protected:
    static constexpr int kWidth = 500;

    // Builds the section with the arguments its constructor takes after the form, the results and the
    // panel; it records into the dialog's own results.
    template <class TSection, class... TArgs>
    TSection& BuildSection(TArgs&&... AArgs) {
        form = TSettingsFormTestAccess::MakeWithoutControls(9, *vault, services);
        Record(*form);
        panel = new QWidget(form.get());
        auto* section = new TSection(*form, TSettingsFormTestAccess::Results(*form), panel,
                                     std::forward<TArgs>(AArgs)...);
        const TSettingsMetrics metrics(form->font(), kWidth);
        TSectionBuilder builder(panel, metrics, form->palette());
        section->Build(builder);
        builder.Finish(kWidth);
        form->resize(kWidth, panel->height());
        form->show();
        return *section;
    }

    std::unique_ptr<TSettingsForm> form;
    QWidget* panel = nullptr;
};

// The whole dialog with its seven sections, shown, its boxes and file dialogs recorded.
class TSettingsDialogFixture : public TSettingsFixture {
protected:
    using A = TSettingsFormTestAccess;

    std::unique_ptr<TSettingsForm> MakeForm(bool startup = false, bool contextMenu = false,
                                            int fontSize = 9) {
        auto form =
            A::Make(nullptr, startup, contextMenu, fontSize, *vault, services, [this] { return workArea; });
        Record(*form);
        form->show();
        return form;
    }

    static void ClickHeader(TSettingsForm& form, int index) {
        QTest::mouseClick(C(form).FSectionHeaders.at(index), Qt::LeftButton);
    }

    // The dialog's own controls, and its sections' controls by their place in it; taken afresh after
    // each rebuild.
    static A::TFrame C(const TSettingsForm& form) { return A::Of(form); }
    static A::TImport HTMLImport(const TSettingsForm& form) { return A::SectionOf<TImportSection>(form, 0); }
    static A::TImport CSVImport(const TSettingsForm& form) { return A::SectionOf<TImportSection>(form, 1); }
    static A::TPassphrase Passphrase(const TSettingsForm& form) {
        return A::SectionOf<TPassphraseSection>(form, 2);
    }
    static A::TMove VaultMove(const TSettingsForm& form) { return A::SectionOf<TMoveSection>(form, 3); }
    static A::TMove DBMove(const TSettingsForm& form) { return A::SectionOf<TMoveSection>(form, 4); }
    static A::TFileLocations Locations(const TSettingsForm& form) {
        return A::SectionOf<TFileLocationsSection>(form, 5);
    }
    static A::TProtection Protection(const TSettingsForm& form) {
        return A::SectionOf<TProtectionSection>(form, 6);
    }
};

}  // namespace quorl::test
