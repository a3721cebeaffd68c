// Memory per page: 200 page loads one after another in one window, then the proportional set size
// (PSS) of the process together with its engine processes, in our main browser window (our profile,
// request filter with the built-in list, page scripts and channel) against a bare QWebEngineView with
// the default profile. The reference is the same engine version in the same kind of process (a fresh
// one per side, with its own engine processes), loading the same pages from the same kind of local
// server in the same order: what ours keeps beyond it is what our code keeps per page, so it is a fair
// peer. Beside the figure, each side's growth from load 20 to load 200.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_warningpage.h"
#include "child_runs.h"
#include "common/local_http_server.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "common/engine_as_root.h"

using namespace quorl;

namespace {

constexpr int kLoads = 200;
constexpr int kEarly = 20;

// A page like an ordinary article with a login form: text, images, a script, a style sheet, links.
std::string PageBody(const test::TLocalHttpServer& AServer, int AIndex) {
    std::string body = "<!DOCTYPE html><html><head><title>Pagina " + std::to_string(AIndex) + "</title>" +
                       "<link rel='stylesheet' href='" +
                       AServer.Url("/style.css?p=" + std::to_string(AIndex), "site.localhost") +
                       "'><script src='" +
                       AServer.Url("/app.js?p=" + std::to_string(AIndex), "site.localhost") +
                       "'></script></head><body><h1>Pagina " + std::to_string(AIndex) + "</h1>";
    for (int p = 0; p < 20; ++p)
        body += "<p>Alinea " + std::to_string(p) + " van een gewone pagina met wat tekst erin, " +
                std::string(200, 'x') + "</p><a href='/page/" + std::to_string(AIndex + p) + "'>verder</a>";
    for (int i = 0; i < 8; ++i)
        body +=
            "<img src='" +
            AServer.Url("/img/" + std::to_string(i) + ".gif?p=" + std::to_string(AIndex), "site.localhost") +
            "'>";
    body +=
        "<form action='/login' method='post'><input name='user'><input type='password' name='pass'>"
        "<button>Inloggen</button></form></body></html>";
    return body;
}

// PSS in KiB of the process APid and all its descendants.
long TreePssKiB(pid_t APid) {
    std::set<pid_t> tree{APid};
    for (bool grew = true; grew;) {
        grew = false;
        DIR* proc = opendir("/proc");
        while (dirent* e = readdir(proc)) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid <= 0 || tree.count(pid)) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state;
            int ppid = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && tree.count(ppid)) {
                tree.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    long total = 0;
    for (pid_t pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line))
            if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
    }
    return total;
}

