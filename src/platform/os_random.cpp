/*
 * Fills a buffer from getrandom, falling back to /dev/urandom when that call is refused; an atomic
 * flag, checked first, can force failure.
 */
#include "platform/os_random.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace quorl::platform {

namespace {
std::atomic<bool> GOSRandomUnavailable{false};

bool FillFromGetrandom(unsigned char* p, std::size_t n) {
    while (n > 0) {
        ssize_t r = getrandom(p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A call may deliver fewer bytes than asked: 300 wanted and 256 received leaves 44 for the
        // next pass.
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool FillFromUrandom(unsigned char* p, std::size_t n) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        // A read of 0 must end the loop too, since n would never shrink.
        if (r <= 0) {
            ok = false;
            break;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    close(fd);
    return ok;
}
}  // namespace

bool OSRandomFill(void* buf, std::size_t n) noexcept {
    if (GOSRandomUnavailable.load()) return false;
    auto* p = static_cast<unsigned char*>(buf);
    if (FillFromGetrandom(p, n)) return true;
    // Only when the system call itself is missing (old kernels, seccomp); a partial fill is redone whole.
    return (errno == ENOSYS || errno == EPERM) && FillFromUrandom(p, n);
}

void SetOSRandomUnavailableForTesting(bool unavailable) noexcept {
    GOSRandomUnavailable.store(unavailable);
}

}  // namespace quorl::platform
