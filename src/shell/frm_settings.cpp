/*
 * Builds and runs the modal settings window. BuildSettingsUI puts the headers, section panels and
 * bottom controls on one body widget, then LayoutSections places them and sizes the window; when
 * the result is too tall it can clear everything and build again at a greater width. The sections
 * are handed the shared FResults, and the start-up and file-manager boxes record into it too.
 * RunSettingsDialog copies it after the modal loop ends and passes it to ApplySettingsResults.
 * GOpenSettings points to the dialog during that loop, so CloseSettingsForLock can end it from
 * outside.
 */
#include "shell/frm_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/qt/input_dialogs.h"  // RunModalDialog
#include "data/qz_tranco.h"
#include "platform/qt/qt_text.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_settingspanel.h"
#include "shell/qz_settingssections.h"
#include "shell/qz_setup.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

const QString kCaption = QStringLiteral("Instellingen");
const QString kBodyName = QStringLiteral("settingsBody");

// A check box whose caption wraps onto more lines instead of being cut off at the right edge; the
// whole box is clickable, as its caption may lie outside the style's one-line click area.
class TWrappingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Paints in two steps. The style draws CE_CheckBox with an empty text, so its one-line caption
    // does not appear; then the caption goes back into the option before the contents rectangle is
    // requested, and is drawn there with word wrap.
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

// Set only while RunSettingsDialog runs the modal loop. A QPointer turns null by itself when the
// owner deletes the dialog, so CloseSettingsForLock does not follow a dangling pointer.
QPointer<TSettingsForm> GOpenSettings;

}  // namespace

void ShowSettingsMessage(QWidget* AParent, TSettingsForm::TMessageKind AKind, const QString& ATitle,
                         const QString& AText) {
    using TKind = TSettingsForm::TMessageKind;
    const QMessageBox::Icon icon = AKind == TKind::mkWarning ? QMessageBox::Warning
                                   : AKind == TKind::mkError ? QMessageBox::Critical
                                                             : QMessageBox::Information;
    QMessageBox box(icon, ATitle, AText, QMessageBox::Ok, AParent);
    box.setTextFormat(Qt::PlainText);  // names files and imported data
    RunModalDialog(box);
}

