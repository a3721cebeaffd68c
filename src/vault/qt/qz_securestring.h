// Wiping Qt strings that held a secret (a password from an edit or a page message).
#pragma once

#include <QString>
#include <string>

class QLineEdit;

namespace quorl {

// Overwrites the characters of the string's buffer (up to its allocated end) with zeros and empties
// it. Every string that shares the buffer sees the zeros too: that is the point, as an implicitly
// shared copy is the same secret. Read-only (literal) data is left alone.
void WipeQString(QString& AText) noexcept;

// The text as UTF-8 for the vault; the intermediate UTF-8 copy is overwritten before it goes. The
// caller wipes the result.
std::string SecretUtf8(const QString& AText);

// Empties a password edit (null is ignored), overwriting its own buffer first: a new text alone
// would free the old one unwiped.
void WipeLineEdit(QLineEdit* AEdit);

// Blanks and control characters (code points up to 32) do not count as a passphrase.
bool IsBlankPassphrase(const QString& AText);

}  // namespace quorl
