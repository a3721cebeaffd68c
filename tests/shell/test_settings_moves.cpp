// quorl-test: labels=ui main=qt
// "Vault verplaatsen", "Database verplaatsen" and "Bestandslocaties", which shows where the files are,
// each on a bare panel; and the moves in the dialog, with its file dialogs and its record.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "shell/settings_fixture.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using test::Opens;
using test::TMessage;

// One of the two move sections with the file dialog and the record the dialog would give it.
class SettingsMoveTest : public test::TSettingsSectionFixture {
protected:
    // Each test calls one of the two Build methods first: section is null until then and C()
    // dereferences it.
    void BuildVaultMove() { section = &BuildSection<TVaultMoveSection>(vaultDialog); }
    // Notes how many boxes had been shown when the section reports a move.
    void BuildDatabaseMove() {
        // An entry of 0 means the section reported the move before it showed a box, and the number
        // of entries is the number of reports. The lambda reads messages at the moment of the
        // report, not when the section is built.
        section = &BuildSection<TDatabaseMoveSection>(dbDialog,
                                                      [this] { boxesWhenMoved.push_back(messages.size()); });
    }
    TSettingsFormTestAccess::TMove C() const { return TSettingsFormTestAccess::Of(*section); }
    const TSettingsResults& Results() const { return form->Results(); }

    // Folder and file name are left empty here. By the time Browse shows the dialog they hold the
    // folder and name of the current vault, which the first test checks.
    TSettingsForm::TFileDialog vaultDialog{
        "Nieuwe locatie voor vault-bestand", "Alle bestanden (*)", {}, {}, true};
    // This filter has one entry, while the full dialog offers "Alle bestanden" as well; the test
    // in the dialog at the end of these tests checks that longer filter.
    TSettingsForm::TFileDialog dbDialog{
        "Nieuwe locatie voor database", "SQLite database (*.db)", {}, {}, true};
    // Stays empty as long as no database move is reported, so it also proves that a refused move
    // reports nothing.
    std::vector<std::size_t> boxesWhenMoved;
    // Points to the section that BuildSection returned by reference; this fixture does not delete
    // it.
    TMoveSection* section = nullptr;
};

// Goes the way of a user: Browse fills the new location, Move carries it out. Then it checks the
// places that must agree afterwards: the recorded results, the settings file, the vault object,
// the disk and the two edits.
TEST_F(SettingsMoveTest, VaultMoveWritesTheSettingsFileAtOnce) {
    BuildVaultMove();
    const std::string target = test::MakeTempFolder("dest") + "/moved.vault";
    // The answers the file dialogs will give, used in order, so that Browse puts target in the
    // edit without a user.
    chosenFiles = {target};
    C().FBtnBrowse->click();
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].Title, "Nieuwe locatie voor vault-bestand");
    EXPECT_TRUE(fileDialogs[0].Save);
    // The dialog starts at the vault in use: its folder, with its own file name as the suggestion.
    EXPECT_EQ(fileDialogs[0].Folder.toStdString(), folder);
    EXPECT_EQ(fileDialogs[0].FileName, "quorl.vault");
    EXPECT_EQ(C().FEdtNew->text().toStdString(), target);
    C().FBtnMove->click();
    EXPECT_EQ(messages, (std::vector<TMessage>{{TKind::mkInformation, "Succes", "Vault is verplaatst."}}));
    EXPECT_TRUE(Results().VaultMoved);
    EXPECT_EQ(ReadVaultPath(), target);  // before the dialog closes
    // The open vault object has to follow the file. If it kept the old path, its next save would
    // write there again.
    EXPECT_EQ(vault->FilePath(), target);
    EXPECT_FALSE(fs::exists(vaultPath));
    EXPECT_TRUE(Opens(target, "old pass"));
    // The section is ready for another move: the target is now the current location and the new
    // location is empty again.
    EXPECT_EQ(C().FEdtCurrent->text().toStdString(), target);
    EXPECT_TRUE(C().FEdtNew->text().isEmpty());
}

// The vault's path is a link into a synchronised folder: the move copies the vault the link leads to,
// removes the link and never that file, and says so.
TEST_F(SettingsMoveTest, MovingALinkedVaultRemovesTheLinkOnly) {
    // The real vault goes to another folder and a link takes its old place, so vaultPath still
    // leads to a vault that opens.
    const std::string synced = test::MakeTempFolder("Sync") + "/quorl.vault";
    fs::rename(vaultPath, synced);
    fs::create_symlink(synced, vaultPath);
    // Read before the move, to compare both files with it byte by byte afterwards.
    const std::string before = test::ReadFile(synced);
    BuildVaultMove();
    const std::string target = test::MakeTempFolder("dest") + "/moved.vault";
    C().FEdtNew->setText(QString::fromStdString(target));
    C().FBtnMove->click();
    EXPECT_EQ(messages, (std::vector<TMessage>{{TKind::mkInformation, "Succes",
                                                "Vault is verplaatst. De koppeling " + vaultPath +
                                                    " is verwijderd; het bestand " + synced +
                                                    " waar die naar verwees, is blijven staan."}}));
    // A plain exists() follows the link and would call a dangling link gone; symlink_status looks
    // at the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(vaultPath)));
    // The file the link led to must be there with the same bytes, and the target must be an exact
    // copy of it.
    EXPECT_EQ(test::ReadFile(synced), before);
    EXPECT_EQ(test::ReadFile(target), before);
    EXPECT_EQ(ReadVaultPath(), target);
    EXPECT_TRUE(Opens(target, "old pass"));
}

