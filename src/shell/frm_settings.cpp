#include "shell/frm_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>

#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "data/qz_tranco.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_setup.h"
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

bool IsBlank(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 32) return false;
    return true;
}

// The edit's text as UTF-8 for the vault; the Qt copy is overwritten before it goes.
std::string TextUtf8(const QLineEdit* edit) {
    QByteArray bytes = edit->text().toUtf8();
    std::string out(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    WipeMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return out;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? QString::fromLocal8Bit(home) : QString();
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
            box.exec();
        };

std::function<QString(QWidget*, const TSettingsForm::TFileDialog&)> TSettingsForm::RunFileDialog =
    [](QWidget* parent, const TFileDialog& d) {
        // A child of the settings dialog, so a lock can close it.
        QFileDialog dialog(parent, d.Title, d.Folder, d.Filter);
        dialog.setAcceptMode(d.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(d.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!d.FileName.isEmpty()) dialog.selectFile(d.FileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };

std::function<void(QWidget*, const QString&)> TSettingsForm::ShowException =
    [](QWidget*, const QString& text) { platform::TQuorlApplication::ShowUnhandledError(text); };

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
                HomeFolder(),
                {},
                false};
    FDlgCSV = {QStringLiteral("CSV wachtwoordbestand selecteren"),
               QStringLiteral("CSV bestanden (*.csv);;Alle bestanden (*)"),
               HomeFolder(),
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

TSettingsForm::~TSettingsForm() = default;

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
    const QFontMetrics fm(font());
    const int cw = AWidth - 48;

    // Every control sits on one body widget, so a rebuild can drop them all at once.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("settingsBody"));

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
        header->setProperty("sectionIndex", i);
        header->installEventFilter(this);
        header->move(24, 0);
        FSectionHeaders.at(i) = header;
    }
    BuildSectionPanels(cw);

    // Below the sections: three boxes as tall as their wrapped captions need, and "Sluiten".
    auto addBox = [&](const QString& caption, bool checked) {
        auto* box = new QCheckBox(caption, body);
        const int h = fm.boundingRect(QRect(0, 0, cw - 20, 100000), Qt::TextWordWrap, caption).height() + 8;
        box->setGeometry(24, 0, cw, h);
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
    const int buttonHeight = QFontInfo(font()).pixelSize() + 16;
    const int closeWidth = fm.horizontalAdvance(closeText) + 32;
    FBtnClose = new QPushButton(closeText, body);
    FBtnClose->setGeometry(AWidth - 24 - closeWidth, 0, closeWidth, buttonHeight);
    FBtnClose->setDefault(true);
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::accept);

    body->show();
    LayoutSections();
}

void TSettingsForm::BuildSectionPanels(int ACW) {
    QWidget* body = findChild<QWidget*>(QStringLiteral("settingsBody"), Qt::FindDirectChildrenOnly);
    const QFontMetrics fm(font());
    const int f = QFontInfo(font()).pixelSize();
    const int editHeight = f + 10;
    const int buttonHeight = f + 16;
    const int labelHeight = fm.height();
    auto buttonWidth = [&](const QString& s) { return fm.horizontalAdvance(s) + 32; };

    for (int i = 0; i < kSettingsSectionCount; ++i) {
        auto* panel = new QWidget(body);
        panel->setAutoFillBackground(false);
        panel->hide();
        FSectionPanels.at(i) = panel;
    }

    // Helpers over a running position y; `last` is the bottom of the last control placed.
    int y = 0;
    int last = 0;
    QWidget* panel = nullptr;
    auto start = [&](int index) {
        panel = FSectionPanels.at(index);
        y = 4;
        last = 0;
    };
    auto finish = [&] { panel->resize(width(), last + 8); };
    auto place = [&](QWidget* w, int x, int width, int height, int gap) {
        w->setGeometry(x, y, width, height);
        last = y + height;
        y += height + gap;
    };
    auto wrapped = [&](const QString& text, int gap) {
        auto* label = new QLabel(text, panel);
        label->setWordWrap(true);
        const int h = fm.boundingRect(QRect(0, 0, ACW, 100000), Qt::TextWordWrap, text).height();
        place(label, 24, ACW, h, gap);
    };
    auto caption = [&](const QString& text) { place(new QLabel(text, panel), 24, ACW, labelHeight, 4); };
    auto button = [&](const QString& text, int x, int gap) {
        auto* b = new QPushButton(text, panel);
        b->setAutoDefault(false);
        place(b, x, buttonWidth(text), buttonHeight, gap);
        return b;
    };
    auto readOnlyEdit = [&](const QString& text, int width, int gap) {
        auto* e = new QLineEdit(text, panel);
        e->setReadOnly(true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Button));
        e->setPalette(p);
        place(e, 24, width, editHeight, gap);
        return e;
    };

    // 0, 1: the imports.
    start(0);
    wrapped(QStringLiteral("Uw vorige browser heeft waarschijnlijk de optie om uw bladwijzers naar een "
                           "HTML-bestand te exporteren."),
            10);
    FBtnImportHTML = button(QStringLiteral("Importeren uit HTML..."), 24, 0);
    connect(FBtnImportHTML, &QPushButton::clicked, this, [this] { BtnImportHTMLClick(); });
    finish();
    start(1);
    wrapped(QStringLiteral("Uw vorige browser heeft waarschijnlijk de optie om uw wachtwoorden naar een "
                           "CSV-bestand te exporteren."),
            10);
    FBtnImportCSV = button(QStringLiteral("Importeren uit CSV..."), 24, 0);
    connect(FBtnImportCSV, &QPushButton::clicked, this, [this] { BtnImportCSVClick(); });
    finish();

    // 2: the passphrase.
    start(2);
    std::array<QLineEdit**, 3> passEdits = {&FEdtOldPass, &FEdtNewPass, &FEdtConfirmPass};
    const std::array<QString, 3> passCaptions = {QStringLiteral("Oude PassPhrase:"),
                                                 QStringLiteral("Nieuwe PassPhrase:"),
                                                 QStringLiteral("Nogmaals nieuwe PassPhrase:")};
    for (std::size_t i = 0; i < passEdits.size(); ++i) {
        caption(passCaptions.at(i));
        auto* e = new QLineEdit(panel);
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 8226"));  // "•"
        place(e, 24, ACW, editHeight, i + 1 < passEdits.size() ? 8 : 12);
        *passEdits.at(i) = e;
    }
    SetPassEditsWritable(false);
    const int rowY = y;
    FBtnPassChange = button(QStringLiteral("Wijzigen"), 24, 0);
    y = rowY;
    FBtnPassApply =
        button(QStringLiteral("Wijziging doorvoeren"), FBtnPassChange->geometry().right() + 1 + 12, 0);
    FBtnPassApply->setEnabled(false);
    connect(FBtnPassChange, &QPushButton::clicked, this, [this] { BtnPassChangeClick(); });
    connect(FBtnPassApply, &QPushButton::clicked, this, [this] { BtnPassApplyClick(); });
    finish();

    // 3, 4: moving the vault and the database.
    const int newEditWidth = ACW - fm.horizontalAdvance(kBrowse) - 40;
    auto moveSection = [&](int index, const std::string& current, QLineEdit*& currentEdit,
                           QLineEdit*& newEdit, QPushButton*& browse, QPushButton*& move) {
        start(index);
        caption(QStringLiteral("Huidige locatie:"));
        currentEdit = readOnlyEdit(Q(current), ACW, 8);
        caption(QStringLiteral("Nieuwe locatie:"));
        newEdit = readOnlyEdit({}, newEditWidth, 12);
        browse = new QPushButton(kBrowse, panel);
        browse->setAutoDefault(false);
        browse->setGeometry(24 + newEditWidth + 8, newEdit->y(), buttonWidth(kBrowse), buttonHeight);
        move = button(QStringLiteral("Verplaatsen"), 24, 0);
        finish();
    };
    moveSection(3, FVault.FilePath(), FEdtVaultCurrent, FEdtVaultNew, FBtnVaultBrowse, FBtnVaultMove);
    connect(FBtnVaultBrowse, &QPushButton::clicked, this, [this] { BtnVaultBrowseClick(); });
    connect(FBtnVaultMove, &QPushButton::clicked, this, [this] { BtnVaultMoveClick(); });
    const std::string dbPath = AppDatabase != nullptr ? AppDatabase->DBPath() : std::string();
    moveSection(4, dbPath, FEdtDBCurrent, FEdtDBNew, FBtnDBBrowse, FBtnDBMove);
    connect(FBtnDBBrowse, &QPushButton::clicked, this, [this] { BtnDBBrowseClick(); });
    connect(FBtnDBMove, &QPushButton::clicked, this, [this] { BtnDBMoveClick(); });

    // 5: where the files are.
    start(5);
    caption(QStringLiteral("Exe:"));
    FEdtExePath = readOnlyEdit(Q(platform::ProgramFileOrEmpty()), ACW, 8);
    caption(QStringLiteral("Database:"));
    FEdtDBPath = readOnlyEdit(Q(dbPath), ACW, 8);
    caption(QStringLiteral("Ini-bestand:"));
    FEdtIniPath = readOnlyEdit(Q(SettingsFilePath()), ACW, 8);
    finish();

    // 6: protection.
    start(6);
    wrapped(
        QStringLiteral("Quorl kan externe blocklists downloaden om u te beschermen tegen malware, phishing, "
                       "fakenews, goksites en porno. Bij navigatie naar een geblokkeerde site krijgt u een "
                       "waarschuwingspagina."),
        12);
    QFont statusFont = font();
    statusFont.setPointSize(FFontSize - 1);
    const int statusHeight = QFontMetrics(statusFont).height();
    for (int i = 0; i < kSettingsBlocklistCount; ++i) {
        TBlocklistInfo info;
        if (AdBlocker != nullptr) info = AdBlocker->GetListInfo(i);
        auto* box = new QCheckBox(Q(info.Name), panel);
        box->setChecked(info.Enabled);
        place(box, 24, ACW, box->sizeHint().height(), 2);
        connect(box, &QCheckBox::clicked, this, [this, i] { ChkBlocklistClick(i); });
        FChkBlocklist.at(i) = box;
        auto* status = new QLabel(Q(BlocklistStatusText(info)), panel);
        status->setFont(statusFont);
        QPalette p = status->palette();
        p.setColor(QPalette::WindowText, Qt::gray);
        status->setPalette(p);
        place(status, 44, ACW - 20, statusHeight, 8);
        FLblBlocklistStatus.at(i) = status;
    }
    y += 4;
    FBtnUpdateLists = button(QStringLiteral("Lijsten nu bijwerken"), 24, 16);
    connect(FBtnUpdateLists, &QPushButton::clicked, this, [this] { BtnUpdateListsClick(); });
    caption(QStringLiteral("Vertrouwde domeinen (whitelist):"));
    const int listWidth = ACW - fm.horizontalAdvance(kRemove) - 40;
    FLstWhitelist = new QListWidget(panel);
    if (AdBlocker != nullptr)
        for (const std::string& domain : AdBlocker->GetWhitelistDomains()) FLstWhitelist->addItem(Q(domain));
    FBtnWhitelistRemove = new QPushButton(kRemove, panel);
    FBtnWhitelistRemove->setAutoDefault(false);
    FBtnWhitelistRemove->setGeometry(24 + listWidth + 8, y, buttonWidth(kRemove), buttonHeight);
    connect(FBtnWhitelistRemove, &QPushButton::clicked, this, [this] { BtnWhitelistRemoveClick(); });
    place(FLstWhitelist, 24, listWidth, 4 * buttonHeight, 16);
    FChkSponsored = new QCheckBox(
        QStringLiteral("Verberg gesponsorde producten (Google, Amazon, ") + kWebshop + ")", panel);
    FChkSponsored->setChecked(AdBlocker != nullptr && AdBlocker->SponsoredFilterEnabled());
    place(FChkSponsored, 24, ACW, FChkSponsored->sizeHint().height(), 0);
    connect(FChkSponsored, &QCheckBox::clicked, this, [this] { ChkSponsoredClick(); });
    finish();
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
    if (QWidget* body = findChild<QWidget*>(QStringLiteral("settingsBody"), Qt::FindDirectChildrenOnly)) {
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
    FHTMLPath = path.toStdString();
    FBookmarksImported = true;
}

void TSettingsForm::BtnImportCSVClick() {
    const QString path = RunFileDialog(this, FDlgCSV);
    if (FClosedByLock || path.isEmpty()) return;
    FCSVPath = path.toStdString();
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
    for (QLineEdit* e : {FEdtOldPass, FEdtNewPass, FEdtConfirmPass}) e->clear();
    SetPassEditsWritable(false);
    FBtnPassApply->setEnabled(false);
    FBtnPassChange->setEnabled(true);
    Message(TMessageKind::mkInformation, kSucces, QStringLiteral("PassPhrase is gewijzigd."));
}

void TSettingsForm::BtnVaultBrowseClick() {
    const QFileInfo current(Q(FVault.FilePath()));
    FDlgVaultSave.Folder = current.absolutePath();
    FDlgVaultSave.FileName = current.fileName();
    const QString path = RunFileDialog(this, FDlgVaultSave);
    if (FClosedByLock || path.isEmpty()) return;
    FEdtVaultNew->setText(path);
}

void TSettingsForm::BtnDBBrowseClick() {
    const QFileInfo current(Q(AppDatabase != nullptr ? AppDatabase->DBPath() : std::string()));
    FDlgDBSave.Folder = current.absolutePath();
    FDlgDBSave.FileName = current.fileName();
    const QString path = RunFileDialog(this, FDlgDBSave);
    if (FClosedByLock || path.isEmpty()) return;
    FEdtDBNew->setText(path);
}

void TSettingsForm::BtnVaultMoveClick() {
    if (FClosedByLock) return;
    const std::string target = FEdtVaultNew->text().toStdString();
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
        FEdtVaultCurrent->setText(Q(FVault.FilePath()));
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
    const std::string target = FEdtDBNew->text().toStdString();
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
        AppDatabase->MoveDatabase(FEdtDBNew->text().trimmed().toStdString());
    } catch (const std::exception& e) {
        Message(TMessageKind::mkError, kFout,
                QStringLiteral("Fout bij verplaatsen: ") + QString::fromUtf8(e.what()));
        return;
    }
    FDBMoved = true;
    FEdtDBCurrent->setText(Q(AppDatabase->DBPath()));
    FEdtDBPath->setText(Q(AppDatabase->DBPath()));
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
    form->exec();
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