bool Load(QWebEnginePage* APage, const std::function<void()>& AStart) {
    bool done = false, ok = false;
    auto c = QObject::connect(APage, &QWebEnginePage::loadFinished, [&](bool success) {
        done = true;
        ok = success;
    });
    AStart();
    QDeadlineTimer deadline(30000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(c);
    return ok;
}

// Lets the engine finish its work, then has the page's script engine collect its garbage (both sides
// run with the same engine flag that allows this), so the figure shows what is kept, not what a later
// collection would free.
void Settle(QWebEnginePage* APage) {
    QDeadlineTimer settle(1000);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 3; ++i) {
        bool done = false;
        APage->runJavaScript(QStringLiteral("gc(); 1"), QWebEngineScript::MainWorld,
                             [&](const QVariant&) { done = true; });
        QDeadlineTimer deadline(5000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QDeadlineTimer after(500);
    while (!after.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One side in this process: the loads, then "MB <early> <late>" on standard output.
int RunSide(bool AOurs, int& argc, char** argv) {
    RegisterQuorlScheme();
    QApplication app(argc, argv);
    const std::string folder = std::getenv("XDG_CONFIG_HOME");
    test::TLocalHttpServer server;
    server.SetHandler([&](const test::THttpRequest& r) {
        test::THttpResponse out;
        out.Headers = {{"Cache-Control", "no-store"}};
        if (r.Path.rfind("/page/", 0) == 0) {
            out.Headers.push_back({"Content-Type", "text/html; charset=utf-8"});
            out.Body = PageBody(server, std::atoi(r.Path.c_str() + 6));
        } else if (r.Path.rfind("/app.js", 0) == 0) {
            out.Headers.push_back({"Content-Type", "text/javascript"});
            out.Body = "window.items = Array.from({length: 1000}, (_, i) => ({i, s: 'item ' + i}));";
        } else if (r.Path.rfind("/style.css", 0) == 0) {
            out.Headers.push_back({"Content-Type", "text/css"});
            out.Body = "body { font-family: sans-serif; } p { margin: 4px; }";
        } else {
            out.Headers.push_back({"Content-Type", "image/gif"});
            out.Body = std::string(
                "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00"
                "\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                43);
        }
        return out;
    });
    auto url = [&](int i) { return server.Url("/page/" + std::to_string(i), "site.localhost"); };

    long early = 0;
    int failed = 0;
    auto measure = [&](QWebEnginePage* page, int load) {
        if (load == kEarly) {
            Settle(page);
            early = TreePssKiB(getpid());
        }
    };
    if (AOurs) {
        auto db = std::make_shared<TQuorlDB>(folder + "/quorl.db");
        auto blocker = std::make_shared<TAdBlocker>(db);
        TFullBrowserForm window(TProgramServices{db, blocker, nullptr});
        window.show();
        for (int i = 1; i <= kLoads; ++i) {
            failed += !Load(TFullBrowserFormTestAccess::Page(window), [&] { window.Navigate(url(i)); });
            measure(TFullBrowserFormTestAccess::Page(window), i);
        }
        Settle(TFullBrowserFormTestAccess::Page(window));
        std::printf("MB %.1f %.1f %d\n", early / 1024.0, TreePssKiB(getpid()) / 1024.0, failed);
    } else {
        QWebEngineView bare;
        bare.resize(1024, 700);
        bare.show();
        for (int i = 1; i <= kLoads; ++i) {
            failed += !Load(bare.page(), [&] { bare.page()->load(QUrl(QString::fromStdString(url(i)))); });
            measure(bare.page(), i);
        }
        Settle(bare.page());
        std::printf("MB %.1f %.1f %d\n", early / 1024.0, TreePssKiB(getpid()) / 1024.0, failed);
    }
    std::fflush(stdout);
    return 0;
}

struct TSide {
    double Early = 0, Late = 0;
    int Failed = -1;
};

TSide Run(const std::string& ASelf, const char* ASide) {
    char folderTemplate[] = "/tmp/quorl-bench-churn-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        bench::UseHome(folder);
        execl(ASelf.c_str(), ASelf.c_str(), "--side", ASide, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(folder);
    TSide side;
    if (const std::size_t at = out.find("MB "); at != std::string::npos)
        std::sscanf(out.c_str() + at, "MB %lf %lf %d", &side.Early, &side.Late, &side.Failed);
    return side;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    quorl::test::AllowEngineAsRoot();
    if (argc >= 3 && std::strcmp(argv[1], "--side") == 0) {
        int sideArgc = 1;
        return RunSide(std::strcmp(argv[2], "ours") == 0, sideArgc, argv);
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe");
    const TSide ours = Run(self, "ours");
    const TSide ref = Run(self, "ref");
    std::printf("ours: %.1f MB after load %d, %.1f MB after load %d, growth %+.1f MB, failed loads %d\n",
                ours.Early, kEarly, ours.Late, kLoads, ours.Late - ours.Early, ours.Failed);
    std::printf("ref:  %.1f MB after load %d, %.1f MB after load %d, growth %+.1f MB, failed loads %d\n",
                ref.Early, kEarly, ref.Late, kLoads, ref.Late - ref.Early, ref.Failed);
    std::printf("BENCH page_churn_200 ours=%.1f ref=%.1f ratio=%.3f unit=MB\n", ours.Late, ref.Late,
                ours.Late / ref.Late);
    return ours.Failed == 0 && ref.Failed == 0 ? 0 : 1;
}