// Every target here must end in one box and leave everything as it was. The cases share one
// section and one vault, and the checks at the end cover them all: a case that did move something
// would show up there.
TEST_F(SettingsMoveTest, VaultMoveRefusals) {
    BuildVaultMove();
    // Another name for the vault's own file. Comparing the two paths as text would not show that
    // they are the same.
    fs::create_symlink(vaultPath, folder + "/link.vault");
    // A plain file that a later target uses as if it were a folder, so that nothing can be created
    // below it.
    test::WriteFile(folder + "/plain", "x");
    // The targets run from an empty one, through other names for the vault itself (in capitals, or
    // by a link), to the program's own settings file and database, which a move would overwrite.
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
        // Emptied for each case, so that the comparison sees the box of this target only.
        messages.clear();
        C().FEdtNew->setText(QString::fromStdString(c.target));
        C().FBtnMove->click();
        EXPECT_EQ(messages, std::vector<TMessage>{c.expected});
    }
    // An unwritable target: the error's own text, in Dutch, follows the prefix.
    messages.clear();
    // The parent of v.vault is the plain file made above, so the move fails while creating the
    // target and not at one of the earlier checks.
    C().FEdtNew->setText(QString::fromStdString(folder + "/plain/v.vault"));
    C().FBtnMove->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, TKind::mkError);
    EXPECT_EQ(messages[0].Title, "Fout");
    EXPECT_EQ(messages[0].Text, "Fout bij verplaatsen: Kan " + folder +
                                    "/plain/v.vault niet aanmaken: een deel van het pad is geen map");

    EXPECT_FALSE(Results().VaultMoved);
    // The settings file, the vault object and the file on disk still agree on the old place.
    EXPECT_EQ(ReadVaultPath(), vaultPath);
    EXPECT_EQ(vault->FilePath(), vaultPath);
    EXPECT_TRUE(Opens(vaultPath, "old pass"));
    EXPECT_EQ(services.Database->GetMeta("probe", "db intact"), "db intact");
}

// First the refusals, then a real move with the same section, which also shows that a refused move
// leaves the section usable.
TEST_F(SettingsMoveTest, DatabaseMoveAndItsRefusals) {
    BuildDatabaseMove();
    // A row to read back after the move: it shows that the data went along and that the target is
    // not a new, empty database.
    services.Database->SetMeta("kept", "yes");
    const std::string oldDB = folder + "/quorl.db";
    test::WriteFile(folder + "/plain", "x");
    // Blanks alone count as no location. The third target takes a detour: for a folder /tmp/a it
    // is /tmp/a/../a/quorl.db, a different text for the same file. The last one is the vault,
    // which a database must not replace.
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
        C().FEdtNew->setText(QString::fromStdString(c.target));
        C().FBtnMove->click();
        // Stops here if there is no box, as messages[0] would then read past the end.
        ASSERT_EQ(messages.size(), 1u) << c.target;
        EXPECT_EQ(messages[0].Title, "Fout");
        EXPECT_EQ(messages[0].Text, c.expectedText);
    }
    messages.clear();
    C().FEdtNew->setText(QString::fromStdString(folder + "/plain/quorl.db"));
    C().FBtnMove->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Fout bij verplaatsen: Kan " + folder +
                                    "/plain/quorl.db niet aanmaken: een deel van het pad is geen map");
    EXPECT_FALSE(Results().DBMoved);
    // A refusal never reaches the callback and writes no path: the settings file holds no database
    // path until a move has succeeded.
    EXPECT_TRUE(boxesWhenMoved.empty());
    EXPECT_TRUE(ReadDatabasePath().empty());
    EXPECT_TRUE(Opens(vaultPath, "old pass"));

    // Needed for the count noted at the report. The box of the last refusal would otherwise still
    // be there and make it 1 instead of 0.
    messages.clear();
    const std::string target = test::MakeTempFolder("dbdest") + "/moved.db";
    chosenFiles = {target};
    C().FBtnBrowse->click();
    // back() is the dialog just shown; the refusals typed their targets straight into the edit,
    // without Browse.
    EXPECT_EQ(fileDialogs.back().Title, "Nieuwe locatie voor database");
    EXPECT_EQ(fileDialogs.back().FileName, "quorl.db");
    C().FBtnMove->click();
    EXPECT_EQ(messages, (std::vector<TMessage>{{TKind::mkInformation, "Succes", "Database is verplaatst."}}));
    EXPECT_TRUE(Results().DBMoved);
    EXPECT_EQ(boxesWhenMoved, std::vector<std::size_t>{0u});  // once, before the box
    EXPECT_EQ(ReadDatabasePath(), target);
    // The same database object goes on working, now on the moved file; the row stored at the start
    // is read through it.
    EXPECT_EQ(services.Database->DBPath(), target);
    EXPECT_EQ(services.Database->GetMeta("kept", ""), "yes");
    EXPECT_FALSE(fs::exists(oldDB));
    EXPECT_EQ(C().FEdtCurrent->text().toStdString(), target);
}