QString RunSettingsFileDialog(QWidget* AParent, const TSettingsForm::TFileDialog& ADialog) {
    // A child of the settings dialog, so a lock can close it, holding only that dialog.
    QFileDialog dialog(AParent, ADialog.Title, ADialog.Folder, ADialog.Filter);
    if (AParent != nullptr) dialog.setWindowModality(Qt::WindowModal);
    dialog.setAcceptMode(ADialog.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(ADialog.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!ADialog.FileName.isEmpty()) dialog.selectFile(ADialog.FileName);
    // Cancel and an accepted dialog without a selection both come back as an empty string, so
    // callers need one test.
    if (RunModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

// The box the application shows for unhandled errors, but owned by the dialog so that a lock closes it.
void ShowSettingsException(QWidget* AParent, const QString& AText) {
    ShowSettingsMessage(AParent, TSettingsForm::TMessageKind::mkError, QStringLiteral("Fout"), AText);
}

TSettingsForm::TSettingsForm(QWidget* AOwner, bool AStartupEnabled, bool AContextMenuEnabled, int AFontSize,
                             TVault& AVault, TProgramServices AServices)
    : TSettingsForm(AOwner, AStartupEnabled, AContextMenuEnabled, AFontSize, AVault, std::move(AServices),
                    [AOwner] { return UserWorkArea(AOwner); }) {}

// All outside effects must be in place before the body builds the controls, because the first
// LayoutSections already calls WorkArea. With ABuildControls false the control and section
// pointers stay null.
TSettingsForm::TSettingsForm(QWidget* AOwner, bool AStartupEnabled, bool AContextMenuEnabled, int AFontSize,
                             TVault& AVault, TProgramServices AServices, std::function<QRect()> AWorkArea,
                             bool ABuildControls)
    : QDialog(AOwner),
      FVault(AVault),
      FServices(std::move(AServices)),
      FFontSize(AFontSize),
      ShowMessage(ShowSettingsMessage),
      RunFileDialog(RunSettingsFileDialog),
      ShowException(ShowSettingsException),
      WorkArea(std::move(AWorkArea)) {
    // Each pair starts equal, so a later difference between the two values means the user changed
    // that box.
    FResults.StartupWasEnabled = FResults.StartupChecked = AStartupEnabled;
    FResults.ContextMenuWasRegistered = FResults.ContextMenuChecked = AContextMenuEnabled;
    setWindowTitle(kCaption);
    // The font must be set before BuildSettingsUI, which measures captions and buttons with
    // font().
    QFont dialogFont = QApplication::font();
    dialogFont.setPointSize(FFontSize);
    setFont(dialogFont);

    // The values are title, filter, folder, preset file name and the save flag. All four dialogs
    // must be filled before BuildSettingsUI, since the sections receive them when they are
    // created.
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

    if (ABuildControls) BuildSettingsUI(500);
}

TSettingsForm::~TSettingsForm() {
    // The child widgets still exist here, as Qt deletes them in the base class destructor, so the
    // passphrase edits can be overwritten. The pointer is null when no controls were built.
    if (FPassphrase != nullptr) FPassphrase->WipeEdits();
}

// ---- Building and layout ---------------------------------------------------------------------------

void TSettingsForm::BuildSettingsUI(int AWidth) {
    // Runs at construction and again from LayoutSections for a wider width, then after
    // ClearSettingsUI. FActiveSection is left alone, so the open section is open again after a
    // rebuild.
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
        // The y of 0 is temporary, as LayoutSections sets the real one. The caption is measured 20
        // pixels narrower than the box to leave space for the check mark: with m.CW at 440 it
        // wraps at 420.
        box->setGeometry(kSettingsIndent, 0, m.CW, m.WrappedHeight(caption, m.CW - 20) + 8);
        box->setChecked(checked);
        return box;
    };
    FChkVisited = addBox(QStringLiteral("Bezochte sites onthouden voor autocomplete"),
                         FServices.Tranco != nullptr && FServices.Tranco->VisitedEnabled());
    // The clicked signal comes from the user's action and not from setChecked, so building the box
    // does not change the visited-sites list.
    connect(FChkVisited, &QCheckBox::clicked, this, [this] { ChkVisitedClick(); });
    // A rebuild starts both boxes again from the states the dialog opened with.
    FResults.StartupChecked = FResults.StartupWasEnabled;
    FResults.ContextMenuChecked = FResults.ContextMenuWasRegistered;
    FChkStartup =
        addBox(QStringLiteral("Quorl gelijk opstarten bij het starten van Linux"), FResults.StartupChecked);
    connect(FChkStartup, &QCheckBox::toggled, this, [this](bool on) { FResults.StartupChecked = on; });
    FChkContextMenu = addBox(QStringLiteral("Quorl aan contextmenu van bestandsbeheer toevoegen"),
                             FResults.ContextMenuChecked);
    connect(FChkContextMenu, &QCheckBox::toggled, this,
            [this](bool on) { FResults.ContextMenuChecked = on; });

    const QString closeText = QStringLiteral("Sluiten");
    FBtnClose = new QPushButton(closeText, body);
    FBtnClose->setGeometry(AWidth - 24 - m.ButtonWidth(closeText), 0, m.ButtonWidth(closeText),
                           m.ButtonHeight);
    FBtnClose->setDefault(true);
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::accept);

    // Qt leaves a child added to a visible window hidden until it is shown, which is the case on a
    // rebuild.
    body->show();
    LayoutSections();
}

// Works in three passes: create views and panels, create the sections on them, then let each
// section fill its panel. FSections must follow the order of FSectionTitles, because one index
// selects header, view, panel and section.
void TSettingsForm::BuildSectionPanels(QWidget* ABody, const TSettingsMetrics& AM) {
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        // Each section's panel lies in a frameless view that scrolls only when the screen is too small.
        auto* view = new QScrollArea(ABody);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->hide();
        FSectionViews.at(i) = view;
        FSectionPanels.at(i) = new QWidget(view);
    }
    auto panel = [this](int index) { return FSectionPanels.at(index); };
    FSections.at(0) = new TImportSection(
        *this, FResults, panel(0),
        QStringLiteral("Uw vorige browser heeft waarschijnlijk de optie om uw bladwijzers naar een "
                       "HTML-bestand te exporteren."),
        QStringLiteral("Importeren uit HTML..."),
        {FDlgHTML, &TSettingsResults::BookmarksImported, &TSettingsResults::HTMLPath});
    FSections.at(1) = new TImportSection(
        *this, FResults, panel(1),
        QStringLiteral("Uw vorige browser heeft waarschijnlijk de optie om uw wachtwoorden naar een "
                       "CSV-bestand te exporteren."),
        QStringLiteral("Importeren uit CSV..."),
        {FDlgCSV, &TSettingsResults::CSVImported, &TSettingsResults::CSVPath});
    FSections.at(2) = FPassphrase = new TPassphraseSection(*this, FResults, panel(2));
    FSections.at(3) = new TVaultMoveSection(*this, FResults, panel(3), FDlgVaultSave);
    // FLocations is not yet set for this build when the callback is made, as section 5 comes next;
    // it is read when the callback runs, and the test covers a cleared dialog.
    FSections.at(4) = new TDatabaseMoveSection(*this, FResults, panel(4), FDlgDBSave, [this] {
        if (FLocations != nullptr) FLocations->ShowDatabasePath();
    });
    FSections.at(5) = FLocations = new TFileLocationsSection(*this, FResults, panel(5));
    FSections.at(6) = new TProtectionSection(*this, FResults, panel(6));
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        TSectionBuilder builder(panel(i), AM, palette());
        FSections.at(i)->Build(builder);
        builder.Finish(FFormWidth);
        // The panel goes into its view only after Finish. A scroll area does not resize its widget
        // by default, so the size that LayoutSections reads and sets remains the panel's own.
        FSectionViews.at(i)->setWidget(panel(i));
    }
}

