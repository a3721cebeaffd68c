#include "shell/qz_lockcycle.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "browser/qz_browserhost.h"
#include "platform/qt/input_dialogs.h"
#include "data/qz_menuconfig.h"
#include "platform/qt/instance_listener.h"
#include "platform/qt/session_events.h"
#include "platform/qt/ui_thread.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "shell/frm_launcher.h"
#include "shell/frm_main.h"
#include "shell/frm_password.h"
#include "shell/frm_settings.h"
#include "shell/qz_mainstate.h"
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

// The first folder child of a node with a given name (case matters), found in constant time: a vault
// may hold tens of thousands of entries, each looked up below folders that fill up with them.
class TFolderIndex {
public:
    TMenuNode* Find(TMenuNode* AParent, const std::string& AName) {
        const TFolders& folders = FoldersOf(AParent);
        const auto it = folders.find(AName);
        return it == folders.end() ? nullptr : it->second;
    }
    // A folder just appended to its parent; an earlier one of the same name stays the one found.
    void Added(TMenuNode* AFolder) { FoldersOf(AFolder->Parent()).emplace(AFolder->Name(), AFolder); }

private:
    using TFolders = std::unordered_map<std::string, TMenuNode*>;
    TFolders& FoldersOf(TMenuNode* AParent) {
        auto [it, fresh] = FIndex.try_emplace(AParent);
        if (fresh)
            for (const auto& child : AParent->Children())
                if (child->ItemType() == mitFolder) it->second.emplace(child->Name(), child.get());
        return it->second;
    }
    std::unordered_map<const TMenuNode*, TFolders> FIndex;
};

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
    std::vector<std::pair<std::string, std::string>> groups;  // (key, spelling)
    std::unordered_set<std::string> keys;
    for (const TSeedEntry& entry : AEntries) {
        if (entry.Group.empty()) continue;
        std::string key = platform::LowerAsciiCopy(entry.Group);
        if (keys.insert(key).second) groups.emplace_back(std::move(key), entry.Group);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::unordered_set<std::string> ids = AConfig.NodeIDs();
    TFolderIndex folders;
    for (const auto& [key, group] : groups) {
        TMenuNode* current = AConfig.Root();
        for (const std::string& part : SplitGroup(group)) {
            TMenuNode* folder = folders.Find(current, part);
            if (folder == nullptr) {
                folder = AConfig.CreateNewNode(current, mitFolder, ids);
                folder->SetName(part);
                folders.Added(folder);
            }
            current = folder;
        }
    }

    for (const TSeedEntry& entry : AEntries) {
        TMenuNode* current = AConfig.Root();
        if (!entry.Group.empty())
            for (const std::string& part : SplitGroup(entry.Group))
                if (TMenuNode* folder = folders.Find(current, part)) current = folder;
        TMenuNode* bookmark = AConfig.CreateNewNode(current, mitBookmark, ids);
        bookmark->SetName(entry.Name);
        bookmark->SetPath(entry.URL);
    }
}

