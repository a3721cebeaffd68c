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

namespace quorl {
namespace {

class EntryFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        errors.clear();
        TEntryForm::ShowError = [this](QWidget*, const QString& text) {
            errors.push_back(text.toStdString());
        };
    }
    std::vector<std::string> errors;
};

TEST_F(EntryFormTest, StartsMaskedWithAllSetsAndLength16) {
    TEntryForm form;
    EXPECT_FALSE(form.EditMode());
    EXPECT_EQ(form.windowTitle(), "Entry bewerken");
    EXPECT_EQ(form.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.spinLength->value(), 16);
    EXPECT_EQ(form.spinLength->minimum(), 8);
    EXPECT_EQ(form.spinLength->maximum(), 64);
    for (auto* box : {form.chkUppercase, form.chkLowercase, form.chkDigits, form.chkSymbols})
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    EXPECT_TRUE(form.btnSave->isDefault());
    form.SetEntryData("Bank", "https://bank.example", "jan", "geheim");
    EXPECT_EQ(form.GetName(), "Bank");
    EXPECT_EQ(form.GetURL(), "https://bank.example");
    EXPECT_EQ(form.GetUsername(), "jan");
    EXPECT_EQ(form.GetPassword(), "geheim");
    form.btnTogglePassword->click();
    EXPECT_EQ(form.edtPassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form.btnTogglePassword->text(), "Toon");
    form.btnTogglePassword->click();
    EXPECT_EQ(form.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.edtPassword->displayText(), "******");  // masked with "*", not the style's dot
}

TEST_F(EntryFormTest, GeneratorUsesOnlyTheTickedSets) {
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
    for (const auto& c : cases) {
        TEntryForm form;
        form.chkUppercase->setChecked(c.upper);
        form.chkLowercase->setChecked(c.lower);
        form.chkDigits->setChecked(c.digits);
        form.chkSymbols->setChecked(c.syms);
        form.spinLength->setValue(c.length);
        form.btnGenerate->click();
        const QString pw = form.GetPassword();
        EXPECT_EQ(pw.size(), std::max(8, c.length));
        for (QChar ch : pw) EXPECT_TRUE(c.allowed(ch)) << pw.toStdString();
        EXPECT_EQ(form.edtPassword->echoMode(), QLineEdit::Normal);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(EntryFormTest, GeneratorWithoutSetsOnlyComplains) {
    TEntryForm form;
    form.SetEntryData("n", "", "", "old");
    for (auto* box : {form.chkUppercase, form.chkLowercase, form.chkDigits, form.chkSymbols})
        box->setChecked(false);
    form.btnGenerate->click();
    EXPECT_EQ(errors, std::vector<std::string>{"Selecteer minstens een tekenset."});
    EXPECT_EQ(form.GetPassword(), "old");
    EXPECT_EQ(form.edtPassword->echoMode(), QLineEdit::Password);
}

TEST_F(EntryFormTest, APasswordThatLeavesTheEditIsOverwritten) {
    const auto allZero = [](const QString& s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isNull(); });
    };
    auto form = std::make_unique<TEntryForm>();
    form->edtPassword->setText(QString::fromLatin1("oud-geheim"));
    const QString replaced = form->edtPassword->text();  // shares the edit's buffer
    form->btnGenerate->click();
    EXPECT_TRUE(allZero(replaced));
    const QString generated = form->edtPassword->text();
    ASSERT_FALSE(generated.isEmpty());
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
        form.SetEntryData(c.name, "", "", "");
        form.btnSave->click();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.name.toStdString();
        EXPECT_EQ(errors.empty(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(errors.front(), "Naam is verplicht.");
        }
    }
    TEntryForm form;
    form.SetEntryData("Bank", "", "", "");
    form.btnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace quorl
