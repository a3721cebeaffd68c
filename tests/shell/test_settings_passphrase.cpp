// quorl-test: labels=ui main=qt
// "PassPhrase wijzigen" on a bare panel: the input errors, the change and what it leaves behind; and in
// the dialog, which overwrites the edits when it drops them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/qt/input_dialogs.h"
#include "shell/settings_fixture.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using test::Opens;
using test::TMessage;

// Runs the passphrase section without the dialog around it. Build comes first in each test,
// because C and StartPassChange both need section to be set.
class SettingsPassphraseTest : public test::TSettingsSectionFixture {
protected:
    void Build() { section = &BuildSection<TPassphraseSection>(); }
    TSettingsFormTestAccess::TPassphrase C() const { return TSettingsFormTestAccess::Of(*section); }
    void StartPassChange(const QString& oldPass, const QString& newPass, const QString& confirm) {
        // The test:: is needed: this method has the same name and hides the shared helper, so a
        // plain call would find only the method with three arguments.
        test::StartPassChange(C(), oldPass, newPass, confirm);
    }

    TPassphraseSection* section = nullptr;
};

// Each case has one thing wrong, so that it reaches one particular check: old passphrase blank,
// old one wrong, new one blank, the two new ones unequal. The box and the edit that gets the focus
// show which check stopped it.
TEST_F(SettingsPassphraseTest, PassphraseInputErrors) {
    Build();
    EXPECT_TRUE(C().FEdtOldPass->isReadOnly());
    EXPECT_FALSE(C().FBtnPassApply->isEnabled());
    struct TCase {
        QString oldPass, newPass, confirm;
        TMessage expected;
        // A pointer to a member and not to an edit, since the table names the edit before a case
        // runs; it is looked up in C() when the case is checked.
        QLineEdit* TSettingsFormTestAccess::TPassphrase::*focus;
    } cases[] = {
        {" \t",
         "n",
         "n",
         {TKind::mkWarning, "Fout", "Vul de oude PassPhrase in."},
         &TSettingsFormTestAccess::TPassphrase::FEdtOldPass},
        {"old pass ",
         "n",
         "n",
         {TKind::mkError, "Fout", "De oude PassPhrase is onjuist."},
         &TSettingsFormTestAccess::TPassphrase::FEdtOldPass},
        {"old pass",
         "  ",
         "  ",
         {TKind::mkWarning, "Fout", "Vul een nieuwe PassPhrase in."},
         &TSettingsFormTestAccess::TPassphrase::FEdtNewPass},
        {"old pass",
         "New",
         "new",
         {TKind::mkError, "Fout", "De nieuwe PassPhrases komen niet overeen."},
         &TSettingsFormTestAccess::TPassphrase::FEdtConfirmPass},
    };
    for (const TCase& c : cases) {
        messages.clear();
        // Starting a change disables this button and a refusal does not enable it again. In Qt a
        // click on a disabled button does nothing, so it is enabled by hand to let each case begin
        // afresh.
        C().FBtnPassChange->setEnabled(true);
        StartPassChange(c.oldPass, c.newPass, c.confirm);
        EXPECT_EQ(messages, std::vector<TMessage>{c.expected});
        // Asks the form and not the application, so it works even when the window system has not
        // made the form active.
        EXPECT_EQ(form->focusWidget(), C().*c.focus);
        EXPECT_TRUE(C().FBtnPassApply->isEnabled());  // the user can correct and try again
    }
    // After all refusals the vault in memory and the file on disk both still take the old
    // passphrase.
    EXPECT_TRUE(vault->VerifyPassphrase("old pass"));
    EXPECT_TRUE(Opens(vaultPath, "old pass"));
}

