// quorl-test: labels=ui main=qt
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>

#include "common/test_env.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "data/qz_tranco.h"
#include "platform/paths.h"
#include "shell/frm_main.h"
#include "shell/frm_settings.h"
#include "shell/frm_settings_access.h"
#include "shell/frm_settingssections.h"
#include "shell/qz_lockcycle.h"
#include "shell/qz_lockcycle_access.h"
#include "data/qt/qz_inputdialogs.h"
#include "data/qz_menuconfig.h"
#include "shell/qz_jobs.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_setup.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

TSettingsFormTestAccess::TControls C(const TSettingsForm& form) {
    return TSettingsFormTestAccess::Of(form);
}

namespace fs = std::filesystem;
using TKind = TSettingsForm::TMessageKind;

struct TMessage {
    TKind Kind;
    std::string Title;
    std::string Text;
    bool operator==(const TMessage&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TMessage& m) {
    return os << static_cast<int>(m.Kind) << " [" << m.Title << "] " << m.Text;
}

std::unique_ptr<TVault> SmallVault() {
    auto v = std::make_unique<TVault>();
    v->SetMemoryKB(64);
    v->SetIterations(1);
    return v;
}

bool Opens(const std::string& path, const std::string& pass) {
    auto v = SmallVault();
    try {
        v->Open(pass, path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove(SettingsFilePath());
        fs::remove(AutostartEntryPath());
        UnregisterContextMenu();
        folder = test::MakeTempFolder("settings");
        vaultPath = folder + "/quorl.vault";
        vault = SmallVault();
        vault->NewVault("old pass", vaultPath);
        WriteVaultPath(vaultPath);
        AppDatabase = std::make_shared<TQuorlDB>(folder + "/quorl.db");
        AdBlocker = std::make_shared<TAdBlocker>(AppDatabase);
        TrancoList = std::make_shared<TTrancoList>(AppDatabase, TTrancoFolders{folder, folder});

        messages.clear();
        exceptions.clear();
        fileDialogs.clear();
        chosenFiles.clear();
    }

    // The dialog's boxes and file dialogs are recorded, and it lays itself out in `workArea`.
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

    void TearDown() override {
        TrancoList.reset();
        AdBlocker.reset();
        AppDatabase.reset();
    }

    std::unique_ptr<TSettingsForm> MakeForm(bool startup = false, bool contextMenu = false,
                                            int fontSize = 9) {
        auto form = TSettingsFormTestAccess::Make(nullptr, startup, contextMenu, fontSize, *vault,
                                                  [this] { return workArea; });
        Record(*form);
        form->show();
        return form;
    }

    static void ClickHeader(TSettingsForm& form, int index) {
        QTest::mouseClick(C(form).FSectionHeaders.at(index), Qt::LeftButton);
    }

    static void StartPassChange(TSettingsForm& form, const QString& oldPass, const QString& newPass,
                                const QString& confirm) {
        C(form).FBtnPassChange->click();
        C(form).FEdtOldPass->setText(oldPass);
        C(form).FEdtNewPass->setText(newPass);
        C(form).FEdtConfirmPass->setText(confirm);
        C(form).FBtnPassApply->click();
    }

    std::string folder, vaultPath;
    std::unique_ptr<TVault> vault;
    std::vector<TMessage> messages;
    std::vector<std::string> exceptions;
    std::vector<TSettingsForm::TFileDialog> fileDialogs;
    std::deque<std::string> chosenFiles;
    std::function<void()> onMessage;
    std::function<void()> onFileDialog;
    QRect workArea{0, 0, 1280, 800};
};

// ---- Sections and layout ---------------------------------------------------------------------------

TEST_F(SettingsFormTest, OpensWithAllSectionsClosedAndTheFileLocations) {
    auto form = MakeForm(true, false);
    EXPECT_EQ(form->windowTitle(), "Instellingen");
    EXPECT_EQ(form->width(), 500);
    EXPECT_EQ(form->ActiveSection(), -1);
    const char* titles[] = {
        "Bladwijzers importeren", "Wachtwoorden importeren", "PassPhrase wijzigen", "Vault verplaatsen",
        "Database verplaatsen",   "Bestandslocaties",        "Bescherming"};
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        EXPECT_EQ(C(*form).FSectionHeaders.at(i)->text().toStdString(), std::string("▶ ") + titles[i]);
        EXPECT_FALSE(C(*form).FSectionPanels.at(i)->isVisible());
    }
    EXPECT_TRUE(C(*form).FChkStartup->isChecked());
    EXPECT_FALSE(C(*form).FChkContextMenu->isChecked());
    EXPECT_EQ(C(*form).FChkStartup->text(), "Quorl gelijk opstarten bij het starten van Linux");
    EXPECT_EQ(C(*form).FChkContextMenu->text(), "Quorl aan contextmenu van bestandsbeheer toevoegen");
    EXPECT_EQ(C(*form).FEdtExePath->text().toStdString(), platform::ProgramFile());
    EXPECT_EQ(C(*form).FEdtDBPath->text().toStdString(), folder + "/quorl.db");
    EXPECT_EQ(C(*form).FEdtIniPath->text().toStdString(), SettingsFilePath());
    EXPECT_EQ(C(*form).FEdtVaultCurrent->text().toStdString(), vaultPath);
    EXPECT_TRUE(C(*form).FBtnClose->isDefault());
    // Centred in the work area.
    EXPECT_EQ(form->x(), (1280 - form->width()) / 2);
    EXPECT_EQ(form->y(), (800 - form->height()) / 2);
}

TEST_F(SettingsFormTest, AtMostOneSectionIsOpen) {
    auto form = MakeForm();
    const int closedHeight = form->height();
    ClickHeader(*form, 2);
    EXPECT_EQ(form->ActiveSection(), 2);
    EXPECT_EQ(C(*form).FSectionHeaders.at(2)->text(), "▼ PassPhrase wijzigen");
    EXPECT_TRUE(C(*form).FSectionPanels.at(2)->isVisible());
    EXPECT_GT(form->height(), closedHeight);
    ClickHeader(*form, 4);  // opening another closes the first
    EXPECT_EQ(form->ActiveSection(), 4);
    EXPECT_FALSE(C(*form).FSectionPanels.at(2)->isVisible());
    EXPECT_TRUE(C(*form).FSectionPanels.at(4)->isVisible());
    EXPECT_EQ(C(*form).FSectionHeaders.at(2)->text(), "▶ PassPhrase wijzigen");
    ClickHeader(*form, 4);  // clicking the open one closes it
    EXPECT_EQ(form->ActiveSection(), -1);
    EXPECT_FALSE(C(*form).FSectionPanels.at(4)->isVisible());
    EXPECT_EQ(form->height(), closedHeight);
}

TEST_F(SettingsFormTest, ATallSectionWidensTheDialogUpTo80PercentOfTheWorkArea) {
    workArea = QRect(100, 50, 1000, 400);  // 80 percent: 800 wide, 320 high
    auto form = MakeForm();
    ASSERT_EQ(form->width(), 500);
    QLabel* clicked = C(*form).FSectionHeaders.at(6);
    QTest::mouseClick(clicked, Qt::LeftButton);  // rebuilds while its own header handles the click
    EXPECT_EQ(form->width(), 800);               // 500, 700, then capped at 800
    EXPECT_EQ(form->ActiveSection(), 6);
    EXPECT_TRUE(C(*form).FSectionPanels.at(6)->isVisible());
    EXPECT_NE(C(*form).FSectionHeaders.at(6), clicked);
    EXPECT_EQ(C(*form).FSectionHeaders.at(6)->text(), "▼ Bescherming");
    EXPECT_EQ(form->x(), 100 + (1000 - 800) / 2);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The rebuilt dialog works: closing the section keeps the width.
    ClickHeader(*form, 6);
    EXPECT_EQ(form->ActiveSection(), -1);
    EXPECT_EQ(form->width(), 800);
}

TEST_F(SettingsFormTest, ARebuildRestoresTheStartingStatesButKeepsTheRecordedResults) {
    workArea = QRect(0, 0, 1000, 400);
    auto form = MakeForm(false, false);
    chosenFiles = {"/home/u/export.html"};
    C(*form).FBtnImportHTML->click();
    C(*form).FChkStartup->setChecked(true);
    ClickHeader(*form, 6);  // rebuild
    EXPECT_FALSE(C(*form).FChkStartup->isChecked());
    EXPECT_TRUE(form->BookmarksImported());
    EXPECT_EQ(form->HTMLPath(), "/home/u/export.html");
}

TEST_F(SettingsFormTest, SectionsStackTheirControlsWithTheDialogsMeasures) {
    auto form = MakeForm();
    const int f = QFontInfo(form->font()).pixelSize();
    const int cw = form->width() - 48;
    // Passphrase: caption, 4, edit, 8, caption, ..., last edit, 12, the two buttons side by side.
    const QRect oldEdit = C(*form).FEdtOldPass->geometry(), newEdit = C(*form).FEdtNewPass->geometry();
    const QRect confirm = C(*form).FEdtConfirmPass->geometry();
    const QRect change = C(*form).FBtnPassChange->geometry(), apply = C(*form).FBtnPassApply->geometry();
    const int labelHeight = QFontMetrics(form->font()).height();
    EXPECT_EQ(oldEdit, QRect(24, 4 + labelHeight + 4, cw, f + 10));
    EXPECT_EQ(newEdit.top(), oldEdit.bottom() + 1 + 8 + labelHeight + 4);
    EXPECT_EQ(change.top(), confirm.bottom() + 1 + 12);
    EXPECT_EQ(change.height(), f + 16);
    EXPECT_EQ(change.width(), QFontMetrics(form->font()).horizontalAdvance("Wijzigen") + 32);
    EXPECT_EQ(apply.top(), change.top());
    EXPECT_EQ(apply.left(), change.right() + 1 + 12);
    EXPECT_EQ(C(*form).FSectionPanels.at(2)->height(), change.bottom() + 1 + 8);
    // Moving: "Bladeren..." 8 pixels right of the new-location edit, on its line.
    const QRect moveEdit = C(*form).FEdtVaultNew->geometry(), browse = C(*form).FBtnVaultBrowse->geometry();
    EXPECT_EQ(moveEdit.width(), cw - QFontMetrics(form->font()).horizontalAdvance("Bladeren...") - 40);
    EXPECT_EQ(browse.left(), moveEdit.right() + 1 + 8);
    EXPECT_EQ(browse.top(), moveEdit.top());
    EXPECT_EQ(C(*form).FBtnVaultMove->y(), moveEdit.bottom() + 1 + 12);
    // Below the sections: the three boxes 4 apart, "Sluiten" 12 below and 24 from the right edge.
    EXPECT_EQ(C(*form).FChkStartup->y(), C(*form).FChkVisited->geometry().bottom() + 1 + 4);
    EXPECT_EQ(C(*form).FChkContextMenu->y(), C(*form).FChkStartup->geometry().bottom() + 1 + 4);
    EXPECT_EQ(C(*form).FBtnClose->y(), C(*form).FChkContextMenu->geometry().bottom() + 1 + 12);
    EXPECT_EQ(C(*form).FBtnClose->geometry().right() + 1, form->width() - 24);
    EXPECT_EQ(form->height(), C(*form).FBtnClose->geometry().bottom() + 1 + 16);
}

// The text lines a check box shows: bands of rows with dark pixels right of its indicator.
int DrawnTextLines(QCheckBox& box) {
    const QImage image = box.grab().toImage();
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool dark = false;
        for (int x = 22; x < image.width() && !dark; ++x) dark = qGray(image.pixel(x, y)) < 110;
        if (dark && !inLine) ++lines;
        inLine = dark;
    }
    return lines;
}

