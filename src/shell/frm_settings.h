// The modal settings dialog, built in code: seven collapsible sections (imports, passphrase, moving the
// vault and the database, file locations, protection), of which at most one is open, and below them the
// visited-sites, start-at-log-on and file-manager boxes. The passphrase change, the moves, the blocker's
// switches, the whitelist and the list refresh act at once; start at log-on, the file-manager command
// and the imports are recorded and carried out by RunSettingsDialog after the dialog has closed.
//
// Outside effects go through the dialog's seams (message boxes, file dialogs, the work area), so tests
// record them. The dialog borrows the vault and the program services it is given.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "data/qz_services.h"
#include "shell/qz_settingsactions.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QWidget;

namespace quorl {

class TVault;
class TSettingsSection;
class TPassphraseSection;
class TFileLocationsSection;
struct TSettingsMetrics;

inline constexpr int kSettingsSectionCount = 7;
inline constexpr int kSettingsBlocklistCount = 3;

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    enum class TMessageKind { mkWarning, mkError, mkInformation };

    // One of the dialog's file dialogs.
    struct TFileDialog {
        QString Title;
        QString Filter;  // Qt filter text, ";;" between entries
        QString Folder;
        QString FileName;
        bool Save = false;  // a save dialog; otherwise an open dialog whose file must exist
    };

    // Owner, start at log-on and the file-manager command as they are now, font size in points, vault,
    // and the database, blocker and top-sites list the sections act on.
    TSettingsForm(QWidget* AOwner, bool AStartupEnabled, bool AContextMenuEnabled, int AFontSize,
                  TVault& AVault, TProgramServices AServices);
    ~TSettingsForm() override;

    // What the dialog and its sections recorded, for ApplySettingsResults.
    const TSettingsResults& Results() const { return FResults; }

    // The vault is being locked: closes any box or file dialog the settings dialog has open and then
    // the dialog itself (Rejected). No handler touches the vault afterwards.
    void VaultLocking();

    // For the sections: the vault the dialog borrows, its boxes and file dialogs.
    TVault& Vault() const { return FVault; }
    const TProgramServices& Services() const { return FServices; }
    int FontSize() const { return FFontSize; }
    void Message(TMessageKind AKind, const QString& ATitle, const QString& AText);
    // An error the window framework's default handler would show (a failed save under a new
    // passphrase), titled "Fout" like the dialog's other errors.
    void ExceptionMessage(const QString& AText);
    // Runs one of the dialog's file dialogs; the chosen path, or empty when cancelled.
    QString ChooseFile(const TFileDialog& ADialog);

signals:
    // "Lijsten nu bijwerken" was pressed.
    void BlocklistUpdateRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct TSettingsFormTestAccess;  // the tests reach the controls through it

    // With the work area the dialog places itself in (its first layout already uses it). Without
    // controls, it is what a section's tests build that one section against.
    TSettingsForm(QWidget* AOwner, bool AStartupEnabled, bool AContextMenuEnabled, int AFontSize,
                  TVault& AVault, TProgramServices AServices, std::function<QRect()> AWorkArea,
                  bool ABuildControls = true);

    void BuildSettingsUI(int AWidth);
    void BuildSectionPanels(QWidget* ABody, const TSettingsMetrics& AM);
    void LayoutSections();
    void ClearSettingsUI();
    void SectionHeaderClick(int AIndex);
    void ChkVisitedClick();

    // The controls and sections of the current build (null while the dialog is being rebuilt).
    QCheckBox* FChkStartup = nullptr;
    QCheckBox* FChkContextMenu = nullptr;
    QCheckBox* FChkVisited = nullptr;
    QPushButton* FBtnClose = nullptr;
    std::array<QLabel*, kSettingsSectionCount> FSectionHeaders{};
    std::array<QScrollArea*, kSettingsSectionCount> FSectionViews{};
    std::array<QWidget*, kSettingsSectionCount> FSectionPanels{};
    std::array<TSettingsSection*, kSettingsSectionCount> FSections{};
    TPassphraseSection* FPassphrase = nullptr;
    TFileLocationsSection* FLocations = nullptr;

    TFileDialog FDlgHTML;
    TFileDialog FDlgCSV;
    TFileDialog FDlgVaultSave;
    TFileDialog FDlgDBSave;
    // The starting states of the two boxes and everything recorded; the sections are handed it.
    TSettingsResults FResults;
    TVault& FVault;
    TProgramServices FServices;
    int FFontSize;
    int FFormWidth = 0;
    std::array<QString, kSettingsSectionCount> FSectionTitles;
    int FActiveSection = -1;

    // The dialog's outside effects; tests record them instead.
    std::function<void(QWidget* parent, TMessageKind kind, const QString& title, const QString& text)>
        ShowMessage;
    std::function<QString(QWidget* parent, const TFileDialog& dialog)> RunFileDialog;
    std::function<void(QWidget* parent, const QString& text)> ShowException;
    // The work area the dialog sizes and centres itself in: the user's (UserWorkArea of its owner).
    std::function<QRect()> WorkArea;
};

// The settings dialog's real boxes and file dialogs, all children of AParent so that a lock closes
// them. A message box (warnings and errors are titled "Fout"):
void ShowSettingsMessage(QWidget* AParent, TSettingsForm::TMessageKind AKind, const QString& ATitle,
                         const QString& AText);
// A file dialog; the chosen path, or empty when cancelled.
QString RunSettingsFileDialog(QWidget* AParent, const TSettingsForm::TFileDialog& ADialog);
// The box the application shows for unhandled errors, titled "Fout".
void ShowSettingsException(QWidget* AParent, const QString& AText);

// TMainForm.ShowSettings after hiding the start menu: reads the registrations, shows the dialog modally
// with these hooks and the font size, and carries out what it recorded (ApplySettingsResults). The
// dialog is freed on every path.
void RunSettingsDialog(QWidget* AOwner, TVault& AVault, int AFontSize, const TProgramServices& AServices,
                       const TSettingsHooks& AHooks);

// For the lock cycle: closes the settings dialog RunSettingsDialog has open, if any (VaultLocking).
// Call it in the same turn of the event loop as TVault::Lock.
void CloseSettingsForLock();

}  // namespace quorl
