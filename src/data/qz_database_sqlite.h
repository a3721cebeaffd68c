// Inside the database module only: SQLite's result codes turned into the error classes callers tell
// apart.
#pragma once

#include <string>

struct sqlite3;

namespace quorl {

// Raises the error class the callers tell apart: a damaged file, a file that takes no writes, or any
// other statement error (SQLite's own message, with `context` when given).
[[noreturn]] void RaiseSQLite(sqlite3* conn, int rc, const std::string& msg, const std::string& path,
                              const std::string& context);

}  // namespace quorl
