#include "shell/frm_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "data/qt/qz_inputdialogs.h"  // RunModalDialog
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "data/qz_tranco.h"
#include "platform/paths.h"
#include "platform/qt/qt_text.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_settingspanel.h"
#include "shell/qz_setup.h"
#include "vault/qt/qz_securestring.h"
#include "vault/qz_securemem.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

const QString kCaption = QStringLiteral("Instellingen");
const QString kFout = QStringLiteral("Fout");
const QString kSucces = QStringLiteral("Succes");
const QString kBrowse = QStringLiteral("Bladeren...");
const QString kRemove = QStringLiteral("Verwijderen");
const QString kWebshop = QStringLiteral("bol.com");
const QString kBodyName = QStringLiteral("settingsBody");

bool IsBlank(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 32) return false;
    return true;
}

// Empties a passphrase edit, overwriting the text it held first.
void WipeEdit(QLineEdit* edit) {
    if (edit == nullptr) return;
    QString text = edit->text();  // the edit's own buffer, shared
    WipeQString(text);
    edit->clear();
}

// The edit's text as UTF-8 for the vault; the Qt copy is overwritten before it goes.
std::string TextUtf8(const QLineEdit* edit) {
    QByteArray bytes = edit->text().toUtf8();
    std::string out(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    WipeMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return out;
}

// A check box whose caption wraps onto more lines instead of being cut off at the right edge; the
// whole box is clickable, as its caption may lie outside the style's one-line click area.
class TWrappingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_CheckBox, option);
        option.text = caption;
        const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        painter.drawItemText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(),
                             isEnabled(), caption, QPalette::WindowText);
    }
    bool hitButton(const QPoint& APos) const override { return rect().contains(APos); }
};

// File names travel as the file system's own bytes, shown through the locale's decoding.
QString QPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathOf(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

QPointer<TSettingsForm> GOpenSettings;

}  // namespace

std::function<void(QWidget*, TSettingsForm::TMessageKind, const QString&, const QString&)>
    TSettingsForm::ShowMessage =
        [](QWidget* parent, TMessageKind kind, const QString& title, const QString& text) {
            const QMessageBox::Icon icon = kind == TMessageKind::mkWarning ? QMessageBox::Warning
                                           : kind == TMessageKind::mkError ? QMessageBox::Critical
                                                                           : QMessageBox::Information;
            QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
            RunModalDialog(box);
        };

