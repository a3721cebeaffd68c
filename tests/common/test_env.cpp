/*
 * Gives a test process a private folder tree and an environment that points into it, along with
 * file and time-zone helpers. SetUpIsolatedEnvironment has to run first: it sets g_root, on which
 * MakeTempFolder builds its paths and which the teardown deletes.
 */
#include "common/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <ctime>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorl::test {

namespace {
std::string g_root;
int g_counter = 0;
}  // namespace

void SetUpIsolatedEnvironment() {
    std::string base = fs::temp_directory_path().string() + "/quorl-test-XXXXXX";
    // mkdtemp replaces the six X in place, so base holds the real folder name afterwards.
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    g_root = base;
    for (const char* sub : {"config", "data", "runtime", "tmp", "home"})
        fs::create_directories(g_root + "/" + sub);
    // A runtime folder is expected to be open to its owner alone, whatever the umask left.
    fs::permissions(g_root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    setenv("TMPDIR", (g_root + "/tmp").c_str(), 1);
    setenv("HOME", (g_root + "/home").c_str(), 1);
    unsetenv("XDG_DATA_DIRS");
    // Tests never reach the internet: anything not on this machine goes to a proxy that refuses at once
    // (a background refresh started by an unlock then fails fast instead of downloading real lists).
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        setenv(name, "http://127.0.0.1:9", 1);
    for (const char* name : {"no_proxy", "NO_PROXY"}) setenv(name, "localhost,.localhost,127.0.0.1,::1", 1);
}

void TearDownIsolatedEnvironment() {
    // The variable keeps the files whatever its value, even an empty one.
    if (g_root.empty() || std::getenv("QUORL_KEEP_TEST_FILES") != nullptr) return;
    // With an error code, a failed removal is ignored and does not throw.
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

std::string IsolatedRoot() {
    return g_root;
}

std::string MakeTempFolder(const std::string& hint) {
    // The process ID and a running number keep names apart, even for the same hint.
    std::string p = g_root + "/tmp/" + hint + std::to_string(getpid()) + "_" + std::to_string(++g_counter);
    fs::create_directories(p);
    return p;
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TTimeZone::TTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", tz, 1);
    // Makes the C library take up the changed TZ.
    tzset();
}

// An empty FOld means that TZ was not set, which differs from set but empty, so it is removed
// again. Nested objects restore correctly when destroyed in reverse order.
TTimeZone::~TTimeZone() {
    if (FOld)
        setenv("TZ", FOld->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace quorl::test
