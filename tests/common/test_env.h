// Test isolation: every test binary runs with its own XDG folders and TMPDIR, never the real home.
#pragma once

#include <optional>
#include <string>

namespace quorl::test {

// Creates a fresh folder tree under the system temp folder and points XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR, TMPDIR and HOME into it. Called by the test mains before any test runs.
void SetUpIsolatedEnvironment();
void TearDownIsolatedEnvironment();

// The root of this binary's isolated tree.
std::string IsolatedRoot();

// A new empty folder inside the isolated tree, unique per call.
std::string MakeTempFolder(const std::string& hint = "t");

// Writes a whole file (creating parent folders).
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// Sets TZ (a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3") for one scope and puts the old value
// back, so local-time code can be tested in several zones without a time-zone database.
class TTimeZone {
public:
    explicit TTimeZone(const char* tz);
    ~TTimeZone();
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    std::optional<std::string> FOld;
};

}  // namespace quorl::test
