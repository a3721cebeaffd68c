#include "shell/qz_lockcycle.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iostream>

#include "browser/qz_browserhost.h"
#include "data/qz_menuconfig.h"
#include "platform/qt/instance_listener.h"
#include "platform/qt/session_events.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "shell/frm_launcher.h"
#include "shell/frm_main.h"
#include "shell/frm_password.h"
#include "shell/frm_settings.h"
#include "vault/qt/qz_clipboard.h"
#include "vault/qz_vault.h"

namespace quorl {

// --- Seeding ----------------------------------------------------------------------------------------

namespace {

std::vector<std::string> SplitGroup(const std::string& group) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = group.find('/', start);
        parts.push_back(group.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

TMenuNode* FolderChild(TMenuNode* parent, const std::string& name) {
    for (const auto& child : parent->Children())
        if (child->ItemType() == mitFolder && child->Name() == name) return child.get();
    return nullptr;
}

}  // namespace

std::vector<TSeedEntry> SeedEntriesOfVault(const TVault& AVault) {
    std::vector<TSeedEntry> entries;
    const int32_t count = AVault.EntryCount();
    entries.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        TCredentialEntry entry = AVault.GetEntry(i);
        entries.push_back({entry.Name, entry.URL, entry.Group});
        WipeCredentialEntry(entry);
    }
    return entries;
}

void SeedMenuTree(TMenuConfig& AConfig, const std::vector<TSeedEntry>& AEntries) {
    // One spelling per group, compared without regard to case; the first one met wins.
    std::vector<std::string> groups;
    std::vector<std::string> keys;
    for (const TSeedEntry& entry : AEntries) {
        if (entry.Group.empty()) continue;
        const std::string key = platform::LowerAsciiCopy(entry.Group);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        groups.push_back(entry.Group);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const std::string& a, const std::string& b) {
        return platform::LowerAsciiCopy(a) < platform::LowerAsciiCopy(b);
    });

    for (const std::string& group : groups) {
        TMenuNode* current = AConfig.Root();
        for (const std::string& part : SplitGroup(group)) {
            TMenuNode* folder = FolderChild(current, part);
            if (folder == nullptr) {
                folder = AConfig.CreateNewNode(current, mitFolder);
                folder->SetName(part);
            }
            current = folder;
        }
    }

    for (const TSeedEntry& entry : AEntries) {
        TMenuNode* current = AConfig.Root();
        if (!entry.Group.empty())
            for (const std::string& part : SplitGroup(entry.Group))
                if (TMenuNode* folder = FolderChild(current, part)) current = folder;
        TMenuNode* bookmark = AConfig.CreateNewNode(current, mitBookmark);
        bookmark->SetName(entry.Name);
        bookmark->SetPath(entry.URL);
    }
}

void SeedMenuFromVault(TMenuConfig& AConfig, const TVault& AVault) {
    SeedMenuTree(AConfig, SeedEntriesOfVault(AVault));
    AConfig.SaveToDBAutomatically();
}

bool IsHandOverAddress(const std::string& AURL) {
    for (const char* prefix : {"http://", "https://", "file://"})
        if (platform::StartsWithTextAscii(AURL, prefix)) return true;
    return false;
}

// --- The cycle --------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TVault> AskPassphraseOnTop() {
    TPasswordForm form;
    form.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (form.exec() != QDialog::Accepted) return nullptr;
    return form.TakeVault();
}

// Not quit(): that asks every window to close first, and a visible browser window would refuse.
void ExitEventLoop() {
    QCoreApplication::exit(0);
}

}  // namespace

TLockCycle::TLockCycle(TMainForm& AForm)
    : FForm(AForm), AskPassphrase(AskPassphraseOnTop), RequestQuit(ExitEventLoop) {
    FForm.OnAutoLock = [this] { LockVault(); };
}

TLockCycle::~TLockCycle() {
    FForm.OnAutoLock = nullptr;
}