TEST_F(SettingsFormTest, CheckBoxCaptionsWrapInsteadOfBeingCut) {
    // The start menu's font can be made large; the dialog follows it.
    for (int size : {9, 16}) {
        SCOPED_TRACE(size);
        auto form = MakeForm(false, false, size);
        for (QCheckBox* box : {C(*form).FChkVisited, C(*form).FChkStartup, C(*form).FChkContextMenu}) {
            SCOPED_TRACE(box->text().toStdString());
            const QFontMetrics fm(box->font());
            const int room = box->width() - 20;
            const int needed =
                fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, box->text()).height();
            const int lines = (needed + fm.lineSpacing() / 2) / fm.lineSpacing();
            EXPECT_GE(box->height(), needed);
            EXPECT_EQ(DrawnTextLines(*box), lines);
            EXPECT_LE(box->geometry().right(), form->width() - 24);
            if (size == 16) {
                EXPECT_GE(lines, 2);
            }
        }
    }
}

// ---- Passphrase ------------------------------------------------------------------------------------

TEST_F(SettingsFormTest, PassphraseInputErrors) {
    auto form = MakeForm();
    ClickHeader(*form, 2);
    EXPECT_TRUE(C(*form).FEdtOldPass->isReadOnly());
    EXPECT_FALSE(C(*form).FBtnPassApply->isEnabled());
    struct TCase {
        QString oldPass, newPass, confirm;
        TMessage expected;
        QLineEdit* TSettingsFormTestAccess::TControls::*focus;
    } cases[] = {
        {" \t",
         "n",
         "n",
         {TKind::mkWarning, "Fout", "Vul de oude PassPhrase in."},
         &TSettingsFormTestAccess::TControls::FEdtOldPass},
        {"old pass ",
         "n",
         "n",
         {TKind::mkError, "Fout", "De oude PassPhrase is onjuist."},
         &TSettingsFormTestAccess::TControls::FEdtOldPass},
        {"old pass",
         "  ",
         "  ",
         {TKind::mkWarning, "Fout", "Vul een nieuwe PassPhrase in."},
         &TSettingsFormTestAccess::TControls::FEdtNewPass},
        {"old pass",
         "New",
         "new",
         {TKind::mkError, "Fout", "De nieuwe PassPhrases komen niet overeen."},
         &TSettingsFormTestAccess::TControls::FEdtConfirmPass},
    };
    for (const TCase& c : cases) {
        messages.clear();
        C(*form).FBtnPassChange->setEnabled(true);
        StartPassChange(*form, c.oldPass, c.newPass, c.confirm);
        EXPECT_EQ(messages, std::vector<TMessage>{c.expected});
        EXPECT_EQ(form->focusWidget(), C(*form).*c.focus);
        EXPECT_TRUE(C(*form).FBtnPassApply->isEnabled());  // the user can correct and try again
    }
    EXPECT_TRUE(vault->VerifyPassphrase("old pass"));
    EXPECT_TRUE(Opens(vaultPath, "old pass"));
}

