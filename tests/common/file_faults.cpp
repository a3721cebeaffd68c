/*
 * Makes writes fail for real, through permissions or lack of space, even for root. The permission
 * side acts on the calling thread: two capabilities are lowered for a scope and raised again at
 * its end. The space side forks, so that the mount stays in the child; a pipe reports a failed
 * setup, and the exit code carries the result.
 */
#include "common/file_faults.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

namespace quorl::test {

namespace {

bool ChangeFileOverride(bool ADrop) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // Capability numbers 1 and 2 give the mask 6. Both are below 32, so they sit in the first of
    // the two data words that version 3 uses.
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // Only the effective set changes. The permitted set keeps the bits, which is what allows
    // raising them again later.
    if (ADrop)
        data[0].effective &= ~bits;
    else
        data[0].effective |= bits & data[0].permitted;
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

TNoFileOverride::TNoFileOverride() {
    // Permissions already bind other users, so there is nothing to drop or to restore.
    if (geteuid() != 0) {
        FActive = true;
        return;
    }
    FDropped = ChangeFileOverride(true);
    FActive = FDropped;
}

TNoFileOverride::~TNoFileOverride() {
    if (FDropped) ChangeFileOverride(false);
}

void SetReadOnly(const std::string& folder, bool AReadOnly) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) chmod(entry.path().c_str(), AReadOnly ? 0400 : 0600);
    chmod(folder.c_str(), AReadOnly ? 0500 : 0700);
}

int RunInFullFileSystem(const std::string& folder, unsigned kib, const std::function<void()>& prepare,
                        const std::function<int()>& body, std::string& why) {
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe";
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        why = "no fork";
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        auto fail = [&](const char* what) {
            const std::string text = std::string(what) + ": " + std::strerror(errno);
            (void)!write(fds[1], text.data(), text.size());
            _exit(99);
        };
        if (unshare(CLONE_NEWNS) != 0) fail("unshare -m");
        // Without this the tmpfs could propagate to the parent's mount namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private mounts");
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) fail("tmpfs");
        // Closing the last write end without having written tells the parent that the setup
        // worked; its read then returns 0.
        close(fds[1]);
        int code = 100;
        try {
            if (prepare) prepare();
            // Fill what is left, to the last block.
            const std::string filler = folder + "/filler";
            int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::vector<char> block(4096, 'x');
            // Halves the block from 4096 down to 1 byte, moving on whenever a write fails or comes
            // up short, so the last gap is filled too.
            for (std::size_t size = block.size(); size > 0; size /= 2)
                while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
                }
            close(fd);
            code = body();
        } catch (const std::exception&) {
            code = 100;
        }
        _exit(code);
    }
    // The parent must close its own copy, or the read below would not see the end of the pipe.
    close(fds[1]);
    char buffer[256];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n > 0) {
        why = std::string(buffer, static_cast<std::size_t>(n));
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorl::test
