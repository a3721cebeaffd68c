// The first unlock of a large vault, as a user waits for it, on the program's own start-up path (the
// main routine's steps, the real passphrase dialog, windows and engine), offscreen, every run in a
// fresh process:
//
//   BENCH first_unlock_<n>k   from pressing OK in the dialog to a painted launcher whose event loop
//                             answers (it has turned twice after the first paint, so the work queued
//                             for after the paint is done too), with an empty menu tree, so the
//                             hand-over seeds one menu item per vault entry; against the same vault's
//                             later unlock, its tree saved by the first one. Both wait for the same
//                             key derivation and vault reading; the ratio shows what the seeding adds.
//                             A run whose menu at the first paint was not what it should be (empty for
//                             the first, the seeded tree for the later) ends the benchmark unprinted.
//
// Usage: bench_startup_first_unlock [runs, default 3]
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "child_runs.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_settingsfile.h"
#include "shell/frm_launcher.h"
#include "shell/frm_main.h"
#include "shell/frm_password.h"
#include "shell/frm_password_access.h"
#include "shell/qz_main.h"
#include "vault/qz_vault.h"
#include "common/engine_as_root.h"

using namespace quorl;
using namespace quorl::bench;

namespace {

const char* const kPassphrase = "correct horse battery staple";

// A vault of AEntries logins as people keep them: most in a group, some groups nested, a fifth in none.
void PrepareVault(int AEntries) {
    EnsureVaultLocation();
    TVault vault;
    vault.NewVault(kPassphrase, ReadVaultPath());
    for (int i = 0; i < AEntries; ++i) {
        const std::string n = std::to_string(i);
        std::string group;
        if (i % 5 != 0) {
            group = "Groep " + std::to_string(i % 40);
            if (i % 3 == 0) group += "/Sub " + std::to_string(i % 7);
        }
        vault.AddEntry("Site " + n, "https://site" + n + ".example/login", "user" + n, "pw-" + n + "-x",
                       group, "");
    }
    vault.Save();
}

int64_t CountNodes(const TMenuNode& ANode) {
    int64_t count = 0;
    for (const auto& child : ANode.Children()) count += 1 + CountNodes(*child);
    return count;
}

// Fills the dialog in and presses OK once it paints; marks the launcher's first paint and the event
// loop's second turn after it, then ends the process (after ALingerMs, so a deferred save can land).
class TWatch : public QObject {
public:
    explicit TWatch(int ALingerMs) : FLingerMs(ALingerMs) {}

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (AEvent->type() != QEvent::Paint) return false;
        if (auto* dialog = qobject_cast<TPasswordForm*>(AObject); dialog != nullptr && !FDialogSeen) {
            FDialogSeen = true;
            QTimer::singleShot(0, dialog, [dialog] {
                TPasswordFormTestAccess::edtPassword(*dialog)->setText(QString::fromUtf8(kPassphrase));
                Mark("ok", NowNs());
                TPasswordFormTestAccess::btnOK(*dialog)->click();
            });
        } else if (qobject_cast<TLauncherForm*>(AObject) != nullptr && FDialogSeen && !FLauncherSeen) {
            FLauncherSeen = true;
            Mark("launcher", NowNs());
            // The menu as the start found it (a seeding comes only after this paint).
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<TMainForm*>(window); menu != nullptr && menu->MenuConfig())
                    Mark("tree_nodes", CountNodes(*menu->MenuConfig()->Root()));
            // Posted calls run in order: the second turn comes after whatever the first paint queued.
            const int linger = FLingerMs;
            QTimer::singleShot(0, qApp, [linger] {
                QTimer::singleShot(0, qApp, [linger] {
                    Mark("answers", NowNs());
                    QTimer::singleShot(linger, [] { _exit(0); });
                });
            });
        }
        return false;
    }

private:
    int FLingerMs;
    bool FDialogSeen = false;
    bool FLauncherSeen = false;
};

int RunChild(const std::string& AMode, int& argc, char** argv) {
    if (AMode == "prepare") {
        // A database with the built-in list, and the vault.
        auto db = std::make_shared<TQuorlDB>();
        std::make_shared<TAdBlocker>(db);
        PrepareVault(std::atoi(std::getenv("BENCH_ENTRIES")));
        return 0;
    }
    if (AMode == "empty-tree") {
        TQuorlDB db;
        db.ExecSQL("DELETE FROM menu_nodes");
        return 0;
    }
    const char* linger = std::getenv("BENCH_LINGER_MS");
    return RunWatchedProgram(argc, argv, std::make_shared<TWatch>(linger != nullptr ? std::atoi(linger) : 0));
}

// True when the run found a menu of AMin to AMax nodes at its first paint; else says so.
bool FoundTree(const TChildRun& ARun, const char* AWhich, int64_t AMin, int64_t AMax) {
    const int64_t nodes = ARun.At("tree_nodes");
    if (nodes >= AMin && nodes <= AMax) return true;
    std::fprintf(stderr, "the %s unlock found a menu of %lld nodes, not %lld to %lld\n", AWhich,
                 static_cast<long long>(nodes), static_cast<long long>(AMin), static_cast<long long>(AMax));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    quorl::test::AllowEngineAsRoot();
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        return RunChild(argv[2], childArgc, argv);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string self = std::filesystem::canonical("/proc/self/exe");
    char folderTemplate[] = "/tmp/quorl-bench-first-unlock-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);

    std::vector<std::string> lines;
    for (int entries : {20'000, 80'000, 160'000}) {
        const std::string home = folder + "/" + std::to_string(entries);
        RunChildProcess(self, "prepare", home, {{"BENCH_ENTRIES", std::to_string(entries)}});
        std::vector<double> first, firstPaint, later, laterPaint;
        for (int i = 0; i < runs; ++i) {  // interleaved, so machine load hits both series alike
            RunChildProcess(self, "empty-tree", home);
            // It stays a while after its marks, so the seeded tree is stored for the later unlock.
            TChildRun r = RunChildProcess(self, "unlock", home, {{"BENCH_LINGER_MS", "3000"}});
            first.push_back(r.Ms("ok", "answers"));
            firstPaint.push_back(r.Ms("ok", "launcher"));
            bool found = FoundTree(r, "first", 0, 0);
            r = RunChildProcess(self, "unlock", home);
            later.push_back(r.Ms("ok", "answers"));
            laterPaint.push_back(r.Ms("ok", "launcher"));
            // The later unlock compares only when it found the seeded tree: one bookmark per entry.
            found = found && FoundTree(r, "later", entries, INT64_MAX);
            if (!found) {
                std::filesystem::remove_all(folder);
                return 1;
            }
        }
        const std::string k = std::to_string(entries / 1000) + "k";
        PrintRuns("first unlock " + k + ", OK to answering", first);
        PrintRuns("  of which OK to first paint", firstPaint);
        PrintRuns("later unlock " + k + ", OK to answering", later);
        PrintRuns("  of which OK to first paint", laterPaint);
        const double f = Median(first), l = Median(later);
        char line[160];
        std::snprintf(line, sizeof line, "BENCH first_unlock_%s ours=%.1f ref=%.1f ratio=%.3f unit=ms",
                      k.c_str(), f, l, f / l);
        lines.emplace_back(line);
    }
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::filesystem::remove_all(folder);
    return 0;
}