TEST_F(SettingsPassphraseTest, PassphraseChangeSavesUnderTheNewOne) {
    Build();
    // This click unlocks the edits and swaps the two buttons: Change goes off, Apply goes on.
    C().FBtnPassChange->click();
    EXPECT_FALSE(C().FEdtOldPass->isReadOnly());
    EXPECT_FALSE(C().FBtnPassChange->isEnabled());
    EXPECT_TRUE(C().FBtnPassApply->isEnabled());
    // Blanks at either end belong to the passphrase. Only one that is nothing but blanks is
    // refused, as the cases above show.
    StartPassChange("old pass", " new one ", " new one ");
    EXPECT_EQ(messages,
              (std::vector<TMessage>{{TKind::mkInformation, "Succes", "PassPhrase is gewijzigd."}}));
    EXPECT_TRUE(exceptions.empty());
    EXPECT_TRUE(Opens(vaultPath, " new one "));  // as typed, blanks included
    EXPECT_FALSE(Opens(vaultPath, "old pass"));
    EXPECT_TRUE(vault->VerifyPassphrase(" new one "));
    // A successful change brings the section back to its first state: edits empty and locked,
    // Change enabled, Apply disabled.
    for (QLineEdit* e : {C().FEdtOldPass, C().FEdtNewPass, C().FEdtConfirmPass}) {
        EXPECT_TRUE(e->text().isEmpty());
        EXPECT_TRUE(e->isReadOnly());
    }
    EXPECT_TRUE(C().FBtnPassChange->isEnabled());
    EXPECT_FALSE(C().FBtnPassApply->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Instellingen");
}

TEST_F(SettingsPassphraseTest, AFailedPassphraseChangeKeepsTheOldOne) {
    Build();
    // The vault's folder becomes a plain file: the save under the new passphrase fails, also for root.
    const std::string moved = folder + "-away";
    // The vault moves away with its folder and stays whole, so it can be put back after the failed
    // save.
    fs::rename(folder, moved);
    test::WriteFile(folder, "not a folder");
    StartPassChange("old pass", "new", "new");
    // The write error arrives as an exception in the form's handler; the section adds no box of
    // its own, neither for success nor for an error.
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0], "Kan " + vaultPath + " niet aanmaken: een deel van het pad is geen map");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->windowTitle(), "Instellingen");
    // No override cursor may be left behind, as it would stay over the whole application after the
    // failure.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Unlike an input error, which leaves Apply enabled for another try, a failed write leaves
    // both buttons disabled.
    EXPECT_FALSE(C().FBtnPassApply->isEnabled());
    EXPECT_FALSE(C().FBtnPassChange->isEnabled());
    // The vault in memory must go back to the old passphrase. Otherwise a later save would quietly
    // write the file under one the user was never told had been accepted.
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
TEST_F(SettingsPassphraseTest, AWriteErrorDuringThePassphraseChangeIsTitledFout) {
    std::vector<TMessage> boxes;
    // Replaces the modal run: it looks at the box and answers Ok at once, where a real exec would
    // wait for a user.
    RunModalDialog = [&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        EXPECT_NE(box, nullptr);
        // EXPECT_NE does not stop the lambda, and ASSERT_NE cannot be used in a function that
        // returns a value, so this return keeps the lines below from using a null box.
        if (box == nullptr) return 0;
        EXPECT_TRUE(qobject_cast<TSettingsForm*>(box->parentWidget()) != nullptr);
        // Any icon other than Critical is noted as a warning, so the check for mkError below fails
        // for all of them.
        boxes.push_back({box->icon() == QMessageBox::Critical ? TKind::mkError : TKind::mkWarning,
                         box->windowTitle().toStdString(), box->text().toStdString()});
        return static_cast<int>(QMessageBox::Ok);
    };
    Build();
    // Puts the program's own handler in the form in place of the one that collects in exceptions,
    // so that a real message box is made.
    TSettingsFormTestAccess::ShowException(*form) = ShowSettingsException;
    const std::string moved = folder + "-away";
    fs::rename(folder, moved);
    test::WriteFile(folder, "not a folder");
    StartPassChange("old pass", "new", "new");
    // The replacement refers to boxes, which ends with this test, so the normal run has to come
    // back. This and the folder's return come before the first ASSERT, which would leave the test
    // at once if it failed.
    RunModalDialog = [](QDialog& d) { return d.exec(); };
    fs::remove(folder);
    fs::rename(moved, folder);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, TKind::mkError);
    EXPECT_EQ(boxes[0].Title, "Fout");
    EXPECT_FALSE(boxes[0].Text.empty());
}

