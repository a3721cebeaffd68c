// Icons stored as text (menu and bookmark icons): Base64 PNG data decoded into an image.
#pragma once

#include <QImage>
#include <string_view>

namespace quorl::platform {

// The PNG image of Base64 text, characters outside the Base64 alphabet skipped (line breaks, blanks);
// null when the bytes are not a PNG that decodes.
QImage DecodeBase64Png(std::string_view AText);

}  // namespace quorl::platform
