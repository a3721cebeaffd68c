/*
 * Asks for the passphrase that opens the configured vault file, or makes the vault when that file
 * does not exist, and leaves it open in FVault. btnOKClick checks the input, takes the file's lock
 * and calls DoUnlockInThread, where a worker does the work while a nested event loop keeps the
 * dialog painting. The outcome comes back in FVault, FUnlockError and FUnlockIsDecryptError. While
 * FUnlocking is set, cancelling and closing do nothing and a session's end is only noted. Success
 * accepts the dialog; cancelling, a session's end or the third failed attempt rejects it, after
 * the passphrase fields are wiped.
 */
#include "shell/frm_password.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <iostream>
#include <thread>

#include "platform/qt/application.h"
#include "data/qz_settingsfile.h"
#include "platform/error_text.h"
#include "platform/qt/ui_thread.h"
#include "platform/vault_lock.h"
#include "vault/qt/qz_securestring.h"
#include "vault/qz_crypto.h"
#include "vault/qz_securemem.h"

namespace quorl {

namespace {
const QString kProgress = QStringLiteral("⌛ Unlocking vault");

// Cuts characters with codes up to 32 from both ends, so control characters go as well as spaces,
// while a no-break space (160) stays. Text of nothing else gives an empty string.
QString Trimmed(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

}  // namespace

namespace {
// The vault is opened in a worker thread, where widgets must not be touched, so it is given a way
// to run a call on the UI thread.
std::unique_ptr<TVault> MakeProgramVault() {
    return std::make_unique<TVault>(
        [](std::function<void()> call) { platform::RunOnUIThread(std::move(call)); });
}

}  // namespace

void ShowPasswordError(QWidget* AParent, const QString& AText) {
    platform::ShowErrorBox(AParent, QStringLiteral("Quorl"), AText);
}

TPasswordForm::TPasswordForm(QWidget* parent)
    : QDialog(parent), VaultFactory(MakeProgramVault), ShowError(ShowPasswordError) {
    setWindowTitle(QStringLiteral("Quorl - Vault openen"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(450, 200);

    lblPassword = new QLabel(QStringLiteral("PassPhrase:"), this);
    lblPassword->move(16, 20);
    edtPassword = new QLineEdit(this);
    edtPassword->setGeometry(16, 42, 340, 21);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    btnTogglePassword = new QPushButton(QStringLiteral("Toon"), this);
    btnTogglePassword->setGeometry(364, 40, 70, 25);
    // An auto-default button takes over Enter while it has the focus; without that, Enter keeps
    // pressing OK.
    btnTogglePassword->setAutoDefault(false);
    lblPasswordConfirm = new QLabel(QStringLiteral("Herhaal PassPhrase:"), this);
    lblPasswordConfirm->move(16, 70);
    lblPasswordConfirm->hide();
    edtPasswordConfirm = new QLineEdit(this);
    edtPasswordConfirm->setGeometry(16, 88, 340, 21);
    edtPasswordConfirm->setEchoMode(QLineEdit::Password);
    edtPasswordConfirm->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    edtPasswordConfirm->hide();
    lblVaultPath = new QLabel(QStringLiteral("Vault-bestand:"), this);
    lblVaultPath->move(16, 80);
    edtVaultPath = new QLineEdit(this);
    edtVaultPath->setGeometry(16, 102, 418, 21);
    edtVaultPath->setReadOnly(true);
    edtVaultPath->setFocusPolicy(Qt::NoFocus);
    edtVaultPath->setBackgroundRole(QPalette::Button);
    lblAttempts = new QLabel(QStringLiteral("Pogingen resterend: 3"), this);
    lblAttempts->setGeometry(16, 140, 418, 17);
    btnOK = new QPushButton(QStringLiteral("Openen"), this);
    btnOK->setGeometry(260, 155, 80, 30);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Annuleren"), this);
    btnCancel->setGeometry(350, 155, 80, 30);
    btnCancel->setAutoDefault(false);

    // The toggle comes last, so Tab goes from the passphrase to its repeat, or on to OK while the
    // repeat is hidden.
    setTabOrder(edtPassword, edtPasswordConfirm);
    setTabOrder(edtPasswordConfirm, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, btnTogglePassword);

    connect(btnTogglePassword, &QPushButton::clicked, this, &TPasswordForm::btnTogglePasswordClick);
    connect(btnOK, &QPushButton::clicked, this, &TPasswordForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TPasswordForm::btnCancelClick);

    // Needs the widgets above, and must come before the centring below because UpdateMode sets the
    // final height.
    FormCreate();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TPasswordForm::~TPasswordForm() {
    // Covers a dialog destroyed without having been accepted or rejected.
    WipeEdits();
}

void TPasswordForm::FormCreate() {
    FAttemptCount = 0;
    FMaxAttempts = 3;
    FVaultPath.clear();
    FIsNewVault = false;
    FSettingsFile = SettingsFilePath();
    edtPassword->setEchoMode(QLineEdit::Password);
    // Must precede UpdateMode, which picks the mode by the path in the field.
    LoadVaultPath();
    UpdateMode();
}

void TPasswordForm::LoadVaultPath() {
    // Without a settings file the field stays empty.
    if (SettingsFileExists()) edtVaultPath->setText(QString::fromStdString(ReadVaultPath()));
}

void TPasswordForm::SaveVaultPath() {
    // Written only when it changed: a read-only settings folder or a file the user made read-only
    // stays as it is, and an unlock costs no file write.
    if (ReadVaultPath() != FVaultPath) WriteVaultPath(FVaultPath);
}

void TPasswordForm::UpdateMode() {
    const QString path = edtVaultPath->text();
    // An empty path counts as new too; btnOKClick then stops at its own check for a path.
    FIsNewVault = path.isEmpty() || !QFileInfo::exists(path);
    int row;
    if (FIsNewVault) {
        setWindowTitle(QStringLiteral("Quorl - Vault maken"));
        btnOK->setText(QStringLiteral("Maken"));
        lblAttempts->hide();
        lblPasswordConfirm->show();
        edtPasswordConfirm->show();
        row = 120;
    } else {
        setWindowTitle(QStringLiteral("Quorl - Vault openen"));
        btnOK->setText(QStringLiteral("Openen"));
        lblAttempts->show();
        ShowAttemptsLeft();
        lblPasswordConfirm->hide();
        edtPasswordConfirm->hide();
        row = 80;
    }
    // Hidden in both modes, but the field still holds the path that btnOKClick and
    // DoUnlockInThread read.
    lblVaultPath->hide();
    edtVaultPath->hide();
    // Row is the top of the status line, with the buttons 20 below it. Opening: 80 puts the
    // buttons at 100 and makes the height 100 + 30 + 16 = 146; making: 120 gives 140 and 186. The
    // label is placed even while hidden, as btnOKClick shows the progress in it.
    lblAttempts->move(16, row);
    btnOK->move(btnOK->x(), row + 20);
    btnCancel->move(btnCancel->x(), row + 20);
    setFixedSize(450, btnOK->y() + btnOK->height() + 16);
}

void TPasswordForm::ShowAttemptsLeft() {
    // Also replaces the progress text after a failed attempt.
    lblAttempts->setText(QStringLiteral("Pogingen resterend: %1").arg(FMaxAttempts - FAttemptCount));
}

void TPasswordForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
    edtPassword->setFocus();
}

void TPasswordForm::btnTogglePasswordClick() {
    // Only the first field switches; the repeat stays masked.
    edtPassword->setEchoMode(edtPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

void TPasswordForm::btnOKClick() {
    // The nested loop of a running unlock still delivers events, so a second start must be kept
    // out here.
    if (FUnlocking) return;
    if (IsBlankPassphrase(edtPassword->text())) {
        ShowError(this, QStringLiteral("Voer een PassPhrase in."));
        edtPassword->setFocus();
        return;
    }
    if (FIsNewVault && edtPassword->text() != edtPasswordConfirm->text()) {
        ShowError(this, QStringLiteral("PassPhrases komen niet overeen."));
        edtPasswordConfirm->setFocus();
        edtPasswordConfirm->selectAll();
        return;
    }
    // Trimmed the same way as in DoUnlockInThread, so that the lock and the vault are for the same
    // file.
    const std::string location = Trimmed(edtVaultPath->text()).toStdString();
    if (location.empty()) {
        ShowError(this, QStringLiteral("Geen vault-bestand geconfigureerd."));
        return;
    }

    // One process per vault file: its lock comes before the file is read or made, and the vault keeps
    // it. A vault another process has open is no failed attempt.
    std::unique_ptr<platform::TVaultLock> fileLock;
    // Holds any lock error other than "in use" until the try block below rethrows it, so that it
    // gets the same cleanup and counts as an attempt.
    std::exception_ptr lockError;
    try {
        // May leave fileLock empty without an error; the lock is then taken after the unlock.
        fileLock = platform::TVaultLock::TakeUnlessNoFolder(location);
    } catch (const platform::EVaultInUse& e) {
        ShowError(this, QString::fromStdString(platform::DescribeError(e)));
        return;
    } catch (...) {
        lockError = std::current_exception();
    }

    // The busy state begins here. The try block below catches everything, so the lines that undo
    // this state run on success and on failure.
    FDotCount = 0;
    lblAttempts->setText(kProgress);
    lblAttempts->show();
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    edtPassword->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Made once and reused; a new timer and connection for each attempt would pile up.
    if (FUnlockTimer == nullptr) {
        FUnlockTimer = new QTimer(this);
        FUnlockTimer->setInterval(400);
        connect(FUnlockTimer, &QTimer::timeout, this, &TPasswordForm::UnlockTimerTick);
    }
    FUnlockTimer->start();

    try {
        if (lockError) std::rethrow_exception(lockError);
        // Returns when the worker is done. The worker's own errors arrive in FUnlockError; what is
        // thrown here is a failure to start it.
        DoUnlockInThread();
        // Its folder came after all: the vault is kept only with its lock.
        if (FVault && FUnlockError.empty() && !fileLock) fileLock = platform::TVaultLock::Take(location);
    } catch (...) {
        // The unlock could not start (no lock, no vault object, no worker): an error of this attempt.
        FUnlocking = false;
        // Without a vault the success branch below cannot be taken, whatever the error text is.
        FVault.reset();
        FUnlockIsDecryptError = false;
        FUnlockError = platform::DescribeError(std::current_exception());
    }

    FUnlockTimer->stop();
    // Override cursors stack, so each set needs exactly one restore.
    QApplication::restoreOverrideCursor();
    btnOK->setEnabled(true);
    btnCancel->setEnabled(true);
    edtPassword->setEnabled(true);

    // The session ended while the worker ran: even a vault that did open is dropped, and no box is
    // shown that would wait for an answer.
    if (FSessionEnded) {
        FVault.reset();
        WipeEdits();
        QDialog::reject();
        return;
    }

    if (FUnlockError.empty() && FVault) {
        // Moves the lock into the vault; left in this local, it would be gone when the function
        // returns.
        FVault->HoldFileLock(std::move(fileLock));
        FVaultPath = location;
        // The vault is open: a settings file that cannot be written (read-only, full disk) costs
        // only the record of its location, never the unlock.
        std::string saveError;
        try {
            SaveVaultPath();
        } catch (...) {
            saveError = platform::DescribeWriteError(std::current_exception());
        }
        // A new vault where a move's copy was expected: the move's old file is the only copy of its
        // entries now and is no leftover of that move. Should the record stay (the settings file
        // cannot be written), the start still keeps the old file: the new vault lacks its entries.
        std::string recordError, movedFrom;
        // An existing vault that was opened leaves the move record alone.
        if (FIsNewVault) {
            try {
                movedFrom = ReadMoveRecord(TMovedFile::mfVault).From;
            } catch (const std::exception& e) {
                // Unreadable: no start can take anything from it either.
                std::cerr << "Quorl: vault move record: " << e.what() << '\n';
            }
            // An empty From means there is no move to finish.
            if (!movedFrom.empty()) {
                try {
                    ForgetMovedOldFile(TMovedFile::mfVault);
                } catch (...) {
                    recordError = platform::DescribeWriteError(std::current_exception());
                }
            }
        }
        // Before the box below, so that the passphrase does not stay in the fields while it waits.
        WipeEdits();
        // One box serves both errors. The location's error is named when it is set, the move's
        // error only when it stands alone; the sentence on the old file is added whenever the
        // move's error is set.
        if (!saveError.empty() || !recordError.empty()) {
            QString text =
                QStringLiteral("De vault is geopend, maar ") +
                (saveError.empty() ? QStringLiteral("de afronding van de verplaatsing van de vault")
                                   : QStringLiteral("de locatie van de vault")) +
                QStringLiteral(" kon niet worden opgeslagen in ") +
                QString::fromStdString(saveError.empty() ? recordError : saveError) + QStringLiteral(".");
            if (!recordError.empty())
                text += QStringLiteral(" Het oude vault-bestand %1 blijft bewaard.")
                            .arg(QString::fromStdString(movedFrom));
            ShowError(this, text);
        }
        accept();
        return;
    }

    // Any failure from here on counts, not only a wrong passphrase: with a limit of 3, the third
    // one closes the dialog.
    ++FAttemptCount;
    const bool atLimit = FAttemptCount >= FMaxAttempts;
    if (FUnlockIsDecryptError) {
        if (!atLimit) {
            ShowError(this, QStringLiteral("Verkeerde PassPhrase."));
            ShowAttemptsLeft();
        } else {
            ShowError(this, QStringLiteral("Te veel mislukte pogingen."));
        }
    } else {
        ShowError(this, QStringLiteral("Kan vault niet openen: ") + QString::fromStdString(FUnlockError));
        if (!atLimit) ShowAttemptsLeft();
    }
    if (atLimit) {
        WipeEdits();
        QDialog::reject();
        return;
    }
    // The fields keep their text, so a typing mistake can be corrected for the next attempt.
    edtPassword->setFocus();
}

// Returns only after the worker has been joined, which is what lets the worker use this function's
// passphrase and loop by reference. The path and mode are read beforehand, as widgets belong to
// the UI thread.
void TPasswordForm::DoUnlockInThread() {
    FUnlockDone.store(false, std::memory_order_release);
    FUnlockError.clear();
    FUnlockIsDecryptError = false;

    std::string passphrase = SecretUtf8(edtPassword->text());
    TWipeGuard wipePassphrase(passphrase);  // also when the worker cannot be started
    const std::string path = Trimmed(edtVaultPath->text()).toStdString();
    const bool createMode = FIsNewVault;
    // If this throws, no worker exists yet and btnOKClick reports the error.
    FVault = VaultFactory();

    // Set before the worker exists, so that no event can close the dialog under it. If the thread
    // cannot be started, btnOKClick's catch clears it again.
    FUnlocking = true;
    QEventLoop loop;
    std::thread worker([this, &passphrase, path, createMode, &loop] {
        try {
            if (createMode)
                FVault->NewVault(passphrase, path);
            else
                FVault->Open(passphrase, path);
        } catch (const EDecryptionError& e) {
            // Kept apart from other errors, as only this one is shown as a wrong passphrase.
            FUnlockError = e.what();
            FUnlockIsDecryptError = true;
        } catch (const std::exception& e) {
            FUnlockError = platform::DescribeError(e);
        } catch (...) {
            FUnlockError = "onbekende fout";
        }
        // Wiped as soon as the vault is done with it, without waiting for the UI thread to wake.
        WipeString(passphrase);
        // Set before the quit is posted: the other way round, the loop could end, find the flag
        // still false and start again with no quit left to end it. Release pairs with the acquire
        // in the waiting loop, which then also sees the results written above.
        FUnlockDone.store(true, std::memory_order_release);
        // Queued, so that it runs in the UI thread; posted before exec has started, it is still
        // delivered once exec runs.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Keep painting and animating until the worker is done; the modal dialog blocks other input.
    while (!FUnlockDone.load(std::memory_order_acquire)) loop.exec();
    // After this the worker no longer touches the loop or the passphrase, and both may go out of
    // scope. Destroying a thread that was not joined would end the program.
    worker.join();
    FUnlocking = false;
    // A vault that failed to open or be made is not kept.
    if (!FUnlockError.empty()) FVault.reset();
}

void TPasswordForm::UnlockTimerTick() {
    // Runs 1, 2, 3, 1 and so on; btnOKClick starts it at 0, so the first tick shows one dot.
    FDotCount = FDotCount >= 3 ? 1 : FDotCount + 1;
    lblAttempts->setText(kProgress + QString(FDotCount, QLatin1Char('.')));
}

void TPasswordForm::btnCancelClick() {
    if (FUnlocking) return;
    WipeEdits();
    // Names the base class on purpose: a plain reject() would come back here through the override.
    QDialog::reject();
}

// Closes the dialog without asking anything. The flag is set first, so that a running btnOKClick
// finds it when its worker is done.
void TPasswordForm::EndForSession() {
    FSessionEnded = true;
    // An error box of ours would keep the dialog waiting for an answer no one gives.
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        box != nullptr && box != this && box->parentWidget() == this)
        box->reject();
    if (FUnlocking) return;  // btnOKClick closes the dialog once the worker is done
    WipeEdits();
    QDialog::reject();
}

void TPasswordForm::reject() {
    // Esc and the window's close button act as Cancel, but not while a worker uses the vault.
    if (FUnlocking) return;
    // Goes through Cancel so that the fields are wiped on this way out as well.
    btnCancelClick();
}

void TPasswordForm::closeEvent(QCloseEvent* event) {
    if (FUnlocking) {
        // Ignoring the event keeps the window open; otherwise the base class turns a close into
        // reject().
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TPasswordForm::WipeEdits() {
    // Includes the repeat field, even in the mode where it is hidden.
    for (QLineEdit* edit : {edtPassword, edtPasswordConfirm}) WipeLineEdit(edit);
}

}  // namespace quorl