TEST_F(SettingsPassphraseTest, PassphrasesTypedInTheEditsAreOverwrittenAfterTheChange) {
    // The test for empty matters: all_of is true for an empty range, so an edit that had merely
    // been cleared would pass as overwritten.
    const auto allZero = [](const QString& s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isNull(); });
    };
    Build();
    C().FBtnPassChange->click();
    std::vector<QString> held;  // share the edits' own buffers
    // A QString copy shares its buffer until one side changes. If the section only emptied its
    // edits, held would keep the typed text; it turns to zeros only when the shared buffer itself
    // is overwritten. Each fromLatin1 call makes its own string, so the two new passphrases are
    // two separate texts.
    for (auto [edit, text] : {std::pair{C().FEdtOldPass, QString::fromLatin1("old pass")},
                              std::pair{C().FEdtNewPass, QString::fromLatin1("nieuwe zin")},
                              std::pair{C().FEdtConfirmPass, QString::fromLatin1("nieuwe zin")}}) {
        edit->setText(text);
        held.push_back(edit->text());
    }
    C().FBtnPassApply->click();
    // Makes sure that the change went through, so that the zeros below belong to a successful
    // change.
    ASSERT_TRUE(vault->VerifyPassphrase("nieuwe zin"));
    for (const QString& h : held) EXPECT_TRUE(allZero(h));
}

// ---- In the dialog ---------------------------------------------------------------------------------

class SettingsPassphraseInDialogTest : public test::TSettingsDialogFixture {};

// The passphrase edits are overwritten when the dialog goes, also when it drops them in a rebuild.
TEST_F(SettingsPassphraseInDialogTest, PassphrasesTypedInTheEditsAreOverwrittenWhenDoneWith) {
    const auto allZero = [](const QString& s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isNull(); });
    };
    // Types the passphrases but does not click Apply, so that only the end of the edits can cause
    // the overwriting. It returns copies that share the buffers of the edits.
    const auto type = [](TSettingsForm& form, const QString& oldPass, const QString& newPass) {
        Passphrase(form).FBtnPassChange->click();
        std::vector<QString> held;  // share the edits' own buffers
        for (auto [edit, text] : {std::pair{Passphrase(form).FEdtOldPass, oldPass},
                                  std::pair{Passphrase(form).FEdtNewPass, newPass},
                                  std::pair{Passphrase(form).FEdtConfirmPass, newPass}}) {
            edit->setText(text);
            held.push_back(edit->text());
        }
        return held;
    };
    {
        SCOPED_TRACE("when the dialog goes unused");
        auto form = MakeForm();
        const std::vector<QString> held =
            type(*form, QString::fromLatin1("old pass"), QString::fromLatin1("derde"));
        // held outlives the dialog and keeps the buffers alive, so they can still be read after
        // the edits are gone.
        form.reset();
        for (const QString& h : held) EXPECT_TRUE(allZero(h));
    }
    {
        SCOPED_TRACE("when the dialog widens and rebuilds itself");
        // A work area just 400 high: opening a section then makes the dialog grow in width and
        // build its controls again.
        workArea = QRect(0, 0, 1000, 400);
        auto form = MakeForm();
        const std::vector<QString> held =
            type(*form, QString::fromLatin1("old pass"), QString::fromLatin1("vierde"));
        ClickHeader(*form, 6);  // the rebuild drops the edits
        // Without the widening there was no rebuild, and the checks below would say nothing about
        // it.
        ASSERT_GT(form->width(), 500);
        for (const QString& h : held) EXPECT_TRUE(allZero(h));
        // The new edits start empty: the typed text is not carried over to them.
        EXPECT_TRUE(Passphrase(*form).FEdtOldPass->text().isEmpty());
        form.reset();
    }
}

}  // namespace
}  // namespace quorl
