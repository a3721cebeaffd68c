// quorl-test: labels=ui main=qt
// "Bladwijzers importeren" and "Wachtwoorden importeren" on a bare panel: the chosen file is recorded
// for the import that follows the dialog.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <string>

#include "shell/settings_fixture.h"

namespace quorl {
namespace {

class SettingsImportTest : public test::TSettingsSectionFixture {
protected:
    TSettingsFormTestAccess::TImport Build() {
        return TSettingsFormTestAccess::Of(BuildSection<TImportSection>(
            QStringLiteral("Uw vorige browser kan exporteren."), QStringLiteral("Importeren uit HTML..."),
            TImportSection::TChoice{dialog, &TSettingsResults::BookmarksImported,
                                    &TSettingsResults::HTMLPath}));
    }
    const TSettingsResults& Results() const { return form->Results(); }

    TSettingsForm::TFileDialog dialog{
        "HTML bladwijzerbestand selecteren", "HTML bestanden (*.html *.htm)", "/home/u", {}, false};
};

TEST_F(SettingsImportTest, TheLastChosenFileIsRecordedAndACancelKeepsIt) {
    const auto c = Build();
    EXPECT_EQ(c.FBtnImport->text(), "Importeren uit HTML...");
    c.FBtnImport->click();  // cancelled: nothing chosen yet
    EXPECT_FALSE(Results().BookmarksImported);
    chosenFiles = {"/home/u/first.html", "/home/u/second.html"};
    c.FBtnImport->click();
    c.FBtnImport->click();  // a later choice replaces the earlier one
    c.FBtnImport->click();  // and a cancel keeps it
    ASSERT_EQ(fileDialogs.size(), 4u);
    for (const TSettingsForm::TFileDialog& d : fileDialogs) {
        EXPECT_EQ(d.Title, dialog.Title);
        EXPECT_EQ(d.Folder, "/home/u");
        EXPECT_FALSE(d.Save);
    }
    EXPECT_TRUE(Results().BookmarksImported);
    EXPECT_EQ(Results().HTMLPath, "/home/u/second.html");
    EXPECT_FALSE(Results().CSVImported);  // the other import's record stays as it was
    EXPECT_TRUE(Results().CSVPath.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsImportTest, AFileChosenWhileALockClosesTheDialogIsDropped) {
    const auto c = Build();
    chosenFiles = {"/home/u/b.html"};
    onFileDialog = [this] { form->VaultLocking(); };
    c.FBtnImport->click();
    EXPECT_TRUE(Results().ClosedByLock);
    EXPECT_FALSE(Results().BookmarksImported);
    EXPECT_TRUE(Results().HTMLPath.empty());
}

}  // namespace
}  // namespace quorl
