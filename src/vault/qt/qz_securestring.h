// Wiping Qt strings that held a secret (a password from an edit or a page message).
#pragma once

#include <QString>

namespace quorl {

// Overwrites the characters of the string's buffer (up to its allocated end) with zeros and empties
// it. Every string that shares the buffer sees the zeros too: that is the point, as an implicitly
// shared copy is the same secret. Read-only (literal) data is left alone.
void WipeQString(QString& AText) noexcept;

}  // namespace quorl