TEST_F(SettingsFormTest, PassphraseChangeSavesUnderTheNewOne) {
    auto form = MakeForm();
    ClickHeader(*form, 2);
    C(*form).FBtnPassChange->click();
    EXPECT_FALSE(C(*form).FEdtOldPass->isReadOnly());
    EXPECT_FALSE(C(*form).FBtnPassChange->isEnabled());
    EXPECT_TRUE(C(*form).FBtnPassApply->isEnabled());
    StartPassChange(*form, "old pass", " new one ", " new one ");
    EXPECT_EQ(messages,
              (std::vector<TMessage>{{TKind::mkInformation, "Succes", "PassPhrase is gewijzigd."}}));
    EXPECT_TRUE(exceptions.empty());
    EXPECT_TRUE(Opens(vaultPath, " new one "));  // as typed, blanks included
    EXPECT_FALSE(Opens(vaultPath, "old pass"));
    EXPECT_TRUE(vault->VerifyPassphrase(" new one "));
    for (QLineEdit* e : {C(*form).FEdtOldPass, C(*form).FEdtNewPass, C(*form).FEdtConfirmPass}) {
        EXPECT_TRUE(e->text().isEmpty());
        EXPECT_TRUE(e->isReadOnly());
    }
    EXPECT_TRUE(C(*form).FBtnPassChange->isEnabled());
    EXPECT_FALSE(C(*form).FBtnPassApply->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Instellingen");
}

TEST_F(SettingsFormTest, PassphrasesTypedInTheEditsAreOverwrittenWhenDoneWith) {
    const auto allZero = [](const QString& s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isNull(); });
    };
    const auto type = [](TSettingsForm& form, const QString& oldPass, const QString& newPass) {
        C(form).FBtnPassChange->click();
        std::vector<QString> held;  // share the edits' own buffers
        for (auto [edit, text] :
             {std::pair{C(form).FEdtOldPass, oldPass}, std::pair{C(form).FEdtNewPass, newPass},
              std::pair{C(form).FEdtConfirmPass, newPass}}) {
            edit->setText(text);
            held.push_back(edit->text());
        }
        return held;
    };
    {
        SCOPED_TRACE("after a change");
        auto form = MakeForm();
        const std::vector<QString> held =
            type(*form, QString::fromLatin1("old pass"), QString::fromLatin1("nieuwe zin"));
        C(*form).FBtnPassApply->click();
        ASSERT_TRUE(vault->VerifyPassphrase("nieuwe zin"));
        for (const QString& h : held) EXPECT_TRUE(allZero(h));
    }
    {
        SCOPED_TRACE("when the dialog goes unused");
        auto form = MakeForm();
        const std::vector<QString> held =
            type(*form, QString::fromLatin1("nieuwe zin"), QString::fromLatin1("derde"));
        form.reset();
        for (const QString& h : held) EXPECT_TRUE(allZero(h));
    }
    {
        SCOPED_TRACE("when the dialog widens and rebuilds itself");
        workArea = QRect(0, 0, 1000, 400);
        auto form = MakeForm();
        const std::vector<QString> held =
            type(*form, QString::fromLatin1("old pass"), QString::fromLatin1("vierde"));
        ClickHeader(*form, 6);  // the rebuild drops the edits
        ASSERT_GT(form->width(), 500);
        for (const QString& h : held) EXPECT_TRUE(allZero(h));
        EXPECT_TRUE(C(*form).FEdtOldPass->text().isEmpty());
        form.reset();
    }
}

