// quorl-test: labels=ui main=qt
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

#include "common/file_faults.h"
#include "common/test_env.h"
#include "common/vault_holder.h"
#include "data/qz_settingsfile.h"
#include "platform/exceptions.h"
#include "platform/vault_lock.h"
#include "shell/frm_password.h"
#include "shell/frm_password_access.h"
#include "shell/qz_leftovers.h"
#include "shell/qz_settingsactions.h"

namespace quorl {
namespace {

class PasswordFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(SettingsFilePath());
        folder = test::MakeTempFolder("pw");
        errors.clear();
        vaultFactory = [] {
            auto v = std::make_unique<TVault>();
            v->SetMemoryKB(64);  // small key derivation keeps the tests fast
            v->SetIterations(1);
            return v;
        };
    }

    // The form's error boxes go to `errors`; its vaults come from `vaultFactory`.
    void Record(TPasswordForm& form) {
        TPasswordFormTestAccess::ShowError(form) = [this](QWidget*, const QString& text) {
            errors.push_back(text.toStdString());
        };
        TPasswordFormTestAccess::VaultFactory(form) = vaultFactory;
    }

    // A vault file with the passphrase "right one" at `path`.
    void MakeVault(const std::string& path) {
        WriteVaultPath(path);
        TPasswordForm form;
        Record(form);
        Submit(form, "right one", "right one");
        ASSERT_EQ(form.result(), QDialog::Accepted);
    }

    static void Submit(TPasswordForm& form, const QString& pass, const QString& confirm = {}) {
        TPasswordFormTestAccess::edtPassword(form)->setText(pass);
        TPasswordFormTestAccess::edtPasswordConfirm(form)->setText(confirm);
        TPasswordFormTestAccess::btnOK(form)->click();
    }
    // Submits while AFolder is read-only, for root too; false (nothing submitted) where the capability
    // that writes into read-only folders cannot be dropped.
    static bool SubmitWithReadOnlyFolder(TPasswordForm& form, const QString& pass,
                                         const std::string& AFolder) {
        test::SetReadOnly(AFolder, true);
        bool submitted = false;
        {
            test::TNoFileOverride readOnly;
            submitted = readOnly.Active();
            if (submitted) Submit(form, pass);
        }
        test::SetReadOnly(AFolder, false);
        return submitted;
    }

    std::string folder;
    std::vector<std::string> errors;
    std::function<std::unique_ptr<TVault>()> vaultFactory;
};

TEST_F(PasswordFormTest, PassphrasesAreMaskedWithAsterisks) {
    TPasswordForm form;
    Record(form);
    for (QLineEdit* edit :
         {TPasswordFormTestAccess::edtPassword(form), TPasswordFormTestAccess::edtPasswordConfirm(form)}) {
        edit->setText("geheim");
        EXPECT_EQ(edit->displayText(), "******");  // not the style's dot
    }
}

TEST_F(PasswordFormTest, CreateModeWithoutLocationCanOnlyBeCancelled) {
    TPasswordForm form;
    Record(form);
    EXPECT_TRUE(form.IsNewVault());
    EXPECT_EQ(form.windowTitle(), "Quorl - Vault maken");
    EXPECT_EQ(TPasswordFormTestAccess::btnOK(form)->text(), "Maken");
    Submit(form, "secret", "secret");
    EXPECT_EQ(errors, std::vector<std::string>{"Geen vault-bestand geconfigureerd."});
    EXPECT_EQ(form.Vault(), nullptr);
    EXPECT_FALSE(TPasswordFormTestAccess::edtVaultPath(form)->isVisible());
}

TEST_F(PasswordFormTest, CreateModeInputChecks) {
    WriteVaultPath(folder + "/new.vault");
    TPasswordForm form;
    Record(form);
    Submit(form, " \t ", " \t ");
    Submit(form, "Secret", "secret");  // case matters
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Voer een PassPhrase in.", "PassPhrases komen niet overeen."}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/new.vault"));
}