void TLockCycle::InitVault(std::unique_ptr<TVault> AVault) {
    TMainForm& f = FForm;
    if (AVault && AVault.get() != f.FVault.get()) {
        // Nothing may keep using the vault that goes.
        if (f.FBrowser != nullptr) f.FBrowser->InitVault(nullptr);
        f.FVault = std::move(AVault);
    }
    // A background save (a login from the browser, a menu operation) that could not write keeps the
    // change in memory only: say so. Not modal, so a save that completes during a lock or at the end
    // of the session never waits for the user.
    f.FVault->OnSaveError = [this](TVault&, const std::string& message) { ShowSaveError(message); };
    f.FUnlocked = true;
    if (f.FMenuConfig->Root()->Count() == 0) SeedMenuFromVault(*f.FMenuConfig, *f.FVault);
    f.BuildTree();
    f.FInitialized = true;
    f.RestartAutoLockTimer();
    f.FetchMissingFavicons();
    if (f.FBrowser != nullptr) {
        f.FBrowser->InitVault(f.FVault.get());
        f.FBrowser->SetMenuConfig(f.FMenuConfig.get());
    }
    f.StartBlocklistUpdate();
    if (!f.FPendingURL.empty() && f.FBrowser != nullptr) {
        const std::string url = std::move(f.FPendingURL);
        f.FPendingURL.clear();
        f.FBrowser->Navigate(url);
        f.FBrowser->ShowAndResume();
    }
}