std::function<QString(QWidget*, const TSettingsForm::TFileDialog&)> TSettingsForm::RunFileDialog =
    [](QWidget* parent, const TFileDialog& d) {
        // A child of the settings dialog, so a lock can close it.
        QFileDialog dialog(parent, d.Title, d.Folder, d.Filter);
        dialog.setAcceptMode(d.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(d.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!d.FileName.isEmpty()) dialog.selectFile(d.FileName);
        if (RunModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };

// The box the application shows for unhandled errors, but owned by the dialog so that a lock closes it.
std::function<void(QWidget*, const QString&)> TSettingsForm::ShowException = [](QWidget* parent,
                                                                                const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    RunModalDialog(box);
};

std::function<QRect()> TSettingsForm::WorkArea = [] {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return QRect(0, 0, 1280, 800);
    QScreen* nearest = QGuiApplication::screenAt(primary->geometry().center());
    return (nearest != nullptr ? nearest : primary)->availableGeometry();
};

TSettingsForm::TSettingsForm(QWidget* AOwner, bool AStartupEnabled, bool AContextMenuEnabled, int AFontSize,
                             TVault& AVault)
    : QDialog(AOwner),
      FVault(AVault),
      FFontSize(AFontSize),
      FStartupEnabled(AStartupEnabled),
      FContextMenuEnabled(AContextMenuEnabled) {
    setWindowTitle(kCaption);
    QFont dialogFont = QApplication::font();
    dialogFont.setPointSize(FFontSize);
    setFont(dialogFont);

    FDlgHTML = {QStringLiteral("HTML bladwijzerbestand selecteren"),
                QStringLiteral("HTML bestanden (*.html *.htm);;Alle bestanden (*)"),
                QDir::homePath(),
                {},
                false};
    FDlgCSV = {QStringLiteral("CSV wachtwoordbestand selecteren"),
               QStringLiteral("CSV bestanden (*.csv);;Alle bestanden (*)"),
               QDir::homePath(),
               {},
               false};
    FDlgVaultSave = {QStringLiteral("Nieuwe locatie voor vault-bestand"),
                     QStringLiteral("Alle bestanden (*)"),
                     {},
                     {},
                     true};
    FDlgDBSave = {QStringLiteral("Nieuwe locatie voor database"),
                  QStringLiteral("SQLite database (*.db);;Alle bestanden (*)"),
                  {},
                  {},
                  true};

    BuildSettingsUI(500);
}

TSettingsForm::~TSettingsForm() {
    for (QLineEdit* e : {FEdtOldPass, FEdtNewPass, FEdtConfirmPass}) WipeEdit(e);
}

bool TSettingsForm::StartupChecked() const {
    return FChkStartup != nullptr ? FChkStartup->isChecked() : FStartupEnabled;
}

bool TSettingsForm::ContextMenuChecked() const {
    return FChkContextMenu != nullptr ? FChkContextMenu->isChecked() : FContextMenuEnabled;
}

TSettingsResults TSettingsForm::Results() const {
    TSettingsResults r;
    r.StartupWasEnabled = FStartupEnabled;
    r.StartupChecked = StartupChecked();
    r.ContextMenuWasRegistered = FContextMenuEnabled;
    r.ContextMenuChecked = ContextMenuChecked();
    r.BookmarksImported = FBookmarksImported;
    r.HTMLPath = FHTMLPath;
    r.CSVImported = FCSVImported;
    r.CSVPath = FCSVPath;
    r.ClosedByLock = FClosedByLock;
    return r;
}

// ---- Building and layout ---------------------------------------------------------------------------

void TSettingsForm::BuildSettingsUI(int AWidth) {
    FFormWidth = AWidth;
    setFixedWidth(AWidth);
    const TSettingsMetrics m(font(), AWidth);

    // Every control sits on one body widget, so a rebuild can drop them all at once.
    auto* body = new QWidget(this);
    body->setObjectName(kBodyName);

    FSectionTitles = {QStringLiteral("Bladwijzers importeren"),
                      QStringLiteral("Wachtwoorden importeren"),
                      QStringLiteral("PassPhrase wijzigen"),
                      QStringLiteral("Vault verplaatsen"),
                      QStringLiteral("Database verplaatsen"),
                      QStringLiteral("Bestandslocaties"),
                      QStringLiteral("Bescherming")};
    QFont headerFont = font();
    headerFont.setPointSize(FFontSize + 1);
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        auto* header = new QLabel(QStringLiteral("▶ ") + FSectionTitles.at(i), body);
        header->setFont(headerFont);
        header->setCursor(Qt::PointingHandCursor);
        header->installEventFilter(this);
        FSectionHeaders.at(i) = header;
    }
    BuildSectionPanels(body, m);

    // Below the sections: three boxes as tall as their wrapped captions need, and "Sluiten".
    auto addBox = [&](const QString& caption, bool checked) {
        auto* box = new TWrappingCheckBox(caption, body);
        box->setGeometry(kSettingsIndent, 0, m.CW, m.WrappedHeight(caption, m.CW - 20) + 8);
        box->setChecked(checked);
        return box;
    };
    FChkVisited = addBox(QStringLiteral("Bezochte sites onthouden voor autocomplete"),
                         TrancoList != nullptr && TrancoList->VisitedEnabled());
    connect(FChkVisited, &QCheckBox::clicked, this, [this] { ChkVisitedClick(); });
    FChkStartup = addBox(QStringLiteral("Quorl gelijk opstarten bij het starten van Linux"), FStartupEnabled);
    FChkContextMenu =
        addBox(QStringLiteral("Quorl aan contextmenu van bestandsbeheer toevoegen"), FContextMenuEnabled);

    const QString closeText = QStringLiteral("Sluiten");
    FBtnClose = new QPushButton(closeText, body);
    FBtnClose->setGeometry(AWidth - 24 - m.ButtonWidth(closeText), 0, m.ButtonWidth(closeText),
                           m.ButtonHeight);
    FBtnClose->setDefault(true);
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::accept);

    body->show();
    LayoutSections();
}

