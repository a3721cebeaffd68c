// Owns a file descriptor and closes it on every way out.
#pragma once

#include <unistd.h>

#include <utility>

namespace quorl::platform {

class TUniqueFd {
public:
    explicit TUniqueFd(int fd = -1) noexcept : FFd(fd) {}
    ~TUniqueFd() {
        if (FFd >= 0) close(FFd);
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;

    int get() const noexcept { return FFd; }
    // Gives the descriptor up without closing it (to close it with error checking).
    int release() noexcept { return std::exchange(FFd, -1); }

private:
    int FFd;
};

}  // namespace quorl::platform
