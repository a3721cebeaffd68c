// Test isolation: every test binary runs with its own XDG folders and TMPDIR, never the real home.
#pragma once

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

}  // namespace quorl::test
