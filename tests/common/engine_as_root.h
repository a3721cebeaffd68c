// The browser engine refuses to start its sandbox as root (CI runs as root): tests and benchmarks
// that start the engine turn it off there, keeping whatever other flags were set.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quorl::test {

inline void AllowEngineAsRoot() {
    if (geteuid() != 0) return;
    const char* set = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = set != nullptr ? set : "";
    if (flags.find("--no-sandbox") == std::string::npos) flags += " --no-sandbox";
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

}  // namespace quorl::test