void TSettingsForm::LayoutSections() {
    // Places the headers, the open section's view AOpenHeight high and the controls below; gives the
    // client height.
    auto place = [this](int AOpenHeight) {
        // Headers are stacked with 4 pixels between them: a first header 20 high at y 12 puts the
        // next at 36.
        int y = 12;
        for (int i = 0; i < kSettingsSectionCount; ++i) {
            QLabel* header = FSectionHeaders.at(i);
            header->setText((i == FActiveSection ? QStringLiteral("▼ ") : QStringLiteral("▶ ")) +
                            FSectionTitles.at(i));
            header->adjustSize();
            header->move(24, y);
            y += header->height() + 4;
            QScrollArea* view = FSectionViews.at(i);
            if (i == FActiveSection) {
                const bool scrolls = AOpenHeight < FSectionPanels.at(i)->height();
                view->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
                // The scroll bar takes its width from the panel, so the section never scrolls sideways.
                const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
                QWidget* panel = FSectionPanels.at(i);
                // The full width is set again when no bar is needed, because an earlier pass may
                // have narrowed this panel.
                panel->resize(scrolls ? FFormWidth - bar : FFormWidth, panel->height());
                view->setGeometry(0, y, FFormWidth, AOpenHeight);
                view->show();
                y += AOpenHeight + 8;
            } else {
                view->hide();
            }
        }
        FChkVisited->move(24, y + 8);
        // bottom() is the last row inside a rectangle, hence the + 1: a box at y 100 with height
        // 24 has bottom 123, and the next one starts at 128.
        FChkStartup->move(24, FChkVisited->geometry().bottom() + 1 + 4);
        FChkContextMenu->move(24, FChkStartup->geometry().bottom() + 1 + 4);
        FBtnClose->move(FBtnClose->x(), FChkContextMenu->geometry().bottom() + 1 + 12);
        return FBtnClose->geometry().bottom() + 1 + 16;
    };
    // The first pass gives the open section its full height, to learn how tall the dialog would
    // like to be. FActiveSection is -1 when all sections are closed.
    const int panelHeight = FActiveSection >= 0 ? FSectionPanels.at(FActiveSection)->height() : 0;
    int clientHeight = place(panelHeight);

    const QRect work = WorkArea();
    // A nonzero answer means building again at that width. The new build has run its own
    // LayoutSections, so this call must stop here: clientHeight belongs to the discarded controls.
    if (int wider = WidenedSettingsWidth(clientHeight, FFormWidth, work.width(), work.height()); wider != 0) {
        ClearSettingsUI();
        BuildSettingsUI(wider);
        return;
    }
    // Still taller than the work area at the widest: the open section scrolls, the buttons stay on screen.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    // Before the window is shown its frame size is not known and counts as 0; afterwards title bar
    // and borders are taken off the height.
    const int room = work.height() - frame.height();
    if (clientHeight > room && FActiveSection >= 0) {
        // The lower limit is the whole panel if that is small, otherwise a few rows: with a 16
        // pixel font it is 4 * 32 = 128.
        const int minimum = std::min(panelHeight, 4 * (QFontInfo(font()).pixelSize() + 16));
        // The section gives up exactly the excess: a client height of 900 in a room of 800 shrinks
        // the view of a 600 high panel to 500. The lower limit goes before fitting the screen.
        clientHeight = place(std::max(minimum, panelHeight - (clientHeight - room)));
    }
    QWidget* body = FSectionHeaders.at(0)->parentWidget();
    body->setGeometry(0, 0, FFormWidth, clientHeight);
    setFixedSize(FFormWidth, clientHeight);
    // Centred; a window that only just fits keeps its title bar and bottom edge on the screen.
    const int top = work.top() + (work.height() - height()) / 2;
    // Example: in a work area from 0 to 800, a dialog 760 high with a 30 high frame centres at 20,
    // but its bottom edge requires 10, so it goes to 10. The outer max lets the top edge win when
    // both cannot fit.
    move(work.left() + (work.width() - width()) / 2,
         std::max(work.top(), std::min(top, work.top() + work.height() - height() - frame.height())));
}

