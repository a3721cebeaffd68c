// Benchmarks that run the program as child processes, each in its own home; the start-up ones read the
// moments it reached from its output ("MARK <name> <ns>").
#pragma once

#include <QApplication>
#include <QObject>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "shell/qz_main.h"
#include "vault/qz_vault.h"

namespace quorl::bench {

inline int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// In a child: tells the parent a moment it reached.
inline void Mark(const char* AName, int64_t ANs) {
    std::printf("MARK %s %lld\n", AName, static_cast<long long>(ANs));
    std::fflush(stdout);
}

// Points every per-user folder of this process at AHome's subfolders.
inline void UseHome(const std::string& AHome) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"}) {
        const std::string path = AHome + "/" + name;
        std::filesystem::create_directories(path);
        chmod(path.c_str(), 0700);
        setenv(name, path.c_str(), 1);
    }
}

// What one child printed, and when it was started.
struct TChildRun {
    int64_t Start = 0;
    std::vector<std::pair<std::string, int64_t>> Marks;
    int64_t At(const std::string& AName) const {
        for (const auto& [name, ns] : Marks)
            if (name == AName) return ns;
        return -1;
    }
    // Milliseconds from AFrom to ATo; a run that missed a mark ends the benchmark.
    double Ms(const std::string& AFrom, const std::string& ATo) const {
        if (At(AFrom) < 0 || At(ATo) < 0) {
            std::fprintf(stderr, "a run did not reach \"%s\" and \"%s\"\n", AFrom.c_str(), ATo.c_str());
            std::exit(1);
        }
        return static_cast<double>(At(ATo) - At(AFrom)) / 1e6;
    }
};

// Runs ASelf as "ASelf --child AMode" with AHome and the extra environment; the marks it printed.
inline TChildRun RunChildProcess(const std::string& ASelf, const std::string& AMode, const std::string& AHome,
                                 const std::vector<std::pair<std::string, std::string>>& AEnv = {}) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    TChildRun run;
    run.Start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        UseHome(AHome);
        for (const auto& [name, value] : AEnv) setenv(name.c_str(), value.c_str(), 1);
        execl(ASelf.c_str(), ASelf.c_str(), "--child", AMode.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    for (std::size_t at = 0; (at = out.find("MARK ", at)) != std::string::npos;) {
        const std::size_t end = out.find('\n', at);
        char name[64] = {};
        long long ns = 0;
        if (std::sscanf(out.c_str() + at, "MARK %63s %lld", name, &ns) == 2) run.Marks.emplace_back(name, ns);
        at = end == std::string::npos ? out.size() : end;
    }
    return run;
}

// In a child: runs the real program, with AWatch filtering every event from the unlock dialog on.
inline int RunWatchedProgram(int& argc, char** argv, std::shared_ptr<QObject> AWatch) {
    TStartupSteps steps = DefaultStartupSteps(argc, argv);
    auto show = steps.ShowUnlockDialog;
    steps.ShowUnlockDialog = [show, AWatch](std::unique_ptr<TVault>& vault) {
        qApp->installEventFilter(AWatch.get());
        return show(vault);
    };
    return RunMain({"Quorl"}, steps);
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline void PrintRuns(const std::string& AName, const std::vector<double>& AValues) {
    std::printf("%-36s median %8.1f ms  runs:", AName.c_str(), Median(AValues));
    for (double v : AValues) std::printf(" %.1f", v);
    std::printf("\n");
}

}  // namespace quorl::bench