TEST_F(SettingsFormTest, AFailedPassphraseChangeKeepsTheOldOne) {
    auto form = MakeForm();
    ClickHeader(*form, 2);
    // The vault's folder becomes a plain file: the save under the new passphrase fails, also for root.
    const std::string moved = folder + "-away";
    fs::rename(folder, moved);
    test::WriteFile(folder, "not a folder");
    StartPassChange(*form, "old pass", "new", "new");
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0], "Kan " + vaultPath + " niet aanmaken: een deel van het pad is geen map");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->windowTitle(), "Instellingen");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(C(*form).FBtnPassApply->isEnabled());
    EXPECT_FALSE(C(*form).FBtnPassChange->isEnabled());
    EXPECT_TRUE(vault->VerifyPassphrase("old pass"));
    EXPECT_FALSE(vault->VerifyPassphrase("new"));
    // Once the folder is back, the next save still writes a file the old passphrase opens.
    fs::remove(folder);
    fs::rename(moved, folder);
    vault->Save();
    EXPECT_TRUE(Opens(vaultPath, "old pass"));
    form.reset();
}

// A write error during the change shows the real box, titled like the dialog's other errors.
TEST_F(SettingsFormTest, AWriteErrorDuringThePassphraseChangeIsTitledFout) {
    std::vector<TMessage> boxes;
    RunModalDialog = [&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        EXPECT_NE(box, nullptr);
        if (box == nullptr) return 0;
        EXPECT_TRUE(qobject_cast<TSettingsForm*>(box->parentWidget()) != nullptr);
        boxes.push_back({box->icon() == QMessageBox::Critical ? TKind::mkError : TKind::mkWarning,
                         box->windowTitle().toStdString(), box->text().toStdString()});
        return static_cast<int>(QMessageBox::Ok);
    };
    auto form = MakeForm();
    TSettingsFormTestAccess::ShowException(*form) = ShowSettingsException;
    ClickHeader(*form, 2);
    const std::string moved = folder + "-away";
    fs::rename(folder, moved);
    test::WriteFile(folder, "not a folder");
    StartPassChange(*form, "old pass", "new", "new");
    RunModalDialog = [](QDialog& d) { return d.exec(); };
    fs::remove(folder);
    fs::rename(moved, folder);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, TKind::mkError);
    EXPECT_EQ(boxes[0].Title, "Fout");
    EXPECT_FALSE(boxes[0].Text.empty());
}

// ---- Moving the vault and the database --------------------------------------------------------------

TEST_F(SettingsFormTest, VaultMoveWritesTheSettingsFileAtOnce) {
    auto form = MakeForm();
    ClickHeader(*form, 3);
    const std::string target = test::MakeTempFolder("dest") + "/moved.vault";
    chosenFiles = {target};
    C(*form).FBtnVaultBrowse->click();
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].Title, "Nieuwe locatie voor vault-bestand");
    EXPECT_TRUE(fileDialogs[0].Save);
    EXPECT_EQ(fileDialogs[0].Folder.toStdString(), folder);
    EXPECT_EQ(fileDialogs[0].FileName, "quorl.vault");
    EXPECT_EQ(C(*form).FEdtVaultNew->text().toStdString(), target);
    C(*form).FBtnVaultMove->click();
    EXPECT_EQ(messages, (std::vector<TMessage>{{TKind::mkInformation, "Succes", "Vault is verplaatst."}}));
    EXPECT_TRUE(form->VaultMoved());
    EXPECT_EQ(ReadVaultPath(), target);  // before the dialog closes
    EXPECT_EQ(vault->FilePath(), target);
    EXPECT_FALSE(fs::exists(vaultPath));
    EXPECT_TRUE(Opens(target, "old pass"));
    EXPECT_EQ(C(*form).FEdtVaultCurrent->text().toStdString(), target);
    EXPECT_TRUE(C(*form).FEdtVaultNew->text().isEmpty());
}

TEST_F(SettingsFormTest, VaultMoveRefusals) {
    auto form = MakeForm();
    ClickHeader(*form, 3);
    fs::create_symlink(vaultPath, folder + "/link.vault");
    test::WriteFile(folder + "/plain", "x");
    struct TCase {
        std::string target;
        TMessage expected;
    } cases[] = {
        {"", {TKind::mkWarning, "Fout", "Selecteer eerst een nieuwe locatie."}},
        {folder + "/QUORL.VAULT",
         {TKind::mkWarning, "Fout", "De nieuwe locatie is hetzelfde als de huidige."}},
        {folder + "/link.vault",
         {TKind::mkWarning, "Fout", "De nieuwe locatie is hetzelfde als de huidige."}},
        {SettingsFilePath(),
         {TKind::mkError, "Fout",
          "Fout bij verplaatsen: Het doel is een bestand van het programma zelf: " + SettingsFilePath()}},
        {folder + "/quorl.db",
         {TKind::mkError, "Fout",
          "Fout bij verplaatsen: Het doel is een bestand van het programma zelf: " + folder + "/quorl.db"}},
    };
    for (const TCase& c : cases) {
        messages.clear();
        C(*form).FEdtVaultNew->setText(QString::fromStdString(c.target));
        C(*form).FBtnVaultMove->click();
        EXPECT_EQ(messages, std::vector<TMessage>{c.expected});
    }
    // An unwritable target: the error's own text, in Dutch, follows the prefix.
    messages.clear();
    C(*form).FEdtVaultNew->setText(QString::fromStdString(folder + "/plain/v.vault"));
    C(*form).FBtnVaultMove->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, TKind::mkError);
    EXPECT_EQ(messages[0].Title, "Fout");
    EXPECT_EQ(messages[0].Text, "Fout bij verplaatsen: Kan " + folder +
                                    "/plain/v.vault niet aanmaken: een deel van het pad is geen map");

    EXPECT_FALSE(form->VaultMoved());
    EXPECT_EQ(ReadVaultPath(), vaultPath);
    EXPECT_EQ(vault->FilePath(), vaultPath);
    EXPECT_TRUE(Opens(vaultPath, "old pass"));
    EXPECT_EQ(AppDatabase->GetMeta("probe", "db intact"), "db intact");
}