// ---- File locations --------------------------------------------------------------------------------

class SettingsFileLocationsTest : public test::TSettingsSectionFixture {};

// Checks the three paths against their sources, then moves the database without the section's help
// to show that its edit does not follow by itself.
TEST_F(SettingsFileLocationsTest, ShowsTheProgramTheDatabaseAndTheSettingsFile) {
    auto& section = BuildSection<TFileLocationsSection>();
    const auto c = TSettingsFormTestAccess::Of(section);
    EXPECT_EQ(c.FEdtExePath->text().toStdString(), platform::ProgramFile());
    EXPECT_EQ(c.FEdtDBPath->text().toStdString(), folder + "/quorl.db");
    EXPECT_EQ(c.FEdtIniPath->text().toStdString(), SettingsFilePath());
    for (QLineEdit* edit : {c.FEdtExePath, c.FEdtDBPath, c.FEdtIniPath}) EXPECT_TRUE(edit->isReadOnly());
    // Once the database has moved, the section shows its new place when told to.
    const std::string target = test::MakeTempFolder("dbdest") + "/moved.db";
    services.Database->MoveDatabase(target);
    // Still the old path: the section does not watch the database. Whoever moves it has to call
    // ShowDatabasePath.
    EXPECT_EQ(c.FEdtDBPath->text().toStdString(), folder + "/quorl.db");
    section.ShowDatabasePath();
    EXPECT_EQ(c.FEdtDBPath->text().toStdString(), target);
}

// ---- In the dialog ---------------------------------------------------------------------------------

class SettingsMovesInDialogTest : public test::TSettingsDialogFixture {};

// The moves run the dialog's own file dialogs and are recorded in it; a database move also shows in
// "Bestandslocaties".
TEST_F(SettingsMovesInDialogTest, TheMovesUseTheDialogsFileDialogsAndAreRecorded) {
    auto form = MakeForm();
    const std::string vaultTarget = test::MakeTempFolder("dest") + "/moved.vault";
    const std::string dbTarget = test::MakeTempFolder("dbdest") + "/moved.db";
    // The order counts: the first Browse takes the vault's target, the second the database's.
    chosenFiles = {vaultTarget, dbTarget};
    ClickHeader(*form, 3);
    EXPECT_FALSE(form->Results().VaultMoved);
    VaultMove(*form).FBtnBrowse->click();
    VaultMove(*form).FBtnMove->click();
    ClickHeader(*form, 4);
    DBMove(*form).FBtnBrowse->click();
    // Browse only picks a path; the move is recorded once Move has been clicked.
    EXPECT_FALSE(form->Results().DBMoved);
    DBMove(*form).FBtnMove->click();
    // One file dialog for each Browse, in the order of the clicks, so index 0 is the vault's and
    // index 1 the database's.
    ASSERT_EQ(fileDialogs.size(), 2u);
    EXPECT_EQ(fileDialogs[0].Title, "Nieuwe locatie voor vault-bestand");
    EXPECT_EQ(fileDialogs[0].Filter, "Alle bestanden (*)");
    EXPECT_TRUE(fileDialogs[0].Save);
    EXPECT_EQ(fileDialogs[1].Title, "Nieuwe locatie voor database");
    EXPECT_EQ(fileDialogs[1].Filter, "SQLite database (*.db);;Alle bestanden (*)");
    EXPECT_TRUE(fileDialogs[1].Save);
    EXPECT_EQ(messages, (std::vector<TMessage>{{TKind::mkInformation, "Succes", "Vault is verplaatst."},
                                               {TKind::mkInformation, "Succes", "Database is verplaatst."}}));
    EXPECT_TRUE(form->Results().VaultMoved);
    EXPECT_TRUE(form->Results().DBMoved);
    EXPECT_EQ(Locations(*form).FEdtDBPath->text().toStdString(), dbTarget);
}

}  // namespace
}  // namespace quorl
