// For the README's screenshot tests, which run on a real X display: the command that saves a part of
// the screen.
#pragma once

#include <QRect>
#include <algorithm>
#include <string>

namespace quorl::test {

// ImageMagick's `import` of ARect (its left and top kept on the screen) into AFile.
inline std::string ScreenCropCommand(const QRect& ARect, const std::string& AFile) {
    return "import -window root -crop " + std::to_string(ARect.width()) + "x" +
           std::to_string(ARect.height()) + "+" + std::to_string(std::max(0, ARect.x())) + "+" +
           std::to_string(std::max(0, ARect.y())) + " +repage '" + AFile + "'";
}

}  // namespace quorl::test