TEST_F(SettingsFormTest, DatabaseMoveAndItsRefusals) {
    auto form = MakeForm();
    ClickHeader(*form, 4);
    AppDatabase->SetMeta("kept", "yes");
    const std::string oldDB = folder + "/quorl.db";
    test::WriteFile(folder + "/plain", "x");
    struct TCase {
        std::string target;
        std::string expectedText;
    } cases[] = {
        {"  ", "Selecteer eerst een nieuwe locatie."},
        {folder + "/Quorl.DB", "De nieuwe locatie is hetzelfde als de huidige."},
        {folder + "/../" + fs::path(folder).filename().string() + "/quorl.db",
         "De nieuwe locatie is hetzelfde als de huidige."},
        {vaultPath, "Fout bij verplaatsen: Het doel is een bestand van het programma zelf: " + vaultPath},
    };
    for (const TCase& c : cases) {
        messages.clear();
        C(*form).FEdtDBNew->setText(QString::fromStdString(c.target));
        C(*form).FBtnDBMove->click();
        ASSERT_EQ(messages.size(), 1u) << c.target;
        EXPECT_EQ(messages[0].Title, "Fout");
        EXPECT_EQ(messages[0].Text, c.expectedText);
    }
    messages.clear();
    C(*form).FEdtDBNew->setText(QString::fromStdString(folder + "/plain/quorl.db"));
    C(*form).FBtnDBMove->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Fout bij verplaatsen: Kan " + folder +
                                    "/plain/quorl.db niet aanmaken: een deel van het pad is geen map");
    EXPECT_FALSE(form->DBMoved());
    EXPECT_TRUE(ReadDatabasePath().empty());
    EXPECT_TRUE(Opens(vaultPath, "old pass"));

    messages.clear();
    const std::string target = test::MakeTempFolder("dbdest") + "/moved.db";
    chosenFiles = {target};
    C(*form).FBtnDBBrowse->click();
    EXPECT_EQ(fileDialogs.back().Title, "Nieuwe locatie voor database");
    EXPECT_EQ(fileDialogs.back().FileName, "quorl.db");
    C(*form).FBtnDBMove->click();
    EXPECT_EQ(messages, (std::vector<TMessage>{{TKind::mkInformation, "Succes", "Database is verplaatst."}}));
    EXPECT_TRUE(form->DBMoved());
    EXPECT_EQ(ReadDatabasePath(), target);
    EXPECT_EQ(AppDatabase->DBPath(), target);
    EXPECT_EQ(AppDatabase->GetMeta("kept", ""), "yes");
    EXPECT_FALSE(fs::exists(oldDB));
    EXPECT_EQ(C(*form).FEdtDBCurrent->text().toStdString(), target);
    EXPECT_EQ(C(*form).FEdtDBPath->text().toStdString(), target);
}

// ---- Protection and the visited-sites option ---------------------------------------------------------

TEST_F(SettingsFormTest, BlockListSwitchesWithCountsAndDates) {
    test::TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    AppDatabase->SetClock(
        [] { return std::chrono::system_clock::from_time_t(1772975109); });  // 08-03-2026 14:05
    AdBlocker->SetListEnabled(kListGeneral, false);                          // the lists start switched on
    AdBlocker->UpdateListFromData(kListMalware, "0.0.0.0 bad.example\n0.0.0.0 worse.example\n");
    auto form = MakeForm();
    ClickHeader(*form, 6);
    EXPECT_EQ(C(*form).FChkBlocklist[0]->text(), "Tarvic (unified+fakenews+gambling+porn)");
    EXPECT_EQ(C(*form).FChkBlocklist[1]->text(), "BlocklistProject Malware");
    EXPECT_EQ(C(*form).FLblBlocklistStatus[0]->text(), "  Nog niet gedownload");
    EXPECT_EQ(C(*form).FLblBlocklistStatus[1]->text(), "  2 domeinen - Laatste update: 08-03-2026 14:05");
    EXPECT_EQ(C(*form).FLblBlocklistStatus[2]->text(), "  Nog niet gedownload");
    EXPECT_FALSE(C(*form).FChkBlocklist[0]->isChecked());
    EXPECT_TRUE(C(*form).FChkBlocklist[1]->isChecked());
    EXPECT_TRUE(C(*form).FChkBlocklist[2]->isChecked());

    C(*form).FChkBlocklist[0]->click();
    C(*form).FChkBlocklist[1]->click();
    EXPECT_TRUE(AdBlocker->GetListEnabled(0));
    EXPECT_FALSE(AdBlocker->GetListEnabled(1));
    // Stored at once: a blocker reading the database now sees the same.
    TAdBlocker reread(AppDatabase);
    EXPECT_TRUE(reread.GetListEnabled(0));
    EXPECT_FALSE(reread.GetListEnabled(1));
    EXPECT_TRUE(reread.GetListEnabled(2));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsFormTest, SponsoredFilterIsStoredAtOnce) {
    auto form = MakeForm();
    ClickHeader(*form, 6);
    EXPECT_EQ(C(*form).FChkSponsored->text(), "Verberg gesponsorde producten (Google, Amazon, bol.com)");
    ASSERT_TRUE(C(*form).FChkSponsored->isChecked());
    C(*form).FChkSponsored->click();
    EXPECT_FALSE(AdBlocker->SponsoredFilterEnabled());
    EXPECT_FALSE(TAdBlocker(AppDatabase).SponsoredFilterEnabled());
    C(*form).FChkSponsored->click();
    EXPECT_TRUE(TAdBlocker(AppDatabase).SponsoredFilterEnabled());
}

TEST_F(SettingsFormTest, WhitelistRemovesTheSelectedDomainOnly) {
    AdBlocker->AddToWhitelist("bank.example");
    AdBlocker->AddToWhitelist("shop.example");
    auto form = MakeForm();
    ClickHeader(*form, 6);
    ASSERT_EQ(C(*form).FLstWhitelist->count(), 2);
    C(*form).FLstWhitelist->clearSelection();
    C(*form).FBtnWhitelistRemove->click();  // no selection: nothing happens
    EXPECT_EQ(AdBlocker->GetWhitelistDomains().size(), 2u);
    QListWidgetItem* shop = C(*form).FLstWhitelist->findItems("shop.example", Qt::MatchExactly).value(0);
    ASSERT_NE(shop, nullptr);
    C(*form).FLstWhitelist->setCurrentItem(shop);
    C(*form).FBtnWhitelistRemove->click();
    EXPECT_EQ(AdBlocker->GetWhitelistDomains(), std::vector<std::string>{"bank.example"});
    EXPECT_EQ(TAdBlocker(AppDatabase).GetWhitelistDomains(), std::vector<std::string>{"bank.example"});
    ASSERT_EQ(C(*form).FLstWhitelist->count(), 1);
    EXPECT_EQ(C(*form).FLstWhitelist->item(0)->text(), "bank.example");
}

