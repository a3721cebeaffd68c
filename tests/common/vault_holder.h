// Another Quorl that has a vault open: a child process (fork) that takes the vault's lock and keeps it,
// started with temporary folders of its own, as a start from another environment would have.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace quorl::test {

class TVaultHolder {
public:
    // `prepare` runs in the child before it takes the lock (dropping to another user).
    explicit TVaultHolder(const std::string& AVaultPath, const std::function<void()>& prepare = {});
    ~TVaultHolder();
    TVaultHolder(const TVaultHolder&) = delete;
    TVaultHolder& operator=(const TVaultHolder&) = delete;

    // Whether the child got the lock.
    bool Taken() const { return FTaken; }
    // Ends the child (killed, as a crash would); its lock goes with it.
    void Stop();

private:
    pid_t FPid = -1;
    bool FTaken = false;
};

// Whether another process could take the vault's lock now (it lets it go again at once).
bool AnotherProcessCanTake(const std::string& AVaultPath, const std::function<void()>& prepare = {});

}  // namespace quorl::test
