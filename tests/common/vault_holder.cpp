/*
 * Forks a child that tries to take a vault's lock and reports the outcome as one byte over a pipe,
 * which the constructor waits for. The child then sleeps until Stop or the destructor kills it.
 */
#include "common/vault_holder.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/vault_lock.h"

namespace quorl::test {

TVaultHolder::TVaultHolder(const std::string& AVaultPath, const std::function<void()>& prepare) {
    int ready[2];
    if (pipe(ready) != 0) return;
    FPid = fork();
    if (FPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that failed hard
        close(ready[0]);
        if (prepare) prepare();
        const std::string own = "/tmp/quorl-holder-" + std::to_string(getpid());
        setenv("TMPDIR", own.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (own + "/run").c_str(), 1);
        char taken = 0;
        std::unique_ptr<platform::TVaultLock> lock;
        try {
            lock = platform::TVaultLock::Take(AVaultPath);
            taken = 1;
        } catch (const std::exception&) {
        }
        if (write(ready[1], &taken, 1) != 1) _exit(3);
        close(ready[1]);
        for (;;) pause();  // until Stop ends it
    }
    // The parent drops its write end, so if the child dies before writing, read returns 0 and
    // FTaken stays false instead of the read waiting forever.
    close(ready[1]);
    char taken = 0;
    FTaken = FPid > 0 && read(ready[0], &taken, 1) == 1 && taken == 1;
    close(ready[0]);
}

TVaultHolder::~TVaultHolder() {
    Stop();
}

void TVaultHolder::Stop() {
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    // Makes a second Stop, such as the destructor's, do nothing, so a pid already reaped is not
    // signalled.
    FPid = -1;
}

bool AnotherProcessCanTake(const std::string& AVaultPath, const std::function<void()>& prepare) {
    const TVaultHolder other(AVaultPath, prepare);
    return other.Taken();
}

}  // namespace quorl::test