void TSettingsForm::BuildSectionPanels(QWidget* ABody, const TSettingsMetrics& AM) {
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        auto* panel = new QWidget(ABody);
        panel->hide();
        FSectionPanels.at(i) = panel;
    }
    auto section = [&](int index) { return TSectionBuilder(FSectionPanels.at(index), AM, palette()); };

    TSectionBuilder html = section(0);
    html.Wrapped(QStringLiteral("Uw vorige browser heeft waarschijnlijk de optie om uw bladwijzers naar een "
                                "HTML-bestand te exporteren."),
                 10);
    FBtnImportHTML = html.Button(QStringLiteral("Importeren uit HTML..."), kSettingsIndent, 0);
    connect(FBtnImportHTML, &QPushButton::clicked, this, [this] { BtnImportHTMLClick(); });
    html.Finish(FFormWidth);

    TSectionBuilder csv = section(1);
    csv.Wrapped(QStringLiteral("Uw vorige browser heeft waarschijnlijk de optie om uw wachtwoorden naar een "
                               "CSV-bestand te exporteren."),
                10);
    FBtnImportCSV = csv.Button(QStringLiteral("Importeren uit CSV..."), kSettingsIndent, 0);
    connect(FBtnImportCSV, &QPushButton::clicked, this, [this] { BtnImportCSVClick(); });
    csv.Finish(FFormWidth);

    TSectionBuilder pass = section(2);
    BuildPassphraseSection(pass, AM);

    const std::string dbPath = AppDatabase != nullptr ? AppDatabase->DBPath() : std::string();
    TSectionBuilder vaultMove = section(3);
    BuildMoveSection(vaultMove, AM, FVault.FilePath(), FEdtVaultCurrent, FEdtVaultNew, FBtnVaultBrowse,
                     FBtnVaultMove);
    connect(FBtnVaultBrowse, &QPushButton::clicked, this, [this] { BtnVaultBrowseClick(); });
    connect(FBtnVaultMove, &QPushButton::clicked, this, [this] { BtnVaultMoveClick(); });
    TSectionBuilder dbMove = section(4);
    BuildMoveSection(dbMove, AM, dbPath, FEdtDBCurrent, FEdtDBNew, FBtnDBBrowse, FBtnDBMove);
    connect(FBtnDBBrowse, &QPushButton::clicked, this, [this] { BtnDBBrowseClick(); });
    connect(FBtnDBMove, &QPushButton::clicked, this, [this] { BtnDBMoveClick(); });

    TSectionBuilder files = section(5);
    files.Caption(QStringLiteral("Exe:"));
    FEdtExePath = files.ReadOnlyEdit(QPath(platform::ProgramFileOrEmpty()), AM.CW, 8);
    files.Caption(QStringLiteral("Database:"));
    FEdtDBPath = files.ReadOnlyEdit(QPath(dbPath), AM.CW, 8);
    files.Caption(QStringLiteral("Ini-bestand:"));
    FEdtIniPath = files.ReadOnlyEdit(QPath(SettingsFilePath()), AM.CW, 8);
    files.Finish(FFormWidth);

    TSectionBuilder protection = section(6);
    BuildProtectionSection(protection, AM);
}

void TSettingsForm::BuildPassphraseSection(TSectionBuilder& AB, const TSettingsMetrics& AM) {
    const std::array<QString, 3> captions = {QStringLiteral("Oude PassPhrase:"),
                                             QStringLiteral("Nieuwe PassPhrase:"),
                                             QStringLiteral("Nogmaals nieuwe PassPhrase:")};
    const std::array<QLineEdit**, 3> edits = {&FEdtOldPass, &FEdtNewPass, &FEdtConfirmPass};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        AB.Caption(captions.at(i));
        QLineEdit* edit = AB.Edit(AM.CW, i + 1 < edits.size() ? 8 : 12);
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226"));  // "•"
        *edits.at(i) = edit;
    }
    SetPassEditsWritable(false);
    const int rowTop = AB.Y();
    FBtnPassChange = AB.Button(QStringLiteral("Wijzigen"), kSettingsIndent, 0);
    AB.SetY(rowTop);
    FBtnPassApply =
        AB.Button(QStringLiteral("Wijziging doorvoeren"), FBtnPassChange->geometry().right() + 1 + 12, 0);
    FBtnPassApply->setEnabled(false);
    connect(FBtnPassChange, &QPushButton::clicked, this, [this] { BtnPassChangeClick(); });
    connect(FBtnPassApply, &QPushButton::clicked, this, [this] { BtnPassApplyClick(); });
    AB.Finish(FFormWidth);
}