TEST_F(SettingsFormTest, UpdateListsNowFiresTheRequest) {
    auto form = MakeForm();
    ClickHeader(*form, 6);
    C(*form).FBtnUpdateLists->click();  // nothing wired: only the box
    TSettingsForm* sender = nullptr;
    form->OnBlocklistUpdateRequest = [&](TSettingsForm& s) { sender = &s; };
    C(*form).FBtnUpdateLists->click();
    EXPECT_EQ(sender, form.get());
    const TMessage box{TKind::mkInformation, "Bescherming",
                       "Blocklists worden op de achtergrond bijgewerkt."};
    EXPECT_EQ(messages, (std::vector<TMessage>{box, box}));
}

TEST_F(SettingsFormTest, ClearingVisitedSitesForgetsThemForGood) {
    TrancoList->SetVisitedEnabled(true);
    TrancoList->SaveVisitedEnabled();
    TrancoList->AddVisitedDomain("visited.example");
    auto countVisited = [] {
        auto q = AppDatabase->NewQuery();
        q->SetSQL("SELECT COUNT(*) AS n FROM visited_domains");
        q->Open();
        return q->FieldAsInteger("n");
    };
    ASSERT_EQ(countVisited(), 1);
    auto form = MakeForm();
    ASSERT_TRUE(C(*form).FChkVisited->isChecked());
    C(*form).FChkVisited->click();
    EXPECT_FALSE(TrancoList->VisitedEnabled());
    EXPECT_EQ(AppDatabase->GetMeta("visited_sites_enabled", ""), "0");
    EXPECT_EQ(countVisited(), 0);
    C(*form).FChkVisited->click();
    EXPECT_TRUE(TrancoList->VisitedEnabled());
    EXPECT_EQ(AppDatabase->GetMeta("visited_sites_enabled", ""), "1");
    EXPECT_EQ(countVisited(), 0);  // ticking again brings nothing back
}

// The protection section as a user sees it; with QUORL_SCREENSHOT set (under Xvfb) the dialog is saved
// to that file.
TEST_F(SettingsFormTest, ProtectionSectionAsShown) {
    test::TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    AppDatabase->SetClock([] { return std::chrono::system_clock::from_time_t(1772975109); });
    AdBlocker->UpdateListFromData(kListMalware, "0.0.0.0 bad.example\n0.0.0.0 worse.example\n");
    AdBlocker->UpdateListFromData(kListPhishing, "0.0.0.0 phish.example\n");
    AdBlocker->SetListEnabled(kListGeneral, false);
    AdBlocker->AddToWhitelist("mijnbank.nl");
    AdBlocker->AddToWhitelist("webwinkel.example");
    auto form = MakeForm(true, false);
    ClickHeader(*form, 6);
    QTest::qWait(100);
    // Every control of the open section lies inside the dialog.
    for (QWidget* w : C(*form).FSectionPanels.at(6)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect r(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(form->rect().contains(r)) << w->metaObject()->className();
    }
    EXPECT_GT(C(*form).FBtnClose->y(), C(*form).FChkContextMenu->geometry().bottom());
    if (const char* shot = std::getenv("QUORL_SCREENSHOT")) {
        EXPECT_TRUE(form->grab().save(shot));
    }
}

// WCAG 2 relative luminance and contrast ratio.
double Luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every enabled text of the dialog, the status lines under the block lists included, reads at a
// contrast of at least 4.5:1 against what lies behind it, in a light and in a dark palette.
TEST_F(SettingsFormTest, EveryEnabledTextMeetsTheContrastMinimum) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    for (const QPalette& palette : {before, dark}) {
        QApplication::setPalette(palette);
        auto form = MakeForm();
        for (int section : {2, 3, 6}) {
            SCOPED_TRACE(section);
            ClickHeader(*form, section);
            const QColor window = form->palette().color(QPalette::Window);
            int texts = 0;
            for (QWidget* w : form->findChildren<QWidget*>()) {
                if (!w->isVisible() || !w->isEnabled()) continue;
                QColor fg, bg = window;
                if (qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr) {
                    fg = w->palette().color(QPalette::WindowText);
                } else if (qobject_cast<QLineEdit*>(w) != nullptr ||
                           qobject_cast<QListWidget*>(w) != nullptr) {
                    fg = w->palette().color(QPalette::Text);
                    bg = w->palette().color(QPalette::Base);
                } else if (qobject_cast<QPushButton*>(w) != nullptr) {
                    fg = w->palette().color(QPalette::ButtonText);
                    bg = w->palette().color(QPalette::Button);
                } else {
                    continue;
                }
                ++texts;
                EXPECT_GE(Contrast(fg, bg), 4.5)
                    << w->metaObject()->className() << " " << fg.name().toStdString() << " on "
                    << bg.name().toStdString();
            }
            EXPECT_GT(texts, 10);
        }
        const QLabel* status = C(*form).FLblBlocklistStatus[0];
        EXPECT_NE(status->palette().color(QPalette::WindowText), form->palette().color(QPalette::WindowText))
            << "the status lines stay muted";
    }
    QApplication::setPalette(before);
}