void TLockCycle::ShowSaveError(const std::string& AMessage) {
    const QString text = QString::fromStdString("Kan vault niet opslaan: " + AMessage);
    // Every save while the folder stays unwritable fails again: the box that shows says it once.
    if (FSaveErrorBox) {
        FSaveErrorBox->setText(text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Fout"), text, QMessageBox::Ok, &FForm);
    box->setObjectName(QStringLiteral("SaveErrorBox"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FSaveErrorBox = box;
    box->show();
}

void TLockCycle::KeepAutoLockScheduled() {
    if (!FForm.AutoLockTimer()->isActive()) FForm.RestartAutoLockTimer();
}

void TLockCycle::SaveAndLock() {
    TMainForm& f = FForm;
    try {
        if (f.FVault->Modified()) f.FVault->Save();
    } catch (...) {
        // The vault stays open: a later lock must still come.
        KeepAutoLockScheduled();
        throw;
    }
    f.FVault->Lock();
    f.FUnlocked = false;
    f.FInitialized = false;
    if (f.FBrowser != nullptr) f.FBrowser->InitVault(nullptr);
}

void TLockCycle::LockVault() {
    if (FLocking || !FForm.FUnlocked || !FForm.FVault) return;
    QPointer<TLockCycle> self(this);
    FLocking = true;
    struct TReset {
        QPointer<TLockCycle>& Self;
        ~TReset() {
            if (Self) Self->FLocking = false;
        }
    } reset{self};

    TMainForm& f = FForm;
    CloseSettingsForLock();  // an open settings dialog borrows the vault
    if (f.FBrowser != nullptr && f.FBrowser->IsBrowserVisible()) f.FBrowser->HideWithPause();
    if (f.IsMenuVisible()) f.HideMenu();
    SaveAndLock();
    if (FSessionEvents) FSessionEvents->ReleaseSleepDelay();

    // A copy: the cycle, and its seam with it, may go while the dialog runs.
    const auto ask = AskPassphrase;
    std::unique_ptr<TVault> vault = ask();
    // The dialog ran its own loop: the start menu (and this cycle with it) may be gone by now.
    if (!self) return;
    if (vault)
        f.InitVault(std::move(vault));
    else
        f.close();
}

void TLockCycle::SessionLocked() {
    if (FForm.FUnlocked) LockVault();
}

void TLockCycle::Suspending() {
    // The suspend waits for us until the vault is saved and locked, or this fails.
    struct TRelease {
        QPointer<platform::TSessionEvents> Events;
        ~TRelease() {
            if (Events) Events->ReleaseSleepDelay();
        }
    } release{FSessionEvents};
    if (FForm.FUnlocked) LockVault();
}

void TLockCycle::SessionEnding() {
    TMainForm& f = FForm;
    CloseSettingsForLock();
    if (f.FUnlocked && f.FVault) {
        try {
            if (f.FVault->Modified()) f.FVault->Save();
        } catch (const std::exception& e) {
            // The session ends regardless; nobody is left to answer a message box. The old vault file
            // is still whole; the exit code says the changes were lost.
            std::cerr << "Quorl: " << e.what() << '\n';
            FFinalSaveFailed = true;
        }
        f.FVault->Lock();
        f.FUnlocked = false;
        f.FInitialized = false;
        if (f.FBrowser != nullptr) f.FBrowser->InitVault(nullptr);
    }
    RequestQuit();
}

void TLockCycle::AttachSessionEvents(platform::TSessionEvents* AEvents) {
    if (FSessionEvents) disconnect(FSessionEvents, nullptr, this, nullptr);
    FSessionEvents = AEvents;
    if (AEvents == nullptr) return;
    connect(AEvents, &platform::TSessionEvents::SessionLocked, this, &TLockCycle::SessionLocked);
    connect(AEvents, &platform::TSessionEvents::Suspending, this, &TLockCycle::Suspending);
    connect(AEvents, &platform::TSessionEvents::SessionEnding, this, &TLockCycle::SessionEnding);
}

void TLockCycle::ListenForHandOver(const platform::TNamedMutex& AMutex) {
    delete FListener;
    FListener = nullptr;
    platform::TInstanceServer::THandlers handlers;
    handlers.AddLink = [this](const std::u16string& text) { ReceiveCopyData(platform::kTagAddLink, text); };
    handlers.OpenURL = [this](const std::u16string& text) { ReceiveCopyData(platform::kTagOpenURL, text); };
    handlers.SysCommand = [this](uint32_t command) { ReceiveSysCommand(command); };
    FListener = new platform::TInstanceListener(AMutex, std::move(handlers), this);
}

int TLockCycle::ReceiveCopyData(uint32_t ATag, const std::u16string& AText) {
    const std::string text = platform::Utf16ToUtf8Lossy(AText);
    switch (ATag) {
        case platform::kTagAddLink:
            if (!text.empty()) FForm.AddLinkToMenu(text);
            return 1;
        case platform::kTagOpenURL:
            // Only web and file addresses reach the browser, whatever the sender claims.
            if (IsHandOverAddress(text)) FForm.OpenURL(text);
            return 1;
        default:
            return 0;
    }
}

void TLockCycle::ReceiveSysCommand(uint32_t ACommand) {
    const uint32_t command = ACommand & 0xFFF0u;
    if (!FForm.FInitialized ||
        (command != platform::kSysCommandRestore && command != platform::kSysCommandMaximize))
        return;
    if (LauncherForm != nullptr && LauncherForm->IsMinimizedToTaskbar())
        LauncherForm->RestoreFromTaskbar();
    else
        FForm.ShowMenuAtCursor();
}

void TLockCycle::FormCloseQuery() {
    TMainForm& f = FForm;
    // A failed save keeps everything as it is: the window, the vault and the lock triggers.
    if (f.FVault && f.FUnlocked && f.FVault->Modified()) f.FVault->Save();
    if (FSessionEvents) FSessionEvents->Unregister();
    ClearClipboard();
    if (f.FBrowser != nullptr) f.FBrowser->CloseBrowser();
    if (f.FVault) {
        f.FVault->Lock();
        f.FVault.reset();
    }
    f.FUnlocked = false;
    f.FInitialized = false;
    f.FMenuVisible = false;
}

}  // namespace quorl