void TSettingsForm::BuildMoveSection(TSectionBuilder& AB, const TSettingsMetrics& AM,
                                     const std::string& ACurrent, QLineEdit*& ACurrentEdit,
                                     QLineEdit*& ANewEdit, QPushButton*& ABrowse, QPushButton*& AMove) {
    const int newEditWidth = AM.CW - AM.TextWidth(kBrowse) - 40;
    AB.Caption(QStringLiteral("Huidige locatie:"));
    ACurrentEdit = AB.ReadOnlyEdit(QPath(ACurrent), AM.CW, 8);
    AB.Caption(QStringLiteral("Nieuwe locatie:"));
    const int rowTop = AB.Y();
    ANewEdit = AB.ReadOnlyEdit({}, newEditWidth, 12);  // filled only by "Bladeren..."
    const int below = AB.Y();
    AB.SetY(rowTop);
    ABrowse = AB.Button(kBrowse, kSettingsIndent + newEditWidth + 8, 0);
    AB.SetY(below);
    AMove = AB.Button(QStringLiteral("Verplaatsen"), kSettingsIndent, 0);
    AB.Finish(FFormWidth);
}

void TSettingsForm::BuildProtectionSection(TSectionBuilder& AB, const TSettingsMetrics& AM) {
    AB.Wrapped(
        QStringLiteral("Quorl kan externe blocklists downloaden om u te beschermen tegen malware, "
                       "phishing, fakenews, goksites en porno. Bij navigatie naar een geblokkeerde site "
                       "krijgt u een waarschuwingspagina."),
        12);
    QFont statusFont = font();
    statusFont.setPointSize(FFontSize - 1);
    for (int i = 0; i < kSettingsBlocklistCount; ++i) {
        TBlocklistInfo info;
        if (AdBlocker != nullptr) info = AdBlocker->GetListInfo(i);
        auto* box = new QCheckBox(Q(info.Name), AB.Panel());
        box->setChecked(info.Enabled);
        AB.Place(box, kSettingsIndent, AM.CW, box->sizeHint().height(), 2);
        connect(box, &QCheckBox::clicked, this, [this, i] { ChkBlocklistClick(i); });
        FChkBlocklist.at(i) = box;
        auto* status = new QLabel(Q(BlocklistStatusText(info)), AB.Panel());
        status->setFont(statusFont);
        QPalette p = status->palette();
        p.setColor(QPalette::WindowText, Qt::gray);
        status->setPalette(p);
        AB.Place(status, 44, AM.CW - 20, QFontMetrics(statusFont).height(), 8);
        FLblBlocklistStatus.at(i) = status;
    }
    AB.Skip(4);
    FBtnUpdateLists = AB.Button(QStringLiteral("Lijsten nu bijwerken"), kSettingsIndent, 16);
    connect(FBtnUpdateLists, &QPushButton::clicked, this, [this] { BtnUpdateListsClick(); });

    AB.Caption(QStringLiteral("Vertrouwde domeinen (whitelist):"));
    const int listWidth = AM.CW - AM.TextWidth(kRemove) - 40;
    const int rowTop = AB.Y();
    FBtnWhitelistRemove = AB.Button(kRemove, kSettingsIndent + listWidth + 8, 0);
    connect(FBtnWhitelistRemove, &QPushButton::clicked, this, [this] { BtnWhitelistRemoveClick(); });
    AB.SetY(rowTop);
    FLstWhitelist = new QListWidget(AB.Panel());
    if (AdBlocker != nullptr)
        for (const std::string& domain : AdBlocker->GetWhitelistDomains()) FLstWhitelist->addItem(Q(domain));
    AB.Place(FLstWhitelist, kSettingsIndent, listWidth, 4 * AM.ButtonHeight, 16);

    FChkSponsored = new QCheckBox(
        QStringLiteral("Verberg gesponsorde producten (Google, Amazon, ") + kWebshop + ")", AB.Panel());
    FChkSponsored->setChecked(AdBlocker != nullptr && AdBlocker->SponsoredFilterEnabled());
    AB.Place(FChkSponsored, kSettingsIndent, AM.CW, FChkSponsored->sizeHint().height(), 0);
    connect(FChkSponsored, &QCheckBox::clicked, this, [this] { ChkSponsoredClick(); });
    AB.Finish(FFormWidth);
}