void SeedMenuFromVault(TMenuConfig& AConfig, const TVault& AVault) {
    // What reached the menu since the hand-over (a path handed over) stays after the seeded nodes, as
    // it would have had the seeding come first.
    TMenuNodeList& rows = AConfig.Root()->Children();
    const auto earlier = static_cast<std::ptrdiff_t>(rows.size());
    SeedMenuTree(AConfig, SeedEntriesOfVault(AVault));
    std::rotate(rows.begin(), rows.begin() + earlier, rows.end());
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

TLockCycle::TLockCycle(TMainForm& AForm, TMainState& AState)
    : FForm(AForm), FState(AState), AskPassphrase(AskPassphraseOnTop), RequestQuit(ExitEventLoop) {
    connect(&FForm, &TMainForm::AutoLockDue, this, [this] { LockVault(); });
}

TLockCycle::~TLockCycle() = default;

void TLockCycle::InitVault(std::unique_ptr<TVault> AVault) {
    TMainState& s = FState;
    if (AVault && AVault.get() != s.FVault.get()) {
        // Nothing may keep using the vault that goes.
        if (s.FBrowser != nullptr) s.FBrowser->InitVault(nullptr);
        s.FVault = std::move(AVault);
    }
    // A background save (a login from the browser, a menu operation) that could not write keeps the
    // change in memory only: say so. Not modal, so a save that completes during a lock or at the end
    // of the session never waits for the user.
    s.FVault->OnSaveError = [this](TVault&, const std::string& message) { ShowSaveError(message); };
    s.FUnlocked = true;
    // Seeding grows with the vault (tens of thousands of entries take a second): it waits until the
    // launcher shows its picture. The start menu rebuilds its rows whenever it opens.
    if (FForm.MenuConfig()->Root()->Count() == 0) FSeedPending = true;
    if (FSeedPending) {
        auto seed = [self = QPointer<TLockCycle>(this)] {
            if (self) self->SeedPendingMenu();
        };
        if (FLauncher && FLauncher->isVisible())
            platform::RunAfterNextPaint(FLauncher, this, seed);
        else
            QTimer::singleShot(0, this, seed);
    }
    FForm.BuildTree();
    s.FInitialized = true;
    FForm.RestartAutoLockTimer();
    FForm.FetchMissingFavicons();
    if (s.FBrowser != nullptr) {
        s.FBrowser->InitVault(s.FVault.get());
        s.FBrowser->SetMenuConfig(FForm.MenuConfig());
    }
    FForm.StartBlocklistUpdate();
    if (!s.FPendingURL.empty() && s.FBrowser != nullptr) {
        const std::string url = std::move(s.FPendingURL);
        s.FPendingURL.clear();
        s.FBrowser->Navigate(url);
        s.FBrowser->ShowAndResume();
    }
}

void TLockCycle::SeedPendingMenu() {
    // A lock in the meantime: the next hand-over seeds, from the vault it brings.
    if (!FSeedPending || !FState.FUnlocked || !FState.FVault) return;
    FSeedPending = false;
    SeedMenuFromVault(*FForm.MenuConfig(), *FState.FVault);
    FForm.BuildTree();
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
    // Its owner, the start menu, is mostly hidden: the box goes where the user works.
    PlaceLikeOtherDialogs(*box);
    FSaveErrorBox = box;
    box->show();
}

void TLockCycle::KeepAutoLockScheduled() {
    if (!FForm.AutoLockTimer()->isActive()) FForm.RestartAutoLockTimer();
}

void TLockCycle::SaveAndLock() {
    TMainState& s = FState;
    try {
        if (s.FVault->Modified()) s.FVault->Save();
    } catch (...) {
        // The vault stays open: a later lock must still come.
        KeepAutoLockScheduled();
        throw;
    }
    s.FVault->Lock();
    s.FUnlocked = false;
    s.FInitialized = false;
    if (s.FBrowser != nullptr) s.FBrowser->InitVault(nullptr);
}

void TLockCycle::LockVault() {
    if (FLocking || !FState.FUnlocked || !FState.FVault) return;
    QPointer<TLockCycle> self(this);
    FLocking = true;
    struct TReset {
        QPointer<TLockCycle>& Self;
        ~TReset() {
            if (Self) Self->FLocking = false;
        }
    } reset{self};

    TMainForm& f = FForm;
    CloseSettingsForLock();      // an open settings dialog borrows the vault
    CancelWindowModalDialogs();  // a page's box too: the passphrase dialog must not stack on it
    if (FState.FBrowser != nullptr && FState.FBrowser->IsBrowserVisible()) FState.FBrowser->HideWithPause();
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
    if (FState.FUnlocked) LockVault();
}

void TLockCycle::Suspending() {
    // The suspend waits for us until the vault is saved and locked, or this fails.
    struct TRelease {
        QPointer<platform::TSessionEvents> Events;
        ~TRelease() {
            if (Events) Events->ReleaseSleepDelay();
        }
    } release{FSessionEvents};
    if (FState.FUnlocked) LockVault();
}

void TLockCycle::SessionEnding() {
    TMainState& s = FState;
    CloseSettingsForLock();
    CancelWindowModalDialogs();
    if (s.FUnlocked && s.FVault) {
        try {
            if (s.FVault->Modified()) s.FVault->Save();
        } catch (const std::exception& e) {
            // The session ends regardless; nobody is left to answer a message box. The old vault file
            // is still whole; the exit code says the changes were lost.
            std::cerr << "Quorl: " << e.what() << '\n';
            FFinalSaveFailed = true;
        }
        s.FVault->Lock();
        s.FUnlocked = false;
        s.FInitialized = false;
        if (s.FBrowser != nullptr) s.FBrowser->InitVault(nullptr);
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

void TLockCycle::SetLauncher(TLauncherForm* ALauncher) {
    FLauncher = ALauncher;
}

void TLockCycle::ReceiveSysCommand(uint32_t ACommand) {
    const uint32_t command = ACommand & 0xFFF0u;
    if (!FState.FInitialized ||
        (command != platform::kSysCommandRestore && command != platform::kSysCommandMaximize))
        return;
    if (FLauncher && FLauncher->IsMinimizedToTaskbar())
        FLauncher->RestoreFromTaskbar();
    else
        FForm.ShowMenuAtCursor();
}

void TLockCycle::FormCloseQuery() {
    TMainState& s = FState;
    // A failed save keeps everything as it is: the window, the vault and the lock triggers.
    if (s.FVault && s.FUnlocked && s.FVault->Modified()) s.FVault->Save();
    if (FSessionEvents) FSessionEvents->Unregister();
    ClearClipboard();
    if (s.FBrowser != nullptr) s.FBrowser->CloseBrowser();
    if (s.FVault) {
        s.FVault->Lock();
        s.FVault.reset();
    }
    s.FUnlocked = false;
    s.FInitialized = false;
}

}  // namespace quorl
