// Real file-system faults for tests run as root, for whom chmod stops nothing.
//
// TNoFileOverride drops the capabilities that let root write into read-only folders and files
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from the calling thread's effective set for one scope;
// threads started meanwhile inherit that. For other users chmod works as it is.
//
// RunInFullFileSystem runs a function in a child process that has its own mount namespace with a
// small tmpfs mounted on a folder, filled up to the last byte.
#pragma once

#include <functional>
#include <string>

namespace quorl::test {

class TNoFileOverride {
public:
    TNoFileOverride();
    ~TNoFileOverride();
    TNoFileOverride(const TNoFileOverride&) = delete;
    TNoFileOverride& operator=(const TNoFileOverride&) = delete;
    // False when the capabilities could not be dropped (the caller skips its case).
    bool Active() const { return FActive; }

private:
    bool FActive = false;
    bool FDropped = false;
};

// Makes `folder` (and the files directly in it) read-only or writable again.
void SetReadOnly(const std::string& folder, bool AReadOnly);

// Forks; the child mounts a tmpfs of `kib` KiB on `folder` inside a new mount namespace, runs `prepare`
// (to put files in place), fills the rest of the tmpfs and then runs `body`, whose return value is the
// child's exit code (a thrown error gives 100). Returns the child's exit code, or -1 with `why` set
// when no such file system can be made here.
int RunInFullFileSystem(const std::string& folder, unsigned kib, const std::function<void()>& prepare,
                        const std::function<int()>& body, std::string& why);

}  // namespace quorl::test