TEST_F(PasswordFormTest, CreateModeMakesTheVaultAndWritesTheLocation) {
    const std::string path = folder + "/new.vault";
    WriteVaultPath(path);
    TPasswordForm form;
    Record(form);
    ASSERT_TRUE(form.IsNewVault());
    Submit(form, "  padded  ", "  padded  ");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadVaultPath(), path);
    EXPECT_TRUE(TPasswordFormTestAccess::edtPassword(form)->text().isEmpty());
    EXPECT_TRUE(TPasswordFormTestAccess::edtPasswordConfirm(form)->text().isEmpty());
    std::unique_ptr<TVault> vault = form.TakeVault();
    ASSERT_NE(vault, nullptr);
    EXPECT_TRUE(vault->VerifyPassphrase("  padded  "));  // used exactly as typed
}

TEST_F(PasswordFormTest, TwoWrongThenRight) {
    const std::string path = folder + "/v.vault";
    MakeVault(path);
    TPasswordForm form;
    Record(form);
    ASSERT_FALSE(form.IsNewVault());
    EXPECT_EQ(form.windowTitle(), "Quorl - Vault openen");
    EXPECT_EQ(TPasswordFormTestAccess::lblAttempts(form)->text(), "Pogingen resterend: 3");
    Submit(form, "wrong");
    EXPECT_EQ(TPasswordFormTestAccess::lblAttempts(form)->text(), "Pogingen resterend: 2");
    EXPECT_EQ(TPasswordFormTestAccess::edtPassword(form)->text(), "wrong");  // kept as typed
    Submit(form, "wrong again");
    EXPECT_EQ(TPasswordFormTestAccess::lblAttempts(form)->text(), "Pogingen resterend: 1");
    Submit(form, "right one");
    EXPECT_EQ(errors, (std::vector<std::string>{"Verkeerde PassPhrase.", "Verkeerde PassPhrase."}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_NE(form.Vault(), nullptr);
    EXPECT_EQ(form.VaultPath(), path);
}

TEST_F(PasswordFormTest, ThreeWrongEndTheDialog) {
    MakeVault(folder + "/v.vault");
    TPasswordForm form;
    Record(form);
    form.show();
    for (int i = 0; i < 3; ++i) Submit(form, "wrong");
    EXPECT_EQ(errors, (std::vector<std::string>{"Verkeerde PassPhrase.", "Verkeerde PassPhrase.",
                                                "Te veel mislukte pogingen."}));
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.Vault(), nullptr);
    EXPECT_TRUE(TPasswordFormTestAccess::edtPassword(form)->text().isEmpty());
}

TEST_F(PasswordFormTest, OtherErrorsAreCountedWithTheirMessage) {
    const std::string path = folder + "/short.vault";
    test::WriteFile(path, "too short");
    WriteVaultPath(path);
    TPasswordForm form;
    Record(form);
    form.show();
    Submit(form, "x");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Kan vault niet openen: Invalid vault file: too small");
    EXPECT_EQ(TPasswordFormTestAccess::lblAttempts(form)->text(), "Pogingen resterend: 2");
    Submit(form, "x");
    Submit(form, "x");
    EXPECT_EQ(errors.size(), 3u);  // no extra box at the limit
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// A header whose Argon2 parameters no vault carries is a damaged file, not a wrong passphrase: the
// box names the cause, and the attempt counts as any other error's.
TEST_F(PasswordFormTest, ArgonParametersOutOfBoundsAreADamagedFileNotAWrongPassphrase) {
    struct Case {
        const char* what;
        std::size_t offset;
        uint8_t value;
    };
    for (const Case c : {Case{"iterations beyond the bound", 18, 200}, Case{"no lanes", 26, 0},
                         Case{"memory under a lane's minimum", 22, 4}}) {
        SCOPED_TRACE(c.what);
        errors.clear();
        const std::string path = folder + "/damaged.vault";
        std::filesystem::remove(path);
        MakeVault(path);
        std::string bytes = test::ReadFile(path);
        bytes.at(c.offset) = static_cast<char>(c.value);
        bytes.at(c.offset + 1) = bytes.at(c.offset + 2) = bytes.at(c.offset + 3) = 0;
        test::WriteFile(path, bytes);
        TPasswordForm form;
        Record(form);
        form.show();
        Submit(form, "right one");
        EXPECT_EQ(errors,
                  std::vector<std::string>{"Kan vault niet openen: het bestand is beschadigd of geen "
                                           "geldige vault: de Argon2-parameters in de kop zijn ongeldig"});
        EXPECT_EQ(TPasswordFormTestAccess::lblAttempts(form)->text(), "Pogingen resterend: 2");
        EXPECT_EQ(form.Vault(), nullptr);
    }
}

// The end of the session closes the dialog as Cancel from every state it can be in, and drops a
// vault that an unlock under way opened.
TEST_F(PasswordFormTest, TheEndOfTheSessionClosesTheDialogAndKeepsNoVault) {
    const std::string path = folder + "/end.vault";
    MakeVault(path);
    {
        SCOPED_TRACE("waiting for input");
        TPasswordForm form;
        Record(form);
        form.show();
        TPasswordFormTestAccess::edtPassword(form)->setText("half typed");
        form.EndForSession();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(TPasswordFormTestAccess::edtPassword(form)->text().isEmpty());
    }
    {
        SCOPED_TRACE("during the unlock");
        TPasswordForm form;
        Record(form);
        TPasswordFormTestAccess::VaultFactory(form) = [&form, this] {
            QTimer::singleShot(0, &form, &TPasswordForm::EndForSession);
            return vaultFactory();
        };
        form.show();
        Submit(form, "right one");
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.Vault(), nullptr);
        EXPECT_TRUE(errors.empty());
    }
    {
        SCOPED_TRACE("while an error box waits");
        TPasswordForm form;
        TPasswordFormTestAccess::VaultFactory(form) = vaultFactory;
        bool boxClosed = false;
        TPasswordFormTestAccess::ShowError(form) = [&](QWidget* parent, const QString& text) {
            QTimer::singleShot(0, &form, &TPasswordForm::EndForSession);
            ShowPasswordError(parent, text);
            boxClosed = true;
        };
        form.show();
        Submit(form, "wrong one");
        EXPECT_TRUE(boxClosed);
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_FALSE(form.isVisible());
    }
}

// A vault that cannot be written where it is to be made: the box names the file and the cause in Dutch.
TEST_F(PasswordFormTest, ACreateThatCannotWriteNamesTheCauseInDutch) {
    test::WriteFile(folder + "/plain", "a file, not a folder");
    const std::string path = folder + "/plain/new.vault";
    WriteVaultPath(path);
    TPasswordForm form;
    Record(form);
    form.show();
    Submit(form, "new one", "new one");
    EXPECT_EQ(errors, std::vector<std::string>{"Kan vault niet openen: Kan " + path +
                                               " niet aanmaken: een deel van het pad is geen map"});
    EXPECT_EQ(form.Vault(), nullptr);
}

TEST_F(PasswordFormTest, CancelAndEscapeWipeTheEdits) {
    WriteVaultPath(folder + "/n.vault");
    TPasswordForm form;
    Record(form);
    form.show();
    TPasswordFormTestAccess::edtPassword(form)->setText("typed");
    TPasswordFormTestAccess::edtPasswordConfirm(form)->setText("typed");
    // Copies that share the edits' own buffers: the characters themselves are overwritten.
    const QString held[] = {TPasswordFormTestAccess::edtPassword(form)->text(),
                            TPasswordFormTestAccess::edtPasswordConfirm(form)->text()};
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(TPasswordFormTestAccess::edtPassword(form)->text().isEmpty());
    EXPECT_TRUE(TPasswordFormTestAccess::edtPasswordConfirm(form)->text().isEmpty());
    for (const QString& h : held)
        EXPECT_TRUE(!h.isEmpty() && std::all_of(h.begin(), h.end(), [](QChar c) { return c.isNull(); }));
}

TEST_F(PasswordFormTest, AnUnlockOverwritesThePassphraseInTheEdit) {
    MakeVault(folder + "/v.vault");
    TPasswordForm form;
    Record(form);
    TPasswordFormTestAccess::edtPassword(form)->setText(QString::fromLatin1("right one"));
    const QString held = TPasswordFormTestAccess::edtPassword(form)->text();
    TPasswordFormTestAccess::btnOK(form)->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(!held.isEmpty() && std::all_of(held.begin(), held.end(), [](QChar c) { return c.isNull(); }));
}

// The dialog after an internal error: controls usable again, normal cursor, Esc still cancels.
void ExpectIdle(TPasswordForm& form) {
    EXPECT_TRUE(TPasswordFormTestAccess::btnOK(form)->isEnabled());
    EXPECT_TRUE(TPasswordFormTestAccess::btnCancel(form)->isEnabled());
    EXPECT_TRUE(TPasswordFormTestAccess::edtPassword(form)->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.Vault(), nullptr);
}

TEST_F(PasswordFormTest, UnlockThatCannotStartLeavesTheDialogUsable) {
    const std::string path = folder + "/v.vault";
    MakeVault(path);
    vaultFactory = []() -> std::unique_ptr<TVault> { throw std::runtime_error("out of memory"); };
    TPasswordForm form;
    Record(form);
    form.show();
    Submit(form, "right one");
    EXPECT_EQ(errors, std::vector<std::string>{"Kan vault niet openen: out of memory"});
    EXPECT_EQ(TPasswordFormTestAccess::lblAttempts(form)->text(), "Pogingen resterend: 2");
    ExpectIdle(form);
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}

// Files may not grow past one byte while it lives (the signal that would end the process is ignored).
struct TFileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    TFileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = old;
        tiny.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// The settings file cannot take the location (a file size limit here): the vault opens all the same, and
// the user is told once which file could not be saved and why.
TEST_F(PasswordFormTest, LocationThatCannotBeWrittenStillOpensTheVault) {
    const std::string path = folder + "/v.vault";
    MakeVault(path);
    TPasswordForm form;
    Record(form);
    form.show();
    WriteVaultPath(folder + "/changed-meanwhile.vault");  // so the location is to be written
    {
        TFileSizeLimit limit;
        Submit(form, "right one");
    }
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_NE(form.Vault(), nullptr);
    EXPECT_TRUE(TPasswordFormTestAccess::edtPassword(form)->text().isEmpty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "De vault is geopend, maar de locatie van de vault kon niet worden opgeslagen in " +
                             SettingsFilePath() + ": het bestand mag niet groter worden.");
}

// A read-only settings folder, as root too: the right passphrase opens the vault at the first try.
TEST_F(PasswordFormTest, ReadOnlySettingsFolderStillOpensTheVault) {
    const std::string path = folder + "/v.vault";
    MakeVault(path);
    const std::string settingsFolder = std::filesystem::path(SettingsFilePath()).parent_path();
    TPasswordForm form;
    Record(form);
    form.show();
    WriteVaultPath(folder + "/changed-meanwhile.vault");  // so the location is to be written
    if (!SubmitWithReadOnlyFolder(form, "right one", settingsFolder))
        GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_NE(form.Vault(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "De vault is geopend, maar de locatie van de vault kon niet worden opgeslagen in " +
                             SettingsFilePath() +
                             ": de map of het bestand is alleen-lezen (geen schrijfrechten).");
    EXPECT_EQ(ReadVaultPath(), folder + "/changed-meanwhile.vault");
}

// An unlock with the location the file already holds writes nothing: a read-only settings folder gives
// no notice, and a settings file the user made read-only keeps its mode and its inode.
TEST_F(PasswordFormTest, AnUnchangedLocationIsNotWritten) {
    const std::string path = folder + "/v.vault";
    MakeVault(path);
    const std::string ini = SettingsFilePath();
    const std::string settingsFolder = std::filesystem::path(ini).parent_path();
    ASSERT_EQ(chmod(ini.c_str(), 0400), 0);
    struct stat before {};
    ASSERT_EQ(stat(ini.c_str(), &before), 0);
    {
        TPasswordForm form;
        Record(form);
        Submit(form, "right one");
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    struct stat after {};
    ASSERT_EQ(stat(ini.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0400u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    ASSERT_EQ(chmod(ini.c_str(), 0600), 0);
    TPasswordForm form;
    Record(form);
    if (!SubmitWithReadOnlyFolder(form, "right one", settingsFolder))
        GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_NE(form.Vault(), nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadVaultPath(), path);
}

// A vault move whose old file could not be deleted left its record; its copy is then missing (a stick
// not plugged in) and the user creates a new vault there, with the same passphrase, at a start or at
// the unlock after a lock, while the settings file can or cannot be written. The old file is the only
// copy of its entries: it stays, at that start and at the next one, which opens the new vault. Where
// the record could not be cleared the user is told.
TEST_F(PasswordFormTest, CreatingAVaultWhereAMovesCopyWasMissingKeepsTheOldFile) {
    const struct {
        const char* Label;
        bool AtStart;
        bool SettingsWritable;
    } cases[] = {
        {"at start, settings writable", true, true},
        {"at start, settings read-only", true, false},
        {"at the unlock after a lock, settings writable", false, true},
        {"at the unlock after a lock, settings read-only", false, false},
    };
    const std::string settingsFolder = std::filesystem::path(SettingsFilePath()).parent_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove(SettingsFilePath());
        errors.clear();
        const std::string oldFolder = test::MakeTempFolder("old");
        const std::string oldPath = oldFolder + "/quorl.vault";
        const std::string target = test::MakeTempFolder("stick") + "/quorl.vault";
        std::unique_ptr<TVault> vault = vaultFactory();
        vault->NewVault("right one", oldPath);
        for (int i = 0; i < 5; ++i)
            vault->AddEntry("site " + std::to_string(i), "https://s" + std::to_string(i) + ".example", "u",
                            "pw " + std::to_string(i), "", "");
        vault->Save();
        WriteVaultPath(oldPath);
        {
            test::SetReadOnly(oldFolder, true);
            test::TNoFileOverride readOnly;
            if (!readOnly.Active()) {
                test::SetReadOnly(oldFolder, false);
                GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
            }
            EXPECT_THROW(MoveVaultFile(*vault, target, {}), EInOutError);  // the old file stays
        }
        test::SetReadOnly(oldFolder, false);
        ASSERT_EQ(ReadMoveRecord(TMovedFile::mfVault).From, oldPath);
        ASSERT_EQ(ReadVaultPath(), target);
        const std::string bytes = test::ReadFile(oldPath);
        if (c.AtStart)
            vault.reset();  // the run that moved it ended
        else
            vault->Lock();  // the session locked
        std::filesystem::remove(target);

        std::unique_ptr<TVault> created;
        auto createAndStartAgain = [&] {
            TPasswordForm form;
            Record(form);
            ASSERT_TRUE(form.IsNewVault());
            Submit(form, "right one", "right one");
            ASSERT_EQ(form.result(), QDialog::Accepted);
            created = form.TakeVault();
            if (c.AtStart) RemoveStartLeftovers(created.get(), "", /*ACreated=*/true);
            created.reset();
            // The next start opens the new vault.
            std::unique_ptr<TVault> next = vaultFactory();
            next->Open("right one", target);
            RemoveStartLeftovers(next.get(), "", false);
        };
        if (c.SettingsWritable) {
            createAndStartAgain();
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            test::SetReadOnly(settingsFolder, true);
            {
                test::TNoFileOverride readOnly;
                createAndStartAgain();
            }
            test::SetReadOnly(settingsFolder, false);
            EXPECT_EQ(errors,
                      std::vector<std::string>{
                          "De vault is geopend, maar de afronding van de verplaatsing van de vault kon "
                          "niet worden opgeslagen in " +
                          SettingsFilePath() +
                          ": de map of het bestand is alleen-lezen (geen schrijfrechten). Het oude "
                          "vault-bestand " +
                          oldPath + " blijft bewaard."});
        }
        EXPECT_EQ(test::ReadFile(oldPath), bytes);
    }
}

TEST_F(PasswordFormTest, ToggleAndProgressDots) {
    TPasswordForm form;
    Record(form);
    EXPECT_EQ(TPasswordFormTestAccess::edtPassword(form)->echoMode(), QLineEdit::Password);
    TPasswordFormTestAccess::btnTogglePassword(form)->click();
    EXPECT_EQ(TPasswordFormTestAccess::edtPassword(form)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(TPasswordFormTestAccess::edtPasswordConfirm(form)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(TPasswordFormTestAccess::btnTogglePassword(form)->text(), "Toon");
    std::vector<QString> seen;
    for (int i = 0; i < 4; ++i) {
        QMetaObject::invokeMethod(&form, "UnlockTimerTick");
        seen.push_back(TPasswordFormTestAccess::lblAttempts(form)->text());
    }
    EXPECT_EQ(seen, (std::vector<QString>{"⌛ Unlocking vault.", "⌛ Unlocking vault..", "⌛ Unlocking vault...",
                                          "⌛ Unlocking vault."}));
}

// A vault another process has open (started with other temporary folders) is neither opened nor made
// here: the box says so, no attempt is counted and nothing is written. Once that process has ended the
// same dialog opens it, and the open vault holds its lock.
TEST_F(PasswordFormTest, AVaultOpenInAnotherProcessIsNotOpenedHere) {
    const std::string path = folder + "/v.vault";
    MakeVault(path);
    const std::string bytes = test::ReadFile(path);
    const std::string newPath = folder + "/new.vault";
    {
        test::TVaultHolder other(path);
        test::TVaultHolder otherNew(newPath);
        ASSERT_TRUE(other.Taken() && otherNew.Taken());
        TPasswordForm form;
        Record(form);
        form.show();
        Submit(form, "right one");
        Submit(form, "right one");
        EXPECT_EQ(errors, std::vector<std::string>(2, "Quorl heeft deze vault al geopend: " + path));
        EXPECT_EQ(TPasswordFormTestAccess::lblAttempts(form)->text(), "Pogingen resterend: 3");
        EXPECT_EQ(form.Vault(), nullptr);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(test::ReadFile(path), bytes);

        errors.clear();
        WriteVaultPath(newPath);
        TPasswordForm create;
        Record(create);
        ASSERT_TRUE(create.IsNewVault());
        Submit(create, "new one", "new one");
        EXPECT_EQ(errors, std::vector<std::string>{"Quorl heeft deze vault al geopend: " + newPath});
        EXPECT_FALSE(std::filesystem::exists(newPath));

        other.Stop();
        errors.clear();
        Submit(form, "right one");
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(form.result(), QDialog::Accepted);
        ASSERT_NE(form.Vault(), nullptr);
        ASSERT_NE(form.Vault()->FileLock(), nullptr);
        EXPECT_FALSE(test::AnotherProcessCanTake(path));
        form.TakeVault().reset();
    }
    EXPECT_TRUE(test::AnotherProcessCanTake(path));
}

// The re-unlock after a session lock: the locked vault still holds the lock, and the dialog's own
// process is never refused by it.
TEST_F(PasswordFormTest, TheLockedVaultsOwnLockDoesNotRefuseTheReUnlock) {
    const std::string path = folder + "/v.vault";
    MakeVault(path);
    TPasswordForm first;
    Record(first);
    Submit(first, "right one");
    ASSERT_EQ(first.result(), QDialog::Accepted);
    std::unique_ptr<TVault> locked = first.TakeVault();
    locked->Lock();
    EXPECT_FALSE(test::AnotherProcessCanTake(path));

    TPasswordForm again;
    Record(again);
    Submit(again, "right one");
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(again.result(), QDialog::Accepted);
    locked.reset();  // the new vault takes over; the lock stays
    EXPECT_FALSE(test::AnotherProcessCanTake(path));
}

}  // namespace
}  // namespace quorl