void TSettingsForm::ClearSettingsUI() {
    // The passphrase edits outlive this call until the body goes: overwrite what they hold now.
    if (FPassphrase != nullptr) FPassphrase->WipeEdits();
    // The header being clicked is among these: the body goes once that click has been handled.
    if (QWidget* body = findChild<QWidget*>(kBodyName, Qt::FindDirectChildrenOnly)) {
        body->hide();
        // The body lives on until the event loop deletes it. Without name and parent the next
        // ClearSettingsUI can no longer find it in place of the new body.
        body->setObjectName(QString());
        body->setParent(nullptr);
        body->deleteLater();
    }
    FChkStartup = FChkContextMenu = FChkVisited = nullptr;
    FBtnClose = nullptr;
    FSectionHeaders.fill(nullptr);
    FSections.fill(nullptr);
    FPassphrase = nullptr;
    FLocations = nullptr;
    FSectionViews.fill(nullptr);
    FSectionPanels.fill(nullptr);
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < kSettingsSectionCount; ++i)
            if (watched == FSectionHeaders.at(i)) {
                // This can detach the header that is handling the event, so nothing uses watched
                // afterwards.
                SectionHeaderClick(i);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void TSettingsForm::SectionHeaderClick(int AIndex) {
    // Clicking the open section closes it, leaving -1 for none; clicking another header opens that
    // section instead.
    FActiveSection = AIndex == FActiveSection ? -1 : AIndex;
    LayoutSections();
}

void TSettingsForm::Message(TMessageKind AKind, const QString& ATitle, const QString& AText) {
    ShowMessage(this, AKind, ATitle, AText);
}

QString TSettingsForm::ChooseFile(const TFileDialog& ADialog) {
    return RunFileDialog(this, ADialog);
}

void TSettingsForm::ExceptionMessage(const QString& AText) {
    ShowException(this, AText);
}

void TSettingsForm::VaultLocking() {
    // Set before the nested loops end, so a handler that resumes after its box or file dialog
    // already finds the flag.
    FResults.ClosedByLock = true;
    // Boxes and file dialogs of this dialog run their own loops: end those first.
    for (QDialog* child : findChildren<QDialog*>())
        if (child->isVisible()) child->reject();
    // Ends the modal loop in RunSettingsDialog, which still calls ApplySettingsResults;
    // ClosedByLock goes along in the results.
    done(QDialog::Rejected);
}

void TSettingsForm::ChkVisitedClick() {
    TTrancoList* topSites = FServices.Tranco.get();
    if (topSites == nullptr) return;
    // The setting is stored before anything is removed. Switching off also clears the visited
    // domains; switching on clears nothing.
    topSites->SetVisitedEnabled(FChkVisited->isChecked());
    topSites->SaveVisitedEnabled();
    if (!FChkVisited->isChecked()) topSites->ClearVisitedDomains();
}

// ---- Opening the dialog ----------------------------------------------------------------------------

void RunSettingsDialog(QWidget* AOwner, TVault& AVault, int AFontSize, const TProgramServices& AServices,
                       const TSettingsHooks& AHooks) {
    const bool startup = IsStartupEnabled();
    const bool contextMenu = IsContextMenuRegistered();
    QPointer<TSettingsForm> form =
        new TSettingsForm(AOwner, startup, contextMenu, AFontSize, AVault, AServices);
    if (AHooks.UpdateListsNow)
        QObject::connect(form, &TSettingsForm::BlocklistUpdateRequested, form, AHooks.UpdateListsNow);
    GOpenSettings = form;
    RunModalDialog(*form);
    GOpenSettings = nullptr;
    if (form.isNull()) return;  // freed with its owner while it was open
    // Copied because the dialog is deleted before the results are carried out.
    const TSettingsResults results = form->Results();
    delete form.data();
    ApplySettingsResults(results, AHooks);
}

void CloseSettingsForLock() {
    if (!GOpenSettings.isNull()) GOpenSettings->VaultLocking();
}

}  // namespace quorl
