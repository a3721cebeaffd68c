// The surroundings of a start's private temporary folder and instance mutex: environment variables for
// one scope, a start without a runtime folder whose first choice another account may own, and serving
// the instance's receiver while a later start runs in a child process.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/test_env.h"
#include "platform/single_instance.h"

namespace quorl::test {

// The account a test gives a folder to (nobody).
constexpr uid_t kOtherUser = 65534;

// Sets or clears an environment variable for one scope.
class TEnv {
public:
    TEnv(const char* AName, const std::optional<std::string>& AValue) : FName(AName) {
        if (const char* old = std::getenv(AName)) FOld = old;
        if (AValue)
            setenv(AName, AValue->c_str(), 1);
        else
            unsetenv(AName);
    }
    ~TEnv() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// No runtime folder, a fresh TMPDIR and cache folder: the situation of a start without a session.
struct TNoRuntimeFolder {
    std::string Tmp = MakeTempFolder("tmpdir");
    std::string Cache = MakeTempFolder("cache");
    TEnv Runtime{"XDG_RUNTIME_DIR", std::nullopt};
    TEnv TmpDir{"TMPDIR", Tmp};
    TEnv CacheHome{"XDG_CACHE_HOME", Cache};
    std::string First() const { return Tmp + "/quorl-" + std::to_string(getuid()); }
    std::string Fallback() const { return Cache + "/quorl/run"; }
    // Another account owns a folder at the first choice's name (needs root); false when it could not
    // be given away.
    bool GiveFirstChoiceAway() const {
        std::filesystem::create_directory(First());
        return chown(First().c_str(), kOtherUser, kOtherUser) == 0;
    }
};

// Serves `server` (when there is one) until `child` has ended; the child's exit status, -1 on a signal,
// -2 when it did not end in time.
inline int ServeUntilExit(platform::TInstanceServer* server, pid_t child, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (server != nullptr) {
            pollfd p{server->Handle(), POLLIN, 0};
            if (poll(&p, 1, 50) > 0) server->ProcessPending();
        } else {
            usleep(20000);
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            if (server != nullptr) server->ProcessPending();
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -2;
        }
    }
}

}  // namespace quorl::test
