/*
 * Builds the sections of the settings dialog and carries out what the user does in them. Build
 * lays out a section's controls through the builder and connects their signals; the handlers use
 * the controls it stored, so it must run first. Handlers act at once on the vault, the database or
 * the blocker, while an import only records the chosen file in the shared results. Those results
 * also tell a handler that a lock has closed the dialog, which several of them check before going
 * on. Both move sections share one sequence of checks, move and report, and fill in the steps that
 * differ.
 */
#include "shell/qz_settingssections.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "platform/qt/qt_text.h"
#include "shell/qz_settingsactions.h"
#include "shell/qz_settingspanel.h"
#include "vault/qt/qz_securestring.h"
#include "vault/qz_securemem.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

const QString kFout = QStringLiteral("Fout");
const QString kSucces = QStringLiteral("Succes");
const QString kBrowse = QStringLiteral("Bladeren...");
const QString kRemove = QStringLiteral("Verwijderen");
const QString kWebshop = QStringLiteral("bol.com");

using TKind = TSettingsForm::TMessageKind;

// File names travel as the file system's own bytes, shown through the locale's decoding.
QString QPath(const std::string& path) {
    // The inverse of PathOf. Paths go through this pair and not through a plain UTF-8 conversion,
    // so a name shown in an edit can be turned back into a path for the file system.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathOf(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// Gives an empty path when no database is open, so callers can show or compare the result without
// a null check.
std::string DatabasePath(const TSettingsForm& AForm) {
    const TQuorlDB* database = AForm.Services().Database.get();
    return database != nullptr ? database->DBPath() : std::string();
}

}  // namespace

// ---- Imports ---------------------------------------------------------------------------------------

TImportSection::TImportSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel,
                               QString AText, QString AButton, TChoice AChoice)
    : TSettingsSection(AForm, AResults, APanel),
      FText(std::move(AText)),
      FButton(std::move(AButton)),
      FChoice(AChoice) {}

void TImportSection::Build(TSectionBuilder& AB) {
    AB.Wrapped(FText, 10);
    FBtnImport = AB.Button(FButton, kSettingsIndent, 0);
    connect(FBtnImport, &QPushButton::clicked, this, [this] { BtnImportClick(); });
}

// The lock is checked after the file dialog returns, because it can happen while that dialog is
// open; the choice is then dropped. A cancelled dialog gives an empty path and leaves an earlier
// choice as it was. FChoice holds member pointers, so the same code can fill the fields of either
// kind of import.
void TImportSection::BtnImportClick() {
    const QString path = FForm.ChooseFile(FChoice.Dialog);
    if (FResults.ClosedByLock || path.isEmpty()) return;
    FResults.*FChoice.Path = PathOf(path);
    FResults.*FChoice.Chosen = true;
}

// ---- Passphrase ------------------------------------------------------------------------------------

void TPassphraseSection::Build(TSectionBuilder& AB) {
    const TSettingsMetrics& m = AB.Metrics();
    const std::array<QString, 3> captions = {QStringLiteral("Oude PassPhrase:"),
                                             QStringLiteral("Nieuwe PassPhrase:"),
                                             QStringLiteral("Nogmaals nieuwe PassPhrase:")};
    // Holds the addresses of the fields, so that the loop can store each new edit in the field
    // that belongs to its caption. The order must match that of the captions.
    const std::array<QLineEdit**, 3> edits = {&FEdtOldPass, &FEdtNewPass, &FEdtConfirmPass};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        AB.Caption(captions.at(i));
        QLineEdit* edit = AB.Edit(m.CW, i + 1 < edits.size() ? 8 : 12);
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226"));  // "•"
        *edits.at(i) = edit;
    }
    // Must come after the loop, since it uses all three edits. The section starts locked until the
    // change button is clicked.
    SetEditsWritable(false);
    // Button moves the running position down, so the row's top is kept and set again to put the
    // second button beside the first. QRect's right() is the last pixel inside, so + 1 + 12 leaves
    // 12 free pixels: a button at 24 that is 100 wide has right() = 123, and the next one starts
    // at 136.
    const int rowTop = AB.Y();
    FBtnPassChange = AB.Button(QStringLiteral("Wijzigen"), kSettingsIndent, 0);
    AB.SetY(rowTop);
    FBtnPassApply =
        AB.Button(QStringLiteral("Wijziging doorvoeren"), FBtnPassChange->geometry().right() + 1 + 12, 0);
    FBtnPassApply->setEnabled(false);
    connect(FBtnPassChange, &QPushButton::clicked, this, [this] { BtnPassChangeClick(); });
    connect(FBtnPassApply, &QPushButton::clicked, this, [this] { BtnPassApplyClick(); });
}