void TSettingsForm::LayoutSections() {
    int y = 12;
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        QLabel* header = FSectionHeaders.at(i);
        header->setText((i == FActiveSection ? QStringLiteral("▼ ") : QStringLiteral("▶ ")) +
                        FSectionTitles.at(i));
        header->adjustSize();
        header->move(24, y);
        y += header->height() + 4;
        QWidget* panel = FSectionPanels.at(i);
        if (i == FActiveSection) {
            panel->move(0, y);
            panel->show();
            y += panel->height() + 8;
        } else {
            panel->hide();
        }
    }
    FChkVisited->move(24, y + 8);
    FChkStartup->move(24, FChkVisited->geometry().bottom() + 1 + 4);
    FChkContextMenu->move(24, FChkStartup->geometry().bottom() + 1 + 4);
    FBtnClose->move(FBtnClose->x(), FChkContextMenu->geometry().bottom() + 1 + 12);
    const int clientHeight = FBtnClose->geometry().bottom() + 1 + 16;

    const QRect work = WorkArea();
    if (int wider = WidenedSettingsWidth(clientHeight, FFormWidth, work.width(), work.height()); wider != 0) {
        ClearSettingsUI();
        BuildSettingsUI(wider);
        return;
    }
    QWidget* body = FSectionHeaders.at(0)->parentWidget();
    body->setGeometry(0, 0, FFormWidth, clientHeight);
    setFixedSize(FFormWidth, clientHeight);
    move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - height()) / 2);
}

