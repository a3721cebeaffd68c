// quorl-test: labels=ui main=qt
// The entry dialog: the password generator's character sets and the save rule.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <memory>

#include "shell/frm_entry.h"
#include "shell/frm_entry_access.h"

namespace quorl {
namespace {

// Works the entry dialog without showing it: tests fill the fields, click the real buttons through
// the access class and read the result back. Record redirects the form's error messages into a
// list, so a refused action leaves a text to compare instead of a box waiting for an answer. It
// changes one form, so it has to be called for each new form before a click that may complain. The
// tests cover masking, generating, wiping old passwords and the rule for saving.
class EntryFormTest : public ::testing::Test {
protected:
    void SetUp() override { errors.clear(); }
    // The form's error boxes go to `errors`.
    void Record(TEntryForm& form) {
        // Captures the fixture, which outlives the forms because they are local to the test
        // bodies.
        TEntryFormTestAccess::ShowError(form) = [this](QWidget*, const QString& text) {
            errors.push_back(text.toStdString());
        };
    }
    std::vector<std::string> errors;
};

TEST_F(EntryFormTest, StartsMaskedWithAllSetsAndLength16) {
    TEntryForm form;
    Record(form);
    EXPECT_FALSE(form.EditMode());
    EXPECT_EQ(form.windowTitle(), "Entry bewerken");
    EXPECT_EQ(TEntryFormTestAccess::edtPassword(form)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(TEntryFormTestAccess::spinLength(form)->value(), 16);
    EXPECT_EQ(TEntryFormTestAccess::spinLength(form)->minimum(), 8);
    EXPECT_EQ(TEntryFormTestAccess::spinLength(form)->maximum(), 64);
    for (auto* box : {TEntryFormTestAccess::chkUppercase(form), TEntryFormTestAccess::chkLowercase(form),
                      TEntryFormTestAccess::chkDigits(form), TEntryFormTestAccess::chkSymbols(form)})
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    // Being the default button, it is the one that Enter presses in the dialog.
    EXPECT_TRUE(TEntryFormTestAccess::btnSave(form)->isDefault());
    form.SetEntryData("Bank", "https://bank.example", "jan", "geheim");
    EXPECT_EQ(form.GetName(), "Bank");
    EXPECT_EQ(form.GetURL(), "https://bank.example");
    EXPECT_EQ(form.GetUsername(), "jan");
    EXPECT_EQ(form.GetPassword(), "geheim");
    TEntryFormTestAccess::btnTogglePassword(form)->click();
    EXPECT_EQ(TEntryFormTestAccess::edtPassword(form)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(TEntryFormTestAccess::btnTogglePassword(form)->text(), "Toon");
    TEntryFormTestAccess::btnTogglePassword(form)->click();
    EXPECT_EQ(TEntryFormTestAccess::edtPassword(form)->echoMode(), QLineEdit::Password);
    // Six characters in "geheim" give six asterisks.
    EXPECT_EQ(TEntryFormTestAccess::edtPassword(form)->displayText(),
              "******");  // masked with "*", not the style's dot
}

TEST_F(EntryFormTest, GeneratorUsesOnlyTheTickedSets) {
    // Repeats the generator's own symbol set. A symbol added there has to be added here too, or
    // the third case can fail, depending on what is drawn.
    const QString symbols = "!@#$%^&*()-_=+[]{}|;:,.<>?";
    struct Case {
        bool upper, lower, digits, syms;
        int length;
        std::function<bool(QChar)> allowed;
    } cases[] = {
        {false, false, true, false, 8, [](QChar c) { return c.isDigit(); }},
        {true, false, false, false, 64, [](QChar c) { return c >= 'A' && c <= 'Z'; }},
        {false, true, false, true, 20,
         [&](QChar c) { return (c >= 'a' && c <= 'z') || symbols.contains(c); }},
        {true, true, true, true, 7,
         [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; }},  // clamped to 8
    };
    // The output is random, so the test checks its length and that each character belongs to a
    // ticked set. It does not ask for a character from every ticked set.
    for (const auto& c : cases) {
        TEntryForm form;
        Record(form);
        TEntryFormTestAccess::chkUppercase(form)->setChecked(c.upper);
        TEntryFormTestAccess::chkLowercase(form)->setChecked(c.lower);
        TEntryFormTestAccess::chkDigits(form)->setChecked(c.digits);
        TEntryFormTestAccess::chkSymbols(form)->setChecked(c.syms);
        TEntryFormTestAccess::spinLength(form)->setValue(c.length);
        TEntryFormTestAccess::btnGenerate(form)->click();
        const QString pw = form.GetPassword();
        // The spin box raises 7 to its minimum of 8, and the generator follows the box. The second
        // case asks for 64, the maximum.
        EXPECT_EQ(pw.size(), std::max(8, c.length));
        for (QChar ch : pw) EXPECT_TRUE(c.allowed(ch)) << pw.toStdString();
        // A generated password is shown in plain text, although the form started masked.
        EXPECT_EQ(TEntryFormTestAccess::edtPassword(form)->echoMode(), QLineEdit::Normal);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(EntryFormTest, GeneratorWithoutSetsOnlyComplains) {
    TEntryForm form;
    Record(form);
    form.SetEntryData("n", "", "", "old");
    for (auto* box : {TEntryFormTestAccess::chkUppercase(form), TEntryFormTestAccess::chkLowercase(form),
                      TEntryFormTestAccess::chkDigits(form), TEntryFormTestAccess::chkSymbols(form)})
        box->setChecked(false);
    TEntryFormTestAccess::btnGenerate(form)->click();
    // Compares the whole list, so a second message for the same click would fail as well.
    EXPECT_EQ(errors, std::vector<std::string>{"Selecteer minstens een tekenset."});
    // The refusal has to come before anything changes: the old password stays and so does the
    // mask.
    EXPECT_EQ(form.GetPassword(), "old");
    EXPECT_EQ(TEntryFormTestAccess::edtPassword(form)->echoMode(), QLineEdit::Password);
}

TEST_F(EntryFormTest, APasswordThatLeavesTheEditIsOverwritten) {
    // Empty text does not count as wiped: std::all_of is true for an empty range, so the check
    // would otherwise pass without looking at a character.
    const auto allZero = [](const QString& s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isNull(); });
    };
    // Held by pointer so that the form can be destroyed while the test still holds a copy of its
    // text.
    auto form = std::make_unique<TEntryForm>();
    Record(*form);
    TEntryFormTestAccess::edtPassword(*form)->setText(QString::fromLatin1("oud-geheim"));
    // Copying a QString shares its characters until one side changes them. The wipe must therefore
    // write into the shared buffer directly; an ordinary change would detach first, clear a
    // private copy and leave the characters seen here intact.
    const QString replaced = TEntryFormTestAccess::edtPassword(*form)->text();  // shares the edit's buffer
    TEntryFormTestAccess::btnGenerate(*form)->click();
    EXPECT_TRUE(allZero(replaced));
    const QString generated = TEntryFormTestAccess::edtPassword(*form)->text();
    ASSERT_FALSE(generated.isEmpty());
    // The generated password was never replaced, so here the wipe has to come from destroying the
    // form.
    form.reset();
    EXPECT_TRUE(allZero(generated));
}

TEST_F(EntryFormTest, SaveNeedsANameOnly) {
    struct Case {
        QString name;
        bool accepted;
    } cases[] = {{"", false}, {"  \t ", false}, {" Bank ", true}};
    for (const auto& c : cases) {
        errors.clear();
        TEntryForm form;
        Record(form);
        form.SetEntryData(c.name, "", "", "");
        TEntryFormTestAccess::btnSave(form)->click();
        // A new dialog's result equals Rejected, so a refused save leaves it at that value.
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.name.toStdString();
        EXPECT_EQ(errors.empty(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(errors.front(), "Naam is verplicht.");
        }
    }
    TEntryForm form;
    Record(form);
    form.SetEntryData("Bank", "", "", "");
    TEntryFormTestAccess::btnCancel(form)->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace quorl