// With the start menu's largest font, "Bescherming" open on a 1280x800 screen: the dialog widens to
// 80 percent of the width, and as it is still too tall, the open section scrolls inside it while the
// boxes and "Sluiten" stay on the screen.
TEST_F(SettingsFormTest, ALargeFontOnASmallScreenScrollsTheOpenSection) {
    auto form = MakeForm(false, false, 24);
    ClickHeader(*form, 6);
    EXPECT_EQ(form->width(), 1024);
    EXPECT_EQ(form->ActiveSection(), 6);
    EXPECT_LE(form->height(), 800);
    EXPECT_GE(form->y(), 0);
    EXPECT_LE(form->geometry().bottom(), 799);
    const auto c = C(*form);
    for (QWidget* w :
         std::initializer_list<QWidget*>{c.FChkVisited, c.FChkStartup, c.FChkContextMenu, c.FBtnClose}) {
        const QRect r(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(form->rect().contains(r)) << w->metaObject()->className();
    }
    // The section's last control is reached by scrolling.
    auto* view = qobject_cast<QScrollArea*>(c.FSectionPanels[6]->parentWidget()->parentWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    view->ensureWidgetVisible(c.FChkSponsored);
    const QRect sponsored(c.FChkSponsored->mapTo(view->viewport(), QPoint(0, 0)), c.FChkSponsored->size());
    EXPECT_TRUE(view->viewport()->rect().contains(sponsored));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);  // never sideways
    // Closing the section gives the dialog its whole height again, without scrolling.
    ClickHeader(*form, 6);
    EXPECT_EQ(form->height(), c.FBtnClose->geometry().bottom() + 1 + 16);
}

TEST_F(SettingsFormTest, TheRealBoxAndFileDialogBelongToTheDialog) {
    auto form = MakeForm();
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), form.get());
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle(), "Fout");
        EXPECT_EQ(box->text(), "Selecteer eerst een nieuwe locatie.");
        box->accept();
    });
    ShowSettingsMessage(form.get(), TKind::mkWarning, "Fout", "Selecteer eerst een nieuwe locatie.");

    const std::string target = folder + "/chosen.vault";
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), form.get());
        EXPECT_EQ(dialog->windowTitle(), "Nieuwe locatie voor vault-bestand");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);
        dialog->selectFile(QString::fromStdString(target));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen =
        RunSettingsFileDialog(form.get(), {"Nieuwe locatie voor vault-bestand", "Alle bestanden (*)",
                                           QString::fromStdString(folder), "quorl.vault", true});
    EXPECT_EQ(chosen.toStdString(), target);

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_TRUE(RunSettingsFileDialog(form.get(), {"CSV wachtwoordbestand selecteren",
                                                   "CSV bestanden (*.csv)",
                                                   QString::fromStdString(folder),
                                                   {},
                                                   false})
                    .isEmpty());
}

// ---- Closing: imports, registrations, a lock ---------------------------------------------------------

class RunSettingsTest : public SettingsFormTest {
protected:
    void SetUp() override {
        SettingsFormTest::SetUp();
        calls.clear();
        hooks.ImportBookmarks = [this](const std::string& p) { calls.push_back("bookmarks " + p); };
        hooks.ImportPasswords = [this](const std::string& p) { calls.push_back("passwords " + p); };
        hooks.UpdateListsNow = [this] { calls.push_back("update"); };
    }

    void TearDown() override {
        RunModalDialog = [](QDialog& d) { return d.exec(); };
        SettingsFormTest::TearDown();
    }

    // Runs the dialog modally; `drive` runs inside its loop with the open dialog.
    void Run(std::function<void(TSettingsForm&)> drive) {
        QTimer::singleShot(0, [this, drive] {
            auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            Record(*form);
            drive(*form);
        });
        RunSettingsDialog(nullptr, *vault, 9, hooks);
    }

    std::vector<std::string> calls;
    TSettingsHooks hooks;
};

TEST_F(RunSettingsTest, ChosenFilesAreImportedAfterAnyClose) {
    chosenFiles = {"/home/u/first.html", "/home/u/second.html", "/home/u/pw.csv"};
    Run([](TSettingsForm& form) {
        C(form).FBtnImportHTML->click();
        C(form).FBtnImportHTML->click();  // a later choice replaces the earlier one
        C(form).FBtnImportCSV->click();
        C(form).FBtnUpdateLists->click();
        form.reject();  // the title bar's close button
    });
    ASSERT_EQ(fileDialogs.size(), 3u);
    EXPECT_EQ(fileDialogs[0].Title, "HTML bladwijzerbestand selecteren");
    EXPECT_FALSE(fileDialogs[0].Save);
    EXPECT_EQ(fileDialogs[2].Title, "CSV wachtwoordbestand selecteren");
    EXPECT_EQ(fileDialogs[2].Folder.toStdString(), std::getenv("HOME"));
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "bookmarks /home/u/second.html",
                                               "passwords /home/u/pw.csv"}));
}

TEST_F(RunSettingsTest, RegistrationsFollowTheBoxesWhenTheyChanged) {
    Run([](TSettingsForm& form) {
        C(form).FChkStartup->click();
        C(form).FChkStartup->click();  // ticked and cleared: unchanged
        C(form).FChkContextMenu->click();
        C(form).FBtnClose->click();
    });
    EXPECT_FALSE(IsStartupEnabled());
    EXPECT_TRUE(IsContextMenuRegistered());
    Run([](TSettingsForm& form) {
        EXPECT_TRUE(C(form).FChkContextMenu->isChecked());
        C(form).FChkStartup->click();
        C(form).FChkContextMenu->click();
        C(form).FBtnClose->click();
    });
    EXPECT_TRUE(IsStartupEnabled());
    EXPECT_FALSE(IsContextMenuRegistered());
    EXPECT_TRUE(calls.empty());
}