void TSettingsForm::ClearSettingsUI() {
    // The header being clicked is among these: the body goes once that click has been handled.
    if (QWidget* body = findChild<QWidget*>(kBodyName, Qt::FindDirectChildrenOnly)) {
        body->hide();
        body->setObjectName(QString());
        body->setParent(nullptr);
        body->deleteLater();
    }
    FChkStartup = FChkContextMenu = FChkVisited = FChkSponsored = nullptr;
    FEdtOldPass = FEdtNewPass = FEdtConfirmPass = nullptr;
    FBtnPassChange = FBtnPassApply = nullptr;
    FEdtVaultCurrent = FEdtVaultNew = FEdtDBCurrent = FEdtDBNew = nullptr;
    FBtnVaultBrowse = FBtnVaultMove = FBtnDBBrowse = FBtnDBMove = nullptr;
    FBtnImportHTML = FBtnImportCSV = FBtnUpdateLists = FBtnWhitelistRemove = FBtnClose = nullptr;
    FEdtExePath = FEdtDBPath = FEdtIniPath = nullptr;
    FLstWhitelist = nullptr;
    FChkBlocklist.fill(nullptr);
    FLblBlocklistStatus.fill(nullptr);
    FSectionHeaders.fill(nullptr);
    FSectionPanels.fill(nullptr);
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < kSettingsSectionCount; ++i)
            if (watched == FSectionHeaders.at(i)) {
                SectionHeaderClick(i);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void TSettingsForm::SectionHeaderClick(int AIndex) {
    FActiveSection = AIndex == FActiveSection ? -1 : AIndex;
    LayoutSections();
}

void TSettingsForm::SetPassEditsWritable(bool AWritable) {
    for (QLineEdit* e : {FEdtOldPass, FEdtNewPass, FEdtConfirmPass}) {
        e->setReadOnly(!AWritable);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(AWritable ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
}

void TSettingsForm::Message(TMessageKind AKind, const QString& ATitle, const QString& AText) {
    ShowMessage(this, AKind, ATitle, AText);
}

void TSettingsForm::VaultLocking() {
    FClosedByLock = true;
    // Boxes and file dialogs of this dialog run their own loops: end those first.
    for (QDialog* child : findChildren<QDialog*>())
        if (child->isVisible()) child->reject();
    done(QDialog::Rejected);
}

// ---- Handlers --------------------------------------------------------------------------------------

void TSettingsForm::BtnImportHTMLClick() {
    const QString path = RunFileDialog(this, FDlgHTML);
    if (FClosedByLock || path.isEmpty()) return;
    FHTMLPath = PathOf(path);
    FBookmarksImported = true;
}

void TSettingsForm::BtnImportCSVClick() {
    const QString path = RunFileDialog(this, FDlgCSV);
    if (FClosedByLock || path.isEmpty()) return;
    FCSVPath = PathOf(path);
    FCSVImported = true;
}

void TSettingsForm::BtnPassChangeClick() {
    SetPassEditsWritable(true);
    FBtnPassApply->setEnabled(true);
    FBtnPassChange->setEnabled(false);
    FEdtOldPass->setFocus();
}

void TSettingsForm::BtnPassApplyClick() {
    if (FClosedByLock) return;
    if (IsBlank(FEdtOldPass->text())) {
        Message(TMessageKind::mkWarning, kFout, QStringLiteral("Vul de oude PassPhrase in."));
        FEdtOldPass->setFocus();
        return;
    }
    {
        std::string oldPass = TextUtf8(FEdtOldPass);
        TWipeGuard wipeOld(oldPass);
        if (!FVault.VerifyPassphrase(oldPass)) {
            Message(TMessageKind::mkError, kFout, QStringLiteral("De oude PassPhrase is onjuist."));
            FEdtOldPass->setFocus();
            return;
        }
    }
    if (IsBlank(FEdtNewPass->text())) {
        Message(TMessageKind::mkWarning, kFout, QStringLiteral("Vul een nieuwe PassPhrase in."));
        FEdtNewPass->setFocus();
        return;
    }
    if (FEdtNewPass->text() != FEdtConfirmPass->text()) {
        Message(TMessageKind::mkError, kFout, QStringLiteral("De nieuwe PassPhrases komen niet overeen."));
        FEdtConfirmPass->setFocus();
        return;
    }

    setWindowTitle(kCaption + QStringLiteral(" — ⌛ Locking/Unlocking vault..."));
    FBtnPassApply->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();  // paints without running queued events, so nothing else runs during the change
    QString error;
    try {
        std::string newPass = TextUtf8(FEdtNewPass);
        TWipeGuard wipeNew(newPass);
        // On failure the vault keeps the old passphrase, which the file on disk still needs.
        FVault.ChangePassphrase(newPass);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    setWindowTitle(kCaption);
    if (!error.isNull()) {
        ShowException(this, error);
        return;
    }
    for (QLineEdit* e : {FEdtOldPass, FEdtNewPass, FEdtConfirmPass}) WipeEdit(e);
    SetPassEditsWritable(false);
    FBtnPassApply->setEnabled(false);
    FBtnPassChange->setEnabled(true);
    Message(TMessageKind::mkInformation, kSucces, QStringLiteral("PassPhrase is gewijzigd."));
}

void TSettingsForm::BtnVaultBrowseClick() {
    const QFileInfo current(QPath(FVault.FilePath()));
    FDlgVaultSave.Folder = current.absolutePath();
    FDlgVaultSave.FileName = current.fileName();
    const QString path = RunFileDialog(this, FDlgVaultSave);
    if (FClosedByLock || path.isEmpty()) return;
    FEdtVaultNew->setText(path);
}

void TSettingsForm::BtnDBBrowseClick() {
    const QFileInfo current(QPath(AppDatabase != nullptr ? AppDatabase->DBPath() : std::string()));
    FDlgDBSave.Folder = current.absolutePath();
    FDlgDBSave.FileName = current.fileName();
    const QString path = RunFileDialog(this, FDlgDBSave);
    if (FClosedByLock || path.isEmpty()) return;
    FEdtDBNew->setText(path);
}

void TSettingsForm::BtnVaultMoveClick() {
    if (FClosedByLock) return;
    const std::string target = PathOf(FEdtVaultNew->text());
    switch (CheckMoveTarget(FVault.FilePath(), target)) {
        case TMoveTargetCheck::mtEmpty:
            Message(TMessageKind::mkWarning, kFout, QStringLiteral("Selecteer eerst een nieuwe locatie."));
            return;
        case TMoveTargetCheck::mtSameAsCurrent:
            Message(TMessageKind::mkWarning, kFout,
                    QStringLiteral("De nieuwe locatie is hetzelfde als de huidige."));
            return;
        case TMoveTargetCheck::mtOK:
            break;
    }
    const std::string before = FVault.FilePath();
    QString error;
    try {
        MoveVaultFile(FVault, target, ProgramOwnFiles(AppDatabase.get()));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Also after a failed deletion of the old file the vault lives at its new place.
    if (FVault.FilePath() != before) {
        FVaultMoved = true;
        FEdtVaultCurrent->setText(QPath(FVault.FilePath()));
        FEdtVaultNew->clear();
    }
    if (!error.isNull()) {
        Message(TMessageKind::mkError, kFout, QStringLiteral("Fout bij verplaatsen: ") + error);
        return;
    }
    Message(TMessageKind::mkInformation, kSucces, QStringLiteral("Vault is verplaatst."));
}

void TSettingsForm::BtnDBMoveClick() {
    const std::string current = AppDatabase != nullptr ? AppDatabase->DBPath() : std::string();
    const std::string target = PathOf(FEdtDBNew->text());
    switch (CheckMoveTarget(current, target)) {
        case TMoveTargetCheck::mtEmpty:
            Message(TMessageKind::mkWarning, kFout, QStringLiteral("Selecteer eerst een nieuwe locatie."));
            return;
        case TMoveTargetCheck::mtSameAsCurrent:
            Message(TMessageKind::mkWarning, kFout,
                    QStringLiteral("De nieuwe locatie is hetzelfde als de huidige."));
            return;
        case TMoveTargetCheck::mtOK:
            break;
    }
    try {
        if (AppDatabase == nullptr) throw Exception("De database is niet geopend.");
        AppDatabase->MoveDatabase(TrimmedLocation(target));
    } catch (const std::exception& e) {
        Message(TMessageKind::mkError, kFout,
                QStringLiteral("Fout bij verplaatsen: ") + QString::fromUtf8(e.what()));
        return;
    }
    FDBMoved = true;
    FEdtDBCurrent->setText(QPath(AppDatabase->DBPath()));
    FEdtDBPath->setText(QPath(AppDatabase->DBPath()));
    FEdtDBNew->clear();
    Message(TMessageKind::mkInformation, kSucces, QStringLiteral("Database is verplaatst."));
}

void TSettingsForm::ChkBlocklistClick(int AIndex) {
    if (AdBlocker != nullptr) AdBlocker->SetListEnabled(AIndex, FChkBlocklist.at(AIndex)->isChecked());
}

void TSettingsForm::ChkSponsoredClick() {
    if (AdBlocker == nullptr) return;
    AdBlocker->SetSponsoredFilterEnabled(FChkSponsored->isChecked());
    AdBlocker->SaveSponsoredFilter();
}

void TSettingsForm::ChkVisitedClick() {
    if (TrancoList == nullptr) return;
    TrancoList->SetVisitedEnabled(FChkVisited->isChecked());
    TrancoList->SaveVisitedEnabled();
    if (!FChkVisited->isChecked()) TrancoList->ClearVisitedDomains();
}

void TSettingsForm::BtnUpdateListsClick() {
    if (OnBlocklistUpdateRequest) OnBlocklistUpdateRequest(*this);
    Message(TMessageKind::mkInformation, QStringLiteral("Bescherming"),
            QStringLiteral("Blocklists worden op de achtergrond bijgewerkt."));
}

void TSettingsForm::BtnWhitelistRemoveClick() {
    QListWidgetItem* item = FLstWhitelist->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    if (AdBlocker != nullptr) AdBlocker->RemoveFromWhitelist(item->text().toStdString());
    delete item;
}

// ---- Opening the dialog ----------------------------------------------------------------------------

void RunSettingsDialog(QWidget* AOwner, TVault& AVault, int AFontSize, const TSettingsHooks& AHooks) {
    const bool startup = IsStartupEnabled();
    const bool contextMenu = IsContextMenuRegistered();
    QPointer<TSettingsForm> form = new TSettingsForm(AOwner, startup, contextMenu, AFontSize, AVault);
    if (AHooks.UpdateListsNow)
        form->OnBlocklistUpdateRequest = [run = AHooks.UpdateListsNow](TSettingsForm&) { run(); };
    GOpenSettings = form;
    RunModalDialog(*form);
    GOpenSettings = nullptr;
    if (form.isNull()) return;  // freed with its owner while it was open
    const TSettingsResults results = form->Results();
    delete form.data();
    ApplySettingsResults(results, AHooks);
}

void CloseSettingsForLock() {
    if (!GOpenSettings.isNull()) GOpenSettings->VaultLocking();
}

}  // namespace quorl
