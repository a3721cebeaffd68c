#include "shell/qz_main.h"

#include <QMessageBox>
#include <QTimer>
#include <QWebEngineUrlScheme>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>

#include "browser/frm_fullbrowser.h"
#include "browser/qz_warningpage.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "data/qz_tranco.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "platform/qt/dutch_ui.h"
#include "platform/qt/session_events.h"
#include "platform/qt/ui_thread.h"
#include "platform/single_instance.h"
#include "platform/vault_lock.h"
#include "shell/frm_launcher.h"
#include "shell/frm_main.h"
#include "shell/frm_password.h"
#include "shell/qz_jobs.h"
#include "shell/qz_leftovers.h"
#include "shell/qz_lockcycle.h"
#include "shell/qz_setup.h"
#include "shell/qz_urlhandler.h"
#include "vault/crypto/qz_random.h"

namespace quorl {

TStartupRole DecideStartupRole(const std::vector<std::string>& args, bool mutexAlreadyExisted) {
    if (HasUninstallSwitch(args)) return TStartupRole::srUninstall;
    return mutexAlreadyExisted ? TStartupRole::srSecondInstance : TStartupRole::srInstance;
}

int RunMain(const std::vector<std::string>& args, const TStartupSteps& steps) {
    if (DecideStartupRole(args, false) == TStartupRole::srUninstall) return steps.RunUninstall();

    const std::string startURL = GetURLFromCommandLine(args);
    const std::string startAddLinkPath = GetAddLinkParam(args);

    if (DecideStartupRole(args, steps.AcquireMutex()) == TStartupRole::srSecondInstance) {
        steps.HandOver(startAddLinkPath, startURL);
        return 0;
    }

    steps.Register();
    // From here on the mutex and the program-wide objects are released on every way out.
    struct TCleanup {
        const TStartupSteps& Steps;
        ~TCleanup() {
            Steps.FreeProgramObjects();
            Steps.ReleaseMutex();
        }
    } cleanup{steps};

    steps.CreateProgramObjects();
    if (!steps.ClaimVault(startAddLinkPath, startURL)) return 0;
    std::unique_ptr<TVault> vault;
    if (!steps.ShowUnlockDialog(vault) || !vault) return 0;

    // At most one of the two is acted on, and a path wins.
    return steps.RunWindows(std::move(vault), startAddLinkPath,
                            startAddLinkPath.empty() ? startURL : std::string());
}

TVaultClaim ClaimVault(const std::string& AVaultPath, const std::string& AAddLinkPath,
                       const std::string& AURL, std::unique_ptr<platform::TVaultLock>& AHeld,
                       const std::function<void(const std::string&)>& AShowError) {
    AHeld.reset();
    try {
        AHeld = platform::TVaultLock::Take(AVaultPath);
    } catch (const platform::EVaultInUse& e) {
        // The instance that has it may have started with other temporary folders, or just now.
        if (FindRunningInstance()) {
            HandOverToRunningInstance(AAddLinkPath, AURL);
            return TVaultClaim::vcHandedOver;
        }
        AShowError(platform::DescribeError(e));
        return TVaultClaim::vcOpenElsewhere;
    } catch (const std::exception&) {
        // The dialog tries again, and its box says why the vault cannot be opened.
    }
    return TVaultClaim::vcOpenHere;
}

void EnsureVaultLocation() {
    if (!ReadVaultPath().empty()) return;
    WriteVaultPath(platform::JoinPath(platform::RoamingFolder(), "quorl.vault"));
}

namespace {

struct TProcessState {
    std::unique_ptr<platform::TNamedMutex> Mutex;
    // The vault's lock from the start's claim until the passphrase dialog's vault holds its own.
    std::unique_ptr<platform::TVaultLock> VaultClaim;
    std::unique_ptr<platform::TQuorlApplication> Application;
    // Lives until the process ends, after the program-wide objects are gone.
    std::unique_ptr<TMainForm> MainWindow;
    std::unique_ptr<TFullBrowserForm> Browser;
    std::unique_ptr<TLauncherForm> Launcher;
    std::unique_ptr<platform::TSessionEvents> SessionEvents;
    // The blocker, loading its lists on a job while the passphrase dialog waits for the user.
    std::shared_future<std::shared_ptr<TAdBlocker>> BlockerLoad;
    // The program-wide database, blocker and top-sites list, handed down to the windows.
    TProgramServices Services;
    // The passphrase dialog at start created the vault rather than opened one.
    bool VaultCreated = false;
};

TProcessState& Process() {
    static TProcessState state;
    return state;
}

// The start menu and the launcher square while they exist (nullptr before, after and while freed).
TMainForm* StartMenu() {
    return Process().MainWindow.get();
}
TLauncherForm* Launcher() {
    return Process().Launcher.get();
}

// Creates the blocker on a job: a large downloaded list takes a while to read, and the user types the
// passphrase meanwhile. Nothing borrows the blocker before AwaitBlocker hands it over complete.
void StartBlockerLoad() {
    auto done = std::make_shared<std::promise<std::shared_ptr<TAdBlocker>>>();
    Process().BlockerLoad = done->get_future().share();
    auto load = [done, database = Process().Services.Database](const TStopFlag&) {
        try {
            done->set_value(std::make_shared<TAdBlocker>(database));
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    };
    if (!AppJobs().Start(load)) load(TStopFlag{false});
}

// The complete blocker; waits only while its lists are still loading. A load error reaches the caller.
std::shared_ptr<TAdBlocker> AwaitBlocker() {
    return Process().BlockerLoad.get();
}

}  // namespace

void FreeApplication() {
    Process().MainWindow.reset();
    Process().SessionEvents.reset();
    Process().Application.reset();
}

void ReportStartupError(const std::string& message, int& argc, char** argv) {
    std::cerr << "Quorl: " << message << '\n';
    if (QApplication::instance() == nullptr) {
        // Without a display there is no one to show a window to, and Qt would end the process.
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return;
        platform::PreferX11Platform();
        Process().Application = std::make_unique<platform::TQuorlApplication>(argc, argv);
    }
    platform::UseDutchUserInterface();
    platform::UsePlainDialogButtons();
    platform::ShowErrorBox(nullptr, QStringLiteral("Quorl"), QString::fromStdString(message));
}

TStartupSteps DefaultStartupSteps(int& argc, char** argv) {
    TStartupSteps steps;
    steps.RunUninstall = []() -> int { RunUninstall(); };
    steps.AcquireMutex = [] {
        // An instance that started with other temporary folders (another environment, or the fallback
        // when the first choice was taken) counts as well.
        if (!platform::FindHeldNamedMutex(kVaultMutexName).empty()) return true;
        Process().Mutex = std::make_unique<platform::TNamedMutex>(kVaultMutexName);
        return Process().Mutex->AlreadyExisted();
    };
    steps.ReleaseMutex = [] {
        if (Process().Mutex) Process().Mutex->Release();
    };
    steps.HandOver = [](const std::string& path, const std::string& url) {
        HandOverToRunningInstance(path, url);
    };
    steps.Register = [] {
        if (!IsRegisteredAsBrowser()) RegisterAsBrowser();
        RegisterUninstallEntry();
    };
    steps.CreateProgramObjects = [&argc, argv] {
        InitCrypto();
        RegisterQuorlScheme();
        platform::PreferX11Platform();
        Process().Application = std::make_unique<platform::TQuorlApplication>(argc, argv);
        platform::UseDutchUserInterface();
        platform::UsePlainDialogButtons();
        QApplication::setApplicationName(QStringLiteral("Quorl"));
        // The start-menu window decides when the program ends, not the last visible window.
        QApplication::setQuitOnLastWindowClosed(false);
        TProgramServices& services = Process().Services;
        services.Database = std::make_shared<TQuorlDB>();
        services.Tranco = std::make_shared<TTrancoList>(services.Database);
        // Last, so that nothing before the dialog waits for the database while the lists are read.
        StartBlockerLoad();
    };
    steps.ClaimVault = [&argc, argv](const std::string& path, const std::string& url) {
        EnsureVaultLocation();
        const auto show = [&argc, argv](const std::string& text) { ReportStartupError(text, argc, argv); };
        return ClaimVault(ReadVaultPath(), path, url, Process().VaultClaim, show) == TVaultClaim::vcOpenHere;
    };
    steps.ShowUnlockDialog = [](std::unique_ptr<TVault>& vault) {
        EnsureVaultLocation();
        TPasswordForm form;
        // The session may end while the dialog waits: it closes then, and the program ends normally.
        if (!Process().SessionEvents) Process().SessionEvents = std::make_unique<platform::TSessionEvents>();
        Process().SessionEvents->CatchSessionEnd();
        QObject::connect(Process().SessionEvents.get(), &platform::TSessionEvents::SessionEnding, &form,
                         &TPasswordForm::EndForSession);
        const bool ok = form.exec() == QDialog::Accepted;
        // The dialog's vault holds the lock itself now.
        Process().VaultClaim.reset();
        vault = ok ? form.TakeVault() : nullptr;
        Process().VaultCreated = ok && form.IsNewVault();
        return ok && vault != nullptr;
    };
    steps.RunWindows = [](std::unique_ptr<TVault> vault, const std::string& addLinkPath,
                          const std::string& url) -> int {
        TProgramServices& services = Process().Services;
        services.Blocker = AwaitBlocker();
        // Before the browser makes its storage folder; the new vault is open by now.
        RemoveStartLeftovers(vault.get(), services.Database ? services.Database->DBPath() : std::string(),
                             Process().VaultCreated);
        Process().MainWindow = std::make_unique<TMainForm>(services);
        TMainForm* menu = StartMenu();
        Process().Launcher = std::make_unique<TLauncherForm>();
        TLauncherForm* launcher = Launcher();
        launcher->SetStartMenu(menu);
        menu->LockCycle().SetLauncher(launcher);
        menu->LauncherGeometry = []() -> std::optional<QRect> {
            if (Launcher() == nullptr || !Launcher()->isVisible()) return std::nullopt;
            return Launcher()->frameGeometry();
        };
        launcher->show();
        // What could not be done with the database (read-only, full, damaged) is said once, as a
        // window of its own once the program runs.
        if (services.Database)
            services.Database->SetNoticeSink([](const std::string& text) {
                platform::RunOnUIThread([text] {
                    platform::ShowMessageBox(QMessageBox::Warning, nullptr, QStringLiteral("Quorl"),
                                             QString::fromStdString(text));
                });
            });

        if (!Process().SessionEvents) Process().SessionEvents = std::make_unique<platform::TSessionEvents>();
        menu->LockCycle().AttachSessionEvents(Process().SessionEvents.get());
        Process().SessionEvents->Register();

        // The start menu owns the vault from here on; it saves, locks and frees it when it closes. The
        // browser window borrows it and the menu tree once it exists.
        menu->InitVault(std::move(vault));
        // From now on a second start hands its request to this window.
        menu->LockCycle().ListenForHandOver(*Process().Mutex);
        if (!addLinkPath.empty())
            menu->AddLinkToMenu(addLinkPath);
        else if (!url.empty())
            menu->OpenURL(url);  // kept until the browser window takes it
        QObject::connect(menu, &TMainForm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

        // The hidden browser window starts its engine, the slowest part of the hand-over, once the
        // launcher is on screen; it takes the address asked for meanwhile.
        platform::RunAfterNextPaint(launcher, launcher, [] {
            TMainForm* menu = StartMenu();
            if (menu == nullptr || Process().Browser) return;
            // The main browser window, hidden; it calls back into the shell only through its signals.
            Process().Browser = std::make_unique<TFullBrowserForm>(Process().Services);
            QObject::connect(Process().Browser.get(), &TFullBrowserForm::bookmarkMenuChanged, menu, [menu] {
                menu->SaveMenuConfig();
                menu->BuildTree();
            });
            if (TLauncherForm* launcher = Launcher())
                QObject::connect(Process().Browser.get(), &TFullBrowserForm::fullScreenChanged, launcher,
                                 [launcher](bool fullScreen) {
                                     if (!launcher->IsMinimizedToTaskbar()) launcher->setVisible(!fullScreen);
                                 });
            // A lock in the meantime has taken the vault back; the next unlock hands the new one over.
            Process().Browser->InitVault(menu->IsUnlocked() ? menu->Vault() : nullptr);
            Process().Browser->SetMenuConfig(menu->MenuConfig());
            if (Launcher() != nullptr) Launcher()->SetBrowserWindow(Process().Browser.get());
            menu->SetBrowserWindow(Process().Browser.get());
        });
        QApplication::exec();
        // A loop ended another way still saves and locks the vault before the rest is freed.
        if (menu->Vault() != nullptr) menu->close();
        // Unsaved changes lost at the end of the session must not look like a clean end.
        return menu->LockCycle().FinalSaveFailed() ? 1 : 0;
    };
    steps.FreeProgramObjects = [] {
        Process().Launcher.reset();
        if (StartMenu() != nullptr) StartMenu()->SetBrowserWindow(nullptr);
        Process().Browser.reset();
        // Background jobs end before the objects they use.
        AppJobs().StopAll();
        Process().BlockerLoad = {};
        TProgramServices& services = Process().Services;
        services.Tranco.reset();
        services.Blocker.reset();
        services.Database.reset();
        // The application object stays until the process ends, so a late error can still be shown.
    };
    return steps;
}

}  // namespace quorl