void TPassphraseSection::WipeEdits() {
    for (QLineEdit* e : {FEdtOldPass, FEdtNewPass, FEdtConfirmPass}) WipeLineEdit(e);
}

// Read-only edits take the button-face colour, as the builder's ReadOnlyEdit does. The colours
// come from the form's palette and not from the edit's own, which this method has already changed.
void TPassphraseSection::SetEditsWritable(bool AWritable) {
    for (QLineEdit* e : {FEdtOldPass, FEdtNewPass, FEdtConfirmPass}) {
        e->setReadOnly(!AWritable);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, FForm.palette().color(AWritable ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
}

// The two buttons swap roles here: applying becomes possible and the change button stays off until
// a change has succeeded.
void TPassphraseSection::BtnPassChangeClick() {
    SetEditsWritable(true);
    FBtnPassApply->setEnabled(true);
    FBtnPassChange->setEnabled(false);
    FEdtOldPass->setFocus();
}

// Checks the old passphrase before anything about the new one, and stops at the first problem with
// the focus on the edit concerned. The edits keep their text at that point, so the user can
// correct one of them and try again.
void TPassphraseSection::BtnPassApplyClick() {
    if (FResults.ClosedByLock) return;
    TVault& vault = FForm.Vault();
    if (IsBlankPassphrase(FEdtOldPass->text())) {
        FForm.Message(TKind::mkWarning, kFout, QStringLiteral("Vul de oude PassPhrase in."));
        FEdtOldPass->setFocus();
        return;
    }
    {
        // The inner block limits the life of this plain copy: the guard goes out of scope on the
        // early return as well as before the checks of the new passphrase start.
        std::string oldPass = SecretUtf8(FEdtOldPass->text());
        TWipeGuard wipeOld(oldPass);
        if (!vault.VerifyPassphrase(oldPass)) {
            FForm.Message(TKind::mkError, kFout, QStringLiteral("De oude PassPhrase is onjuist."));
            FEdtOldPass->setFocus();
            return;
        }
    }
    if (IsBlankPassphrase(FEdtNewPass->text())) {
        FForm.Message(TKind::mkWarning, kFout, QStringLiteral("Vul een nieuwe PassPhrase in."));
        FEdtNewPass->setFocus();
        return;
    }
    if (FEdtNewPass->text() != FEdtConfirmPass->text()) {
        FForm.Message(TKind::mkError, kFout, QStringLiteral("De nieuwe PassPhrases komen niet overeen."));
        FEdtConfirmPass->setFocus();
        return;
    }

    const QString caption = FForm.windowTitle();
    FForm.setWindowTitle(caption + QStringLiteral(" — ⌛ Locking/Unlocking vault..."));
    FBtnPassApply->setEnabled(false);
    // Override cursors form a stack, so this call needs its matching restore. The catch below
    // turns a std::exception into text, which lets the cursor and the title be put back before the
    // error is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FForm.repaint();  // paints without running queued events, so nothing else runs during the change
    QString error;
    try {
        std::string newPass = SecretUtf8(FEdtNewPass->text());
        TWipeGuard wipeNew(newPass);
        // On failure the vault keeps the old passphrase, which the file on disk still needs.
        vault.ChangePassphrase(newPass);
    } catch (const std::exception& e) {
        error = QString::fromStdString(platform::DescribeError(e));
    }
    QApplication::restoreOverrideCursor();
    FForm.setWindowTitle(caption);
    // A null string means that nothing was thrown. Testing isNull and not isEmpty still counts an
    // exception with an empty description as a failure.
    if (!error.isNull()) {
        FForm.ExceptionMessage(error);
        return;
    }
    // Back to the state that Build left: empty, read-only edits and just the change button
    // enabled. The edits are wiped before the message box, so they hold nothing while it waits for
    // the user.
    WipeEdits();
    SetEditsWritable(false);
    FBtnPassApply->setEnabled(false);
    FBtnPassChange->setEnabled(true);
    FForm.Message(TKind::mkInformation, kSucces, QStringLiteral("PassPhrase is gewijzigd."));
}

// ---- Moving the vault and the database ---------------------------------------------------------------

void TMoveSection::Build(TSectionBuilder& AB) {
    const TSettingsMetrics& m = AB.Metrics();
    // Leaves room for a gap of 8 and the button's 32 pixels of padding. With CW = 500 and a
    // caption of 60 the edit is 400 wide; the button starts at 24 + 400 + 8 = 432, is 92 wide and
    // ends at 524, the right edge of the full-width edit above.
    const int newEditWidth = m.CW - m.TextWidth(kBrowse) - 40;
    AB.Caption(QStringLiteral("Huidige locatie:"));
    FEdtCurrent = AB.ReadOnlyEdit(QPath(CurrentPath()), m.CW, 8);
    AB.Caption(QStringLiteral("Nieuwe locatie:"));
    const int rowTop = AB.Y();
    FEdtNew = AB.ReadOnlyEdit({}, newEditWidth, 12);  // filled only by "Bladeren..."
    // The position below the edit is kept and set again after the button is placed. The button is
    // taller than the edit and has no gap of its own, so it would otherwise decide where the next
    // row starts.
    const int below = AB.Y();
    AB.SetY(rowTop);
    FBtnBrowse = AB.Button(kBrowse, kSettingsIndent + newEditWidth + 8, 0);
    AB.SetY(below);
    FBtnMove = AB.Button(QStringLiteral("Verplaatsen"), kSettingsIndent, 0);
    connect(FBtnBrowse, &QPushButton::clicked, this, [this] { BtnBrowseClick(); });
    connect(FBtnMove, &QPushButton::clicked, this, [this] { BtnMoveClick(); });
}

// The file dialog opens at the current file, with its name filled in. The choice goes only into
// the edit; nothing moves until BtnMoveClick reads it back from there.
void TMoveSection::BtnBrowseClick() {
    const QFileInfo current(QPath(CurrentPath()));
    FDialog.Folder = current.absolutePath();
    FDialog.FileName = current.fileName();
    const QString path = FForm.ChooseFile(FDialog);
    if (FResults.ClosedByLock || path.isEmpty()) return;
    FEdtNew->setText(path);
}

void TMoveSection::BtnMoveClick() {
    if (FStopsAtLock && FResults.ClosedByLock) return;
    const std::string target = PathOf(FEdtNew->text());
    switch (CheckMoveTarget(CurrentPath(), target)) {
        case TMoveTargetCheck::mtEmpty:
            FForm.Message(TKind::mkWarning, kFout, QStringLiteral("Selecteer eerst een nieuwe locatie."));
            return;
        case TMoveTargetCheck::mtSameAsCurrent:
            FForm.Message(TKind::mkWarning, kFout,
                          QStringLiteral("De nieuwe locatie is hetzelfde als de huidige."));
            return;
        case TMoveTargetCheck::mtOK:
            break;
    }
    // Taken before the move, because CurrentPath may give the new place afterwards and Moved needs
    // the old one to compare with.
    const std::string before = CurrentPath();
    QString error;
    try {
        MoveTo(target);
    } catch (const std::exception& e) {
        error = QString::fromStdString(platform::DescribeError(e));
    }
    // Runs before the error is reported: a move can throw after the file has reached its new
    // place, and the edits must then show where it is now. If nothing moved, the chosen target
    // stays in the edit for another try.
    if (Moved(before)) {
        FEdtCurrent->setText(QPath(CurrentPath()));
        FEdtNew->clear();
    }
    if (!error.isNull()) {
        FForm.Message(TKind::mkError, kFout, QStringLiteral("Fout bij verplaatsen: ") + error);
        return;
    }
    FForm.Message(TKind::mkInformation, kSucces, MovedText());
}

std::string TVaultMoveSection::CurrentPath() const {
    return FForm.Vault().FilePath();
}

// The old path is saved first, since CurrentPath gives the new one after the move. FLinkedFile is
// emptied before the call, so a move that throws does not leave the value of an earlier one
// behind.
void TVaultMoveSection::MoveTo(const std::string& ATarget) {
    FRemovedLink = CurrentPath();
    FLinkedFile.clear();
    FLinkedFile = MoveVaultFile(FForm.Vault(), ATarget, ProgramOwnFiles(FForm.Services().Database.get()));
}

// Also after a failed deletion of the old file the vault lives at its new place.
bool TVaultMoveSection::Moved(const std::string& ABefore) const {
    // Compares paths and does not rely on the absence of an error. It also records the move in the
    // dialog's results, which a const method can do because FResults is a reference.
    if (FForm.Vault().FilePath() == ABefore) return false;
    FResults.VaultMoved = true;
    return true;
}

QString TVaultMoveSection::MovedText() const {
    // FRemovedLink is filled for every vault move, so it is FLinkedFile that tells whether the old
    // path was a link.
    if (FLinkedFile.empty()) return QStringLiteral("Vault is verplaatst.");
    // The file behind the link may be shared (a synchronised folder): the move never removes it.
    return QStringLiteral(
               "Vault is verplaatst. De koppeling %1 is verwijderd; het bestand %2 waar die "
               "naar verwees, is blijven staan.")
        .arg(QPath(FRemovedLink), QPath(FLinkedFile));
}

TDatabaseMoveSection::TDatabaseMoveSection(TSettingsForm& AForm, TSettingsResults& AResults, QWidget* APanel,
                                           TSettingsForm::TFileDialog& ADialog,
                                           std::function<void()> AOnMoved)
    : TMoveSection(AForm, AResults, APanel, ADialog), FOnMoved(std::move(AOnMoved)) {
    FStopsAtLock = false;  // the database outlives a lock
}

std::string TDatabaseMoveSection::CurrentPath() const {
    return DatabasePath(FForm);
}

// The flag is cleared first, so that an exception from the move leaves it false even after an
// earlier success. It is set before the callback, so an error thrown there still counts as a
// completed move and the new path is shown.
void TDatabaseMoveSection::MoveTo(const std::string& ATarget) {
    FMovedNow = false;
    TQuorlDB* database = FForm.Services().Database.get();
    if (database == nullptr) throw Exception("De database is niet geopend.");
    database->MoveDatabase(TrimmedLocation(ATarget));
    FMovedNow = true;
    FResults.DBMoved = true;
    if (FOnMoved) FOnMoved();
}

// Only a move that went through shows the new place.
bool TDatabaseMoveSection::Moved(const std::string&) const {
    return FMovedNow;
}

QString TDatabaseMoveSection::MovedText() const {
    return QStringLiteral("Database is verplaatst.");
}

// ---- File locations --------------------------------------------------------------------------------

void TFileLocationsSection::Build(TSectionBuilder& AB) {
    const int width = AB.Metrics().CW;
    AB.Caption(QStringLiteral("Exe:"));
    FEdtExePath = AB.ReadOnlyEdit(QPath(platform::ProgramFileOrEmpty()), width, 8);
    AB.Caption(QStringLiteral("Database:"));
    FEdtDBPath = AB.ReadOnlyEdit(QPath(DatabasePath(FForm)), width, 8);
    AB.Caption(QStringLiteral("Ini-bestand:"));
    FEdtIniPath = AB.ReadOnlyEdit(QPath(SettingsFilePath()), width, 8);
}

// Reads the path again from the open database, so the edit can follow a move without the section
// being rebuilt. Build must have run, as it creates the edit.
void TFileLocationsSection::ShowDatabasePath() {
    FEdtDBPath->setText(QPath(DatabasePath(FForm)));
}

// ---- Protection ------------------------------------------------------------------------------------

void TProtectionSection::Build(TSectionBuilder& AB) {
    const TSettingsMetrics& m = AB.Metrics();
    AB.Wrapped(
        QStringLiteral("Quorl kan externe blocklists downloaden om u te beschermen tegen malware, "
                       "phishing, fakenews, goksites en porno. Bij navigatie naar een geblokkeerde site "
                       "krijgt u een waarschuwingspagina."),
        12);
    QFont statusFont = FForm.font();
    statusFont.setPointSize(FForm.FontSize() - 1);
    for (int i = 0; i < kSettingsBlocklistCount; ++i) {
        // Without a blocker the default-made info is used, so the rows and both arrays are still
        // filled and the layout keeps its shape.
        TBlocklistInfo info;
        if (FForm.Services().Blocker != nullptr) info = FForm.Services().Blocker->GetListInfo(i);
        auto* box = new QCheckBox(Q(info.Name), AB.Panel());
        box->setChecked(info.Enabled);
        AB.Place(box, kSettingsIndent, m.CW, box->sizeHint().height(), 2);
        // The clicked signal comes from the user and not from setChecked, so loading the state
        // does not write it back. The index is captured by value, because the loop variable is
        // gone when the handler runs.
        connect(box, &QCheckBox::clicked, this, [this, i] { ChkBlocklistClick(i); });
        FChkBlocklist.at(i) = box;
        auto* status = new QLabel(Q(BlocklistStatusText(info)), AB.Panel());
        status->setFont(statusFont);
        QPalette p = status->palette();
        p.setColor(QPalette::WindowText, MutedTextColor(FForm.palette().color(QPalette::WindowText),
                                                        FForm.palette().color(QPalette::Window)));
        status->setPalette(p);
        // Indented 20 pixels further than the check box and 20 narrower, so both end at the same
        // right edge: 44 + CW - 20 = 24 + CW.
        AB.Place(status, 44, m.CW - 20, QFontMetrics(statusFont).height(), 8);
        FLblBlocklistStatus.at(i) = status;
    }
    AB.Skip(4);
    FBtnUpdateLists = AB.Button(QStringLiteral("Lijsten nu bijwerken"), kSettingsIndent, 16);
    connect(FBtnUpdateLists, &QPushButton::clicked, this, [this] { BtnUpdateListsClick(); });

    AB.Caption(QStringLiteral("Vertrouwde domeinen (whitelist):"));
    const int listWidth = m.CW - m.TextWidth(kRemove) - 40;
    // The button goes first and the list second at the same top. The list is four button heights
    // tall, so as the last one placed it sets the position for the row below.
    const int rowTop = AB.Y();
    FBtnWhitelistRemove = AB.Button(kRemove, kSettingsIndent + listWidth + 8, 0);
    connect(FBtnWhitelistRemove, &QPushButton::clicked, this, [this] { BtnWhitelistRemoveClick(); });
    AB.SetY(rowTop);
    FLstWhitelist = new QListWidget(AB.Panel());
    if (FForm.Services().Blocker != nullptr)
        for (const std::string& domain : FForm.Services().Blocker->GetWhitelistDomains())
            FLstWhitelist->addItem(Q(domain));
    AB.Place(FLstWhitelist, kSettingsIndent, listWidth, 4 * m.ButtonHeight, 16);

    FChkSponsored = new QCheckBox(
        QStringLiteral("Verberg gesponsorde producten (Google, Amazon, ") + kWebshop + ")", AB.Panel());
    FChkSponsored->setChecked(FForm.Services().Blocker != nullptr &&
                              FForm.Services().Blocker->SponsoredFilterEnabled());
    AB.Place(FChkSponsored, kSettingsIndent, m.CW, FChkSponsored->sizeHint().height(), 0);
    connect(FChkSponsored, &QCheckBox::clicked, this, [this] { ChkSponsoredClick(); });
}

// Qt has already switched the box when this runs, so isChecked gives the new state. The index is
// the one that Build passed to GetListInfo.
void TProtectionSection::ChkBlocklistClick(int AIndex) {
    if (FForm.Services().Blocker != nullptr)
        FForm.Services().Blocker->SetListEnabled(AIndex, FChkBlocklist.at(AIndex)->isChecked());
}

// The save takes no value of its own, so the new state is set on the blocker first.
void TProtectionSection::ChkSponsoredClick() {
    if (FForm.Services().Blocker == nullptr) return;
    FForm.Services().Blocker->SetSponsoredFilterEnabled(FChkSponsored->isChecked());
    FForm.Services().Blocker->SaveSponsoredFilter();
}

// The section downloads nothing itself: it emits the form's signal and leaves the work to whatever
// is connected to it. The message confirms the request, not its result.
void TProtectionSection::BtnUpdateListsClick() {
    emit FForm.BlocklistUpdateRequested();
    FForm.Message(TKind::mkInformation, QStringLiteral("Bescherming"),
                  QStringLiteral("Blocklists worden op de achtergrond bijgewerkt."));
}

// A list can have a current item that is not selected, so both are checked to avoid removing a
// line the user did not pick. The text is read before the delete, which also takes the item out of
// the list widget.
void TProtectionSection::BtnWhitelistRemoveClick() {
    QListWidgetItem* item = FLstWhitelist->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    if (FForm.Services().Blocker != nullptr)
        FForm.Services().Blocker->RemoveFromWhitelist(item->text().toStdString());
    delete item;
}

}  // namespace quorl
