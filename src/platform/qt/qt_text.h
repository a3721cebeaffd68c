// Our UTF-8 std::string as a QString, for the widgets that show back-end text.
#pragma once

#include <QString>
#include <string>

namespace quorl {

inline QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

}  // namespace quorl
