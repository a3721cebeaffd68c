// Our UTF-8 std::string as a QString, for the widgets that show back-end text, and outside text shown
// as one run inside our own.
#pragma once

#include <QString>
#include <string>

namespace quorl {

inline QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

// A name from outside (a user name a page reported, a site) as it is shown inside our own sentence or
// list: its bidirectional formatting characters removed, control characters and line and paragraph
// separators as spaces, cut after AMaxChars code points with "…" (none when negative), and wrapped in
// U+2068 FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE, so it stays on one line and cannot
// reorder the text around it.
QString IsolatedOneLine(const QString& AText, qsizetype AMaxChars = -1);

}  // namespace quorl
