// Start-up as a user waits for it, on the program's own start-up path (the main routine's steps, the
// real passphrase dialog, windows and engine), offscreen, every run in a fresh process:
//
//   BENCH startup_dialog_1M    from the process start to the passphrase dialog's first paint with
//                              1,000,000 domains on a downloaded block list, against the same start with
//                              the built-in list only. The reference is our own start without the large
//                              list: it measures what the list adds to the user's wait, nothing else.
//   BENCH unlock_to_launcher   from pressing OK in the dialog (existing vault, built-in list) to the
//                              launcher square's first paint, against one Argon2 derivation with the
//                              vault's settings (512 MiB, 3 passes, 1 lane) in a fresh process of the
//                              same run. The derivation is the part the user must wait for; the peer
//                              shows what the rest of the hand-over adds to it.
//
// Usage: bench_startup [runs, default 5]
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "blocklist_fill.h"
#include "child_runs.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "shell/frm_launcher.h"
#include "shell/frm_main.h"
#include "shell/frm_password.h"
#include "shell/frm_password_access.h"
#include "shell/qz_main.h"
#include "vault/crypto/qz_argon2.h"
#include "vault/qz_vault.h"
#include "common/engine_as_root.h"

using namespace quorl;
using namespace quorl::bench;

namespace {

constexpr int kListDomains = 1'000'000;
const char* const kPassphrase = "correct horse battery staple";

// Watches the start: the dialog's first paint, and (when asked) fills it in and presses OK, then
// the launcher's first paint after that.
class TWatch : public QObject {
public:
    explicit TWatch(bool AUnlock) : FUnlock(AUnlock) {}

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Hide && FDialogSeen && !FDialogClosed &&
            qobject_cast<TPasswordForm*>(AObject) != nullptr) {
            FDialogClosed = true;
            Mark("unlocked", NowNs());
        }
        if (AEvent->type() != QEvent::Paint) return false;
        if (auto* dialog = qobject_cast<TPasswordForm*>(AObject); dialog != nullptr && !FDialogSeen) {
            FDialogSeen = true;
            Mark("dialog", NowNs());
            if (!FUnlock) _exit(0);
            QTimer::singleShot(0, dialog, [dialog] {
                TPasswordFormTestAccess::edtPassword(*dialog)->setText(QString::fromUtf8(kPassphrase));
                Mark("ok", NowNs());
                TPasswordFormTestAccess::btnOK(*dialog)->click();
            });
        } else if (qobject_cast<TLauncherForm*>(AObject) != nullptr && FDialogSeen) {
            Mark("launcher", NowNs());
            _exit(0);
        }
        return false;
    }

private:
    bool FUnlock;
    bool FDialogSeen = false;
    bool FDialogClosed = false;
};

int RunChild(const std::string& AMode, int& argc, char** argv) {
    if (AMode == "prepare") {
        // A database with the built-in list (and optionally the large list) and a vault.
        auto db = std::make_shared<TQuorlDB>();
        std::make_shared<TAdBlocker>(db);
        if (std::getenv("BENCH_LARGE_LIST") != nullptr) bench::FillGeneralList(*db, kListDomains);
        EnsureVaultLocation();
        TVault vault;
        vault.NewVault(kPassphrase, ReadVaultPath());
        return 0;
    }
    if (AMode == "derive") {
        const auto t0 = NowNs();
        auto builder = TArgon2idParametersBuilder::Builder();
        const std::vector<uint8_t> salt(16, 0x5a),
            password(kPassphrase, kPassphrase + std::strlen(kPassphrase));
        builder->WithVersion(0x13).WithSalt(salt).WithIterations(3).WithMemoryAsKB(524288).WithParallelism(1);
        auto parameters = builder->Build();
        auto kdf = CreateArgon2KDF(password, parameters);
        std::vector<uint8_t> out = kdf->GetBytes(32);
        kdf->Clear();
        Mark("derived", NowNs() - t0);
        return 0;
    }
    return RunWatchedProgram(argc, argv, std::make_shared<TWatch>(AMode == "unlock"));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    quorl::test::AllowEngineAsRoot();
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        return RunChild(argv[2], childArgc, argv);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = std::filesystem::canonical("/proc/self/exe");
    char folderTemplate[] = "/tmp/quorl-bench-startup-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const std::string builtin = folder + "/builtin", large = folder + "/large";
    RunChildProcess(self, "prepare", builtin);
    RunChildProcess(self, "prepare", large, {{"BENCH_LARGE_LIST", "1"}});

    std::vector<double> dialogLarge, dialogBuiltin, unlock, derive, unlockDialog, afterDialog;
    for (int i = 0; i < runs; ++i) {  // interleaved, so machine load hits every series alike
        TChildRun r = RunChildProcess(self, "dialog", large);
        dialogLarge.push_back(static_cast<double>(r.At("dialog") - r.Start) / 1e6);
        r = RunChildProcess(self, "dialog", builtin);
        dialogBuiltin.push_back(static_cast<double>(r.At("dialog") - r.Start) / 1e6);
        r = RunChildProcess(self, "unlock", builtin);
        unlock.push_back(static_cast<double>(r.At("launcher") - r.At("ok")) / 1e6);
        unlockDialog.push_back(static_cast<double>(r.At("unlocked") - r.At("ok")) / 1e6);
        afterDialog.push_back(static_cast<double>(r.At("launcher") - r.At("unlocked")) / 1e6);
        r = RunChildProcess(self, "derive", builtin);
        derive.push_back(static_cast<double>(r.At("derived")) / 1e6);
    }
    PrintRuns("dialog, 1,000,000 domains", dialogLarge);
    PrintRuns("dialog, built-in list", dialogBuiltin);
    PrintRuns("OK to launcher", unlock);
    PrintRuns("  of which OK to dialog gone", unlockDialog);
    PrintRuns("  dialog gone to launcher", afterDialog);
    PrintRuns("derivation alone", derive);
    const double dl = Median(dialogLarge), db = Median(dialogBuiltin), u = Median(unlock), d = Median(derive);
    std::printf("BENCH startup_dialog_1M ours=%.1f ref=%.1f ratio=%.3f unit=ms\n", dl, db, dl / db);
    std::printf("BENCH unlock_to_launcher ours=%.1f ref=%.1f ratio=%.3f unit=ms\n", u, d, u / d);
    std::filesystem::remove_all(folder);
    return 0;
}