TEST_F(RunSettingsTest, ALockDuringAFileDialogClosesTheDialog) {
    chosenFiles = {"/home/u/b.html", "/home/u/pw.csv", folder + "/elsewhere.vault"};
    Run([this](TSettingsForm& form) {
        C(form).FBtnImportHTML->click();
        C(form).FBtnImportCSV->click();
        C(form).FChkStartup->click();
        ClickHeader(form, 3);
        onFileDialog = [this] {
            vault->Lock();
            CloseSettingsForLock();
        };
        C(form).FBtnVaultBrowse->click();
        EXPECT_TRUE(form.ClosedByLock());
        EXPECT_TRUE(C(form).FEdtVaultNew->text().isEmpty());  // the choice made during the lock is dropped
        C(form).FBtnVaultMove->click();                       // and nothing touches the locked vault
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadVaultPath(), vaultPath);
    EXPECT_TRUE(fs::exists(vaultPath));
    EXPECT_TRUE(IsStartupEnabled());
    EXPECT_TRUE(calls.empty());  // a locked program takes no imports
}

TEST_F(RunSettingsTest, ALockClosesAnOpenMessageBoxAndTheDialog) {
    // The real box with its own loop, so the lock must end that loop first.
    const auto realBox = [this](QWidget* parent, TKind, const QString& title, const QString& text) {
        messages.push_back({TKind::mkWarning, title.toStdString(), text.toStdString()});
        QTimer::singleShot(50, [this] {
            ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
            vault->Lock();
            CloseSettingsForLock();
        });
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    bool returned = false;
    Run([&](TSettingsForm& form) {
        TSettingsFormTestAccess::ShowMessage(form) = realBox;
        ClickHeader(form, 2);
        StartPassChange(form, "", "", "");  // a warning box opens
        returned = true;
        EXPECT_TRUE(form.ClosedByLock());
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    CloseSettingsForLock();  // no dialog open: nothing happens
}

TEST_F(RunSettingsTest, ALockWhileNothingElseIsOpen) {
    QTimer::singleShot(0, [this] {
        vault->Lock();
        CloseSettingsForLock();
    });
    RunSettingsDialog(nullptr, *vault, 9, hooks);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RunSettingsTest, TheStartMenuHidesAndOpensTheDialogWithItsVaultAndHooks) {
    TMainForm menu(AppDatabase.get());
    TVault* held = vault.get();
    menu.InitVault(std::move(vault));
    ASSERT_TRUE(menu.SettingsHooks.UpdateListsNow);  // the start menu's own list refresh
    menu.SettingsHooks.ImportBookmarks = hooks.ImportBookmarks;
    menu.SettingsHooks.ImportPasswords = hooks.ImportPasswords;
    menu.ShowMenuAt(10, 10);
    ASSERT_TRUE(menu.IsMenuVisible());
    chosenFiles = {"/home/u/pw.csv"};
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Record(*form);
        EXPECT_FALSE(menu.IsMenuVisible());
        EXPECT_EQ(form->parentWidget(), &menu);
        EXPECT_EQ(form->font().pointSize(), menu.FontSize());
        EXPECT_EQ(C(*form).FEdtVaultCurrent->text().toStdString(), held->FilePath());
        C(*form).FBtnImportCSV->click();
        C(*form).FBtnUpdateLists->click();
        form->accept();
    });
    menu.ShowSettings();
    EXPECT_EQ(calls, (std::vector<std::string>{"passwords /home/u/pw.csv"}));
    // The refresh it started ends by itself (nothing beyond this machine answers in tests).
    for (int i = 0; i < 300 && AppJobs().RunningCount() > 0; ++i) QTest::qWait(50);
    EXPECT_EQ(AppJobs().RunningCount(), 0);
}

// The start menu's own import routines run after the dialog, with their "Import" boxes.
TEST_F(RunSettingsTest, TheStartMenuImportsTheChosenFilesIntoTheVaultAndTheBookmarkTree) {
    TMainForm menu(AppDatabase.get());
    menu.InitVault(std::move(vault));
    const std::string fixtures = QUORL_FIXTURES;
    chosenFiles = {fixtures + "/import/firefox.html", fixtures + "/import/firefox.csv"};
    std::vector<std::string> boxes;
    RunModalDialog = [&](QDialog& dialog) {
        if (auto* form = qobject_cast<TSettingsForm*>(&dialog)) {
            Record(*form);
            C(*form).FBtnImportHTML->click();
            C(*form).FBtnImportCSV->click();
            return static_cast<int>(QDialog::Rejected);  // closed with the title bar's button
        }
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box == nullptr) {
            ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
            return 0;
        }
        boxes.push_back(box->windowTitle().toStdString() + ": " +
                        box->text().section('\n', 0, 0).toStdString());
        return static_cast<int>(QMessageBox::Ok);
    };
    menu.ShowSettings();
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"Import: Firefox import voltooid:", "Import: Import voltooid:"}));

    // Both landed where they belong and are stored.
    auto stored = SmallVault();
    stored->Open("old pass", vaultPath);
    EXPECT_EQ(stored->EntryCount(), 4);
    TMenuConfig config(AppDatabase.get());
    config.LoadFromDB();
    std::function<int(const TMenuNode&)> bookmarks = [&](const TMenuNode& node) {
        int n = node.ItemType() == mitBookmark ? 1 : 0;
        for (const auto& child : node.Children()) n += bookmarks(*child);
        return n;
    };
    EXPECT_GT(bookmarks(*config.BookmarkRoot()), 0);
}

// The lock cycle's lock closes an open settings dialog before the vault goes; the re-unlock replaces the
// vault the dialog borrowed, and nothing the dialog recorded touches the new one.
TEST_F(RunSettingsTest, TheLockCycleClosesTheDialogAndTheReUnlockGoesOn) {
    TMainForm menu(AppDatabase.get());
    menu.InitVault(std::move(vault));
    menu.SettingsHooks = hooks;
    int asked = 0;
    TLockCycleTestAccess::AskPassphrase(menu.LockCycle()) = [&]() -> std::unique_ptr<TVault> {
        ++asked;
        EXPECT_EQ(qobject_cast<TSettingsForm*>(QApplication::activeModalWidget()), nullptr);
        auto again = SmallVault();
        again->Open("old pass", vaultPath);
        return again;
    };
    TLockCycleTestAccess::RequestQuit(menu.LockCycle()) = [] {};
    chosenFiles = {"/home/u/pw.csv"};
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Record(*form);
        C(*form).FBtnImportCSV->click();
        C(*form).FChkContextMenu->click();
        menu.LockVault();  // as the 24-hour timer or a session lock does
        EXPECT_TRUE(form->ClosedByLock());
    });
    menu.ShowSettings();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(menu.IsUnlocked());
    EXPECT_EQ(menu.Vault()->FilePath(), vaultPath);
    EXPECT_TRUE(calls.empty());  // no import into the program while it was locked
    EXPECT_TRUE(IsContextMenuRegistered());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace quorl
